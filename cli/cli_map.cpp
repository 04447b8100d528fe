// cli_map.cpp: map and its subcommands. A map is named by its tag name or by
// its subgroup tag. info reads the stored map and checks it without running
// a game; resave loads it through the engine as the editor opens a map and
// saves it as a local tag; edit applies the Mesh menu's operations between
// the load and the save. Damaged maps give an error and exit 1.

#include "cli_map.h"

#include "cli_commands.h"
#include "cli_data_folder.h"

#include "connectors.h"
#include "definitions.h"
#include "drevlund_connectors.h"
#include "drevlund_documents.h"
#include "drevlund_mesh_utilities.h"
#include "map_action_parser.h"
#include "map_actions/map_actions.h"
#include "map_actions_export.h"
#include "markers.h"
#include "media.h"
#include "mesh.h"
#include "mesh_editing.h"
#include "shapes.h"
#include "tag_files/tag_files.h"
#include "vael.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The options of map edit, applied in this order.
enum
{
	_edit_edge_height,
	_edit_impassable_border,
	_edit_media_height,
	_edit_shift,
	_edit_resize,
	_edit_rebuild_lod,
	NUMBER_OF_EDIT_OPTIONS,
};

// The options of map actions.
enum
{
	// These index actions_options, so the rows there have to keep this order.
	_actions_export,
	_actions_import,
	NUMBER_OF_ACTIONS_OPTIONS,
};

// Rows are reached by the enumerators above, so both orders have to agree; the extra empty row
// ends the table for cli_option_count. cli_parse_arguments writes the values in here, and
// parse_edit_options and apply_edits read them back.
static cli_option edit_options[NUMBER_OF_EDIT_OPTIONS + 1] = {
	{"edge-height", true, nullptr, false, "H", "sets the height of the map's edge points", 0, false},
	{"impassable-border", false, nullptr, false, nullptr, "makes the cells along the border impassable", 0, false},
	{"media-height", true, nullptr, false, "H", "sets every media height", 0, false},
	{"shift", true, nullptr, false, "DI,DJ", "shifts the grid, markers and map actions by DI, DJ cells", 0, false},
	{"resize", true, nullptr, false, "W,H", "resizes the map to W x H points (markers outside are removed)", 0, false},
	{"rebuild-lod", false, nullptr, false, nullptr, "rebuilds the level-of-detail grid", 0, false},
	{},
};

// Filled by run_on_map and read by map_actions. The order follows the enumerators, and the empty
// row ends the table.
static cli_option actions_options[NUMBER_OF_ACTIONS_OPTIONS + 1] = {
	{"export", true, nullptr, false, "FILE.txt", "writes the actions as text instead of listing them", 0, false},
	{"import", true, nullptr, false, "FILE.txt", "reads actions from such a text and saves the map; every problem is shown with its line number, and nothing is saved when there is one", 0, false},
	{},
};

// Finding the map -------------------------------------------------------------------

static std::string code_text(tag code)
{
	// Returned as a string with its quotes, so the local buffer need not outlive the call. The
	// callers' c_str() holds until their printf is done.
	char text[FOUR_CHARACTER_CODE_TEXT_SIZE];
	return std::string("'") + four_character_code_text(code, text) + "'";
}

// Tries the text as a tag name, then as a subgroup tag, so a map's name wins over another map's
// code. When both fail, it lists the maps on standard error and returns NONE; the caller then has
// nothing to add. The tag store must be open.
int32_t cli_find_map(const char *command, const char *text)
{
	tag_info filter;
	tag_info_new_filter(&filter);
	filter.group_tag = MESH_GROUP_TAG;
	// A text that is too long is cut here, and the test of its length below keeps the cut name
	// from finding some other map.
	snprintf(filter.name, sizeof(filter.name), "%s", text);
	int32_t tag_index = NONE;
	// An empty name in a filter matches every map: it names none here.
	if (text[0] && strlen(text) <= MAXIMUM_TAG_NAME_LENGTH && tag_file_query(&filter, &tag_index, 1) == 1) return tag_index;
	// Short texts are padded with spaces by the parser, so "ab" is looked up as "ab" and two
	// spaces.
	tag subgroup_tag;
	if (text[0] && four_character_code_parse(text, &subgroup_tag))
	{
		tag_index = tag_file_find(MESH_GROUP_TAG, subgroup_tag);
		if (tag_index != NONE) return tag_index;
	}
	cli_error("%s: there is no map named '%s'; the maps are:", command, text);
	tag_info_new_filter(&filter);
	filter.group_tag = MESH_GROUP_TAG;
	std::vector<int32_t> maps(MAXIMUM_TAG_QUERY_COUNT);
	// The vector starts with room for the largest answer and is then cut to the number of maps
	// that were found.
	maps.resize(static_cast<size_t>(tag_file_query(&filter, maps.data(), MAXIMUM_TAG_QUERY_COUNT)));
	for (int32_t map : maps) fprintf(stderr, "  %s (%s)\n", tag_file_get_name(map), code_text(tag_file_get_subgroup_tag(map)).c_str());
	if (maps.empty()) fprintf(stderr, "  (none)\n");
	return NONE;
}

