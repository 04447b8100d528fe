// overhead_view.cpp: the overhead view's images, overlays and mouse.

#include "overhead_view.h"

#include "drevlund_commands.h"
#include "drevlund_preferences.h"

#include "cseries/crc.h"
#include "error_manager.h"
#include "markers.h"
#include "mesh.h"
#include "observer.h"
#include "render/landscape.h"
#include "render/shading_tables.h"
#include "world/objects.h"
#include "world/scenery.h"
#include "world/world_definitions.h"
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Paints a mirrored picture of the map from above, draws units, markers, the camera and a drag
// rectangle over it, and turns mouse positions into camera moves or vertex selections. One static
// struct holds the view's state. A build reads the map's size from the current source and sets a
// scale, which fixes the image size; the textures then go into the map image, and recomposing
// copies that to the display image and adds the overlays. A build may leave the images pending,
// and nothing is painted until they are finished. Missing service or tool functions are passed
// over.
enum
{
	MAXIMUM_SAMPLES_PER_AXIS = 4, // of the texture under one pixel when zoomed out
	MISSING_TEXTURE_GREY = 0xFF808080u,
	CAMERA_ELLIPSE_RADIUS = 2,
};

// The tool flags of the editor preferences.
enum
{
	// Turns off the filter by the tool's list choice, so markers of every palette entry are drawn.
	_tool_show_all_flag = 0x1,
	_sound_show_inner_radii_flag = 0x2,
	_sound_show_outer_radii_flag = 0x4,
	// Scenery whose definition carries this flag shows in its own colour.
	_scenery_definition_flag_8 = 0x8,
};

// The view's whole state for one map. The sizes follow from scale and the submesh counts, so
// change the scale through overhead_view_set_scale, which also remakes the images; the drawing
// code indexes them with width and height.
struct overhead_view_globals
{
	bool built;
	// Built without its images, which wait for overhead_view_finish_map_image.
	bool images_pending;
	// Image pixels per texture texel; 0 until a build sets the first one.
	float scale, minimum_scale, maximum_scale;
	int32_t submesh_pixels; // d
	int32_t columns, rows;  // submeshes across and down
	int32_t width, height;  // of both images
	int32_t map_width;      // mesh points across
	// The bare map, without overlays. It is kept apart so that moving the camera or a marker needs
	// a copy and not a new pass over the textures.
	std::vector<uint32_t> map_image;
	std::vector<uint32_t> display_image;
	uint32_t dot_color, observer_color;

	bool selecting;
	// In image pixels: where the drag began and where it is now.
	int32_t press_x, press_y, cursor_x, cursor_y;

	// Kept in world units, so the points stay on their places when the scale changes.
	world_point2d points[MAXIMUM_OVERHEAD_MAP_ACTION_POINTS];
	int32_t point_count;
	int32_t points_left_out;
	bool join_points;
};

static overhead_view_globals initial_globals(void)
{
	overhead_view_globals globals = {};
	globals.dot_color = DEFAULT_OVERHEAD_DOT_COLOR;
	globals.observer_color = DEFAULT_OVERHEAD_OBSERVER_COLOR;
	return globals;
}

// The three pointers below stay outside the struct on purpose: resetting the state for a new map
// leaves the installed functions and the source in place.
static overhead_view_globals overhead = initial_globals();
static const overhead_view_services *services = nullptr;
static const overhead_tool_sources *tool_sources = nullptr;
static const render_landscape_source *override_source = nullptr;

void overhead_view_install(const overhead_view_services *view_services)
{
	services = view_services;
}

void overhead_view_install_tool_sources(const overhead_tool_sources *sources)
{
	tool_sources = sources;
}

// Without installed sources this is the preview tool, which has no overlay and cannot start a
// selection.
static int current_tool(void)
{
	return tool_sources && tool_sources->current_tool ? tool_sources->current_tool() : _tool_preview;
}

// Lifecycle -----------------------------------------------------------------------

static void reset_map_state(void)
{
	// The colours are settings and not part of a map, so they are carried over the reset; the
	// images, points, scale and any drag are dropped.
	uint32_t dot = overhead.dot_color, observer = overhead.observer_color;
	overhead = {};
	overhead.dot_color = dot;
	overhead.observer_color = observer;
}

void overhead_view_start(void)
{
	// Unlike the reset for a new map, this also puts the two colours back to their defaults.
	overhead = initial_globals();
}

