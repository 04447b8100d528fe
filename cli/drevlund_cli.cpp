// drevlund_cli.cpp: drevlund-cli, the batch tool that runs the editor's
// engine without windows. Commands are found, and their help written, from
// the table below; "map" has a table of its own.

#include "cli_archives.h"
#include "cli_commands.h"
#include "cli_data_folder.h"
#include "cli_map.h"
#include "cli_render.h"
#include "cli_sample_data.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifndef DREVLUND_VERSION
// Finds the command named by the first argument, runs it and returns its exit code. The tables
// drive both the dispatch and the help: find_command looks names up in them, and usage_line builds
// usage text from the same entries, so a new entry is runnable and documented at once. run_command
// goes down a level when an entry has subcommands, and answers help requests itself before a
// command's own function sees the arguments. Help that was asked for goes to stdout, while help
// shown after a usage error goes to stderr.
#define DREVLUND_VERSION "0.0.0"
#endif

// An entry needs either a run function or a subcommand table: run_command calls run without a null
// check when there is no table. The help lists commands in this order, and the empty last entry
// ends the searches.
const cli_command cli_commands[] = {
	{"tags", "DIR", "lists the tags the editor sees in the data folder DIR: group, subgroup, name, version, size and source, tab-separated (read-only: no lock, no log in DIR)", cli_tags, cli_tags_options, nullptr},
	{"check", "DIR|FILE", "checks the archives and local tag files of DIR, or one of them, and names each problem; exits 1 when anything is damaged", cli_check, nullptr, nullptr},
	{"cat", "DIR GROUP SUBGROUP", "writes the data of a tag of DIR to standard output", cli_cat, nullptr, nullptr},
	{"pack", "OUT TAGFILE...", "builds an archive from local tag files, to share maps as plugins", cli_pack, cli_pack_options, nullptr},
	{"make-data", "DIR", "creates a data folder the editor can start in, or refreshes its install archives ('local' is left alone)", cli_make_data, nullptr, nullptr},
	{"map", "SUBCOMMAND DIR MESH", "works on one map of a data folder, named by its tag name or its subgroup tag", nullptr, nullptr, cli_map_subcommands},
	{"render", "DIR MESH", "draws one frame of a map's 3D view with the editor's renderer into a 24-bit BMP, from where the editor's camera starts on opening the map unless told otherwise", cli_render, cli_render_options, nullptr},
	{},
};

static const char exit_code_text[] = "exit codes: 0 done, 1 the work failed, 2 usage (bad arguments)\n";

// Names must match exactly. A null table finds nothing, which lets cli_usage look below a command
// that has no subcommands.
static const cli_command *find_command(const cli_command *table, const char *name)
{
	for (const cli_command *command = table; command && command->name; command++)
	{
		if (strcmp(command->name, name) == 0) return command;
	}
	return nullptr;
}

// "drevlund-cli map edit DIR MESH [--edge-height H] ...", from the option table.
static std::string usage_line(const std::string &path, const cli_command *command)
{
	std::string line = std::string(CLI_PROGRAM_NAME) + " " + path;
	if (command->operands && *command->operands) line += std::string(" ") + command->operands;
	for (const cli_option *option = command->options; option && option->name; option++)
	{
		std::string text = std::string("--") + option->name;
		// The short form replaces the long one here to keep the line brief; print_command_help
		// shows both.
		if (option->short_name) text = std::string("-") + option->short_name;
		if (option->takes_value) text += std::string(" ") + (option->value_name ? option->value_name : "VALUE");
		// Optional ones go in brackets. The options of "map light" come out as "--mode
		// none|standard|mesh|model [--submesh C,R] [--unprotect]".
		line += option->required ? " " + text : " [" + text + "]";
	}
	return line;
}

// Follows the path one word at a time. For "map light" it finds "map" in the main table, moves to
// that entry's subcommands and finds "light" there. A word that isn't found, or an empty path,
// gives just the program name and the path, so error messages can use the result without a check.
std::string cli_usage(const char *path)
{
	std::string rest = path;
	const cli_command *table = cli_commands;
	const cli_command *command = nullptr;
	while (!rest.empty())
	{
		size_t space = rest.find(' ');
		// Without a space left, find returns npos and substr takes the whole rest as the last
		// word.
		command = find_command(table, rest.substr(0, space).c_str());
		if (!command) return std::string(CLI_PROGRAM_NAME) + " " + path;
		table = command->subcommands;
		rest = space == std::string::npos ? std::string() : rest.substr(space + 1);
	}
	return command ? usage_line(path, command) : std::string(CLI_PROGRAM_NAME) + " " + path;
}

