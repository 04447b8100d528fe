// painter_strokes.h: what the height painter and the terrain painter share:
// the one-step undo states, the brush's rectangle of mesh points, the
// brush's distance and weight, the merge rule of a new stroke, and the
// rectangle a write-back may touch.
//
// A rectangle is half open: rows top .. bottom - 1, columns left ..
// right - 1. Every rectangle the painters keep lies inside the mesh.
#pragma once

#include <cstddef>
#include <cstdint>

enum
{
	_STATE_IDLE,     // the mesh shows the heights (or terrain) from when the tool was chosen
	_STATE_PAINTING, // a stroke is under way
	_STATE_UNDONE,   // the last step is undone: the mesh shows the base grid
	_STATE_DONE,     // the last step shows
	_NUMBER_OF_STATES
};

// What the Undo item offers.
enum
{
	_painter_undo_nothing,
	_painter_undo_undo,
	_painter_undo_redo,
};

enum
{
	_brush_circle,
	_brush_square,
	NUMBER_OF_BRUSH_SHAPES
};

enum
{
	// A stroke that starts within this many ticks of the last sample joins its undo step.
	PAINTER_MERGE_TICKS = 30,
};

struct painter_bounds
{
	int16_t top, left, bottom, right;
};

// A point in mesh units (1.0 between neighbouring mesh points).
struct painter_point
{
	float x, y;
};

// The empty rectangle (top -1).
painter_bounds painter_bounds_empty(void);
bool painter_bounds_is_empty(const painter_bounds *bounds);
// The union of *changed and *bounds in *changed.
void painter_bounds_add(painter_bounds *changed, const painter_bounds *bounds);

// The mesh points within reach of (x, y), clamped to a width × height mesh;
// false when none is.
bool painter_brush_bounds(painter_point point, float reach, int16_t width, int16_t height, painter_bounds *bounds);

// The rectangle a write-back touches: the last column and the last row of
// the mesh are never written. False when nothing is left.
bool painter_write_bounds(const painter_bounds *bounds, int16_t width, int16_t height, painter_bounds *written);

// Distance of (dx, dy) by brush shape: Euclidean for a circle, the larger
// of |dx| and |dy| for a square.
float painter_brush_distance(int16_t shape, float dx, float dy);
// 1 up to radius, a smooth step down to 0 at radius + feather, 0 beyond.
float painter_brush_weight(float distance, float radius, float feather);

// The undo item's answer for a state.
int16_t painter_undo_state(int16_t state);
// Whether a stroke beginning at time (in state) first commits the pending
// step: without merging, after the merge window, or over an undone step.
bool painter_commits_before_stroke(int16_t state, bool merge_strokes, int32_t time, int32_t last_sample_time);

// Copies the rectangle of a grid row-major with width entries a row.
template <typename T>
void painter_copy_rectangle(T *destination, const T *source, int32_t width, const painter_bounds *bounds)
{
	for (int32_t row = bounds->top; row < bounds->bottom; row++)
	{
		size_t first = static_cast<size_t>(row) * width + bounds->left;
		for (int32_t column = 0; column < bounds->right - bounds->left; column++) destination[first + column] = source[first + column];
	}
}
