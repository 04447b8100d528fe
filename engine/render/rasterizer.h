// rasterizer.h: the software rasterizer: triangles in camera space clipped
// against the near plane (and a guard band around the screen), projected and
// filled with the top-left rule into a 16-bit 5-6-5 buffer with a depth
// buffer and a per-pixel drawing-list id. Texturing is perspective-correct
// (exact every 16 pixels, linear in between).
//
// Camera space: x to the right, y up, z forward (z > 0 is in front).
// Screen: x = center_x + x × scale_x / z, y = center_y − y × scale_y / z,
// pixel (c, r) covers [c, c + 1) × [r, r + 1) and is sampled at its centre.
#pragma once

#include <cstdint>

struct bitmap_data;

enum
{
	RASTER_SUBPIXEL_BITS = 4,
	RASTER_SPAN_LENGTH = 16,       // pixels between exact perspective divisions
	RASTER_GUARD_BAND = 1024,      // pixels outside the screen before side clipping
	MAXIMUM_RASTER_TEXTURE_LEVELS = 9, // 256 down to 1
	MAXIMUM_RASTER_WIDTH = 4096,
	MAXIMUM_RASTER_HEIGHT = 4096,
};

// A pixel's drawing-list entry + 1 (0: none). Sixteen bits hold every
// entry a frame can have and halve the memory the pixels' ids take.
typedef uint16_t raster_id;

// Where a frame is drawn. depth holds 1/z (0: nothing drawn, infinitely
// far); ids, when present, the raster_id of each pixel.
struct render_target
{
	uint16_t *pixels;
	float *depth;
	raster_id *ids;
	int32_t pitch; // pixels from one row to the next (all three buffers)
	int16_t width;
	int16_t height;
};

struct raster_projection
{
	float center_x, center_y;
	float scale_x, scale_y;
	float near_z;
};

struct raster_vertex
{
	float x, y, z; // camera space
	float u, v;    // texels of level 0
};

// A square texture and its smaller levels. Level L is (size >> L) texels on
// a side with one border column and row (copied from the neighbouring
// texture where there is one), stride (size >> L) + 1.
struct raster_texture
{
	const uint16_t *levels[MAXIMUM_RASTER_TEXTURE_LEVELS];
	int16_t level_count;
	int16_t size_bits; // level 0 is 1 << size_bits texels
};

// What a fill did (for the tests).
struct raster_statistics
{
	int32_t triangles;
	int32_t pixels;
};

// Draws a textured triangle with depth test and write; each drawn pixel
// gets id. Returns whether any part of it lay in front of the near plane
// and inside the guard band (so it may have covered pixels).
bool raster_textured_triangle(const render_target *target, const raster_projection *projection, const raster_vertex vertices[3],
	const raster_texture *texture, raster_id id);
// A vertex projected once for every triangle that shares it.
struct raster_screen_vertex
{
	int32_t x, y; // 28.4
	float w;      // 1/z
	float u, v;   // texels of level 0
	float screen_x, screen_y;
	bool inside;  // in front of the near plane and inside the guard band
};
void raster_prepare_vertex(const render_target *target, const raster_projection *projection, const raster_vertex *vertex,
	raster_screen_vertex *prepared);
// raster_textured_triangle for vertices already prepared: when all three
// are inside it skips the clipping and the projection (and draws exactly
// the same pixels).
bool raster_textured_triangle_prepared(const render_target *target, const raster_projection *projection, const raster_vertex vertices[3],
	const raster_screen_vertex *prepared[3], const raster_texture *texture, raster_id id);
// Starts loading the texels of the box (u0, v0)–(u1, v1) (texels of level
// 0) at the level the prepared triangle would be drawn with, when that
// triangle is minified and the level is one of the two largest: the box's
// cache misses then overlap, instead of coming one at a time as the spans
// reach them. Changes no pixel.
void raster_prefetch_texels(const raster_texture *texture, const raster_screen_vertex *prepared[3], float u0, float v0, float u1, float v1);

// A flat colour blended over what is drawn (alpha 0..256), depth-tested,
// writing neither depth nor ids.
bool raster_blended_triangle(const render_target *target, const raster_projection *projection, const raster_vertex vertices[3], uint16_t color,
	int32_t alpha);
// A flat opaque triangle with depth test and write.
bool raster_flat_triangle(const render_target *target, const raster_projection *projection, const raster_vertex vertices[3], uint16_t color,
	raster_id id);

// Projects a camera-space point; false behind the near plane.
bool raster_project(const raster_projection *projection, float x, float y, float z, float *screen_x, float *screen_y);

// An 8-bit sprite bitmap (unencoded or span-encoded; index 0 transparent)
// drawn upright with its top left at (left, top), scale screen pixels per
// bitmap pixel, all at depth 1/z = inverse_z. Returns the screen rectangle
// it covered (clipped), empty when nothing was drawn.
struct raster_rectangle
{
	int16_t left, top, right, bottom; // right and bottom exclusive
};
raster_rectangle raster_sprite(const render_target *target, const bitmap_data *bitmap, const uint16_t palette[256], float left, float top,
	float scale, bool mirrored, float inverse_z, raster_id id);

// A depth-tested line between two camera-space points, two pixels wide.
void raster_line(const render_target *target, const raster_projection *projection, const float a[3], const float b[3], uint16_t color);

// Counts kept since the last reset.
const raster_statistics *raster_get_statistics(void);
void raster_reset_statistics(void);

// 5-6-5 helpers.
uint16_t raster_pack_565(int32_t red, int32_t green, int32_t blue); // 8-bit channels
uint16_t raster_blend_565(uint16_t under, uint16_t over, int32_t alpha); // alpha 0..256