void overhead_view_new_map(void)
{
	reset_map_state();
}

void overhead_view_dispose_map(void)
{
	reset_map_state();
}

void overhead_view_dispose(void)
{
	overhead_view_start();
}

// Keeps the pointer, not a copy, so the source must outlive its use here; null goes back to the
// loaded mesh. Nothing is repainted until the next build or landscape change.
void overhead_view_set_source(const render_landscape_source *source)
{
	override_source = source;
}

static bool current_source(render_landscape_source *source)
{
	if (override_source)
	{
		*source = *override_source;
		return true;
	}
	return landscape_source_from_mesh(source);
}

// A submesh is 32 mesh points on a side, so 4 by 2 submeshes must come with a width of 128 and a
// height of 64. An empty map is refused too, which keeps the divisions by columns and rows in
// build from meeting zero.
static bool source_usable(const render_landscape_source &source)
{
	return source.submesh_width > 0 && source.submesh_height > 0 && source.width == source.submesh_width * 32 &&
		source.height == source.submesh_height * 32;
}

// Colours ---------------------------------------------------------------------------

// 0x00BBGGRR to an image pixel.
static uint32_t image_pixel(uint32_t color)
{
	// Swaps red and blue and makes the pixel opaque: 0x000000FF, pure red, becomes 0xFFFF0000.
	return 0xFF000000u | (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
}

uint32_t overhead_view_dot_color(void)
{
	return overhead.dot_color;
}

uint32_t overhead_view_observer_color(void)
{
	return overhead.observer_color;
}

void overhead_view_set_colors(uint32_t dot_color, uint32_t observer_color)
{
	overhead.dot_color = dot_color & 0xFFFFFF;
	overhead.observer_color = observer_color & 0xFFFFFF;
}

// The map image -----------------------------------------------------------------

// One submesh's texture, shaded, stretched into a d × d block at (left, top),
// each row reversed (the view is mirrored). Zoomed out, a pixel averages a
// few samples spread over the texels under it.
static void stretch_submesh(const render_landscape_source &source, const uint32_t *table, int32_t submesh, int32_t left, int32_t top)
{
	const int32_t d = overhead.submesh_pixels;
	const uint8_t *texture = source.bitmap ? source.bitmap(submesh, _landscape_texture, source.context) : nullptr;
	const uint8_t *shading = source.bitmap ? source.bitmap(submesh, _landscape_shading, source.context) : nullptr;
	const int32_t mid_level = shading_mid_level(source.shading.midpoint);
	// Points into map_image, so make_images must have sized it for the current scale before this
	// runs.
	uint32_t *block = &overhead.map_image[static_cast<size_t>(top) * overhead.width + left];
	if (!texture)
	{
		for (int32_t y = 0; y < d; y++) std::fill_n(block + static_cast<size_t>(y) * overhead.width, d, MISSING_TEXTURE_GREY);
		return;
	}
	// Samples per axis, from the texels that fall under one pixel. Zoomed in, the division gives 0
	// and the clamp makes it 1, so a texel is simply repeated.
	const int32_t n = std::clamp(OVERHEAD_TEXELS_PER_SUBMESH / d, 1, static_cast<int>(MAXIMUM_SAMPLES_PER_AXIS));
	const int32_t samples = n * n;
	// Texel coordinate of each sample along an axis, the same for x and y.
	std::vector<int32_t> offsets(static_cast<size_t>(d) * n);
	for (int32_t pixel = 0; pixel < d; pixel++)
	{
		for (int32_t k = 0; k < n; k++)
		{
			// Takes the middle of each of the d * n equal steps along the texture, in whole
			// numbers. For a texture 256 texels wide and d = 32, n is 4 and the first pixel reads
			// texels 1, 3, 5 and 7. The 64-bit type keeps the product from overflowing.
			int64_t position = ((static_cast<int64_t>(pixel) * n + k) * 2 + 1) * OVERHEAD_TEXELS_PER_SUBMESH / (2 * static_cast<int64_t>(d) * n);
			offsets[static_cast<size_t>(pixel) * n + k] = static_cast<int32_t>(std::min<int64_t>(position, OVERHEAD_TEXELS_PER_SUBMESH - 1));
		}
	}
	// The columns mirrored once; the sums of a row of pixels gathered one
	// texel row at a time, so the texels are read in runs along each row.
	std::vector<int32_t> columns(offsets.size());
	for (size_t k = 0; k < offsets.size(); k++) columns[k] = OVERHEAD_TEXELS_PER_SUBMESH - 1 - offsets[k];
	std::vector<uint32_t> red_blue(static_cast<size_t>(d)), green(static_cast<size_t>(d));
	for (int32_t y = 0; y < d; y++)
	{
		// The rows the next pixel row reads are fetched while this one sums.
		if (y + 1 < d)
		{
			for (int32_t ky = 0; ky < n; ky++)
			{
				size_t next = static_cast<size_t>(offsets[static_cast<size_t>(y + 1) * n + ky]) * OVERHEAD_TEXELS_PER_SUBMESH;
				// Steps through the row in 64-byte strides. These are hints to the processor and
				// do not change the result.
				for (int32_t line = 0; line < OVERHEAD_TEXELS_PER_SUBMESH; line += 64)
				{
					__builtin_prefetch(texture + next + line);
					if (shading) __builtin_prefetch(shading + next + line);
				}
			}
		}
		std::fill(red_blue.begin(), red_blue.end(), 0u);
		std::fill(green.begin(), green.end(), 0u);
		for (int32_t ky = 0; ky < n; ky++)
		{
			size_t texel_row = static_cast<size_t>(offsets[static_cast<size_t>(y) * n + ky]) * OVERHEAD_TEXELS_PER_SUBMESH;
			const uint8_t *texels = texture + texel_row;
			const uint8_t *levels = shading ? shading + texel_row : nullptr;
			// Starts again for each sampled texel row and then moves on n entries per pixel, in
			// step with the inner loop.
			const int32_t *column = columns.data();
			for (int32_t x = 0; x < d; x++)
			{
				uint32_t pixel_red_blue = 0, pixel_green = 0;
				for (int32_t kx = 0; kx < n; kx++, column++)
				{
					// The shading byte is cut to 0 to 63 and picks the row of the table, the texel
					// picks the colour within it. A submesh without a shading map is drawn at the
					// middle level throughout.
					int32_t level = levels ? levels[*column] >> 2 : mid_level;
					uint32_t pixel = table[level * SHADING_TABLE_COLORS + texels[*column]];
					// Red and blue are summed in one word with 16 bits each. Sixteen samples of
					// 255 make 4080, so blue cannot carry into red; more than 257 samples could.
					pixel_red_blue += pixel & 0xFF00FF;
					pixel_green += pixel & 0x00FF00;
				}
				red_blue[static_cast<size_t>(x)] += pixel_red_blue;
				green[static_cast<size_t>(x)] += pixel_green;
			}
		}
		uint32_t *row = block + static_cast<size_t>(y) * overhead.width;
		for (int32_t x = 0; x < d; x++)
		{
			// At most 16 samples: the sums stay inside their bytes' room.
			uint32_t rb = red_blue[static_cast<size_t>(x)], g = green[static_cast<size_t>(x)];
			row[x] = 0xFF000000u | ((rb >> 16) / samples) << 16 | ((rb & 0xFFFF) / samples) | (((g >> 8) / samples) << 8);
		}
	}
}

// Paints into the buffers at their present size, so they must exist already. When the source is
// unusable or the table cannot be built it returns without touching them, which leaves the grey
// fill or the previous picture.
static void rebuild_map_image(void)
{
	render_landscape_source source;
	if (!current_source(&source) || !source_usable(source)) return;
	// Static so the table's memory is kept between rebuilds; its contents are made anew each time
	// from the source's colours and shading.
	static std::vector<uint32_t> table(NUMBER_OF_SHADING_LEVELS * SHADING_TABLE_COLORS);
	color_table black = {};
	if (!shading_table_build(source.colors ? source.colors : &black, &source.shading, _pixel_format_8888, table.data())) return;
	for (int32_t i = 0; i < overhead.rows; i++)
	{
		for (int32_t j = 0; j < overhead.columns; j++)
		{
			// Submeshes are numbered row by row, and the mirrored view takes them from the right:
			// with 4 columns, the block at the left edge of the first row is submesh 3.
			// stretch_submesh mirrors the texels inside the block to match.
			stretch_submesh(source, table.data(), i * overhead.columns + (overhead.columns - 1 - j), j * overhead.submesh_pixels,
				i * overhead.submesh_pixels);
		}
	}
}

// Checks the source before the reset, so a failed build leaves the previous view as it was. The
// points and any drag are lost on success.
static bool build(int32_t desktop_width, int32_t desktop_height, bool images_pending)
{
	render_landscape_source source;
	if (!current_source(&source) || !source_usable(source)) return false;
	reset_map_state();
	overhead.columns = source.submesh_width;
	overhead.rows = source.submesh_height;
	overhead.map_width = source.width;

	// The scale at which the whole map fits the desktop, the tighter axis deciding. A desktop no
	// taller than the reserved height gives 0, which is replaced by 0.1 so that the scale stays
	// positive.
	float fx = static_cast<float>(desktop_width) / static_cast<float>(overhead.columns * OVERHEAD_TEXELS_PER_SUBMESH);
	float fy = static_cast<float>(std::max(0, desktop_height - OVERHEAD_RESERVED_DESKTOP_HEIGHT)) /
		static_cast<float>(overhead.rows * OVERHEAD_TEXELS_PER_SUBMESH);
	float f = std::min(fx, fy);
	if (f <= 0) f = 0.1f;
	// Three halvings below the fitting scale and two doublings above it: a fit of 0.5 allows
	// 0.0625 to 2.
	overhead.minimum_scale = f * 0.125f;
	overhead.maximum_scale = f * 4;
	// The scale is zeroed and both flags are set before the call, since overhead_view_set_scale
	// does nothing for an unbuilt view or an equal scale, and paints at once unless the images are
	// pending.
	overhead.scale = 0;
	overhead.built = true;
	overhead.images_pending = images_pending;
	overhead_view_set_scale(f);
	drevlund_update_menu_state();
	return true;
}

bool overhead_view_build(int32_t desktop_width, int32_t desktop_height)
{
	return build(desktop_width, desktop_height, false);
}

bool overhead_view_open_map(void)
{
	// The defaults stand when no service reports the desktop's size.
	int32_t width = DEFAULT_DESKTOP_WIDTH, height = DEFAULT_DESKTOP_HEIGHT;
	if (services && services->desktop_size) services->desktop_size(&width, &height);
	// The map's first frame in the 3D view comes before the map image,
	// which reads every submesh's texture.
	return build(width, height, true);
}

bool overhead_view_images_pending(void)
{
	return overhead.built && overhead.images_pending;
}

static void make_images(void)
{
	size_t size = static_cast<size_t>(overhead.width) * static_cast<size_t>(overhead.height);
	overhead.map_image.assign(size, MISSING_TEXTURE_GREY);
	overhead.display_image.assign(size, MISSING_TEXTURE_GREY);
}

// Paints what overhead_view_open_map put off. The flag is cleared first, and a further call
// returns at once, so it can be called whenever the images are needed.
void overhead_view_finish_map_image(void)
{
	if (!overhead_view_images_pending()) return;
	overhead.images_pending = false;
	make_images();
	rebuild_map_image();
	overhead_view_recompose();
}

bool overhead_view_is_built(void)
{
	return overhead.built;
}

// Does not hold the scale to the limits; the zoom functions do that before calling.
void overhead_view_set_scale(float scale)
{
	if (!overhead.built || scale == overhead.scale) return;
	overhead.scale = scale;
	// Even the smallest scale keeps a pixel per submesh.
	overhead.submesh_pixels = std::max(1, static_cast<int32_t>(scale * static_cast<float>(OVERHEAD_TEXELS_PER_SUBMESH)));
	// The size is a whole number of pixels per submesh, so blocks meet without gaps: 33.28 pixels
	// become 33, and 10 columns make an image 330 wide.
	overhead.width = overhead.submesh_pixels * overhead.columns;
	overhead.height = overhead.submesh_pixels * overhead.rows;
	if (overhead.images_pending)
	{
		// The images come at the new size when they are finished.
		if (services && services->resize) services->resize(overhead.width, overhead.height);
		return;
	}
	// The buffers get their new size before the window hears of it, so a resize function that asks
	// for the image finds one that matches.
	make_images();
	if (services && services->resize) services->resize(overhead.width, overhead.height);
	rebuild_map_image();
	overhead_view_recompose();
}

void overhead_view_landscape_changed(void)
{
	// Pending images are made from the landscape as it is when they are finished.
	if (!overhead.built || overhead.images_pending) return;
	// The scale has not changed, so the buffers are painted over in place.
	rebuild_map_image();
	overhead_view_recompose();
}

float overhead_view_scale(void)
{
	return overhead.scale;
}

float overhead_view_minimum_scale(void)
{
	return overhead.minimum_scale;
}

float overhead_view_maximum_scale(void)
{
	return overhead.maximum_scale;
}

void overhead_view_zoom_in(void)
{
	// At a limit the clamp returns the present scale, and overhead_view_set_scale then does
	// nothing.
	overhead_view_set_scale(std::clamp(overhead.scale * 2, overhead.minimum_scale, overhead.maximum_scale));
}

void overhead_view_zoom_out(void)
{
	overhead_view_set_scale(std::clamp(overhead.scale / 2, overhead.minimum_scale, overhead.maximum_scale));
}

bool overhead_view_can_zoom_in(void)
{
	// An exact comparison is enough, because the clamp in the zoom functions returns the limit
	// itself.
	return overhead.built && overhead.scale < overhead.maximum_scale;
}

bool overhead_view_can_zoom_out(void)
{
	return overhead.built && overhead.scale > overhead.minimum_scale;
}

// Mapping -------------------------------------------------------------------------

world_point2d overhead_view_pixel_to_world(int32_t px, int32_t py)
{
	// The scale is 0 before a build; 1 avoids dividing by it.
	float scale = overhead.scale > 0 ? overhead.scale : 1;
	world_point2d point;
	// A mesh point is 512 world units wide and x runs from right to left: with 128 points across,
	// pixel 0 is x = 65536 and x falls as px grows. The fraction is dropped before the shift, so
	// zoomed in, neighbouring pixels can share one world position.
	point.x = overhead.map_width * 512 - (static_cast<int32_t>(px / scale) << OVERHEAD_WORLD_UNITS_PER_PIXEL_BITS);
	point.y = static_cast<int32_t>(py / scale) << OVERHEAD_WORLD_UNITS_PER_PIXEL_BITS;
	return point;
}

// Undoes overhead_view_pixel_to_world up to rounding. The result is not held to the image, as a
// marker or the camera may lie off the map; put drops what falls outside.
void overhead_view_world_to_pixel(world_distance x, world_distance y, int32_t *px, int32_t *py)
{
	*px = static_cast<int32_t>(static_cast<float>((overhead.map_width * 512 - x) >> OVERHEAD_WORLD_UNITS_PER_PIXEL_BITS) * overhead.scale);
	*py = static_cast<int32_t>(static_cast<float>(y >> OVERHEAD_WORLD_UNITS_PER_PIXEL_BITS) * overhead.scale);
}

// Eight unscaled pixels make one mesh point. With 128 points across and a scale of 0.5, px = 20 is
// unscaled pixel 40, 5 points from the right, so column 123. Pixel 0 would give 128 and is clamped
// to 127, and a drag that leaves the image is held to its edge in the same way.
void overhead_view_pixel_to_point(int32_t px, int32_t py, int32_t *column, int32_t *row)
{
	float scale = overhead.scale > 0 ? overhead.scale : 1;
	int32_t width = std::max(1, overhead.map_width);
	int32_t height = std::max(1, overhead.rows * MESH_POINTS_PER_SUBMESH);
	*column = std::clamp(overhead.map_width - (static_cast<int32_t>(px / scale) >> 3), 0, width - 1);
	*row = std::clamp(static_cast<int32_t>(py / scale) >> 3, 0, height - 1);
}

// Drawing ---------------------------------------------------------------------------

static void put(int32_t x, int32_t y, uint32_t pixel)
{
	// The shapes below rely on this test to clip them, so they may be called with places partly or
	// wholly off the image.
	if (x < 0 || y < 0 || x >= overhead.width || y >= overhead.height) return;
	overhead.display_image[static_cast<size_t>(y) * overhead.width + x] = pixel;
}

static void fill_rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t pixel)
{
	for (int32_t y = std::max(0, top); y < std::min(bottom, overhead.height); y++)
	{
		for (int32_t x = std::max(0, left); x < std::min(right, overhead.width); x++) put(x, y, pixel);
	}
}