// On failure the workspace is closed again, so the caller just returns. On success the caller owes
// a cli_workspace_end.
static bool mount(cli_workspace *workspace, const char *data_folder)
{
	if (!cli_workspace_begin(workspace, data_folder)) return false;
	if (!tag_files_initialize() || !tag_files_open(nullptr, 0, NONE))
	{
		// The engine's own reasons come first; they have to be read before cli_workspace_end
		// removes the log.
		cli_workspace_report_errors(workspace);
		cli_error("map: can't mount the tag store of '%s'", data_folder);
		cli_workspace_end(workspace);
		return false;
	}
	return true;
}

// info ------------------------------------------------------------------------------------

static void print_reference(const char *label, tag group_tag, tag subgroup_tag, int *missing)
{
	// An unset reference is a normal state of a map and does not count as missing.
	if (subgroup_tag == static_cast<tag>(NONE))
	{
		printf("%s: none\n", label);
		return;
	}
	int32_t tag_index = tag_file_find(group_tag, subgroup_tag);
	// The count is gathered over all the references; map_info turns it into one closing message
	// and the exit code.
	if (tag_index == NONE) (*missing)++;
	printf("%s: %s %s%s%s\n", label, code_text(subgroup_tag).c_str(), tag_index == NONE ? "missing" : "found '",
		tag_index == NONE ? "" : tag_file_get_name(tag_index), tag_index == NONE ? "" : "'");
}

