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
#include <vector>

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

// The ground (or media) heights of the columns × rows points from (i0, j0),
// row-major in heights. What depends on them (normals, terrain, objects,
// LOD) is brought up to date only where a value changed.
bool mesh_set_point_heights(int32_t i0, int32_t j0, int32_t columns, int32_t rows, const int16_t *heights, bool media);

// A point's ground height with its cell's normals and terrain types: what
// a height change alters in the cell.
struct mesh_point_surface
{
	int16_t height;
	uint16_t normals;
	uint8_t terrain; // the low byte of the flags: both triangles' types
	uint8_t unused;
};

// Copies the columns × rows points from (i0, j0) into surfaces, whose rows
// are stride entries apart.
bool mesh_save_point_surfaces(int32_t i0, int32_t j0, int32_t columns, int32_t rows, mesh_point_surface *surfaces, int32_t stride);
// Puts saved surfaces back, normals included, so that a restore costs no
// normal computation; the objects and the LOD there are brought up to date.
// The caller restores a rectangle that holds every cell a height change
// touched since the save, and nothing else has changed the map since.
bool mesh_restore_point_surfaces(int32_t i0, int32_t j0, int32_t columns, int32_t rows, const mesh_point_surface *surfaces, int32_t stride);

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

// The landscape collection as a whole --------------------------------------------

// A copy of the loaded landscape for the work that rewrites most of it (the
// lighting): every bitmap (texture of submesh k at 2k, shading at 2k + 1,
// 256 rows of 256 bytes each), whether it is protected, and the
// collection's tables.
struct mesh_landscape
{
	uint16_t colors[256][3];
	std::vector<uint8_t> bitmaps;
	std::vector<uint8_t> protected_bitmaps; // 1 or 0 per bitmap
	std::vector<uint8_t> remapping_table;   // 256 entries, or empty for the identity
};

// Copies the loaded map's landscape (missing or damaged bitmaps read as all
// 255). False (reported) without a map or when memory runs out.
bool mesh_landscape_read(mesh_landscape *landscape);
// Writes the landscape over the collection's tag in one whole write (the
// blend table built afresh from the colours) and loads it again. False
// (reported) when it cannot: the stored collection is then as it was.
bool mesh_landscape_write(const mesh_landscape *landscape);

// A change of the landscape collection, written in one whole write. The new
// collection is built straight from the loaded one: each bitmap (texture of
// submesh k at 2k, shading at 2k + 1, 256 rows of 256 in collection order)
// is replaced or kept, so no other copy of the landscape is made.
struct landscape_change
{
	// Fills the pixels of a bitmap it replaces and returns true; false
	// keeps the loaded bitmap (missing or damaged ones read as all 255).
	bool (*replace)(void *context, int32_t index, uint8_t *pixels);
	void *context;
	// A new colour table with its remapping table (the blend table is built
	// from it); null keeps the loaded tables.
	const uint16_t (*colors)[3];
	const uint8_t *remapping_table;
};

// The collection's new tag data: replaced bitmaps are protected, kept ones
// keep their flag. False (reported) without a map or when memory runs out.
bool mesh_landscape_build(const landscape_change *change, std::vector<uint8_t> *tag_data);
// Writes built tag data over the collection's tag in one whole write and
// loads it again. False (reported) when it cannot: the stored collection is
// then as it was.
bool mesh_landscape_commit(std::vector<uint8_t> *tag_data);