// A filled ellipse in the box [left, right) × [top, bottom).
static void fill_ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t pixel)
{
	// The centre lies between pixels when the box has an even size. A box of 4 by 4 loses just its
	// corners, where 0.75² + 0.75² is 1.125; a box of 2 by 2 is filled whole.
	double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
	double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
	for (int32_t y = top; y < bottom; y++)
	{
		for (int32_t x = left; x < right; x++)
		{
			double dx = (x - cx) / rx, dy = (y - cy) / ry;
			if (dx * dx + dy * dy <= 1.0) put(x, y, pixel);
		}
	}
}

// Bresenham's line in whole numbers, for every direction, with both ends drawn. From (0, 0) to (3,
// 1) it sets (0, 0), (1, 0), (2, 1) and (3, 1). Equal ends set one pixel, which is what a drag
// that has not moved yet needs.
static void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t pixel)
{
	int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
	int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, error = dx + dy;
	for (;;)
	{
		put(x0, y0, pixel);
		if (x0 == x1 && y0 == y1) break;
		int32_t e2 = 2 * error;
		if (e2 >= dy) { error += dy; x0 += sx; }
		if (e2 <= dx) { error += dx; y0 += sy; }
	}
}

static void frame_rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t pixel)
{
	line(x0, y0, x1, y0, pixel);
	line(x1, y0, x1, y1, pixel);
	line(x1, y1, x0, y1, pixel);
	line(x0, y1, x0, y0, pixel);
}