// Decodes the stored bytes without starting a game. The checks form a chain in which each step
// relies on the one before: read, header, version, bounds of the data, and only then the contents.
// result stays a failure unless the last branch is reached.
static int map_info(const char *data_folder, const char *map_name)
{
	cli_workspace workspace;
	if (!mount(&workspace, data_folder)) return CLI_EXIT_FAILURE;
	int result = CLI_EXIT_FAILURE;
	int32_t tag_index = cli_find_map("map", map_name);
	tag_info info;
	std::vector<uint8_t> data;
	mesh_header header;

	if (tag_index == NONE || !tag_file_get_info(tag_index, &info))
	{
		cli_workspace_end(&workspace);
		// A map that can't be found is a mistake in the arguments and gets the usage code;
		// cli_find_map has already printed the message and the list.
		return tag_index == NONE ? CLI_EXIT_USAGE : CLI_EXIT_FAILURE;
	}
	data.resize(static_cast<size_t>(info.size));
	// An empty tag skips the read and goes on to the header decoder with a size of 0.
	if (info.size && !tag_file_read(tag_index, 0, info.size, data.data()))
	{
		cli_workspace_report_errors(&workspace);
		cli_error("map: can't read the map '%s'", info.name);
	}
	else if (!mesh_header_decode(data.data(), info.size, &header))
	{
		cli_error("map: the map '%s' is damaged: its %d bytes don't hold the %d-byte header", info.name, info.size, MESH_HEADER_SIZE);
	}
	else if (info.version > MESH_DEFINITION_VERSION || !mesh_header_upgrade(&header, info.version))
	{
		cli_error("map: the map '%s' has version %d, which this program can't read (%d to %d)", info.name, info.version,
			MINIMUM_UPGRADABLE_MESH_VERSION, MESH_DEFINITION_VERSION);
	}
	else if (header.data_offset < 0 || header.data_size < 0 || static_cast<int64_t>(header.data_offset) + header.data_size > info.size ||
		!mesh_data_check(&header, header.data_size, info.name))
	{
		// The errors are printed first because their count picks the closing line: if the engine
		// has already said what is wrong, the line names just the map.
		if (!cli_workspace_report_errors(&workspace)) cli_error("map: the map '%s' is damaged: its data lies outside the tag", info.name);
		else cli_error("map: the map '%s' is damaged", info.name);
	}
	else
	{
		// The offset and the size are known to lie inside the tag here. The check above adds them
		// as 64-bit numbers, since 2147483000 + 1000 would not fit 32 bits and could pass as a
		// small or negative sum.
		const uint8_t *block = data.data() + header.data_offset;
		mesh_data_sections sections;
		// The sections are read out of data further down, so data must not be resized while they
		// are in use.
		mesh_data_locate(&header, block, &sections);
		// Null means that the tag lies in no archive; the line below then says "local" instead of
		// "in" and the file's name.
		const char *source = tag_file_get_monolithic_file_name(tag_index);
		int missing = 0;

		printf("map: %s (%s, version %d, %s%s%s)\n", info.name, code_text(info.subgroup_tag).c_str(), info.version, source ? "in '" : "local",
			source ? source : "", source ? "'" : "");
		// The header counts submeshes; the points are derived from them, so a map of 4 submeshes
		// is 4 * MESH_POINTS_PER_SUBMESH points wide.
		int32_t width = header.submesh_width * MESH_POINTS_PER_SUBMESH, height = header.submesh_height * MESH_POINTS_PER_SUBMESH;
		printf("size: %d x %d submeshes, %d x %d points\n", header.submesh_width, header.submesh_height, width, height);
		print_reference("landscape collection", COLLECTION_GROUP_TAG, header.landscape_collection, &missing);
		print_reference("media", MEDIA_DEFINITION_GROUP_TAG, header.media, &missing);
		print_reference("mesh lighting", MESH_LIGHTING_DEFINITION_GROUP_TAG, header.mesh_lighting, &missing);
		print_reference("connector definitions", CONNECTOR_DEFINITIONS_GROUP_TAG, header.connector_definitions, &missing);
		print_reference("ambient sound", AMBIENT_SOUND_DEFINITION_GROUP_TAG, header.ambient_sound, &missing);
		print_reference("map string list", STRING_LIST_DEFINITION_GROUP_TAG, header.map_string_list, &missing);
		print_reference("second string list", STRING_LIST_DEFINITION_GROUP_TAG, header.map_string_list_2, &missing);
		print_reference("secondary collection", COLLECTION_GROUP_TAG, header.secondary_collection, &missing);
		print_reference("wind", WIND_DEFINITION_GROUP_TAG, header.wind, &missing);
		printf("flags: 0x%08X%s\n", header.flags, TEST_FLAG(header.flags, _mesh_has_ceiling_bit) ? " (ceiling)" : "");
		printf("ceiling height: %d\n", header.ceiling_height);
		printf("team count: %d\n", header.team_count);
		printf("observer edges: top %d, left %d, bottom %d, right %d\n", header.observer_edge_top, header.observer_edge_left,
			header.observer_edge_bottom, header.observer_edge_right);
		printf("shading: dark %d (%u, %u, %u), light %d (%u, %u, %u), midpoint %d\n", header.shading_dark_amount, header.shading_dark_color[0],
			header.shading_dark_color[1], header.shading_dark_color[2], header.shading_light_amount, header.shading_light_color[0],
			header.shading_light_color[1], header.shading_light_color[2], header.shading_midpoint);
		printf("object tint: (%u, %u, %u) amount %d\n", header.object_tint[0], header.object_tint[1], header.object_tint[2], header.object_tint_amount);
		printf("blood color: (%u, %u, %u)\n", header.blood_color[0], header.blood_color[1], header.blood_color[2]);
		printf("reverb: environment %d, volume %.3f, decay time %.3f, damping %.3f\n", header.reverb_environment, header.reverb_volume,
			header.reverb_decay_time, header.reverb_damping);

		printf("palette entries: %d\n", header.marker_palette_count);
		// Sized by the known types, so a stored type has to be checked before it is used as an
		// index.
		int32_t per_type[NUMBER_OF_MARKER_TYPES] = {};
		int32_t other_types = 0;
		for (int32_t index = 0; index < header.marker_count; index++)
		{
			// Through the markers' own description; the user data is not needed.
			marker_data marker;
			// Copied out first: the bytes in the tag need not be aligned for the structure, and
			// the swap to the machine's byte order then leaves the tag's data as it was.
			memcpy(&marker, sections.markers + static_cast<size_t>(index) * MARKER_SIZE, MARKER_SIZE);
			byte_swap_data("marker", &marker, MARKER_SIZE, 1, marker_codes);
			int16_t type = marker.type;
			if (type >= 0 && type < NUMBER_OF_MARKER_TYPES) per_type[type]++;
			else other_types++;
		}
		printf("markers: %d\n", header.marker_count);
		for (int16_t type = 0; type < NUMBER_OF_MARKER_TYPES; type++)
		{
			// Types without markers are left out of the list.
			if (per_type[type]) printf("  %s: %d\n", marker_type_name(type), per_type[type]);
		}
		if (other_types) printf("  of no known type: %d\n", other_types);
		printf("map actions: %d\n", header.map_action_count);
		printf("connectors: %d\n", header.connector_count);

		// The limits start the wrong way round, so the first value replaces both. From heights 40,
		// -10 and 25 come -10 and 40.
		int32_t lowest = INT32_MAX, highest = INT32_MIN, media_lowest = INT32_MAX, media_highest = INT32_MIN;
		int32_t terrain_counts[NUMBER_OF_TERRAIN_TYPES] = {};
		for (int32_t index = 0; index < header.mesh_size / MESH_CELL_SIZE; index++)
		{
			mesh_cell cell;
			memcpy(&cell, sections.cells + static_cast<size_t>(index) * MESH_CELL_SIZE, MESH_CELL_SIZE);
			byte_swap_structures(&mesh_cell_definition, &cell, 1);
			int32_t ground = cell.height, media_height = cell.media_height;
			uint16_t flags = cell.flags;
			lowest = std::min(lowest, ground);
			highest = std::max(highest, ground);
			// A cell without a media surface still has a value in media_height, but it would
			// distort the range and is left out.
			if (TEST_FLAG(flags, _cell_media_surface_bit))
			{
				media_lowest = std::min(media_lowest, media_height);
				media_highest = std::max(media_highest, media_height);
			}
			// Each cell holds two triangles, with one terrain type at bit 0 and the other at bit
			// 4. The printed counts therefore add up to twice the number of cells.
			terrain_counts[flags & TERRAIN_TYPE_MASK]++;
			terrain_counts[(flags >> 4) & TERRAIN_TYPE_MASK]++;
		}
		printf("heights: %d to %d\n", lowest, highest);
		// The pair is still the wrong way round when no cell had a media surface, so this
		// comparison needs no separate flag.
		if (media_lowest <= media_highest) printf("media heights: %d to %d\n", media_lowest, media_highest);
		else printf("media heights: none\n");
		printf("terrain triangles:");
		for (int type = 0; type < NUMBER_OF_TERRAIN_TYPES; type++) printf(" %d", terrain_counts[type]);
		printf("\n");
		// The header keeps these sizes in bytes and a word has two, so 300 bytes are shown as 150
		// words.
		printf("media coverage region: %d words; LOD data: %d words\n", header.media_coverage_region_size / 2, header.mesh_lod_data_size / 2);
		// The description is printed in full even when references are missing; just the exit code
		// turns to failure, so that a script can notice it.
		if (missing) cli_error("map: %d reference%s of '%s' can't be found", missing, missing == 1 ? "" : "s", info.name);
		result = missing ? CLI_EXIT_FAILURE : CLI_EXIT_SUCCESS;
	}
	cli_workspace_end(&workspace);
	return result;
}

