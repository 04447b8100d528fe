// cli_map_images.cpp: map export, import and new, the map's layers as 8-bit
// pictures from the command line. Paths are taken from the user's folder
// before the engine's workspace becomes the current directory. Nothing is
// written when a step fails: pictures are written beside the target and
// renamed, the map is saved only after a whole import, and a new map's tags
// are removed again when it cannot be finished.

#include "cli_map.h"

#include "cli_commands.h"
#include "cli_data_folder.h"

#include "bmp_file_utils.h"
#include "drevlund_mesh_utilities.h"
#include "drevlund_preferences.h"
#include "extract.h"
#include "shadow_map_utils.h"

#include "media.h"
#include "mesh.h"
#include "mesh_editing.h"
#include "shapes.h"
#include "tag_files/tag_files.h"
#include "vael.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Limit passed to bmp_read_file: 1 << 30 is 1,073,741,824 bytes, which still fits a signed 32-bit
// int.
enum
{
	MAXIMUM_PICTURE_FILE_SIZE = 1 << 30,
};

// The operand lines are shared by the usage list, the --help text and usage_error. KIND_WORDS has
// to stay a macro, since parse_request joins it to neighbouring string literals.
#define EXPORT_USAGE "DIR MESH KIND [--submesh C,R] [--range LOW,HIGH] -o FILE.bmp"
#define IMPORT_USAGE "DIR MESH KIND FILE.bmp [--submesh C,R] [--resize] [--range LOW,HIGH]"
#define NEW_USAGE "DIR NAME --media MEDIA --from FILE.bmp"
#define KIND_WORDS "color, shadow, displacement, terrain, water or reflection"

// cli_map_image takes any word other than export and import as new, so a caller has to test the
// word here first.
bool cli_map_is_image_subcommand(const char *name)
{
	return strcmp(name, "export") == 0 || strcmp(name, "import") == 0 || strcmp(name, "new") == 0;
}

void cli_map_image_usage(FILE *stream)
{
	fprintf(stream, "  map export %s\n  map import %s\n  map new %s\n", EXPORT_USAGE, IMPORT_USAGE, NEW_USAGE);
	fprintf(stream, "      KIND is %s; LOW,HIGH in mesh units (default: the editor's height range)\n", KIND_WORDS);
}

// Indexes into the options array of parse_request, whose initializer must list the options in this
// same order.
enum
{
	_option_submesh,
	_option_range,
	_option_output,
	_option_resize,
	_option_media,
	_option_from,
	_option_help,
	NUMBER_OF_IMAGE_OPTIONS
};

// Filled by parse_request before the engine starts. For new, only subcommand, data_folder, map,
// picture_path and media are set, and the rest keep the zeros cli_map_image starts with.
struct image_request
{
	// Not owned: it points at the text of an argument, which outlives the request.
	const char *subcommand;
	std::string data_folder;
	std::string map; // the map's name or subgroup tag, or the new map's name
	int16_t kind;
	// Column and row, or MAP_IMAGE_WHOLE_MAP in both; the two are set together, so testing the
	// first is enough.
	int32_t submesh[2];
	// False leaves range unset, and height_range then takes the bounds from the preferences.
	bool has_range;
	map_height_range range;
	bool resize;
	std::string picture_path; // absolute
	std::string media;
};

// "A,B" as two numbers.
static bool split_pair(const char *text, std::string *first, std::string *second)
{
	// Splits at the first comma only: "1,2,3" gives "1" and "2,3", and parse_bound refuses the
	// second because text is left after the number. A null text, from an option without a value,
	// fails too.
	const char *comma = text ? strchr(text, ',') : nullptr;
	if (!comma) return false;
	*first = std::string(text, comma);
	*second = comma + 1;
	return true;
}

// A bound in mesh units as world units, truncated toward zero.
static bool parse_bound(const std::string &text, int32_t *value)
{
	char *end = nullptr;
	// Without this test an empty bound, as in "5,", would pass as 0, because strtod would stop at
	// the terminator and *end would look like a complete number.
	if (text.empty()) return false;
	double number = strtod(text.c_str(), &end);
	// The isfinite test is needed for "nan", which compares false with any limit and would reach
	// the cast. The product may be exactly 32768 either way, so both ends of the range are
	// accepted. A product of 100.7 is stored as 100, and -100.7 as -100.
	if (*end || !std::isfinite(number) || std::fabs(number) * WORLD_ONE > INT16_MAX + 1.0) return false;
	*value = static_cast<int32_t>(std::trunc(number * WORLD_ONE));
	return true;
}