// The marker's place: its live object where it has one, else its own.
static world_point3d marker_position(const marker_data *marker)
{
	if (marker->object_index != NONE)
	{
		// An index whose object is not found falls through to the marker's own location.
		if (const world_object *object = world_object_get(marker->object_index)) return object->position;
	}
	return marker->location;
}

static void marker_circle(const marker_data *marker, int32_t radius, uint32_t color)
{
	world_point3d position = marker_position(marker);
	int32_t px, py;
	overhead_view_world_to_pixel(position.x, position.y, &px, &py);
	fill_ellipse(px - radius, py - radius, px + radius, py + radius, image_pixel(color));
}

// The palette entry to show, or NONE for all. The list counts from 1 and the palette from 0, so
// choice 3 shows entry 2.
static int16_t palette_filter(int tool, int16_t flags)
{
	if (flags & _tool_show_all_flag) return NONE;
	int selection = tool_sources && tool_sources->option_selection ? tool_sources->option_selection(tool) : -1;
	// Nothing chosen in the tool's list yet: every marker shows.
	return selection >= 1 ? static_cast<int16_t>(selection - 1) : static_cast<int16_t>(NONE);
}

// Draws the markers of one type, all of them when palette_index is NONE. Only scenery can differ
// from the dot colour, by a flag in its definition; a palette entry without a definition keeps the
// dot colour.
static void draw_markers(int16_t type, int16_t palette_index, int32_t radius)
{
	marker_iterator iterator;
	marker_iterator_new(&iterator, type, palette_index, NONE);
	while (const marker_data *marker = marker_iterator_next(&iterator))
	{
		uint32_t color = overhead.dot_color;
		if (type == _marker_scenery)
		{
			const marker_palette_entry *entry = marker_palette_entry_at(type, marker->palette_index);
			const scenery_definition *definition = entry && entry->definition_index != NONE
				? static_cast<const scenery_definition *>(definitions_get_pointer(scenery_definitions_record(), entry->definition_index))
				: nullptr;
			if (definition && (definition->flags & _scenery_definition_flag_8)) color = OVERHEAD_FLAGGED_SCENERY_COLOR;
		}
		marker_circle(marker, radius, color);
	}
}

