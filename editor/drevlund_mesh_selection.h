// drevlund_mesh_selection.h: the selected mesh points of the open map and
// the height commands on them. The selection is one bit per mesh point
// (column + row × mesh width), kept while a map is open; beside it the
// remembered vertex, the last point clicked or changed, which the height
// dialogs start from.
#pragma once

#include <cstdint>

enum
{
	VERTEX_RAISE_STEP = 10,     // world units per Up or Down key
	VERTICAL_DRAG_SCALE = 10,   // world units per pixel of a vertical drag
	DEFAULT_JITTER_AMOUNT = 10, // world units
	MAXIMUM_TYPED_HEIGHT = 10,  // mesh units, either sign, in the height dialogs
};

void mesh_selection_new_map(void);
// The same for a grid of width × height points (the benchmarks).
void mesh_selection_new_grid(int32_t width, int32_t height);
void mesh_selection_dispose_map(void);

bool mesh_selection_any(void);
int32_t mesh_selection_count(void);
bool mesh_selection_is_selected(int32_t column, int32_t row);
void mesh_selection_clear(void);
// Adds (or with deselect removes) one point; false outside the map.
bool mesh_selection_set(int32_t column, int32_t row, bool selected);

// A click on a vertex: without Alt or Shift the selection is emptied first;
// with Alt the point is removed, otherwise added; it becomes the remembered
// vertex.
void mesh_selection_click_vertex(int32_t column, int32_t row, uint16_t modifiers);
// A click on a cell: its four corners, all added or (with Alt) all removed.
void mesh_selection_click_cell(int32_t column, int32_t row, uint16_t modifiers);
// The vertices the last frame drew inside the screen rectangle: unless Alt
// or Shift is held the selection is emptied first; with Alt they are
// removed, otherwise added. The number of picks.
int32_t mesh_selection_rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t modifiers);

// The remembered vertex; false when there is none.
bool mesh_selection_remembered(int32_t *column, int32_t *row);

// The height commands. Each walks the selected points in increasing order,
// writes through the mesh operations (heights clamped to 16 bits) and the
// last point changed becomes the remembered vertex. False when nothing is
// selected.
bool mesh_selection_raise(int32_t amount);
bool mesh_selection_set_height(int32_t height);
bool mesh_selection_set_media_height(int32_t media_height);
// Each height h becomes h − a + r with r in [0, 2a): the result lies in
// [h − a, h + a). An amount of 0 leaves the heights as they are.
bool mesh_selection_jitter(int32_t amount);

int32_t mesh_selection_jitter_amount(void);
void mesh_selection_set_jitter_amount(int32_t amount);
