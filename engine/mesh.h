// mesh.h: the loaded map (group 'mesh') and its run-time form: the grid of
// mesh cells, their triangles, heights, terrain and media, the normal table,
// and the load, save and creation of the 'mesh' tag (stored layout in
// mesh_file.h).
//
// Mesh point (i, j) lies at world (512·i, 512·j); the world point (x, y)
// lies in cell (x >> 9, y >> 9). Each cell is split along one diagonal by
// the parity of i XOR j into a primary and a secondary triangle.
//
// One map at a time. The header stays in the definitions cache while the
// map is open; the cells, the media coverage region and the LOD data are
// this module's. Failures are reported through the error manager.
#pragma once

#include "cseries/cseries.h"
#include "cseries/large_blocks.h"
#include "mesh_file.h"
#include "world_types.h"

#include <cstdint>
#include <string>
#include <vector>

enum
{
	NUMBER_OF_TERRAIN_TYPES = 16,
	NUMBER_OF_MEDIA_TERRAIN_TYPES = 4, // types 0..3 lie under media
	NUMBER_OF_MESH_NORMALS = 256,
	MESH_NORMAL_ONE = 16384,           // a unit vector component of 1.0
	MESH_MODEL_COVERED_HEIGHT = -4096, // the height of a cell covered by a model
	TERRAIN_TYPE_MASK = 0x0F,
	MESH_NEW_CELL_TERRAIN = 0x66,      // grass in both triangles
};

// Terrain types (4 bits per triangle).
enum
{
	_terrain_dwarf_depth_media,
	_terrain_human_depth_media,
	_terrain_giant_depth_media,
	_terrain_deep_media,
	_terrain_sloped,
	_terrain_steep,
	_terrain_grass,
	_terrain_desert,
	_terrain_rocky,
	_terrain_marsh,
	_terrain_snow,
	_terrain_forest,
	_terrain_unused_12,
	_terrain_unused_13,
	_terrain_walking_impassable,
	_terrain_flying_impassable,
};

// mesh_cell.flags, above the two terrain nibbles
enum
{
	_cell_shore_bit = 8,            // some media touches the point (derived, only set)
	_cell_fire_mark_bit = 9,        // run-time, never stored
	_cell_submerged_bit = 10,       // all four cells around are under media (derived, only set)
	_cell_secondary_media_bit = 11, // the secondary triangle is under media
	_cell_primary_media_bit = 12,   // the primary triangle is under media
	_cell_media_surface_bit = 13,   // media_height is meaningful
	_cell_model_covered_bit = 14,   // run-time
	_cell_connector_mark_bit = 15,  // run-time, never stored
};

// mesh_height modes
enum
{
	_mesh_height_surface, // media surface where a corner has media, else ground
	_mesh_height_ground,
	_mesh_height_media,
	NUMBER_OF_MESH_HEIGHT_MODES
};

// A quantised unit normal (16384 = 1.0) with its angles (65536 a turn).
struct mesh_normal
{
	int16_t x, y, z;
	angle azimuth;
	angle elevation;
	int16_t unused[3];
};
static_assert(sizeof(mesh_normal) == 16);

// Lifecycle -------------------------------------------------------------------

// Registers the "mesh" group and builds the normal table.
void mesh_start(void);
void mesh_new_map(void);
// Loads the map through the definitions cache: header, references, upgrade,
// the data with every section, the derived cell data. False (reported)
// when it cannot be loaded; nothing is left loaded then.
bool mesh_load_map(tag mesh_subgroup_tag);
// What the last load repaired to open the map, one sentence a line
// ("2 markers named a marker palette entry that does not exist and were
// dropped."); empty when nothing was. The log names each repair.
std::string mesh_load_repairs(void);
// Frees the map's data and returns the module to its no-map state.
void mesh_dispose_map(void);
void mesh_dispose(void);

extern struct definition_globals mesh_definitions;

// Stored form ----------------------------------------------------------------

// Reads and converts the first 1024 bytes of a mesh tag; false (reported)
// when they cannot be read.
bool mesh_read_header(int32_t tag_index, mesh_header *header);
// Writes the loaded map back to its local tag in one whole write. False
// (reported) on failure; the map in memory and the previous tag are intact.
bool mesh_save(void);
// Writes a new map with only its header and cells (every cell terrain 0x66)
// into the tag. False (reported) on failure.
bool mesh_create(int32_t tag_index, tag media, int16_t submesh_width, int16_t submesh_height);

// The loaded map ---------------------------------------------------------------

bool mesh_is_loaded(void);
mesh_header *mesh_get_header(void);  // null without a map
int32_t mesh_get_tag_index(void);    // NONE without a map
int16_t mesh_get_stored_version(void); // the version the tag had when it was loaded
int16_t mesh_width(void);            // mesh points per row; 0 without a map
int16_t mesh_height(void);
int16_t mesh_submesh_width(void);
int16_t mesh_submesh_height(void);
// Makes the blocks a map of data_size bytes of mesh data loads into ready
// on a thread of its own, for the next load: a map's data and cells are
// megabytes, and fresh memory is slow to touch the first time. The same
// thread builds ahead the normal lookup for every unit vector.
void mesh_prepare_blocks(int32_t data_size);

// A map's cells are megabytes: they live in large blocks.
typedef std::vector<mesh_cell, large_block_allocator<mesh_cell>> mesh_cell_vector;

mesh_cell *mesh_cells(void);         // row-major, null without a map