// resave ----------------------------------------------------------------------------------

// Starts the engine on the data folder and a game on the map, as the editor
// opens it; a command that saves takes the editor's lock first, one that
// only reads works beside a running editor. CLI_EXIT_SUCCESS, or the exit
// code after a message.
static int start_game_on(const char *data_folder, const char *map_name, bool saves, cli_workspace *workspace, char name[MAXIMUM_TAG_NAME_LENGTH + 1])
{
	// Comes before the workspace for two reasons: a relative data_folder still means the user's
	// directory, and a "local" folder made now gets its link, so that the saved tag lands in the
	// data folder and not in the workspace.
	if (saves && !cli_prepare_local_folder("map", data_folder)) return CLI_EXIT_FAILURE;
	if (!cli_workspace_begin(workspace, data_folder)) return CLI_EXIT_FAILURE;
	// The engine starts without the lock, and the next step takes it when the command saves. The
	// returns from here on leave the engine and the workspace standing, so the caller has to call
	// end_game after a failure as well.
	vael_start_with_options(FLAG(_vael_start_without_exclusive_mode_bit) | FLAG(_vael_start_without_input_devices_bit));
	if (saves && !tag_files_set_exclusive_mode())
	{
		// A sharing violation means that another program holds the lock, which needs a different
		// answer from the user than a lock file that can't be opened.
		if (tag_files_exclusive_mode_error() == _file_error_sharing_violation) cli_error("map: the data folder '%s' is in use by an editor", data_folder);
		else cli_error("map: can't take the lock '%s/local/tools': %s", data_folder, platform_last_error_text());
		return CLI_EXIT_FAILURE;
	}
	int32_t tag_index = cli_find_map("map", map_name);
	if (tag_index == NONE) return CLI_EXIT_USAGE;
	// map_name may have been a subgroup tag, so the messages use the tag's own name from here on.
	snprintf(name, MAXIMUM_TAG_NAME_LENGTH + 1, "%s", tag_file_get_name(tag_index));

	new_game_parameters parameters;
	vael_editor_game_parameters(&parameters, tag_file_get_subgroup_tag(tag_index));
	if (!vael_start_game(&parameters))
	{
		// Read while the log still exists; the general line after it says which map was meant.
		cli_workspace_report_errors(workspace);
		cli_error("map: can't load the map '%s'", name);
		return CLI_EXIT_FAILURE;
	}
	// What the load repaired, as the editor warns of it on opening.
	std::string repairs = mesh_load_repairs();
	// One message per line of the text, with or without a newline at the end. For "a\nb" start
	// goes 0, 2, 4, and 4 is past the 3 characters, so the loop ends.
	for (size_t start = 0; start < repairs.size();)
	{
		size_t end = repairs.find('\n', start);
		if (end == std::string::npos) end = repairs.size();
		cli_error("map: warning: '%s': %s", name, repairs.substr(start, end - start).c_str());
		start = end + 1;
	}
	return CLI_EXIT_SUCCESS;
}

// The engine is disposed first because its current directory and its log are in the workspace that
// the second call removes.
static void end_game(cli_workspace *workspace)
{
	vael_dispose();
	cli_workspace_end(workspace);
}

