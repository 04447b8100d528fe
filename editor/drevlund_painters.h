// drevlund_painters.h: the two painters as the mesh tools see them: the
// Height Painter and Terrain Painting tools create and destroy their
// painter, hand it the editor's settings and the 3D view's samples, and the
// painter keys change those settings with a message on the view's console.
// The Undo item and the Delete key undo the current painter's last stroke.
#pragma once

#include "drevlund_tools.h"

#include <cstdint>

struct drevlund_preferences;
struct height_painter_preferences;
struct terrain_painter_preferences;

extern const painter_services drevlund_painter_services;

// The painters' settings kept in the editor's preference record.
height_painter_preferences *drevlund_height_painter_settings(drevlund_preferences *preferences);
terrain_painter_preferences *drevlund_terrain_painter_settings(drevlund_preferences *preferences);
// Hands the record's settings to the painters that exist (after a key or the dialog).
void drevlund_painters_settings_changed(void);

// Whether the current tool's painter has a stroke to undo or redo.
bool drevlund_painter_undo_available(void);
// Undoes (or redoes) the current painter's last stroke; false, with a line
// on the console, when there is nothing to undo.
bool drevlund_painter_undo(void);

// Over the last rendered frame, with Height Painter or Terrain Painting
// current and the cursor over the ground: the brush's outline where the
// cursor points (the height brush's radius and radius plus feather).
void drevlund_draw_brush_outlines(void);