// Uses the overload that reports through error_code, so a failure gives back the path as typed
// instead of throwing. The path must not be null; parse_request tests the option values before
// calling.
static std::string absolute_path(const char *path)
{
	std::error_code error;
	std::filesystem::path result = std::filesystem::absolute(path, error);
	return error ? std::string(path) : result.string();
}

// Prints the message and hands back the exit code for the caller to store; it doesn't end the
// command itself.
static int usage_error(const char *subcommand, const char *usage, const char *text)
{
	cli_error("map %s: %s (usage: map %s %s)", subcommand, text, subcommand, usage);
	return CLI_EXIT_USAGE;
}

// True means the request is complete and exit_code is to be ignored. False means the command ends
// with exit_code, which is success after --help and a usage error otherwise.
static bool parse_request(int argument_count, char **arguments, image_request *request, int *exit_code)
{
	// Only the pointers are copied, so -o can be swapped for --output without changing the
	// caller's array. The replacement is a static writable array because the arguments are char
	// pointers that may be kept after this function returns. Words after -- stay as typed.
	std::vector<char *> rewritten(arguments, arguments + argument_count);
	static char output_option[] = "--output";
	for (char *&argument : rewritten)
	{
		if (strcmp(argument, "-o") == 0) argument = output_option;
		else if (strcmp(argument, "--") == 0) break;
	}
	cli_option options[NUMBER_OF_IMAGE_OPTIONS] = {{"submesh", true, nullptr, false}, {"range", true, nullptr, false},
		{"output", true, nullptr, false}, {"resize", false, nullptr, false}, {"media", true, nullptr, false}, {"from", true, nullptr, false},
		{"help", false, nullptr, false}};
	std::vector<const char *> operands;
	*exit_code = CLI_EXIT_USAGE;
	if (!cli_parse_arguments("map", argument_count, rewritten.data(), options, NUMBER_OF_IMAGE_OPTIONS, &operands)) return false;
	// Without operands the subcommand is "", which selects the usage of new and then fails the
	// operand count below.
	const char *subcommand = request->subcommand = operands.empty() ? "" : operands[0];
	bool exporting = strcmp(subcommand, "export") == 0, importing = strcmp(subcommand, "import") == 0, creating = strcmp(subcommand, "new") == 0;
	const char *usage = exporting ? EXPORT_USAGE : importing ? IMPORT_USAGE : NEW_USAGE;
	// Tested before the operands are counted, so "map export --help" works without DIR, MESH and
	// KIND.
	if (options[_option_help].seen)
	{
		printf("usage: drevlund-cli map %s %s\n", subcommand, usage);
		if (exporting) printf("Writes a layer of the map as an 8-bit picture (the whole map, or one submesh with --submesh).\n");
		if (importing) printf("Takes a layer of the map from an 8-bit picture and saves the map; --resize lets a picture of another size resize the map.\n");
		if (creating) printf("Creates the map NAME with the media MEDIA from a picture of its ground (256 pixels per submesh) and saves it.\n");
		printf("KIND is %s. LOW,HIGH is the height range in mesh units that pixels 0 and 255 stand for.\n", KIND_WORDS);
		*exit_code = CLI_EXIT_SUCCESS;
		return false;
	}
	// The subcommand itself is counted: export DIR MESH KIND makes 4, import adds FILE.bmp for 5,
	// and new DIR NAME makes 3. The exact match is what makes the fixed operand indexes below
	// valid.
	size_t expected = exporting ? 4 : importing ? 5 : 3;
	if (operands.size() != expected)
	{
		*exit_code = usage_error(subcommand, usage, "wrong number of operands");
		return false;
	}
	request->data_folder = operands[1];
	request->map = operands[2];
	// Options that belong to another subcommand are refused, not ignored.
	bool misplaced = (creating && (options[_option_submesh].seen || options[_option_range].seen || options[_option_resize].seen || options[_option_output].seen)) ||
		(!creating && (options[_option_media].seen || options[_option_from].seen)) || (exporting && options[_option_resize].seen) ||
		(importing && options[_option_output].seen);
	if (misplaced)
	{
		*exit_code = usage_error(subcommand, usage, "an option of another subcommand was given");
		return false;
	}
	// new is finished here, since it has no kind, submesh, range or resize to read.
	if (creating)
	{
		if (!options[_option_media].value || !options[_option_from].value)
		{
			*exit_code = usage_error(subcommand, usage, "--media and --from are needed");
			return false;
		}
		request->media = options[_option_media].value;
		request->picture_path = absolute_path(options[_option_from].value);
		return true;
	}
	request->kind = map_image_kind_from_word(operands[3]);
	if (request->kind == NONE)
	{
		std::string text = std::string("'") + operands[3] + "' is not a kind of map picture (" KIND_WORDS ")";
		*exit_code = usage_error(subcommand, usage, text.c_str());
		return false;
	}
	if (exporting)
	{
		if (!options[_option_output].value)
		{
			*exit_code = usage_error(subcommand, usage, "-o FILE.bmp is needed");
			return false;
		}
		request->picture_path = absolute_path(options[_option_output].value);
	}
	else
	{
		request->picture_path = absolute_path(operands[4]);
	}
	request->submesh[0] = request->submesh[1] = MAP_IMAGE_WHOLE_MAP;
	if (options[_option_submesh].seen)
	{
		std::string first, second;
		long column, row;
		// The map isn't open yet, so the numbers are held only to the general limit, not to this
		// map's size. "3,1" means column 3, row 1.
		if (!split_pair(options[_option_submesh].value, &first, &second) || !cli_parse_integer(first.c_str(), 0, MAXIMUM_SUBMESH_COUNT - 1, &column) ||
			!cli_parse_integer(second.c_str(), 0, MAXIMUM_SUBMESH_COUNT - 1, &row))
		{
			*exit_code = usage_error(subcommand, usage, "--submesh wants C,R: the submesh's column and row from 0");
			return false;
		}
		if (request->kind == _map_image_reflection)
		{
			*exit_code = usage_error(subcommand, usage, "a reflection picture covers the whole map; --submesh can't be used with it");
			return false;
		}
		request->submesh[0] = static_cast<int32_t>(column);
		request->submesh[1] = static_cast<int32_t>(row);
	}
	if (options[_option_range].seen)
	{
		std::string first, second;
		std::string error;
		if (!split_pair(options[_option_range].value, &first, &second) || !parse_bound(first, &request->range.lower) ||
			!parse_bound(second, &request->range.upper))
		{
			*exit_code = usage_error(subcommand, usage, "--range wants LOW,HIGH in mesh units (from -64 to 64)");
			return false;
		}
		// parse_bound looks at each bound alone; whether the two make a usable range is decided
		// here, and the reason becomes the usage message.
		if (!map_height_range_is_valid(request->range, &error))
		{
			*exit_code = usage_error(subcommand, usage, error.c_str());
			return false;
		}
		request->has_range = true;
	}
	request->resize = options[_option_resize].seen;
	return true;
}