// Opens start_game_on to the other commands, with the same duties: name needs room for
// MAXIMUM_TAG_NAME_LENGTH + 1 characters, which the compiler does not check for an array
// parameter, and cli_map_end_game closes what was started.
int cli_map_start_game(const char *data_folder, const char *map_name, bool saves, cli_workspace *workspace, char name[MAXIMUM_TAG_NAME_LENGTH + 1])
{
	return start_game_on(data_folder, map_name, saves, workspace, name);
}

// The counterpart of cli_map_start_game; the workspace has to be the one given there, as the
// engine is still running in it.
void cli_map_end_game(cli_workspace *workspace)
{
	end_game(workspace);
}

// Loads the map as the editor opens it, lets edit change it (unless null)
// and saves it as a local tag.
static int load_and_save(const char *data_folder, const char *map_name, bool (*edit)(const char *name))
{
	// A local of this function, to which the halt procedure keeps a pointer while the engine runs;
	// end_game below clears that pointer before the function returns.
	cli_workspace workspace;
	char name[MAXIMUM_TAG_NAME_LENGTH + 1] = "";
	int result = start_game_on(data_folder, map_name, true, &workspace, name);
	if (result == CLI_EXIT_SUCCESS)
	{
		// Turned to failure for the whole middle part, so that only a completed save sets success
		// again.
		result = CLI_EXIT_FAILURE;
		// The editor's state around the map, as opening it sets it up.
		mesh_utilities_new_map();
		// Opened after the new map is set up and before edit runs, so the edits find the same
		// state as in the editor. The map's part is given back below whether or not the save
		// worked.
		drevlund_connectors_open();
		if (edit && !edit(name))
		{
			// edit returns just false, so the reasons come from the engine's log. The save stands
			// in the other branch of the chain, so a map edited halfway is not written.
			cli_workspace_report_errors(&workspace);
			cli_error("map: can't edit the map '%s'; nothing was saved", name);
		}
		else if (!drevlund_write_map())
		{
			// The store's lines say which file and why, and that the map was not saved.
			if (!cli_workspace_report_errors(&workspace)) cli_error("map: can't save the map '%s'", name);
		}
		else
		{
			tag_info info;
			// Asked after the save, so the size printed is that of the tag just written.
			tag_file_get_info(mesh_get_tag_index(), &info);
			printf("'%s': saved as a local tag of %d bytes\n", name, info.size);
			result = CLI_EXIT_SUCCESS;
		}
		// Needs the map still loaded, so it comes before end_game.
		mesh_utilities_dispose_map();
	}
	end_game(&workspace);
	return result;
}

// actions ---------------------------------------------------------------------------------

static parsed_map_action_script import_script;
// The script and its path are kept at file level because load_and_save hands its edit function
// nothing but the map's name. map_actions fills both before it calls load_and_save.
static std::string import_path;

// Replaces the map's actions with the script read before the game started.
static bool apply_import(const char *name)
{
	// A false return makes load_and_save report that nothing was saved.
	if (!map_action_script_apply(import_script)) return false;
	// Counted on the map after the script was applied, not on the text.
	printf("'%s': %d map actions read from '%s'\n", name, map_action_count(), import_path.c_str());
	return true;
}

// Lists, exports or imports. An import starts the engine twice: once just reading, to check the
// text against the map, and once more to apply and save it. Listing and exporting take no lock and
// so work beside a running editor.
static int map_actions(const char *data_folder, const char *map_name)
{
	const cli_option &export_option = actions_options[_actions_export], &import_option = actions_options[_actions_import];
	if (export_option.seen && import_option.seen)
	{
		cli_error("map actions: give --export or --import, not both");
		return CLI_EXIT_USAGE;
	}
	// Made absolute now because start_game_on changes the current directory; a relative path would
	// later point into the workspace, which is removed at the end.
	std::string export_path = export_option.seen ? cli_absolute_path(export_option.value) : std::string();

	if (import_option.seen)
	{
		// The text is read and checked in full before the map is touched.
		import_path = cli_absolute_path(import_option.value);
		std::string text, error;
		// A text that can't be read ends the command before the engine is started at all.
		if (!map_actions_read_text_file(import_path.c_str(), &text, &error))
		{
			cli_error("map actions: %s", error.c_str());
			return CLI_EXIT_FAILURE;
		}
		cli_workspace workspace;
		char name[MAXIMUM_TAG_NAME_LENGTH + 1] = "";
		// Started with saves false, so a text with mistakes neither takes the lock nor makes a
		// "local" folder.
		int started = start_game_on(data_folder, map_name, false, &workspace, name);
		if (started == CLI_EXIT_SUCCESS)
		{
			// Parsed while the map is loaded, because the fit that follows works on the script and
			// the open map together.
			map_action_text_parse(text.data(), static_cast<int32_t>(text.size()), &import_script);
			map_action_script_fit(&import_script);
		}
		// Ends the first run before the problems are looked at; the script stays in its file-level
		// variable. It has to end in any case, since load_and_save starts a run of its own.
		end_game(&workspace);
		if (started != CLI_EXIT_SUCCESS) return started;
		if (!import_script.problems.empty())
		{
			// All the problems are listed, not just the first, so that the user can mend the text
			// in one go.
			for (const map_action_text_problem &problem : import_script.problems)
			{
				fprintf(stderr, "%s: %s: %s\n", CLI_PROGRAM_NAME, import_path.c_str(), problem.message.c_str());
			}
			cli_error("map actions: %d problem%s in '%s'; nothing was saved", static_cast<int>(import_script.problems.size()),
				import_script.problems.size() == 1 ? "" : "s", import_path.c_str());
			return CLI_EXIT_FAILURE;
		}
		// The load now takes the lock, and apply_import puts in the script that has just passed.
		return load_and_save(data_folder, map_name, apply_import);
	}

	cli_workspace workspace;
	char name[MAXIMUM_TAG_NAME_LENGTH + 1] = "";
	int result = start_game_on(data_folder, map_name, false, &workspace, name);
	if (result == CLI_EXIT_SUCCESS && !export_option.seen)
	{
		// Goes to standard output as the command's result; messages go to standard error.
		map_actions_describe(stdout);
	}
	else if (result == CLI_EXIT_SUCCESS)
	{
		std::vector<std::string> warnings;
		std::string text = map_actions_export_text(&warnings);
		// Warnings do not stop the export, and the text is written all the same.
		for (const std::string &warning : warnings) cli_error("map actions: %s", warning.c_str());
		// Failure until the file is in place; cli_write_file_beside prints its own reason.
		result = CLI_EXIT_FAILURE;
		// Writes to the absolute path but shows the user's own spelling in messages.
		if (cli_write_file_beside("map actions", export_path, export_option.value, text.data(), text.size()))
		{
			printf("'%s': %d map actions written to '%s'\n", name, map_action_count(), export_option.value);
			result = CLI_EXIT_SUCCESS;
		}
	}
	end_game(&workspace);
	return result;
}