static void draw_units(const drevlund_preferences *preferences)
{
	// Units are drawn whatever tool is current, filtered by the unit tool's own list. Without
	// preferences they all show.
	int16_t filter = palette_filter(_tool_place_unit, preferences ? preferences->unit_tool_flags : static_cast<int16_t>(_tool_show_all_flag));
	marker_iterator iterator;
	marker_iterator_new(&iterator, _marker_unit, filter, NONE);
	while (const marker_data *marker = marker_iterator_next(&iterator))
	{
		const marker_palette_entry *entry = marker_palette_entry_at(_marker_unit, marker->palette_index);
		uint32_t color = entry && entry->team != 0 ? OVERHEAD_ENEMY_UNIT_COLOR : OVERHEAD_TEAM_0_UNIT_COLOR;
		world_point3d position = marker_position(marker);
		int32_t px, py;
		overhead_view_world_to_pixel(position.x, position.y, &px, &py);
		// The right and bottom edges are exclusive, so this is a 3 by 3 square centred on the
		// unit.
		fill_rectangle(px - 1, py - 1, px + 2, py + 2, image_pixel(color));
	}
}

static void draw_sound_radii(const drevlund_preferences *preferences)
{
	int16_t flags = preferences ? preferences->sound_source_tool_flags : 0;
	draw_markers(_marker_sound_source, palette_filter(_tool_place_sound_source, flags), 2);
	if (!(flags & (_sound_show_inner_radii_flag | _sound_show_outer_radii_flag))) return;
	// The ambient sound's radii are not in the engine's model: a sound
	// source's user data carries none, so only the markers show.
}

