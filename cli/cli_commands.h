// cli_commands.h: the subcommands of drevlund-cli. Each takes the arguments
// after its name and returns the process exit code.
#pragma once

struct cli_command
{
	const char *name;
	const char *usage;   // arguments, shown by --help
	const char *summary; // one line
	int (*run)(int argument_count, char **arguments);
};

// The table of subcommands, ended by a row with a null name.
extern const cli_command cli_commands[];

enum
{
	CLI_EXIT_SUCCESS = 0,
	CLI_EXIT_FAILURE = 1, // the work failed (damaged data, a failed write)
	CLI_EXIT_USAGE = 2,   // bad arguments
};
