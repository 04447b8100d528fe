// cli_render.cpp: render DIR MESH: starts the engine in a workspace on the
// data folder as the editor does, opens the map as a game, looks through
// the observer from where it starts (as the editor does on opening) or from
// where asked, draws one frame with the game's renderer and writes it as a
// 24-bit Windows bitmap.

#include "cli_render.h"
#include "cli_map.h"

#include "cli_commands.h"
#include "cli_data_folder.h"

#include "connectors.h"
#include "map_actions/map_actions.h"
#include "markers.h"
#include "media.h"
#include "mesh.h"
#include "observer.h"
#include "shapes.h"
#include "tag_files/tag_files.h"
#include "vael.h"
#include "render/rasterizer.h"
#include "render/view.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Turns the command line into a render_request, then draws that one frame in memory and encodes it
// as a bitmap. cli_render checks the options and fills the request before any engine work, so a
// bad argument costs nothing to undo. render_map then starts the workspace, the engine and the map
// in that order, settles the camera, draws into a 16-bit pixel buffer and hands it to write_bmp.
// The engine and workspace are closed in reverse order on the paths that started them.
enum
{
	RENDER_DEFAULT_WIDTH = 1024,
	RENDER_DEFAULT_HEIGHT = 768,
	RENDER_DEFAULT_HEIGHT_ABOVE_GROUND = 4096,
	BMP_FILE_HEADER_SIZE = 14,
	BMP_INFO_HEADER_SIZE = 40,
};

#define RENDER_USAGE "DIR MESH [--at X,Y] [--facing DEG] [--height H] [--pitch DEG] [--size WxH] -o FILE.bmp"

// Subtracting the floor brings any angle into one turn: -90 degrees is -0.25 turns and becomes
// 0.75, and 450 degrees becomes 0.25. A value just under a full turn can round up to
// NUMBER_OF_ANGLES itself, so the result is masked to 16 bits before the cast.
static angle degrees_to_angle(double degrees)
{
	double turns = degrees / 360.0;
	turns -= std::floor(turns);
	return static_cast<angle>(static_cast<int64_t>(std::lround(turns * double(NUMBER_OF_ANGLES))) & 0xFFFF);
}

// Splits at the first separator, so "800x600" with 'x' gives 800 and 600, both held to the same
// inclusive range. When the second number fails, the first may already have been stored, so the
// outputs count only on true.
static bool parse_pair(const char *text, char separator, long minimum, long maximum, long *first, long *second)
{
	const char *split = strchr(text, separator);
	if (!split) return false;
	std::string left(text, static_cast<size_t>(split - text));
	return cli_parse_integer(left.c_str(), minimum, maximum, first) && cli_parse_integer(split + 1, minimum, maximum, second);
}

static bool parse_degrees(const char *text, double minimum, double maximum, double *degrees)
{
	char *end = nullptr;
	// strtod sets errno on a range error but does not clear it on success, so an older error would
	// otherwise reject a good number.
	errno = 0;
	double value = strtod(text, &end);
	// Rejects empty text, trailing characters and values out of range. The range test is written
	// as a negated "inside" test because strtod accepts "nan", which compares false with both
	// bounds and so is refused here.
	if (errno || end == text || *end || !(value >= minimum && value <= maximum)) return false;
	*degrees = value;
	return true;
}

// Writes the low byte first, as the bitmap format wants, whatever the byte order of the machine.
// put32 builds on it by sending the low half before the high half.
static void put16(std::vector<uint8_t> *out, uint32_t value)
{
	out->push_back(static_cast<uint8_t>(value));
	out->push_back(static_cast<uint8_t>(value >> 8));
}

static void put32(std::vector<uint8_t> *out, uint32_t value)
{
	put16(out, value & 0xFFFF);
	put16(out, value >> 16);
}

