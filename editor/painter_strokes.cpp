// painter_strokes.cpp: the rectangles, brush weights and undo rules the two
// painters share.

#include "painter_strokes.h"

#include <algorithm>
#include <cmath>

painter_bounds painter_bounds_empty(void)
{
	return {-1, -1, -1, -1};
}

bool painter_bounds_is_empty(const painter_bounds *bounds)
{
	return bounds->top == -1;
}

void painter_bounds_add(painter_bounds *changed, const painter_bounds *bounds)
{
	if (painter_bounds_is_empty(changed))
	{
		*changed = *bounds;
		return;
	}
	changed->top = std::min(changed->top, bounds->top);
	changed->left = std::min(changed->left, bounds->left);
	changed->bottom = std::max(changed->bottom, bounds->bottom);
	changed->right = std::max(changed->right, bounds->right);
}

// trunc(value) held inside [0, limit]; a point far off the mesh (or a
// radius beyond reason) never overflows the 16-bit rectangle.
static int16_t clamped_trunc(double value, int16_t limit)
{
	if (!(value > 0)) return 0; // NaN too
	if (value >= limit) return limit;
	return static_cast<int16_t>(value);
}

bool painter_brush_bounds(painter_point point, float reach, int16_t width, int16_t height, painter_bounds *bounds)
{
	// The first row and column within reach: ceil(y - reach), not
	// trunc(y - reach + 1), which would leave out a point at exactly the
	// reach on the top and left sides only and make the brush lopsided.
	bounds->top = clamped_trunc(std::ceil(static_cast<double>(point.y) - reach), height);
	bounds->left = clamped_trunc(std::ceil(static_cast<double>(point.x) - reach), width);
	bounds->bottom = clamped_trunc(static_cast<double>(point.y) + reach + 1, height);
	bounds->right = clamped_trunc(static_cast<double>(point.x) + reach + 1, width);
	return bounds->top < bounds->bottom && bounds->left < bounds->right;
}

bool painter_write_bounds(const painter_bounds *bounds, int16_t width, int16_t height, painter_bounds *written)
{
	written->top = std::max<int16_t>(bounds->top, 0);
	written->left = std::max<int16_t>(bounds->left, 0);
	written->bottom = std::min<int16_t>(bounds->bottom, static_cast<int16_t>(height - 1));
	written->right = std::min<int16_t>(bounds->right, static_cast<int16_t>(width - 1));
	return written->top < written->bottom && written->left < written->right;
}

float painter_brush_distance(int16_t shape, float dx, float dy)
{
	if (shape == _brush_square) return std::max(std::fabs(dx), std::fabs(dy));
	return std::sqrt(dx * dx + dy * dy);
}

float painter_brush_weight(float distance, float radius, float feather)
{
	if (distance <= radius) return 1.0f;
	if (distance < radius + feather)
	{
		float s = (radius + feather - distance) / feather;
		return s * s * (3.0f - 2.0f * s);
	}
	return 0.0f;
}

int16_t painter_undo_state(int16_t state)
{
	switch (state)
	{
	case _STATE_PAINTING:
	case _STATE_DONE: return _painter_undo_undo;
	case _STATE_UNDONE: return _painter_undo_redo;
	default: return _painter_undo_nothing;
	}
}

bool painter_commits_before_stroke(int16_t state, bool merge_strokes, int32_t time, int32_t last_sample_time)
{
	// Painting over an undone step drops it first, so that the grids and
	// the mesh agree again.
	if (state == _STATE_UNDONE) return true;
	int64_t elapsed = static_cast<int64_t>(time) - last_sample_time;
	return !merge_strokes || elapsed > PAINTER_MERGE_TICKS;
}