// No edit function is given, so any difference in the saved tag comes from the load and the save
// themselves.
static int map_resave(const char *data_folder, const char *map_name)
{
	return load_and_save(data_folder, map_name, nullptr);
}

// edit ------------------------------------------------------------------------------------

struct edit_request
{
	int32_t edge_height; // world units
	int32_t media_height;
	int32_t shift[2];    // cells
	int32_t size[2];     // points
};

// Filled by parse_edit_options and read by apply_edits after the map is loaded. A field has a
// meaning only when its option was seen; otherwise it is still 0.
static edit_request edit_values;

// A height in mesh units (one cell = 1.0) as world units, if it fits 16 bits.
static bool parse_height(const char *text, int32_t *height)
{
	char *end = nullptr;
	// strtod skips leading white space, so it is refused here, as in cli_parse_integer.
	if (!text || !*text || isspace(static_cast<unsigned char>(*text))) return false;
	double value = strtod(text, &end);
	// strtod also reads "inf" and "nan". A NaN would slip through the range test below, since both
	// of its comparisons are false.
	if (*end != 0 || !std::isfinite(value)) return false;
	// Rounded before the test of the range, so a value a little outside that rounds to a limit is
	// accepted. "0.5" becomes half of WORLD_ONE.
	double world = std::round(value * WORLD_ONE);
	// The test has to precede the conversion, because turning a double that does not fit into an
	// integer is undefined.
	if (world < MINIMUM_MESH_EDIT_HEIGHT || world > MAXIMUM_MESH_EDIT_HEIGHT) return false;
	*height = static_cast<int32_t>(world);
	return true;
}

// "A,B" as two whole numbers in [minimum, maximum].
static bool parse_pair(const char *text, long minimum, long maximum, int32_t pair[2])
{
	// Split at the first comma: "3,-2" gives "3" and "-2". In "1,2,3" the second part is "2,3",
	// which cli_parse_integer refuses because of what follows the 2.
	const char *comma = text ? strchr(text, ',') : nullptr;
	if (!comma) return false;
	std::string first(text, comma);
	long a, b;
	// pair is written after both numbers have passed, so a bad text leaves it untouched. The
	// caller's limits have to fit 32 bits for the conversions below.
	if (!cli_parse_integer(first.c_str(), minimum, maximum, &a) || !cli_parse_integer(comma + 1, minimum, maximum, &b)) return false;
	pair[0] = static_cast<int32_t>(a);
	pair[1] = static_cast<int32_t>(b);
	return true;
}

