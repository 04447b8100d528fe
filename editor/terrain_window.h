// terrain_window.h: what the Terrain Types window and the Terrain Painting
// tool's Shift-click do to the terrain: the flood fill, and the choice of
// the current type from a row of the window's list.
#pragma once

#include <cstdint>

enum
{
	MAXIMUM_FLOOD_FILL_CELLS = 512,
	TERRAIN_WINDOW_ROW_HEIGHT = 12, // pixels
};

// Fills the connected triangles around cell (x, y) of the loaded map with
// the current terrain type: a triangle whose type is in walls (a bit per
// type) stops the fill, and the fill crosses from cell to cell only over
// the outer edges of the triangles it filled. At most 512 cells are listed;
// the fill stops when a 513th would be. Returns the number of cells it took
// (0 off the map or without one). Not undoable.
int32_t flood_fill_terrain(int32_t x, int32_t y, uint16_t walls);

// The wall set of a fill of the triangle's type: every other type.
uint16_t flood_fill_walls_for(int16_t terrain_type);

// A click at client y of the window: the row's type becomes current when it
// can be painted; returns whether it did.
bool terrain_window_click(int32_t y);

// The colour of a type's swatch in the window, 8 bits a channel: the type's
// colour blended with white by its overlay weight; white where that comes
// out black (so types that are not drawn over the terrain show white).
struct terrain_swatch_color
{
	uint8_t red, green, blue;
};
terrain_swatch_color terrain_window_swatch_color(int16_t terrain_type);
