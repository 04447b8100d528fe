// mesh_editing.h: the parts of the map's upkeep that the engine owns: the
// depth classes of media terrain, the level-of-detail (LOD) grid the
// renderer reads, and the local LOD forcing of mesh effects.
//
// The LOD grid has one 16-bit word per block of 2 × 2 cells,
// (mesh_width / 2) × (mesh_height / 2) words, row-major; word (u, v) covers
// mesh points 2u..2u+2 and 2v..2v+2. Bits of a word:
//
//   bits    meaning
//   0..3    top, right, bottom, left edge needs detail
//   4..7    cell (2u, 2v), (2u+1, 2v), (2u+1, 2v+1), (2u, 2v+1) not covered by a model
//   8, 15   cell (2u, 2v): primary, secondary triangle under media
//   9, 10   cell (2u+1, 2v): secondary, primary triangle under media
//   11, 12  cell (2u+1, 2v+1): primary, secondary triangle under media
//   13, 14  cell (2u, 2v+1): primary, secondary triangle under media
//
// The grid functions take the cells and the words they work on, so they
// never read past what they are given; the mesh_ functions at the end work
// on the loaded map.
#pragma once

#include "mesh.h"
#include "world_types.h"

#include <cstdint>

enum
{
	MESH_LOD_DETAIL_THRESHOLD = 128,   // a bend of more than this needs detail
	MESH_LOD_ALL_EDGES = 0x000F,
	MESH_LOD_ALL_UNCOVERED = 0x00F0,
	MESH_LOD_ALL_UNDER_MEDIA = 0xFFF0, // and every cell uncovered
	DWARF_DEPTH_MEDIA_LIMIT = 128,
	HUMAN_DEPTH_MEDIA_LIMIT = 384,
	GIANT_DEPTH_MEDIA_LIMIT = 768,
};

// LOD word bits
enum
{
	_lod_top_edge_bit,
	_lod_right_edge_bit,
	_lod_bottom_edge_bit,
	_lod_left_edge_bit,
	_lod_first_uncovered_bit, // 4..7
	_lod_first_media_bit = 8, // 8..15
};

// The media terrain type (0..3) of a media depth.
int16_t media_depth_class(int32_t depth);

// Media terrain of the cell at point (i, j) of a width × height grid: a
// triangle of a media type gets its depth class, or grass in the last row
// and column; other types stay. Nothing for a point outside the grid.
void mesh_grid_rederive_terrain(mesh_cell *cells, int32_t width, int32_t height, int32_t i, int32_t j);

// The word of block (u, v), before propagation; 0 for a block outside the
// grid or a grid whose sides are not even.
uint16_t mesh_grid_lod_word(const mesh_cell *cells, int32_t width, int32_t height, int32_t u, int32_t v);

// Computes the words over the points [x0, x1] × [y0, y1] and one block
// around, then hands on the edge bits of their neighbours. Nothing when
// word_count is not (width / 2) × (height / 2), as with no LOD data.
void mesh_grid_refresh_lod(const mesh_cell *cells, int32_t width, int32_t height, int16_t *words, int32_t word_count, int32_t x0,
	int32_t y0, int32_t x1, int32_t y1);

// Every word covering the circle gets all four edge bits; the ring of words
// around them takes the edges they share. Nothing for a count that does not
// match the grid or a negative radius.
void mesh_grid_force_lod(int16_t *words, int32_t word_count, int32_t width, int32_t height, world_point2d center, world_distance radius);

// The loaded map --------------------------------------------------------------

// Step 3 of the point refresh for every point of the map.
void mesh_rederive_all_terrain(void);
// (mesh_height / 2) × (mesh_width / 2) words computed afresh; false
// (reported) without a map or when the words cannot be allocated, leaving
// the map without LOD data.
bool mesh_rebuild_lod(void);
// The LOD refresh around the points [x0, x1] × [y0, y1].
void mesh_refresh_lod(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// For mesh effects: full detail under the circle.
void mesh_force_lod(world_point2d center, world_distance radius);