static void draw_tool_overlays(void)
{
	const drevlund_preferences *preferences = drevlund_preferences_load();
	int tool = current_tool();
	switch (tool)
	{
	case _tool_place_scenery:
		draw_markers(_marker_scenery, palette_filter(tool, preferences ? preferences->scenery_tool_flags : 1), 1);
		break;
	case _tool_place_model:
	case _tool_place_model_animation:
	{
		int16_t flags = preferences ? preferences->model_tool_flags : 1;
		int16_t type = tool == _tool_place_model ? _marker_model : _marker_model_animation;
		draw_markers(type, palette_filter(tool, flags), 2);
		break;
	}
	case _tool_place_observer:
		draw_markers(_marker_observer, NONE, 2);
		break;
	case _tool_place_projectile:
		draw_markers(_marker_projectile, NONE, 1);
		break;
	case _tool_place_local_projectile_group:
		draw_markers(_marker_local_projectile_group, NONE, 1);
		break;
	case _tool_place_sound_source:
		draw_sound_radii(preferences);
		break;
	case _tool_map_actions:
	{
		uint32_t pixel = image_pixel(overhead.dot_color);
		// The previous point's pixel, from which the joining line starts; the first point has
		// none, hence the index test.
		int32_t last_x = 0, last_y = 0;
		for (int32_t index = 0; index < overhead.point_count; index++)
		{
			int32_t px, py;
			overhead_view_world_to_pixel(overhead.points[index].x, overhead.points[index].y, &px, &py);
			fill_ellipse(px - 2, py - 2, px + 2, py + 2, pixel);
			if (overhead.join_points && index > 0) line(last_x, last_y, px, py, pixel);
			last_x = px;
			last_y = py;
		}
		break;
	}
	default:
		break;
	}
}

