// drevlund_mesh_utilities.h: the editor's operations on the loaded map's
// mesh points and the whole-map operations of the Mesh menu. Each keeps the
// mesh consistent: normals, the heights of objects standing on the changed
// points (and their markers), the depth classes of media terrain and the
// LOD grid around them.
//
// Every operation checks its arguments against the map (a point inside it,
// heights that fit 16 bits, sizes that are multiples of 32 within the
// limits) and returns false, after a message through the error manager and
// with the map unchanged, when they do not fit or there is no map.
#pragma once

#include <cstdint>

enum
{
	MINIMUM_MESH_EDIT_HEIGHT = INT16_MIN,
	MAXIMUM_MESH_EDIT_HEIGHT = INT16_MAX,
	DEFAULT_MESH_SHIFT = 16, // cells, in the Shift dialog
};

void mesh_utilities_start(void);
void mesh_utilities_new_map(void);
void mesh_utilities_dispose_map(void);
void mesh_utilities_dispose(void);

// Whether an operation changed the map since the last call (which clears it).
bool mesh_utilities_take_map_changed(void);

// Point operations --------------------------------------------------------------

// The ground height of mesh point (i, j), at most the media height where
// the cell lies under media; then the point refresh.
bool mesh_set_ground_height(int32_t i, int32_t j, int32_t height);
// The media surface height of the point; then the point refresh.
bool mesh_set_media_height(int32_t i, int32_t j, int32_t media_height);
// Normals, object heights, media terrain of the points around (i, j) and
// the LOD grid there.
bool mesh_refresh_point(int32_t i, int32_t j);

// Whole-map operations -------------------------------------------------------------

// Rows 0, mesh_height − 2 and − 1 and the same columns get the ground height.
bool mesh_set_edge_height(int32_t height);
// Both triangles of the two outer and four inner border rows and columns
// become flying impassable; nothing is refreshed.
bool mesh_make_border_impassable(void);
bool mesh_set_all_media_heights(int32_t media_height);
// Moves the cells, every marker and the map actions' points by (di, dj)
// cells; cells moved out are lost, vacated ones are zero.
bool mesh_shift_grid_and_markers(int32_t di, int32_t dj);
// A map of width × height points (multiples of 32) keeping the top-left
// part of the cells; the landscape collection is rebuilt for the new size
// (with the bitmaps of the submeshes that remain) and the markers outside
// the new bounds are deleted. The media coverage region and the LOD data
// are emptied. False (reported) as well when the collection cannot be
// rebuilt; the new cells stay then.
bool mesh_resize(int32_t width, int32_t height);