// The range of the request, else the editor's preference record's.
static bool height_range(const image_request *request, map_height_range *range)
{
	if (request->has_range)
	{
		*range = request->range;
		return true;
	}
	// These bounds are not validated here, unlike those of --range, so map_import checks them
	// again before scaling heights with them.
	const drevlund_preferences *preferences = drevlund_preferences_load();
	if (!preferences) return false;
	*range = {preferences->height_map_lower, preferences->height_map_upper};
	return true;
}

// The file's bytes stay in the caller's data, which both callers keep for as long as they use
// picture. Messages from bmp_read get the file name without its folders.
static bool read_picture(const char *subcommand, const std::string &path, std::vector<uint8_t> *data, bmp_picture *picture)
{
	std::string error;
	std::string name = std::filesystem::path(path).filename().string();
	if (!bmp_read_file(path.c_str(), MAXIMUM_PICTURE_FILE_SIZE, data, &error) || !bmp_read(data->data(), data->size(), name.c_str(), picture, &error))
	{
		cli_error("map %s: %s", subcommand, error.c_str());
		return false;
	}
	return true;
}

static int map_export(const image_request *request)
{
	cli_workspace workspace;
	char name[MAXIMUM_TAG_NAME_LENGTH + 1] = "";
	int result = cli_map_start_game(request->data_folder.c_str(), request->map.c_str(), false, &workspace, name);
	if (result == CLI_EXIT_SUCCESS)
	{
		// Failure is assumed until the last step has succeeded, so the error branches only need to
		// print.
		result = CLI_EXIT_FAILURE;
		map_height_range range;
		std::vector<uint8_t> file;
		std::string error;
		// The picture is built in memory first, and bmp_write_file runs only if that worked, so a
		// failed export never touches the target.
		if (!height_range(request, &range)) cli_error("map export: the editor's height range can't be read");
		else if (!map_image_export(request->kind, request->submesh[0], request->submesh[1], range, &file, &error) ||
			!bmp_write_file(request->picture_path.c_str(), file, &error))
		{
			cli_workspace_report_errors(&workspace);
			cli_error("map export: %s", error.c_str());
		}
		else
		{
			printf("'%s': %s map of '%s'%s, %u bytes\n", request->picture_path.c_str(), map_image_kind_name(request->kind), name,
				request->submesh[0] == MAP_IMAGE_WHOLE_MAP ? "" : " (one submesh)", static_cast<unsigned>(file.size()));
			result = CLI_EXIT_SUCCESS;
		}
	}
	// Reached after a failed start as well, so cli_map_end_game has to cope with a game that never
	// began.
	cli_map_end_game(&workspace);
	return result;
}

