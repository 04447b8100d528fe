// main.cpp: the editor's entry; the application object does the rest.

#include "DrevlundApp.h"

#include "error_manager.h"

int main(int argument_count, char **arguments)
{
	int code;
	{
		CDrevlundApp application(argument_count, arguments);
		code = application.init_instance() ? application.run() : EXIT_CODE_REFUSED;
	}
	// Quitting, closing the window and a termination signal all end here:
	// the exit procedures release the lock and close the log as a halt does.
	run_exit_procedures();
	return code;
}
