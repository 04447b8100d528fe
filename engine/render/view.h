// view.h: one frame of the 3D view. The caller fills a view record with the
// drawing buffer and the camera; render_view draws the landscape, the
// objects, the connectors and the media into it and keeps the frame's
// drawing list, which the picks read until the next frame.
//
// View record (144 bytes, memory only; a copy lives in the frame's pool):
//
//   offset size  field            meaning
//        0    8  buffer           16-bit 5-6-5 pixels, row_bytes apart
//        8    4  row_bytes
//       12    4  width, height    pixels
//       16    4  flags            _render_view_... below
//       20    2  field_of_view    horizontal, in angle units
//       22    2  unused
//       24    8  aspect_x, aspect_y  scales of the projection (1.0: square pixels)
//       32   12  position         camera x, y (world units) and height z
//       44    4  yaw, pitch       yaw 0 looks along +x, 0x4000 along +y;
//                                 pitch 0 level, above 0x8000 looking down
//       48    4  elapsed_ticks    ticks since the previous frame
//       52    8  half_width, half_height   derived
//       60    8  scale_x, scale_y           derived: pixels at depth 1
//       68   36  rotation         derived: right, up, forward (3 × 3 floats)
//      104    8  cell             derived: the camera's cell (position >> 9)
//      112    4  frame_number     derived
//      116   28  reserved
#pragma once

#include "../world_types.h"

#include <cstdint>

enum
{
	RENDER_VIEW_DATA_SIZE = 144,
	DEFAULT_RENDER_FIELD_OF_VIEW = 0x2AAA, // 60 degrees
	MAXIMUM_RENDER_DRAWING_ENTRIES = 49152,
	MAXIMUM_RENDER_MODEL_TRIANGLES = 16384, // must fit in an entry's int16_t corner
};

// render_view_data.flags
enum
{
	_render_view_changed_bit,        // set by render_view: size, position or angles differ from the last frame's
	_render_view_no_pre_effects_bit,
	_render_view_no_post_effects_bit,
	_render_view_no_objects_bit,     // leave out the world's objects
	_render_view_no_connectors_bit,  // leave out the connectors
	_render_view_no_media_bit,
	_render_view_keep_buffer_bit,    // draw over the buffer instead of clearing it to the sky
	NUMBER_OF_RENDER_VIEW_FLAGS
};

struct render_view_data
{
	uint16_t *buffer;
	int32_t row_bytes;
	int16_t width;
	int16_t height;
	uint32_t flags;
	angle field_of_view;
	int16_t unused;
	float aspect_x, aspect_y;
	world_point3d position;
	angle yaw;
	angle pitch;
	int32_t elapsed_ticks;
	float half_width, half_height;
	float scale_x, scale_y;
	float rotation[9];
	world_point2d cell;
	uint32_t frame_number;
	uint8_t reserved[28];
};
static_assert(sizeof(render_view_data) == RENDER_VIEW_DATA_SIZE);

// The rasterize modes of the landscape's light and shadow maps.
enum
{
	_rasterize_shadow_maps,
	_rasterize_light_maps,
};

// A view record for buffer with the camera at position looking along yaw,
// pitch, with the default field of view.
void render_view_new(render_view_data *view, uint16_t *buffer, int16_t width, int16_t height, int32_t row_bytes, const world_point3d *position,
	angle yaw, angle pitch);

// Draws one frame (the renderer must be initialized). Problems are check
// lines and the frame goes on; a frame that overruns the memory pool halts.
void render_view(render_view_data *view);

// The drawing list of the last frame, in drawing order. Mesh triangles give
// their corners' mesh points (column, row), the triangle code in code and
// the grid step of their level of detail; model triangles the model's
// index in object_index and where their world corners are kept in
// corners[0][0] (read them with render_model_triangle_corners); objects
// their index and drawn screen rectangle (right and bottom exclusive).
enum
{
	_render_entry_mesh_triangle = 1,
	_render_entry_model_triangle,
	_render_entry_object,
};

// render_drawing_entry.flags
enum
{
	_render_entry_not_drawn_bit, // lies outside the view after clipping
};

struct render_drawing_entry
{
	uint8_t kind;
	uint8_t flags;
	uint8_t code;
	uint8_t step;
	int16_t object_index;
	int16_t corners[3][2]; // mesh triangles: (column, row) of each corner; objects: left, top, right, bottom
	int16_t unused;
};
static_assert(sizeof(render_drawing_entry) == 20);

const render_drawing_entry *render_drawing_list(int32_t *count);
// The world corners of the last frame's model triangle at entry_index;
// false for any other entry or without a frame.
bool render_model_triangle_corners(int32_t entry_index, world_point3d corners[3]);
// The drawing-list entry that drew pixel (x, y), or NONE.
int32_t render_pixel_entry(int16_t x, int16_t y);
// The last frame's view (null before the first frame).
const render_view_data *render_last_view(void);
// Projects a world point with the last frame's camera; false when it lies
// behind the camera or there was no frame.
bool render_project_point(const world_point3d *point, float *screen_x, float *screen_y);
// The world point under pixel (x, y) of the last frame, from the depth
// buffer; false where nothing was drawn.
bool render_unproject_pixel(int16_t x, int16_t y, world_point3d *point);

// Forgets the last frame (its pool is about to go or its map is closing).
void render_view_forget_frame(void);
// Frees the depth and id buffers.
void render_view_dispose(void);

// Time spent in each stage of the last frame, microseconds.
struct render_stage_times
{
	int32_t clear, collect, maps, landscape, objects, media, total;
};
const render_stage_times *render_last_stage_times(void);
// The clock the stages are timed by, in microseconds (null: the steady clock).
void render_set_stage_clock(int64_t (*microseconds)(void));