// A bottom-up 24-bit bitmap of the 5-6-5 pixels; false (after a message)
// when it cannot be written.
static bool write_bmp(const char *path, const char *shown, const uint16_t *pixels, int32_t width, int32_t height)
{
	// Bitmap rows are padded to a multiple of four bytes: 17 pixels take 51 bytes, and (51 + 3) &
	// ~3 gives 52, so one zero byte follows. A row of 1024 pixels takes 3072 bytes and needs none.
	uint32_t row_size = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
	uint32_t image_size = row_size * static_cast<uint32_t>(height);
	std::vector<uint8_t> file;
	file.reserve(BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + image_size);
	file.push_back('B');
	file.push_back('M');
	put32(&file, BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + image_size);
	put32(&file, 0);
	// The pixels start right after the two headers, at byte 54, as a 24-bit bitmap carries no
	// palette.
	put32(&file, BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE);
	put32(&file, BMP_INFO_HEADER_SIZE);
	put32(&file, static_cast<uint32_t>(width));
	// A positive height declares the rows bottom-up, which is why the loop below starts from the
	// last row of the buffer. Changing one without the other would turn the picture upside down.
	put32(&file, static_cast<uint32_t>(height));
	put16(&file, 1);
	put16(&file, 24);
	put32(&file, 0); // uncompressed
	put32(&file, image_size);
	put32(&file, 2835); // 72 dots per inch
	put32(&file, 2835);
	put32(&file, 0);
	put32(&file, 0);
	for (int32_t row = height - 1; row >= 0; row--)
	{
		const uint16_t *source = pixels + static_cast<size_t>(row) * width;
		for (int32_t x = 0; x < width; x++)
		{
			uint16_t pixel = source[x];
			uint32_t red = pixel >> 11, green = (pixel >> 5) & 63, blue = pixel & 31;
			// Bytes go out as blue, green, red. Repeating the top bits in the low ones stretches
			// each channel to the full range: blue 31 becomes 248 | 7 = 255 and green 63 becomes
			// 252 | 3 = 255, while a plain shift would leave white slightly grey.
			file.push_back(static_cast<uint8_t>(blue << 3 | blue >> 2));
			file.push_back(static_cast<uint8_t>(green << 2 | green >> 4));
			file.push_back(static_cast<uint8_t>(red << 3 | red >> 2));
		}
		for (uint32_t pad = static_cast<uint32_t>(width) * 3; pad < row_size; pad++) file.push_back(0);
	}
	return cli_write_file_beside("render", path, shown, file.data(), file.size());
}

// What cli_render has checked and render_map reads. A value with a has_ flag counts only when the
// flag is set, so that zero stays usable as a position, facing, height or pitch.
struct render_request
{
	const char *data_folder;
	const char *map_name;
	const char *output;     // as the user gave it
	std::string output_path; // absolute: the engine runs in its workspace
	int32_t width, height;
	bool has_position;
	long x, y;
	bool has_facing;
	double facing;
	bool has_height;
	long height_above_ground;
	bool has_pitch;
	double pitch;
};

static int render_map(const render_request *request)
{
	cli_workspace workspace;
	if (!cli_workspace_begin(&workspace, request->data_folder)) return CLI_EXIT_FAILURE;
	// Drawing only reads: no lock, so it works beside a running editor.
	vael_start_with_options(FLAG(_vael_start_without_exclusive_mode_bit) | FLAG(_vael_start_without_input_devices_bit));
	int32_t tag_index = cli_find_map("render", request->map_name);
	// An unknown map is a usage error; with a known one, failure stands until the bitmap has been
	// written.
	int result = tag_index == NONE ? CLI_EXIT_USAGE : CLI_EXIT_FAILURE;
	if (tag_index != NONE)
	{
		new_game_parameters parameters;
		vael_editor_game_parameters(&parameters, tag_file_get_subgroup_tag(tag_index));
		std::string name = tag_file_get_name(tag_index);
		bool game = vael_start_game(&parameters) && mesh_is_loaded();
		if (!game)
		{
			// Without what a game needs (the interface, the players' data) the
			// map can still be drawn on its own, as the mesh module loads it.
			std::vector<cli_logged_error> errors = cli_workspace_take_errors(&workspace);
			// The attempted game is disposed before the modules the drawing needs are set up by
			// hand. The errors were taken before this, so the message below can quote the first of
			// them as the reason.
			vael_dispose_game();
			collections_new_map();
			map_actions_new_map();
			media_new_map();
			connectors_new_map();
			mesh_new_map();
			if (mesh_load_map(parameters.mesh))
			{
				fprintf(stderr, "%s: render: no game could start on '%s' (%s); drawing the map without its objects\n", CLI_PROGRAM_NAME, name.c_str(),
					errors.empty() ? "no reason given" : errors.front().message.c_str());
			}
		}
		// Decides for both ways of loading: the game's own and the fallback.
		if (!mesh_is_loaded())
		{
			cli_workspace_report_errors(&workspace);
			cli_error("render: can't open the map '%s'", name.c_str());
		}
		else
		{
			// The editor's camera on opening: the observer's start and its eye.
			// --at stands the camera at a point instead, --facing turns it,
			// --height puts the eye that far over the ground under it and
			// --pitch tilts it.
			observer_place_at_start();
			observer_data *observer = observer_get();
			// Used when there is no observer: the middle of the map, looking along facing 0 from
			// the default height.
			world_point3d position = {mesh_width() * WORLD_ONE / 2, mesh_height() * WORLD_ONE / 2, RENDER_DEFAULT_HEIGHT_ABOVE_GROUND};
			angle facing = 0, pitch = OBSERVER_START_PITCH;
			if (observer)
			{
				if (request->has_position)
				{
					// The options change the observer before observer_view works out the eye from
					// it, so the eye follows the new point and facing.
					observer->position.x = static_cast<world_distance>(request->x);
					observer->position.y = static_cast<world_distance>(request->y);
				}
				if (request->has_facing) observer->facing = degrees_to_angle(request->facing);
				observer_view(&position, &facing, &pitch);
			}
			if (request->has_height)
			{
				// Done after observer_view, because the ground is measured under the eye's final x
				// and y, not under the observer's position.
				position.z = mesh_height_at(position.x, position.y, _mesh_height_surface) + static_cast<int32_t>(request->height_above_ground);
			}
			if (request->has_pitch) pitch = degrees_to_angle(request->pitch);

			std::vector<uint16_t> pixels(static_cast<size_t>(request->width) * request->height);
			render_view_data view;
			// The row stride is in bytes, two for each pixel: 2048 for the default width of 1024.
			render_view_new(&view, pixels.data(), static_cast<int16_t>(request->width), static_cast<int16_t>(request->height), request->width * 2,
				&position, facing, pitch);
			render_view(&view);
			cli_workspace_report_errors(&workspace);
			if (write_bmp(request->output_path.c_str(), request->output, pixels.data(), request->width, request->height))
			{
				printf("'%s': %d x %d from (%d, %d) at height %d, facing %.1f degrees\n", request->output, request->width, request->height,
					position.x, position.y, position.z, facing * 360.0 / double(NUMBER_OF_ANGLES));
				result = CLI_EXIT_SUCCESS;
			}
		}
		vael_dispose_game();
	}
	vael_dispose();
	cli_workspace_end(&workspace);
	return result;
}

