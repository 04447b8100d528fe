// terrain_painter.h: the terrain painter of the Terrain Painting tool. A
// brush sample gives both triangles of every mesh point within the radius
// the current terrain type (terrain_utils.h), with one step of undo and
// redo as the height painter has (painter_strokes.h). Painting a single
// triangle and the flood fill (terrain_window.h) write straight into the
// mesh and are not undoable.
//
// The painter exists only while its tool is current; every call without
// one does nothing.
#pragma once

#include "painter_strokes.h"

#include "world_types.h"

#include <cstdint>

// The settings, in the order and widths of bytes 60 to 71 of the editor's
// preference record.
struct terrain_painter_preferences
{
	int32_t merge_strokes;
	int16_t brush_shape; // _brush_circle, _brush_square
	int16_t padding;
	float radius;        // mesh units, > 0
};
static_assert(sizeof(terrain_painter_preferences) == 12, "bytes 60 to 71 of the preference record");

void terrain_painter_default_preferences(terrain_painter_preferences *preferences);
bool terrain_painter_preferences_valid(const terrain_painter_preferences *preferences);

// Over the loaded map; false (painter absent) without a map or memory.
bool terrain_painter_new(void);
void terrain_painter_dispose(void);
bool terrain_painter_active(void);

// Ignored during a stroke; an invalid or null record gives the defaults.
void terrain_painter_set_preferences(const terrain_painter_preferences *preferences);
const terrain_painter_preferences *terrain_painter_get_preferences(void); // null without a painter

// A brush sample at point (mesh units) at time (ticks of 1/30 s).
void terrain_painter_stroke(painter_point point, int32_t time);
void terrain_painter_end_stroke(void);
void terrain_painter_undo(void);
int16_t terrain_painter_undo_state(void);
int16_t terrain_painter_state(void); // _STATE_IDLE without a painter

// The triangle of the loaded map under the world point takes the current
// terrain type; false when the point is off the map.
bool paint_terrain_triangle(const world_point2d *point);