static int map_import(const image_request *request)
{
	std::vector<uint8_t> data;
	bmp_picture picture;
	// The picture is read before the engine starts, so an unreadable file fails without taking the
	// editor's lock.
	if (!read_picture("import", request->picture_path, &data, &picture)) return CLI_EXIT_FAILURE;

	cli_workspace workspace;
	char name[MAXIMUM_TAG_NAME_LENGTH + 1] = "";
	int result = cli_map_start_game(request->data_folder.c_str(), request->map.c_str(), true, &workspace, name);
	if (result == CLI_EXIT_SUCCESS)
	{
		result = CLI_EXIT_FAILURE;
		// Paired with mesh_utilities_dispose_map at the end of this block. Keep early returns out
		// of the block, or the disposal and cli_map_end_game would be skipped.
		mesh_utilities_new_map();
		map_height_range range = {};
		std::string message;
		// For these two kinds the range must be valid before anything changes; for the others a
		// bad range in the preferences doesn't stop the import.
		bool scaled = request->kind == _map_image_displacement || request->kind == _map_image_water_level;
		map_image_fit fit = map_image_check_size(request->kind, request->submesh[0], request->submesh[1], &picture, &message);
		bool ready = false;
		// The order matters: mesh_resize changes the loaded map, so it comes last, after the
		// range, the fit and the --resize permission have been settled. Eight pixels make one map
		// point, so a 1024 x 512 picture resizes the map to 128 x 64 points.
		if (!height_range(request, &range)) cli_error("map import: the editor's height range can't be read");
		else if (scaled && !map_height_range_is_valid(range, &message)) cli_error("map import: %s", message.c_str());
		else if (fit == _map_image_refused) cli_error("map import: %s", message.c_str());
		else if (fit == _map_image_needs_resize && !request->resize)
		{
			cli_error("map import: the picture is %d x %d pixels and the map's picture is %d x %d; give --resize to resize the map to the picture",
				picture.width, picture.height, mesh_submesh_width() * MAP_IMAGE_PIXELS_PER_SUBMESH, mesh_submesh_height() * MAP_IMAGE_PIXELS_PER_SUBMESH);
		}
		else if (fit == _map_image_needs_resize && !mesh_resize(picture.width / 8, picture.height / 8))
		{
			cli_workspace_report_errors(&workspace);
			cli_error("map import: the map '%s' can't be resized to %d x %d points", name, picture.width / 8, picture.height / 8);
		}
		else ready = true;

		// If this fails after a resize, mesh_save is never reached, and the resized map exists
		// only in the game that is about to end.
		if (ready && !map_image_import(request->kind, request->submesh[0], request->submesh[1], &picture, range, &message))
		{
			cli_workspace_report_errors(&workspace);
			cli_error("map import: %s", message.c_str());
		}
		else if (ready)
		{
			// Color and Shadow live in the landscape collection, written already;
			// the other kinds (and a resize) change the map itself.
			bool save = fit == _map_image_needs_resize || (request->kind != _map_image_color && request->kind != _map_image_shadow);
			if (save && !mesh_save())
			{
				cli_workspace_report_errors(&workspace);
				cli_error("map import: can't save the map '%s'", name);
			}
			else
			{
				printf("'%s': %s map taken from '%s'%s%s\n", name, map_image_kind_name(request->kind), request->picture_path.c_str(),
					fit == _map_image_needs_resize ? " after resizing the map" : "", save ? "; map saved" : "; landscape collection written");
				result = CLI_EXIT_SUCCESS;
			}
		}
		mesh_utilities_dispose_map();
	}
	cli_map_end_game(&workspace);
	return result;
}

