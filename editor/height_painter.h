// height_painter.h: the height painter of the Height Painter tool. It
// raises, flattens or filters the heights of the mesh points under a circle
// or square brush while the user drags, working on floating-point copies of
// the heights (in mesh units, 1.0 = 512 world units) and writing the points
// it changed back into the mesh after every sample. It keeps one step of
// undo and redo (the states of painter_strokes.h).
//
// The painter exists only while its tool is current: height_painter_new
// when the tool is chosen, height_painter_dispose when another is. One
// painter at a time; every call without one does nothing.
#pragma once

#include "painter_strokes.h"

#include <cstdint>

enum
{
	_height_tool_raise,
	_height_tool_flatten,
	_height_tool_filter,
	NUMBER_OF_HEIGHT_TOOLS
};

enum
{
	_filter_elevation_adjustment,
	_filter_absolute_elevation,
	_filter_smooth,
	_filter_noise,
	NUMBER_OF_HEIGHT_FILTERS
};

enum
{
	MAXIMUM_HEIGHT_PAINTER_NOISE_RANDOM = 32767,
};

// The smoothing radius the painter works with lies in this range whatever
// it is handed (below 1 the kernel would be empty; far above, one sample
// would take seconds).
const float MINIMUM_SMOOTHING_RADIUS = 1.0f;
const float MAXIMUM_SMOOTHING_RADIUS = 64.0f;

// The settings, in the order and widths of bytes 12 to 59 of the editor's
// preference record.
struct height_painter_preferences
{
	int32_t merge_strokes;      // non-zero: strokes within the merge window share an undo step
	int16_t brush_shape;        // _brush_circle, _brush_square
	int16_t height_tool;        // _height_tool_...
	int16_t filter_kind;        // _filter_...
	int16_t padding;
	float radius;               // full strength, mesh units, > 0
	float feather;              // the soft rim outside the radius, >= 0
	float raise_rate;           // height per tick at full strength (Raise, Flatten)
	float elevation;            // Flatten's target
	float filter_effect_rate;   // growth of the filter amount per tick
	float filter_parameters[NUMBER_OF_HEIGHT_FILTERS];
};
static_assert(sizeof(height_painter_preferences) == 48, "bytes 12 to 59 of the preference record");

void height_painter_default_preferences(height_painter_preferences *preferences);
// Shape, tool and filter in range, radius > 0, feather >= 0, every number finite.
bool height_painter_preferences_valid(const height_painter_preferences *preferences);

// Creates the painter over the loaded map (state idle, default settings);
// false when there is no map or its grids cannot be allocated, and the
// painter is absent then.
bool height_painter_new(void);
// Frees the painter; the mesh keeps what it shows.
void height_painter_dispose(void);
bool height_painter_active(void);

// Ignored during a stroke; an invalid or null record gives the defaults.
void height_painter_set_preferences(const height_painter_preferences *preferences);
// The painter's own copy; null without a painter.
const height_painter_preferences *height_painter_get_preferences(void);

// One stroke sample at point (mesh units) at time (ticks of 1/30 s);
// lower while Shift is held.
void height_painter_stroke(bool lower, painter_point point, int32_t time);
void height_painter_end_stroke(void);
// Undo and redo of the last step.
void height_painter_undo(void);
// _painter_undo_nothing, _undo or _redo.
int16_t height_painter_undo_state(void);

// The state (_STATE_...), for the tests; _STATE_IDLE without a painter.
int16_t height_painter_state(void);
// The working height and filter amount of a mesh point, for the tests; 0
// without a painter or outside the mesh.
float height_painter_working_height(int32_t column, int32_t row);
float height_painter_filter_amount(int32_t column, int32_t row);
// Restarts the painter's own random numbers (Noise), so that a test or a
// benchmark sees the same heights every run.
void height_painter_seed_noise(uint32_t seed);
