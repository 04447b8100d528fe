// pick.h: what lies under a point or inside a rectangle of the 3D view,
// read from the last frame's drawing list. Begin a pick with a mask of the
// kinds wanted, then ask for hits one at a time; each answer walks the list
// in drawing order from where the previous one stopped, skipping entries
// that were not drawn. The point or rectangle is clamped to the view first.
//
//   vertex         a corner of a drawn mesh triangle whose pixel is less
//                  than 6 pixels from the point in x and in y (rectangle:
//                  inside it, right edge included, bottom edge not); every
//                  triangle sharing the vertex reports it once
//   surface point  a mesh triangle whose projected corners enclose the
//                  point (edges included): world x, y interpolated in
//                  screen space, no height
//   model point    the same for a model triangle: world x, y, z and the model
//   object         an object whose drawn rectangle holds the point, or for a
//                  rectangle pick overlaps it
//
// Corners behind the camera never match. Rectangles pick only vertices and
// objects. Main thread only.
#pragma once

#include "../world_types.h"

#include <cstdint>

// The kinds, for the mask and as pick_next's answer.
enum
{
	_pick_vertex = 16,
	_pick_surface_point = 32,
	_pick_model_point = 128,
	_pick_object = 256,
};

enum
{
	PICK_VERTEX_DISTANCE = 6, // pixels, exclusive
};

struct pick_result
{
	int16_t kind;
	int16_t column, row;       // vertex
	world_point3d point;       // surface point (z 0) or model point
	int16_t model_index;       // model point, else NONE
	int16_t object_index;      // object, else NONE
};

void pick_start(void);
void pick_new_map(void);
void pick_dispose_map(void);
void pick_dispose(void);

void pick_begin_point(int16_t x, int16_t y, uint16_t mask);
// Surface or model points in the mask are a caller error: a halt line, and
// the pick answers nothing.
void pick_begin_rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t mask);
// The next hit's kind with result filled in, or 0 when there are no more
// (also without a frame, or once another frame has been drawn).
int16_t pick_next(pick_result *result);
