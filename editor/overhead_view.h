// overhead_view.h: the overhead view's picture and its mouse. The whole map
// seen from above, built from the texture bitmaps of the submeshes seen
// through the landscape's shading, mirrored left to right against world x,
// with the units, the current tool's markers, the map-action points and
// the camera drawn over it. The window layer shows the display image and
// hands in the mouse; the picture is this module's.
//
// At scale 1 one pixel covers 64 world units and a submesh is 256 pixels;
// at scale s a submesh is trunc(s × 256) pixels square.
#pragma once

#include "world_types.h"

#include <cstdint>
#include <vector>

struct render_landscape_source;

enum
{
	OVERHEAD_TEXELS_PER_SUBMESH = 256,
	OVERHEAD_WORLD_UNITS_PER_PIXEL_BITS = 6, // 64 world units per pixel at scale 1
	MAXIMUM_OVERHEAD_MAP_ACTION_POINTS = 128,
	OVERHEAD_RESERVED_DESKTOP_HEIGHT = 512,
	OVERHEAD_CAMERA_LINE_LENGTH = 7,
	DEFAULT_DESKTOP_WIDTH = 1280,
	DEFAULT_DESKTOP_HEIGHT = 1024,
};

// Colours are 0x00BBGGRR (blue in the high byte).
#define DEFAULT_OVERHEAD_DOT_COLOR 0xFFB000u
#define DEFAULT_OVERHEAD_OBSERVER_COLOR 0x00FFFFu
#define OVERHEAD_ENEMY_UNIT_COLOR 0x0000FFu
#define OVERHEAD_TEAM_0_UNIT_COLOR 0x00FF00u
#define OVERHEAD_SELECTION_COLOR 0x00FFFFu
#define OVERHEAD_INNER_RADIUS_COLOR 0xB00000u
#define OVERHEAD_FLAGGED_SCENERY_COLOR 0x00FFFFu

// What the window layer does when the picture changes.
struct overhead_view_services
{
	void (*resize)(int32_t width, int32_t height); // the client area follows the scale
	void (*redraw)(void);
	void (*desktop_size)(int32_t *width, int32_t *height);
};
void overhead_view_install(const overhead_view_services *services);

// What the overhead view learns from the tools and the selection; installed
// by their modules, null entries read as tool 0, nothing to select.
struct overhead_tool_sources
{
	int (*current_tool)(void);
	int (*option_selection)(int tool); // 1-based palette position, -1 when not set
	void (*clear_vertex_selection)(void);
	void (*select_vertex)(int32_t column, int32_t row);
};
void overhead_view_install_tool_sources(const overhead_tool_sources *sources);

void overhead_view_start(void);
void overhead_view_new_map(void);
void overhead_view_dispose_map(void);
void overhead_view_dispose(void);

// Replaces the map the view reads (null: the loaded map again); the source
// must live until it is replaced.
void overhead_view_set_source(const render_landscape_source *source);

// A map opened: the scale limits from the desktop's size, the first scale
// and the images. False without a map.
bool overhead_view_build(int32_t desktop_width, int32_t desktop_height);
bool overhead_view_is_built(void);
// The same for the desktop the window layer reports (1280 × 1024 without
// one), as a map opens, but without the images: until
// overhead_view_finish_map_image makes them (after the map's first frame
// in the 3D view) there is no image to show.
bool overhead_view_open_map(void);
bool overhead_view_images_pending(void);
void overhead_view_finish_map_image(void);

// Adopts a scale (when it differs), resizes and rebuilds the map image.
void overhead_view_set_scale(float scale);
float overhead_view_scale(void);
float overhead_view_minimum_scale(void);
float overhead_view_maximum_scale(void);
// Twice or half the scale, kept within the limits.
void overhead_view_zoom_in(void);
void overhead_view_zoom_out(void);
bool overhead_view_can_zoom_in(void);
bool overhead_view_can_zoom_out(void);

// The landscape's bitmaps changed: the map image is built again at the
// present scale.
void overhead_view_landscape_changed(void);

// Rebuilds the display image from the map image and the overlays and asks
// for a redraw; nothing without a built view.
void overhead_view_recompose(void);

// The display image, width × height pixels 0xFFRRGGBB, rows top down;
// null when not built or while its images are pending.
const uint32_t *overhead_view_image(int32_t *width, int32_t *height);
// The CRC-32 of the display image's pixels (0 when not built), pending
// images made first.
uint32_t overhead_view_image_crc(void);

uint32_t overhead_view_dot_color(void);
uint32_t overhead_view_observer_color(void);
void overhead_view_set_colors(uint32_t dot_color, uint32_t observer_color);

// The current map action's points, refilled each frame; only the first 128
// are kept, the others are counted.
void overhead_view_clear_map_action_points(void);
void overhead_view_add_map_action_point(world_distance x, world_distance y);
void overhead_view_set_join_points(bool join);
int32_t overhead_view_map_action_point_count(void);
int32_t overhead_view_map_action_points_left_out(void);

// The mapping between pixels and the world (mirrored in x).
world_point2d overhead_view_pixel_to_world(int32_t px, int32_t py);
void overhead_view_world_to_pixel(world_distance x, world_distance y, int32_t *px, int32_t *py);
// The mesh point column and row under a pixel, clamped to the map.
void overhead_view_pixel_to_point(int32_t px, int32_t py, int32_t *column, int32_t *row);

// The mouse (modifier set as for the 3D view: 0x200 Shift). A press with
// Shift while a vertex or cell selecting tool is current starts a rectangle
// selection; any other press moves the camera to look at the point. Returns
// whether the press started a rectangle selection (the window captures the
// mouse then).
bool overhead_view_press(int32_t px, int32_t py, uint16_t modifiers);
void overhead_view_move(int32_t px, int32_t py, uint16_t modifiers);
// Ends a rectangle selection; whether one was active.
bool overhead_view_release(void);
bool overhead_view_selecting(void);