// A media by its tag name or subgroup tag; NONE after a message.
static int32_t find_media(const std::string &text)
{
	tag_info filter;
	tag_info_new_filter(&filter);
	filter.group_tag = MEDIA_DEFINITION_GROUP_TAG;
	snprintf(filter.name, sizeof(filter.name), "%s", text.c_str());
	int32_t tag_index = NONE;
	// The length test keeps an overlong name, which snprintf has cut to fit the filter, from
	// matching a media that merely has the shortened name.
	if (text.size() <= MAXIMUM_TAG_NAME_LENGTH && tag_file_query(&filter, &tag_index, 1) == 1) return tag_index;
	tag subgroup_tag;
	// Reached only when no name matched, so a name wins over an equal subgroup tag.
	if (four_character_code_parse(text.c_str(), &subgroup_tag) && (tag_index = tag_file_find(MEDIA_DEFINITION_GROUP_TAG, subgroup_tag)) != NONE) return tag_index;
	cli_error("map new: there is no media named '%s'", text.c_str());
	return NONE;
}

// Checks the picture and the name first, while there is nothing to undo, then creates the tags,
// opens the new map as a game, colors it from the same picture and saves it. The later steps need
// the tags on hand, so a failure there is undone by deleting them at the end.
static int map_new(const image_request *request)
{
	std::vector<uint8_t> data;
	bmp_picture picture;
	std::string message;
	if (!read_picture("new", request->picture_path, &data, &picture)) return CLI_EXIT_FAILURE;
	if (!new_map_picture_fits(&picture, &message))
	{
		cli_error("map new: %s", message.c_str());
		return CLI_EXIT_FAILURE;
	}
	char name[MAXIMUM_TAG_NAME_LENGTH + 1];
	snprintf(name, sizeof(name), "%s", request->map.c_str());
	// The name is cleaned on a copy and compared with the original, so a name that would have to
	// be altered is refused rather than quietly changed. The length is tested separately because
	// snprintf has already cut the copy.
	if (request->map.size() > MAXIMUM_TAG_NAME_LENGTH || sanitize_tag_name(name) || !*name || strcmp(name, request->map.c_str()) != 0)
	{
		cli_error("map new: '%s' can't be a map's name (at most %d characters, none of \\ / | \" < > * ? :, no trailing spaces or periods)",
			request->map.c_str(), MAXIMUM_TAG_NAME_LENGTH);
		return CLI_EXIT_USAGE;
	}

	cli_workspace workspace;
	// The last early return: once the workspace has begun, every failure runs on to the end, where
	// tags are removed and cli_map_end_game is called.
	if (!cli_prepare_local_folder("map", request->data_folder.c_str()) || !cli_workspace_begin(&workspace, request->data_folder.c_str())) return CLI_EXIT_FAILURE;
	vael_start_with_options(FLAG(_vael_start_without_exclusive_mode_bit) | FLAG(_vael_start_without_input_devices_bit));
	int result = CLI_EXIT_FAILURE;
	// mesh_index staying NONE tells the cleanup below that this command has created nothing and
	// must delete nothing.
	int32_t media_index = NONE, mesh_index = NONE;
	tag subgroup_tag = make_subgroup_tag(name);
	char code[FOUR_CHARACTER_CODE_TEXT_SIZE];
	// The steps form one chain, so each runs only if those before it succeeded. The find_media
	// branch is empty because find_media has already printed its message. The test for a taken
	// subgroup tag must stay ahead of tag_file_new: different names can give the same tag, and the
	// cleanup deletes by that tag.
	if (!tag_files_set_exclusive_mode()) cli_error("map new: the data folder '%s' is in use by an editor", request->data_folder.c_str());
	else if ((media_index = find_media(request->media)) == NONE) {}
	else if (tag_file_find(MESH_GROUP_TAG, subgroup_tag) != NONE || tag_file_find(COLLECTION_GROUP_TAG, subgroup_tag) != NONE)
	{
		cli_error("map new: the subgroup tag '%s' that the name '%s' gives is taken by a map or collection already; choose another name",
			four_character_code_text(subgroup_tag, code), name);
	}
	else if ((mesh_index = tag_file_new(MESH_GROUP_TAG, name, MESH_DEFINITION_VERSION)) == NONE)
	{
		cli_workspace_report_errors(&workspace);
		cli_error("map new: can't create the map '%s'", name);
	}
	else if (!new_map_create_tags(mesh_index, tag_file_get_subgroup_tag(media_index), &picture, &message))
	{
		cli_workspace_report_errors(&workspace);
		cli_error("map new: %s", message.c_str());
	}
	else
	{
		new_game_parameters parameters;
		vael_editor_game_parameters(&parameters, subgroup_tag);
		if (!vael_start_game(&parameters))
		{
			cli_workspace_report_errors(&workspace);
			cli_error("map new: the new map '%s' can't be opened", name);
		}
		else
		{
			mesh_utilities_new_map();
			// new has no --range option, so a fixed pair of bounds is passed.
			if (!map_image_import(_map_image_color, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &picture, map_height_range{-1536, 1536}, &message))
			{
				cli_workspace_report_errors(&workspace);
				cli_error("map new: %s", message.c_str());
			}
			else if (!mesh_rebuild_lod() || !mesh_save())
			{
				cli_workspace_report_errors(&workspace);
				cli_error("map new: can't save the new map '%s'", name);
			}
			else
			{
				printf("'%s': new map of %d x %d submeshes from '%s' with the media '%s'\n", name, mesh_submesh_width(), mesh_submesh_height(),
					request->picture_path.c_str(), tag_file_get_name(media_index));
				result = CLI_EXIT_SUCCESS;
			}
			mesh_utilities_dispose_map();
			// The game is closed here, before the cleanup below may delete the tags it was opened
			// on.
			vael_dispose_game();
		}
	}
	if (result != CLI_EXIT_SUCCESS && mesh_index != NONE)
	{
		// Neither tag existed before this command: what it created goes again,
		// so a failure leaves nothing behind.
		int32_t collection_index = tag_file_find(COLLECTION_GROUP_TAG, subgroup_tag);
		// new_map_create_tags hands back no collection index and may have failed before making
		// one, so the collection is looked up by the shared subgroup tag. The deletions have to
		// come before cli_map_end_game shuts the engine down.
		if (collection_index != NONE) tag_file_delete(collection_index);
		mesh_index = tag_file_find(MESH_GROUP_TAG, subgroup_tag);
		if (mesh_index != NONE) tag_file_delete(mesh_index);
	}
	cli_map_end_game(&workspace);
	return result;
}

int cli_map_image(int argument_count, char **arguments)
{
	// The zeroed request matters: parse_request sets has_range only when --range is given and
	// never clears it.
	image_request request = {};
	int exit_code = CLI_EXIT_USAGE;
	if (!parse_request(argument_count, arguments, &request, &exit_code)) return exit_code;
	if (strcmp(request.subcommand, "export") == 0) return map_export(&request);
	if (strcmp(request.subcommand, "import") == 0) return map_import(&request);
	return map_new(&request);
}
