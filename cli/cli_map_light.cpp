// cli_map_light.cpp: map light, the map's shading computed from its light
// as the editor's "Тень карты" items compute it, for the whole map or one
// submesh; the landscape collection is written in one write, so a failure
// leaves it as it was. Protected submeshes are skipped and counted.

#include "cli_map.h"

#include "cli_commands.h"
#include "cli_data_folder.h"

#include "drevlund_mesh_utilities.h"
#include "mesh_lighting.h"
#include "shadow_editor.h"

#include "mesh.h"
#include "mesh_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// Turns the command's words into one lighting request, opens the map as a game, leaves the
// lighting and the write to shadow_apply_to_map, and turns its outcome into a message and an exit
// code. Bad arguments return before the game is started, so they need no cleanup; once
// cli_map_start_game has been called, each way out ends the game. The enumerators index the option
// table, where cli_parse_arguments leaves what the user typed.
enum
{
	_light_mode,
	_light_submesh,
	_light_unprotect,
	NUMBER_OF_LIGHT_OPTIONS,
};

// Keep the entries in the enum's order, since cli_map_light reads them by index. The empty last
// entry has a null name, which ends the walks that write usage and help.
cli_option cli_map_light_options[NUMBER_OF_LIGHT_OPTIONS + 1] = {
	{"mode", true, nullptr, false, "none|standard|mesh|model",
		"none fills the shading with full light; standard lights by the slope alone; mesh adds the terrain's shadows; model adds the placed models' shadows too",
		0, true},
	{"submesh", true, nullptr, false, "C,R", "lights only the submesh in column C, row R (from 0)", 0, false},
	{"unprotect", false, nullptr, false, nullptr, "lifts the protection of every submesh first, so that all are lit", 0, false},
	{},
};

// The carriage return redraws the same terminal line; the newline comes when done reaches total,
// so that later output starts on a line of its own.
static void print_progress(void *, int32_t done, int32_t total)
{
	fprintf(stderr, "\r%s: map light: %d of %d submeshes", CLI_PROGRAM_NAME, done, total);
	if (done == total) fputc('\n', stderr);
	fflush(stderr);
}

int cli_map_light(int argument_count, char **arguments)
{
	const char *path = "map light";
	std::vector<const char *> operands;
	if (!cli_parse_arguments(path, argument_count, arguments, cli_map_light_options, NUMBER_OF_LIGHT_OPTIONS, &operands)) return CLI_EXIT_USAGE;
	if (operands.size() != 2)
	{
		cli_error("%s: expected a data folder and a map (usage: %s)", path, cli_usage(path).c_str());
		return CLI_EXIT_USAGE;
	}
	const cli_option &mode_option = cli_map_light_options[_light_mode], &submesh_option = cli_map_light_options[_light_submesh];
	// NONE covers both a missing and an unknown word; the option's seen flag then picks the
	// message.
	int16_t mode = shadow_mode_from_word(mode_option.value);
	if (mode == NONE)
	{
		if (!mode_option.seen) cli_error("%s: --mode is needed: none, standard, mesh or model (usage: %s)", path, cli_usage(path).c_str());
		else cli_error("%s: '%s' is not a mode: none, standard, mesh or model", path, mode_option.value);
		return CLI_EXIT_USAGE;
	}
	int32_t submesh[2] = {SHADOW_WHOLE_MAP, SHADOW_WHOLE_MAP};
	if (submesh_option.seen)
	{
		// For "3,5" the part before the comma is copied so that "3" gets its own terminator, while
		// "5" already ends the string: column 3, row 5.
		const char *comma = strchr(submesh_option.value, ',');
		long column, row;
		if (!comma || !cli_parse_integer(std::string(submesh_option.value, comma).c_str(), 0, MAXIMUM_SUBMESH_COUNT - 1, &column) ||
			!cli_parse_integer(comma + 1, 0, MAXIMUM_SUBMESH_COUNT - 1, &row))
		{
			cli_error("%s: --submesh wants C,R: the submesh's column and row from 0, not '%s'", path, submesh_option.value);
			return CLI_EXIT_USAGE;
		}
		submesh[0] = static_cast<int32_t>(column);
		submesh[1] = static_cast<int32_t>(row);
	}

	cli_workspace workspace;
	char name[MAXIMUM_TAG_NAME_LENGTH + 1] = "";
	int result = cli_map_start_game(operands[0], operands[1], true, &workspace, name);
	if (result != CLI_EXIT_SUCCESS)
	{
		cli_map_end_game(&workspace);
		return result;
	}
	// Failure is assumed from here on. Only the branch that changed at least one submesh sets
	// success, so a run that met nothing but protected submeshes exits with failure.
	result = CLI_EXIT_FAILURE;
	mesh_utilities_new_map();
	load_mesh_lighting();
	shadow_progress progress = {print_progress, nullptr};
	bool whole = submesh[0] == SHADOW_WHOLE_MAP;
	// Progress is passed only for whole-map lighting with stderr on a terminal; in a redirected
	// log the carriage returns would pile up.
	shadow_request request = {mode, submesh[0], submesh[1], cli_map_light_options[_light_unprotect].seen, SHADOW_ALL_CORES,
		whole && mode != _shadow_mode_none && isatty(STDERR_FILENO) ? &progress : nullptr};
	shadow_result done;
	std::string error;
	if (!shadow_apply_to_map(&request, &done, &error))
	{
		cli_workspace_report_errors(&workspace);
		cli_error("%s: '%s': %s", path, name, error.c_str());
	}
	else if (done.changed == 0)
	{
		cli_error("%s: '%s': %s protected, so nothing was lit; --unprotect lifts the protection", path, name,
			whole ? "every submesh is" : "the submesh is");
	}
	else
	{
		const char *word = shadow_mode_word(mode);
		printf("'%s': %d submesh%s %s (mode %s), %d protected submesh%s skipped", name, done.changed, done.changed == 1 ? "" : "es",
			mode == _shadow_mode_none ? "filled with full light" : "lit", word, done.protected_skipped, done.protected_skipped == 1 ? "" : "es");
		if (request.unprotect_first) printf(", %d unprotected", done.unprotected);
		printf("; landscape collection written\n");
		result = CLI_EXIT_SUCCESS;
	}
	// Taken down in the reverse order of the setup, after success and failure alike.
	mesh_lighting_dispose_map();
	mesh_utilities_dispose_map();
	cli_map_end_game(&workspace);
	return result;
}