// Checks the option values before anything is read; false after a message.
static bool parse_edit_options(void)
{
	// The side of the largest possible map in points. It bounds the shift in both directions as
	// well as the new size.
	const int32_t largest = MAXIMUM_SUBMESH_COUNT * MESH_POINTS_PER_SUBMESH;
	// The limits are kept in world units; they are turned back here so that the messages speak the
	// unit the user types.
	const double lowest = static_cast<double>(MINIMUM_MESH_EDIT_HEIGHT) / WORLD_ONE;
	const double highest = static_cast<double>(MAXIMUM_MESH_EDIT_HEIGHT) / WORLD_ONE;
	bool any = false;
	// An edit without any operation would merely save the map again, so it is refused as a mistake
	// in the arguments.
	for (int option = 0; option < NUMBER_OF_EDIT_OPTIONS; option++) any |= edit_options[option].seen;
	if (!any)
	{
		cli_error("map edit: expected at least one of --edge-height, --impassable-border, --media-height, --shift, --resize, --rebuild-lod");
		return false;
	}
	// Every value is checked only when its option was given, because an absent option has no text
	// to parse.
	if (edit_options[_edit_edge_height].seen && !parse_height(edit_options[_edit_edge_height].value, &edit_values.edge_height))
	{
		cli_error("map edit: --edge-height wants a height in mesh units from %g to %.3f, not '%s'", lowest, highest,
			edit_options[_edit_edge_height].value);
		return false;
	}
	if (edit_options[_edit_media_height].seen && !parse_height(edit_options[_edit_media_height].value, &edit_values.media_height))
	{
		cli_error("map edit: --media-height wants a height in mesh units from %g to %.3f, not '%s'", lowest, highest,
			edit_options[_edit_media_height].value);
		return false;
	}
	// Both numbers may be negative; the sign gives the direction. "-1,0" is a valid shift.
	if (edit_options[_edit_shift].seen && !parse_pair(edit_options[_edit_shift].value, -largest, largest, edit_values.shift))
	{
		cli_error("map edit: --shift wants DI,DJ in cells, not '%s'", edit_options[_edit_shift].value);
		return false;
	}
	// Maps consist of whole submeshes, so a size has to divide evenly by a submesh's points. Zero
	// would divide evenly too, but parse_pair has already refused it, as its minimum is one
	// submesh.
	if (edit_options[_edit_resize].seen &&
		(!parse_pair(edit_options[_edit_resize].value, MESH_POINTS_PER_SUBMESH, largest, edit_values.size) ||
			edit_values.size[0] % MESH_POINTS_PER_SUBMESH || edit_values.size[1] % MESH_POINTS_PER_SUBMESH))
	{
		cli_error("map edit: --resize wants W,H in mesh points, multiples of %d from %d to %d, not '%s'", MESH_POINTS_PER_SUBMESH,
			MESH_POINTS_PER_SUBMESH, largest, edit_options[_edit_resize].value);
		return false;
	}
	return true;
}

// The reverse of parse_height. Messages thus show the height that was really set, after rounding,
// which can differ a little from what was typed.
static double mesh_units(int32_t world)
{
	return static_cast<double>(world) / WORLD_ONE;
}

// The requested operations in their order, each reported on standard output.
static bool apply_edits(const char *name)
{
	// Each step returns false at the first failure, and load_and_save then writes nothing. Lines
	// printed for earlier steps stay on standard output, although their changes are dropped with
	// the loaded map.
	if (edit_options[_edit_edge_height].seen)
	{
		if (!mesh_set_edge_height(edit_values.edge_height)) return false;
		printf("'%s': edge height set to %g (%d world units)\n", name, mesh_units(edit_values.edge_height), edit_values.edge_height);
	}
	if (edit_options[_edit_impassable_border].seen)
	{
		if (!mesh_make_border_impassable()) return false;
		printf("'%s': border made impassable\n", name);
	}
	if (edit_options[_edit_media_height].seen)
	{
		if (!mesh_set_all_media_heights(edit_values.media_height)) return false;
		printf("'%s': every media height set to %g (%d world units)\n", name, mesh_units(edit_values.media_height), edit_values.media_height);
	}
	// The shift comes before the resize, so its two numbers apply to the map in its old size, and
	// the resize judges markers by their shifted places.
	if (edit_options[_edit_shift].seen)
	{
		if (!mesh_shift_grid_and_markers(edit_values.shift[0], edit_values.shift[1])) return false;
		printf("'%s': grid, markers and map actions shifted by %d, %d cells\n", name, edit_values.shift[0], edit_values.shift[1]);
	}
	if (edit_options[_edit_resize].seen)
	{
		// The old size and the number of markers have to be noted first, since the resize changes
		// them. With 12 markers before and 9 after, the line says that 3 were removed.
		int32_t old_width = mesh_width(), old_height = mesh_height(), before = 0, after = 0;
		markers_get(&before);
		if (!mesh_resize(edit_values.size[0], edit_values.size[1])) return false;
		markers_get(&after);
		printf("'%s': resized from %d x %d to %d x %d points, %d marker%s outside removed\n", name, old_width, old_height, mesh_width(),
			mesh_height(), before - after, before - after == 1 ? "" : "s");
	}
	// Last in the order, so that the grid is built from the heights and the size that the steps
	// above have left.
	if (edit_options[_edit_rebuild_lod].seen)
	{
		if (!mesh_rebuild_lod()) return false;
		int32_t words = 0;
		// Called for the number of words alone; the data it returns is not used.
		mesh_lod_data(&words);
		printf("'%s': LOD grid rebuilt (%d words)\n", name, words);
	}
	return true;
}