int cli_render(int argument_count, char **arguments)
{
	// "-o" is the one short option; the shared parser knows long ones only.
	std::vector<char *> rewritten(arguments, arguments + argument_count);
	// A writable array, since the argument list holds char pointers and a string literal can't be
	// stored in one.
	static char output_option[] = "--output";
	// The loop variable is a reference, so "-o" is replaced in the copied list and the caller's
	// array stays as it was. Words after "--" are operands and are left alone.
	for (char *&argument : rewritten)
	{
		if (strcmp(argument, "-o") == 0) argument = output_option;
		else if (strcmp(argument, "--") == 0) break;
	}
	// The order must match the enum below, which indexes this table.
	cli_option options[] = {{"at", true, nullptr, false}, {"facing", true, nullptr, false}, {"size", true, nullptr, false},
		{"output", true, nullptr, false}, {"height", true, nullptr, false}, {"pitch", true, nullptr, false}};
	enum
	{
		_at,
		_facing,
		_size,
		_output,
		_height,
		_pitch
	};
	std::vector<const char *> operands;
	if (!cli_parse_arguments("render", argument_count, rewritten.data(), options, static_cast<int>(sizeof(options) / sizeof(options[0])), &operands))
	{
		return CLI_EXIT_USAGE;
	}
	if (operands.size() != 2 || !options[_output].value)
	{
		cli_error("render: expected a data folder, a map and an output file (usage: render %s)", RENDER_USAGE);
		return CLI_EXIT_USAGE;
	}
	// Zeroes the request, so each has_ flag is false until its option has been accepted.
	render_request request = {};
	request.data_folder = operands[0];
	request.map_name = operands[1];
	request.output = options[_output].value;
	request.output_path = cli_absolute_path(request.output);
	request.width = RENDER_DEFAULT_WIDTH;
	request.height = RENDER_DEFAULT_HEIGHT;
	long width, height;
	if (options[_size].value)
	{
		// One range serves both sides, so the height too is limited by MAXIMUM_RASTER_WIDTH.
		if (!parse_pair(options[_size].value, 'x', 16, MAXIMUM_RASTER_WIDTH, &width, &height))
		{
			cli_error("render: '%s' is not a size (WxH, each from 16 to %d)", options[_size].value, MAXIMUM_RASTER_WIDTH);
			return CLI_EXIT_USAGE;
		}
		request.width = static_cast<int32_t>(width);
		request.height = static_cast<int32_t>(height);
	}
	if (options[_at].value)
	{
		if (!parse_pair(options[_at].value, ',', -(1L << 24), 1L << 24, &request.x, &request.y))
		{
			cli_error("render: '%s' is not a position (X,Y in world units)", options[_at].value);
			return CLI_EXIT_USAGE;
		}
		request.has_position = true;
	}
	if (options[_facing].value)
	{
		// Up to ten turns either way are accepted; degrees_to_angle folds them into one.
		if (!parse_degrees(options[_facing].value, -3600.0, 3600.0, &request.facing))
		{
			cli_error("render: '%s' is not a facing in degrees", options[_facing].value);
			return CLI_EXIT_USAGE;
		}
		request.has_facing = true;
	}
	if (options[_height].value)
	{
		// A negative height is allowed and puts the eye below the surface.
		if (!cli_parse_integer(options[_height].value, -65536, 1L << 20, &request.height_above_ground))
		{
			cli_error("render: '%s' is not a height above the ground in world units", options[_height].value);
			return CLI_EXIT_USAGE;
		}
		request.has_height = true;
	}
	if (options[_pitch].value)
	{
		// The limits stop one degree short of straight up and straight down.
		if (!parse_degrees(options[_pitch].value, -89.0, 89.0, &request.pitch))
		{
			cli_error("render: '%s' is not a pitch in degrees (from -89 to 89)", options[_pitch].value);
			return CLI_EXIT_USAGE;
		}
		request.has_pitch = true;
	}
	return render_map(&request);
}
