// drevlund_cli.cpp: drevlund-cli, the batch tool that runs the editor's
// engine without windows.

#include "cli_archives.h"
#include "cli_commands.h"
#include "cli_data_folder.h"
#include "cli_map.h"
#include "cli_render.h"
#include "cli_sample_data.h"

#include <cstdio>
#include <cstring>

#ifndef DREVLUND_VERSION
#define DREVLUND_VERSION "0.0.0"
#endif

// Subcommands are added here as their modules come to exist.
const cli_command cli_commands[] = {
	{"tags", "DIR [--group G] [--load]", "lists the tags the editor sees in the data folder DIR: group, subgroup, name, version, size and source, tab-separated; with --load, loads each through the engine and prints ok or why it failed", cli_tags},
	{"check", "DIR|FILE", "checks the archives and local tag files of DIR, or one of them; exits 1 when anything is damaged", cli_check},
	{"cat", "DIR GROUP SUBGROUP", "writes the data of a tag of DIR to standard output", cli_cat},
	{"pack", "OUT --type plugin|install [--patch N] [--url U] TAGFILE...", "builds a monolithic file from local tag files", cli_pack},
	{"make-data", "DIR", "creates a data folder the editor can start in (refreshes its install files)", cli_make_data},
	{"map", "info|resave DIR MESH", "shows a map's size, settings, references and contents, or loads it as the editor does and saves it as a local tag", cli_map},
	{"render", "DIR MESH [--at X,Y] [--facing DEG] [--height H] [--pitch DEG] [--size WxH] -o FILE.bmp", "draws one frame of a map's 3D view from its observer (or the given place) into a 24-bit bitmap", cli_render},
	{nullptr, nullptr, nullptr, nullptr},
};

static void print_help(FILE *stream)
{
	fprintf(stream, "usage: drevlund-cli COMMAND [ARGUMENTS]\n");
	fprintf(stream, "       drevlund-cli --help | --version\n\n");
	fprintf(stream, "Runs the Drevlund editor's engine without windows.\n\n");
	bool any = false;
	for (const cli_command *command = cli_commands; command->name; command++)
	{
		if (!any) fprintf(stream, "commands:\n");
		any = true;
		fprintf(stream, "  %s %s\n      %s\n", command->name, command->usage, command->summary);
	}
	if (!any) fprintf(stream, "No commands are available in this version.\n");
}

int main(int argument_count, char **arguments)
{
	if (argument_count < 2)
	{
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
		printf("drevlund-cli %s\n", DREVLUND_VERSION);
		return CLI_EXIT_SUCCESS;
	}
	for (const cli_command *command = cli_commands; command->name; command++)
	{
		if (strcmp(command->name, name) == 0) return cli_finish_output(command->run(argument_count - 2, arguments + 2));
	}
	fprintf(stderr, "drevlund-cli: unknown command '%s' (try 'drevlund-cli --help')\n", name);
	return CLI_EXIT_USAGE;
}
