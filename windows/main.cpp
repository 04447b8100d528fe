// main.cpp: the editor's entry; the application object does the rest.

#include "DrevlundApp.h"

int main(int argument_count, char **arguments)
{
	CDrevlundApp application(argument_count, arguments);
	if (!application.init_instance()) return EXIT_CODE_REFUSED;
	return application.run();
}
