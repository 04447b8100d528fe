// overlay.h: drawing over the last frame after the world, in the frame's own
// buffer: lines and filled triangles between world points that hide behind
// what the frame drew nearer, and flat lines and frames in view pixels. The
// editor's marks (wireframes, selections, arrows) use these. Every call
// does nothing without a frame. Main thread only.
#pragma once

#include "../world_types.h"

#include <cstdint>

// 5-6-5 colour of 8-bit channels.
uint16_t render_overlay_color(int32_t red, int32_t green, int32_t blue);

// A line between world points, depth-tested against the frame (drawn a
// little nearer than the ground it lies on), two pixels wide.
void render_overlay_world_line(const world_point3d *a, const world_point3d *b, uint16_t color);
// A triangle of world points blended over the frame (alpha 0..256) where
// nothing nearer was drawn.
void render_overlay_world_triangle(const world_point3d corners[3], uint16_t color, int32_t alpha);
// A one-pixel line in view pixels, clipped to the view, over everything.
void render_overlay_screen_line(float x0, float y0, float x1, float y1, uint16_t color);
// The frame of a rectangle in view pixels (edges included).
void render_overlay_screen_frame(int32_t left, int32_t top, int32_t right, int32_t bottom, uint16_t color);

// A world point projected once with the last frame's camera, for marks
// that share their corners.
struct render_overlay_point
{
	float x, y;        // view pixels
	float inverse_z;   // 1/z
	bool in_front;     // false behind the near plane: lines to it are not drawn
};
void render_overlay_project(const world_point3d *point, render_overlay_point *projected);
// A one-pixel line between projected points, depth-tested as above.
void render_overlay_projected_line(const render_overlay_point *a, const render_overlay_point *b, uint16_t color);
// Tints every pixel that the drawing list's entry n drew with
// entry_tints[n]: 0 leaves it, else a tint of render_overlay_tint.
void render_overlay_tint_entries(const uint32_t *entry_tints, int32_t count);
enum
{
	RENDER_OVERLAY_TINT_STEPS = 32, // opacities run in 32nds
	RENDER_OVERLAY_HALF_OPACITY = 32768,
};
// The tint of a 5-6-5 colour at opacity (a fraction of 65536, to the
// nearest 32nd); 0, which leaves the pixels alone, when that is nothing.
uint32_t render_overlay_tint(uint16_t color, uint32_t opacity);
// The number of the last frame (0 without one), to know when projections kept
// from an earlier frame are stale.
uint32_t render_overlay_frame_number(void);
// A number (0 or more) in the overlay's own 5 × 7 pixel digits (with a dark rim,
// legible over any ground), centred on (x, y) in view pixels and clipped to
// the view.
void render_overlay_screen_number(int32_t number, int32_t x, int32_t y, uint16_t color);