static int map_edit(const char *data_folder, const char *map_name)
{
	// Checked before the engine starts, so a mistyped value costs no load and takes no lock.
	if (!parse_edit_options()) return CLI_EXIT_USAGE;
	return load_and_save(data_folder, map_name, apply_edits);
}

// The subcommands ---------------------------------------------------------------------------

// A subcommand that takes a data folder, a map and the options of its table.
static int run_on_map(const char *path, cli_option *options, int argument_count, char **arguments, int (*run)(const char *, const char *))
{
	// Holds pointers into the arguments, which stay valid for the whole run.
	std::vector<const char *> operands;
	// path serves as the prefix of messages and, below, as the key for the usage text, so it has
	// to be the full "map info" form. A null options table gives a count of 0, and then any option
	// is refused.
	if (!cli_parse_arguments(path, argument_count, arguments, options, cli_option_count(options), &operands)) return CLI_EXIT_USAGE;
	// Exactly two are wanted: a third operand is an error and is not quietly ignored.
	if (operands.size() != 2)
	{
		cli_error("%s: expected a data folder and a map (usage: %s)", path, cli_usage(path).c_str());
		return CLI_EXIT_USAGE;
	}
	return run(operands[0], operands[1]);
}

static int run_map_info(int argument_count, char **arguments)
{
	// The null table means that the subcommand has no options.
	return run_on_map("map info", nullptr, argument_count, arguments, map_info);
}

static int run_map_resave(int argument_count, char **arguments)
{
	return run_on_map("map resave", nullptr, argument_count, arguments, map_resave);
}

static int run_map_actions(int argument_count, char **arguments)
{
	// Hands over the same table that map_actions reads, which is how the parsed options reach it
	// without being passed along.
	return run_on_map("map actions", actions_options, argument_count, arguments, map_actions);
}

static int run_map_edit(int argument_count, char **arguments)
{
	// run_on_map fills edit_options here before map_edit looks at it.
	return run_on_map("map edit", edit_options, argument_count, arguments, map_edit);
}

// One row per subcommand; each parses its own arguments.
// The picture subcommands parse their own operands and options; they take
// the subcommand's name first.
static int run_map_image(const char *name, int argument_count, char **arguments)
{
	std::vector<char *> with_name;
	// The cast only fits the char ** form of an argument list; the name itself is a string literal
	// and must not be written to.
	with_name.push_back(const_cast<char *>(name));
	for (int index = 0; index < argument_count; index++) with_name.push_back(arguments[index]);
	// For "map export DIR MESH color" the list is "export", "DIR", "MESH", "color" with a count of
	// 4. The vector lives until the call returns, so the pointers must not be kept longer.
	return cli_map_image((int)with_name.size(), with_name.data());
}

static int run_map_export(int argument_count, char **arguments)
{
	return run_map_image("export", argument_count, arguments);
}

static int run_map_import(int argument_count, char **arguments)
{
	return run_map_image("import", argument_count, arguments);
}

static int run_map_new(int argument_count, char **arguments)
{
	return run_map_image("new", argument_count, arguments);
}

// The rows of actions and edit name the same tables that their run functions pass to the parser,
// so an option is described and parsed from one place. The picture rows spell their options out in
// the usage text because they have no table here. The empty row ends the list.
const cli_command cli_map_subcommands[] = {
	{"info", "DIR MESH", "describes a map: size, settings, references and whether each resolves, markers per type, palette, map actions, connectors, height range", run_map_info, nullptr, nullptr},
	{"resave", "DIR MESH", "loads a map as the editor opens it and saves it as a local tag, as the editor's Save does", run_map_resave, nullptr, nullptr},
	{"actions", "DIR MESH", "lists a map's actions with their parameters, or exports them as text or imports them from such a text", run_map_actions, actions_options, nullptr},
	{"edit", "DIR MESH", "applies whole-map operations in the order of the options (heights in mesh units, one cell = 1.0; sizes in mesh points) and saves the map", run_map_edit, edit_options, nullptr},
	{"export", "DIR MESH KIND [--submesh C,R] [--range LOW,HIGH] -o FILE.bmp", "writes a layer of a map (KIND: color, shadow, displacement, terrain, water or reflection) to an 8-bit bitmap, for the whole map or one submesh", run_map_export, nullptr, nullptr},
	{"import", "DIR MESH KIND FILE.bmp [--submesh C,R] [--resize] [--range LOW,HIGH]", "reads a layer of a map from an 8-bit bitmap and saves the map; a size that does not match is an error unless --resize", run_map_import, nullptr, nullptr},
	{"new", "DIR NAME --media MEDIA --from FILE.bmp", "makes a new map from a picture of its ground and saves it", run_map_new, nullptr, nullptr},
	{"light", "DIR MESH", "computes the map's shading from its light for the whole map or one submesh and writes its landscape collection; protected submeshes are skipped and counted", cli_map_light, cli_map_light_options, nullptr},
	{},
};