static void draw_camera(void)
{
	const observer_data *observer = observer_get();
	if (!observer) return;
	int32_t px, py;
	overhead_view_world_to_pixel(observer->position.x, observer->position.y, &px, &py);
	uint32_t pixel = image_pixel(overhead.observer_color);
	// The extra 1 makes the box 5 by 5, with the camera's pixel exactly in the middle, where the
	// facing line starts.
	fill_ellipse(px - CAMERA_ELLIPSE_RADIUS, py - CAMERA_ELLIPSE_RADIUS, px + CAMERA_ELLIPSE_RADIUS + 1, py + CAMERA_ELLIPSE_RADIUS + 1, pixel);
	// The facing, mirrored like the view.
	double turn = observer->facing * (2 * M_PI / 65536.0);
	// A full turn is 65536. Facing 0 points toward larger x, which is left in the mirrored view,
	// so the cosine is subtracted; facing 16384 points down the image.
	int32_t x1 = px - static_cast<int32_t>(std::lround(static_cast<double>(OVERHEAD_CAMERA_LINE_LENGTH) * cos(turn)));
	int32_t y1 = py + static_cast<int32_t>(std::lround(static_cast<double>(OVERHEAD_CAMERA_LINE_LENGTH) * sin(turn)));
	line(px, py, x1, y1, pixel);
}

// Starts from a clean copy of the map each time, so old overlays need no erasing. Later layers
// cover earlier ones: units, the tool's markers, the camera, then the drag rectangle. With the
// images pending there is nothing to draw on and it returns.
void overhead_view_recompose(void)
{
	if (!overhead.built || overhead.display_image.empty()) return;
	overhead.display_image = overhead.map_image;
	draw_units(drevlund_preferences_load());
	draw_tool_overlays();
	draw_camera();
	if (overhead.selecting)
	{
		frame_rectangle(overhead.press_x, overhead.press_y, overhead.cursor_x, overhead.cursor_y, image_pixel(OVERHEAD_SELECTION_COLOR));
	}
	if (services && services->redraw) services->redraw();
}

