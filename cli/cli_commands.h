// cli_commands.h: the commands of drevlund-cli. Each takes the arguments
// after its name and returns the process exit code. The same rows give the
// help: a command's usage line and option list are written from its option
// table, the one it parses its arguments with.
#pragma once

#include <string>

struct cli_option;

struct cli_command
{
	const char *name;
	const char *operands; // what follows the name besides the options ("DIR MESH")
	const char *summary;  // one sentence
	int (*run)(int argument_count, char **arguments);
	cli_option *options;  // ended by a row with a null name; null when the command takes none
	const cli_command *subcommands; // "map": ended by a row with a null name; run is then null
};

// The table of commands, ended by a row with a null name.
extern const cli_command cli_commands[];

// A command's usage line from its row ("drevlund-cli map edit DIR MESH
// [--edge-height H] ..."); path names it as typed ("map edit").
std::string cli_usage(const char *path);

enum
{
	CLI_EXIT_SUCCESS = 0,
	CLI_EXIT_FAILURE = 1, // the work failed (damaged data, a failed write)
	CLI_EXIT_USAGE = 2,   // bad arguments
};