// A command with subcommands gets a list of their usage lines and summaries; any other gets its
// own usage line and its options, if it has some. The caller picks the stream, as the same text
// serves as an answer and as part of an error.
static void print_command_help(FILE *stream, const std::string &path, const cli_command *command)
{
	if (command->subcommands)
	{
		fprintf(stream, "usage: %s %s SUBCOMMAND ...\n\n%s.\n\nsubcommands:\n", CLI_PROGRAM_NAME, path.c_str(), command->summary);
		for (const cli_command *subcommand = command->subcommands; subcommand->name; subcommand++)
		{
			fprintf(stream, "  %s\n      %s\n", usage_line(path + " " + subcommand->name, subcommand).c_str(), subcommand->summary);
		}
		fprintf(stream, "\n'%s %s SUBCOMMAND --help' describes one subcommand.\n", CLI_PROGRAM_NAME, path.c_str());
	}
	else
	{
		fprintf(stream, "usage: %s\n\n%s.\n", usage_line(path, command).c_str(), command->summary);
		// The option table may be null, as it is for "check", or hold nothing but its end entry;
		// neither prints an empty heading.
		if (command->options && command->options->name)
		{
			fprintf(stream, "\noptions:\n");
			for (const cli_option *option = command->options; option->name; option++)
			{
				std::string text = std::string("--") + option->name;
				if (option->short_name) text = std::string("-") + option->short_name + ", " + text;
				if (option->takes_value) text += std::string(" ") + (option->value_name ? option->value_name : "VALUE");
				fprintf(stream, "  %s\n      %s%s\n", text.c_str(), option->summary ? option->summary : "", option->required ? " (required)" : "");
			}
		}
	}
	fprintf(stream, "\n%s", exit_code_text);
}

static void print_help(FILE *stream)
{
	fprintf(stream, "usage: %s COMMAND [ARGUMENTS]\n", CLI_PROGRAM_NAME);
	fprintf(stream, "       %s COMMAND [SUBCOMMAND] --help\n", CLI_PROGRAM_NAME);
	fprintf(stream, "       %s --help | --version\n\n", CLI_PROGRAM_NAME);
	fprintf(stream, "Runs the Drevlund editor's engine without windows.\n\ncommands:\n");
	// Commands with subcommands are replaced by those subcommands, so each line listed is one that
	// can be run.
	for (const cli_command *command = cli_commands; command->name; command++)
	{
		if (!command->subcommands)
		{
			fprintf(stream, "  %s\n      %s\n", usage_line(command->name, command).c_str(), command->summary);
			continue;
		}
		for (const cli_command *subcommand = command->subcommands; subcommand->name; subcommand++)
		{
			std::string path = std::string(command->name) + " " + subcommand->name;
			fprintf(stream, "  %s\n      %s\n", usage_line(path, subcommand).c_str(), subcommand->summary);
		}
	}
	fprintf(stream, "\nA map is named by its tag name (\"green hollow\") or its subgroup tag (grho).\n%s", exit_code_text);
}

// Whether the arguments ask for help ("--help" or "-h" before any "--").
static bool asks_for_help(int argument_count, char **arguments)
{
	// Works on the bare words without knowing which options take values, so a "--help" standing
	// where a value would be still counts.
	for (int index = 0; index < argument_count; index++)
	{
		if (strcmp(arguments[index], "--") == 0) return false;
		if (strcmp(arguments[index], "--help") == 0 || strcmp(arguments[index], "-h") == 0) return true;
	}
	return false;
}

static int run_command(const std::string &path, const cli_command *command, int argument_count, char **arguments)
{
	if (command->subcommands)
	{
		// With no arguments left there is no name to look up, and arguments[0] must not be read.
		const cli_command *subcommand = argument_count > 0 ? find_command(command->subcommands, arguments[0]) : nullptr;
		// The matched word is dropped from the arguments and added to the path, so the next level
		// sees its own arguments first and its messages name the full command.
		if (subcommand) return run_command(path + " " + subcommand->name, subcommand, argument_count - 1, arguments + 1);
		// "map --help" is help; "map paint --help" names a subcommand that isn't there.
		bool names_a_subcommand = argument_count > 0 && arguments[0][0] != '-';
		if (!names_a_subcommand && asks_for_help(argument_count, arguments))
		{
			print_command_help(stdout, path, command);
			return CLI_EXIT_SUCCESS;
		}
		if (argument_count > 0) cli_error("%s: unknown subcommand '%s'", path.c_str(), arguments[0]);
		else cli_error("%s: expected a subcommand", path.c_str());
		// The error comes first, then the list of what would have been accepted.
		print_command_help(stderr, path, command);
		return CLI_EXIT_USAGE;
	}
	if (asks_for_help(argument_count, arguments))
	{
		print_command_help(stdout, path, command);
		return CLI_EXIT_SUCCESS;
	}
	return command->run(argument_count, arguments);
}

int main(int argument_count, char **arguments)
{
	if (argument_count < 2)
	{
		// Running the tool with no command is a usage error, so the same help goes to stderr with
		// exit code 2, unlike "--help" below.
		print_help(stderr);
		return CLI_EXIT_USAGE;
	}
	const char *name = arguments[1];
	if (strcmp(name, "--help") == 0 || strcmp(name, "-h") == 0 || strcmp(name, "help") == 0)
	{
		print_help(stdout);
		return CLI_EXIT_SUCCESS;
	}
	if (strcmp(name, "--version") == 0)
	{
		printf("%s %s\n", CLI_PROGRAM_NAME, DREVLUND_VERSION);
		return CLI_EXIT_SUCCESS;
	}
	const cli_command *command = find_command(cli_commands, name);
	// The program name and the command are skipped, hence the two. The command's exit code passes
	// through cli_finish_output, which has the last word on what the process returns.
	if (command) return cli_finish_output(run_command(name, command, argument_count - 2, arguments + 2));
	cli_error("unknown command '%s' (try '%s --help')", name, CLI_PROGRAM_NAME);
	return CLI_EXIT_USAGE;
}