// While the images are pending the size is already given but the pointer is null, so test the
// pointer and not the size. Do not keep it over a change of scale or map, which replaces the
// pixels' storage.
const uint32_t *overhead_view_image(int32_t *width, int32_t *height)
{
	*width = overhead.built ? overhead.width : 0;
	*height = overhead.built ? overhead.height : 0;
	return overhead.built && !overhead.display_image.empty() ? overhead.display_image.data() : nullptr;
}

uint32_t overhead_view_image_crc(void)
{
	// Finishes pending images first, so the sum covers a real picture even just after a map is
	// opened. 0 stands for no picture.
	overhead_view_finish_map_image();
	if (!overhead.built || overhead.display_image.empty()) return 0;
	uint32_t crc;
	crc_begin(&crc);
	crc_update(&crc, overhead.display_image.data(), overhead.display_image.size() * sizeof(uint32_t));
	return crc;
}

// Map-action points -------------------------------------------------------------------

void overhead_view_clear_map_action_points(void)
{
	overhead.point_count = 0;
	overhead.points_left_out = 0;
}

// Stores the point without redrawing; it shows at the next recompose, and then only while the map
// action tool is current.
void overhead_view_add_map_action_point(world_distance x, world_distance y)
{
	// The list has a fixed room; further points are counted, not stored.
	if (overhead.point_count >= MAXIMUM_OVERHEAD_MAP_ACTION_POINTS)
	{
		overhead.points_left_out++;
		return;
	}
	overhead.points[overhead.point_count++] = {x, y};
}

void overhead_view_set_join_points(bool join)
{
	overhead.join_points = join;
}

int32_t overhead_view_map_action_point_count(void)
{
	return overhead.point_count;
}

int32_t overhead_view_map_action_points_left_out(void)
{
	return overhead.points_left_out;
}

// Mouse -------------------------------------------------------------------------------

enum
{
	MODIFIER_SHIFT = 0x200,
};

static bool selecting_tool(void)
{
	int tool = current_tool();
	return tool == _tool_select_vertex || tool == _tool_select_cell;
}

// True when a selection drag begins, which takes Shift and a vertex or cell tool. Any other press
// on a built view moves the observer to the spot, redraws and answers false.
bool overhead_view_press(int32_t px, int32_t py, uint16_t modifiers)
{
	if (!overhead.built) return false;
	if ((modifiers & MODIFIER_SHIFT) && selecting_tool())
	{
		overhead.selecting = true;
		overhead.press_x = overhead.cursor_x = px;
		overhead.press_y = overhead.cursor_y = py;
		return true;
	}
	world_point2d point = overhead_view_pixel_to_world(px, py);
	observer_look_at(point.x, point.y);
	overhead_view_recompose();
	return false;
}

void overhead_view_move(int32_t px, int32_t py, uint16_t modifiers)
{
	// The tool is asked again on each move, so a drag stops selecting when the tool changes;
	// overhead_view_release still ends it.
	if (!overhead.selecting || !selecting_tool()) return;
	overhead.cursor_x = px;
	overhead.cursor_y = py;
	int32_t column0, row0, column1, row1;
	overhead_view_pixel_to_point(overhead.press_x, overhead.press_y, &column0, &row0);
	overhead_view_pixel_to_point(px, py, &column1, &row1);
	// The view is mirrored: the left pixel is the larger column.
	int32_t left = std::min(column0, column1), right = std::max(column0, column1);
	int32_t top = std::min(row0, row1), bottom = std::max(row0, row1);
	if (!tool_sources) return;
	// Each move selects the whole rectangle from the press point afresh. With Shift let go the old
	// selection is cleared first; with it held, the rectangle is added to what is selected
	// already.
	if (!(modifiers & MODIFIER_SHIFT) && tool_sources->clear_vertex_selection) tool_sources->clear_vertex_selection();
	if (!tool_sources->select_vertex) return;
	for (int32_t row = top; row <= bottom; row++)
	{
		for (int32_t column = left; column <= right; column++) tool_sources->select_vertex(column, row);
	}
}

bool overhead_view_release(void)
{
	if (!overhead.selecting) return false;
	// Cleared before the recompose, so the picture is drawn without the rectangle.
	overhead.selecting = false;
	drevlund_update_menu_state();
	overhead_view_recompose();
	return true;
}

bool overhead_view_selecting(void)
{
	return overhead.selecting;
}