// Queries ----------------------------------------------------------------------

// The cell of mesh point (i, j); null with an internal error outside the map.
mesh_cell *mesh_get_cell(int32_t i, int32_t j);
bool mesh_point_is_valid(int32_t i, int32_t j);
// 2 × parity + (1 when in the primary triangle).
int16_t mesh_triangle_code(world_distance x, world_distance y);
bool mesh_point_in_primary_triangle(world_distance x, world_distance y);
// The terrain type of the point's triangle (the nearest edge cell outside the map).
int16_t mesh_terrain_type(world_distance x, world_distance y);
bool mesh_point_under_media(world_distance x, world_distance y);
// The height at a world point by mode (_mesh_height_...); -4096 in a cell
// covered by a model. 0 without a map.
world_height mesh_height_at(world_distance x, world_distance y, int16_t mode);
// The normal of the point's triangle; null without a map.
const mesh_normal *mesh_normal_at(world_distance x, world_distance y);
// For the texels (64 world units each) [tx0, tx0 + count) of texel row ty,
// each clamped to the map: the height in mode _mesh_height_surface and
// the index of the normal (in mesh_normal_table) at the texel's corner
// point, as mesh_height_at and mesh_normal_at give them (heights may be
// null when only the normals are wanted). False without a map.
bool mesh_surface_texel_row(int32_t tx0, int32_t ty, int32_t count, int16_t *heights, uint8_t *normal_indices);

// Calls visitor for each cell the segment crosses, in order, with the
// cell's numbers (which may lie outside the map) and both end points; stops
// at the first non-zero result. Returns whether it stopped.
typedef int (*mesh_segment_visitor)(int16_t i, int16_t j, const world_point2d *from, const world_point2d *to, void *context);
bool mesh_walk_segment(const world_point2d *from, const world_point2d *to, mesh_segment_visitor visitor, void *context);

// Recomputes the normals and the derived flags of the points [i0, i1) ×
// [j0, j1) after their terrain changed (clipped to the map).
void mesh_update_derived_data(int32_t i0, int32_t j0, int32_t i1, int32_t j1);
// The same for the whole map, links included (the load does this).
void mesh_update_all_derived_data(void);
// Only the normals of the cells [i0, i1) × [j0, j1) (clipped to the map);
// the flags and their run-time marks stay as they are.
void mesh_update_normals(int32_t i0, int32_t j0, int32_t i1, int32_t j1);

// Changes to cells ---------------------------------------------------------------

// Whoever changes the heights, media heights, media bits or terrain of the
// loaded map's points [i0, i1) × [j0, j1) calls mesh_cells_changed once
// afterwards: the mesh editing operations, the painters, the imports (the
// normal and derived-data updates above call it for their rectangle too).
// It hands the rectangle to the one watcher, the renderer, which keeps
// each block's height range and media state between frames; a change
// that skips it can leave ground out of the 3D view.
typedef void (*mesh_cells_watcher)(int32_t i0, int32_t j0, int32_t i1, int32_t j1);
void mesh_cells_changed(int32_t i0, int32_t j0, int32_t i1, int32_t j1);
void mesh_watch_cells(mesh_cells_watcher watcher); // null: none
// How many changes mesh_cells_changed has been told of since the start; an
// editor that keeps copies of cells compares it to know they still hold.
uint32_t mesh_cells_change_count(void);

// Normals ----------------------------------------------------------------------

const mesh_normal *mesh_normal_table(void); // 256 entries
// The entry nearest to (x, y, z) (16384 = 1.0); the lower index on a tie.
uint8_t mesh_nearest_normal(int32_t x, int32_t y, int32_t z);
// 1024 steps a turn, 16384 = 1.0, index = angle >> 6.
int16_t mesh_sine(angle value);
int16_t mesh_cosine(angle value);

// Sections other modules fill in --------------------------------------------

// The media coverage region and the LOD data as 16-bit words; the setters
// replace them (the save writes what is there).
const int16_t *mesh_media_coverage_region(int32_t *word_count);
bool mesh_set_media_coverage_region(const int16_t *words, int32_t word_count);
const int16_t *mesh_lod_data(int32_t *word_count);
bool mesh_set_lod_data(const int16_t *words, int32_t word_count);
// The LOD words for an update in place; null without any.
int16_t *mesh_lod_data_for_update(int32_t *word_count);

// Puts cells (width × height points, 32 × the submesh counts) in place of
// the map's, updates the header's size fields and empties the media
// coverage region and the LOD data (both are sized by the old grid). cells
// is left holding the old array. False (reported) without a map or for a
// size that does not match.
bool mesh_replace_cells(mesh_cell_vector *cells, int16_t submesh_width, int16_t submesh_height);

// Landscape bitmaps ------------------------------------------------------------

enum
{
	LANDSCAPE_TEXELS_PER_SUBMESH = 256,
	LANDSCAPE_TEXEL_BITS = 6, // one texel per 64 world units
};

enum
{
	_landscape_texture,
	_landscape_shading,
	NUMBER_OF_LANDSCAPE_BITMAP_KINDS
};

// The 256 × 256 texture or shading bitmap of a submesh (row-major), loaded
// from the landscape collection on demand; null when it is not available.
uint8_t *mesh_landscape_bitmap(int32_t submesh_index, int16_t kind);
// The byte at texel (x >> 6, y >> 6); 0 when the bitmap is not available.
uint8_t mesh_landscape_texel(world_distance x, world_distance y, int16_t kind);
