// drevlund_mesh_utilities.cpp: point and whole-map operations on the loaded
// map's mesh.
#include "drevlund_mesh_utilities.h"

#include "collection_writer.h"
#include "definitions.h"
#include "error_manager.h"
#include "map_actions/map_actions.h"
#include "markers.h"
#include "mesh.h"
#include "mesh_editing.h"
#include "shapes.h"
#include "tag_files/tag_files.h"
#include "world/objects.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

// Changes the cells and the landscape collection of the loaded map and brings the data derived
// from them up to date. A point edit stores its height and then refreshes normals, media terrain,
// objects and LOD around the point, while the larger edits gather that work over many points.
// Shift and resize fill a fresh cell array before they touch the map. Landscape changes first
// build complete tag data from the loaded collection, and replace_landscape then writes it and
// swaps the loaded collection. Cell edits set a shared flag that mesh_utilities_take_map_changed
// reports once.
enum
{
	// One byte per texel, so a 256 × 256 bitmap takes 65536 bytes.
	LANDSCAPE_BITMAP_BYTES = LANDSCAPE_TEXELS_PER_SUBMESH * LANDSCAPE_TEXELS_PER_SUBMESH,
	NEW_LANDSCAPE_PIXEL = 255, // a fresh submesh is fully lit
	// A landscape collection holds at most this many submeshes.
	MAXIMUM_RESIZED_SUBMESH_COUNT = 8192,
};

struct mesh_utilities_globals
{
	bool map_changed;
};

static mesh_utilities_globals mesh_utilities;

void mesh_utilities_start(void)
{
	mesh_utilities = {};
}

// Drops a change not yet taken, so that an edit of the previous map isn't reported for the new
// one.
void mesh_utilities_new_map(void)
{
	mesh_utilities = {};
}

void mesh_utilities_dispose_map(void)
{
	mesh_utilities = {};
}

void mesh_utilities_dispose(void)
{
	mesh_utilities = {};
}

// Reading also clears the flag: a second call with no edit between them returns false.
bool mesh_utilities_take_map_changed(void)
{
	bool changed = mesh_utilities.map_changed;
	mesh_utilities.map_changed = false;
	return changed;
}

// Checks -----------------------------------------------------------------------

static bool map_is_open(const char *operation)
{
	if (mesh_cells()) return true;
	RECORD_ERROR(_error_data_missing, "couldn't %s: there is no map open.", operation);
	return false;
}

// Refuses a height out of range instead of clamping it. The selection commands clamp before they
// call, so they pass this test. The casts to int16_t further on rely on it.
static bool height_fits(int32_t height, const char *operation)
{
	if (height >= MINIMUM_MESH_EDIT_HEIGHT && height <= MAXIMUM_MESH_EDIT_HEIGHT) return true;
	RECORD_ERROR(_error_data_mismatch, "couldn't %s: the height #%d is not in #%d..#%d.", operation, height, MINIMUM_MESH_EDIT_HEIGHT,
		MAXIMUM_MESH_EDIT_HEIGHT);
	return false;
}

static bool point_is_inside(int32_t i, int32_t j, const char *operation)
{
	if (mesh_point_is_valid(i, j)) return true;
	RECORD_ERROR(_error_array_out_of_bounds, "couldn't %s: (#%d,#%d) is not a mesh point of the #%d x #%d map.", operation, i, j, mesh_width(),
		mesh_height());
	return false;
}

// Cells lie row by row: in a map 100 points wide, (5, 2) is cell 205. There is no bounds check
// here, so callers must have tested the point or clipped their range to the mesh.
static mesh_cell &cell_at(int32_t i, int32_t j)
{
	return mesh_cells()[static_cast<size_t>(j) * mesh_width() + i];
}

// The low byte of the flags holds two terrain types, four bits apart. One of them being a media
// type is enough, and the media types are the lowest numbers.
static bool has_media_terrain(const mesh_cell &cell)
{
	return (cell.flags & TERRAIN_TYPE_MASK) < NUMBER_OF_MEDIA_TERRAIN_TYPES ||
		((cell.flags >> 4) & TERRAIN_TYPE_MASK) < NUMBER_OF_MEDIA_TERRAIN_TYPES;
}

// Point operations ---------------------------------------------------------------

// Effects and sounds ride on the media surface; everything else stands on
// the ground beneath it.
static bool object_floats(const world_object *object)
{
	switch (object->kind)
	{
	case _object_kind_projectile:
	case _object_kind_local_projectile_group:
	case _object_kind_sound_source:
		return true;
	default:
		return false;
	}
}

// Objects standing in the cells [i0, i1] × [j0, j1] follow the ground (or
// the media surface), and their markers follow them.
static void settle_objects(int32_t i0, int32_t j0, int32_t i1, int32_t j1)
{
	const uint16_t media_bits = static_cast<uint16_t>(FLAG(_cell_primary_media_bit) | FLAG(_cell_secondary_media_bit));
	for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
	{
		world_object *object = world_object_get(index);
		if (!object) continue;
		// The shift turns world units into cells and rounds down, so a position just below 0 gives
		// -1 and fails the range test instead of landing in cell 0.
		int32_t i = object->position.x >> WORLD_ONE_BITS, j = object->position.y >> WORLD_ONE_BITS;
		if (i < i0 || i > i1 || j < j0 || j > j1) continue;
		// The cell is read only after the range test, so the range passed in must itself lie
		// inside the mesh.
		bool surface = (cell_at(i, j).flags & media_bits) && object_floats(object);
		object->position.z = mesh_height_at(object->position.x, object->position.y, surface ? _mesh_height_media : _mesh_height_ground);

		marker_iterator iterator;
		marker_iterator_new(&iterator, NONE, NONE, index);
		for (marker_data *marker; (marker = marker_iterator_next(&iterator)) != nullptr;)
		{
			// The iterator is narrowed by the object's index, and the identifier must agree as
			// well before the marker is moved. The marker's value is cut to 16 bits for the
			// comparison.
			if (static_cast<uint16_t>(marker->object_identifier) != object->identifier) continue;
			marker->location = object->position;
			marker->facing = object->facing;
		}
	}
}

// The cells to bring up to date when the points [i0, i1] × [j0, j1] change:
// those with one of them as a corner, and one more row and column so that
// a refresh also reaches the cells of the last row and column, which can't
// hold media.
static void cells_touched(int32_t *i0, int32_t *j0, int32_t *i1, int32_t *j1)
{
	*i0 = std::max(*i0 - 1, 0);
	*j0 = std::max(*j0 - 1, 0);
	*i1 = std::min(*i1 + 1, mesh_width() - 1);
	*j1 = std::min(*j1 + 1, mesh_height() - 1);
}

// The normals and media terrain of the cells [x0, x1] × [y0, y1].
static void refresh_cells(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
	int32_t width = mesh_width(), height = mesh_height();
	// The end of this range is exclusive, while x1 and y1 are the last cells included, hence the +
	// 1.
	mesh_update_normals(x0, y0, x1 + 1, y1 + 1);
	for (int32_t y = y0; y <= y1; y++)
	for (int32_t x = x0; x <= x1; x++)
	{
		mesh_grid_rederive_terrain(mesh_cells(), width, height, x, y);
	}
}

// Brings what depends on the points [i0, i1] × [j0, j1] up to date: the
// cells they touch, the objects there, and the LOD.
static void refresh_points(int32_t i0, int32_t j0, int32_t i1, int32_t j1)
{
	// The widened copy serves cells and objects, while the LOD gets the changed points themselves.
	// For point (5, 5) the cells run from (4, 4) to (6, 6); for (0, 0) they are clipped to run
	// from (0, 0) to (1, 1).
	int32_t x0 = i0, y0 = j0, x1 = i1, y1 = j1;
	cells_touched(&x0, &y0, &x1, &y1);
	refresh_cells(x0, y0, x1, y1);
	settle_objects(x0, y0, x1, y1);
	mesh_refresh_lod(i0, j0, i1, j1);
}

static void refresh_point(int32_t i, int32_t j)
{
	refresh_points(i, j, i, j);
}

// Expects a point and height already checked. The cap applies only where the cell holds media
// terrain now: with media at 100, a height of 150 is stored as 100, while a dry cell takes the
// 150.
static void set_ground_height(int32_t i, int32_t j, int32_t height)
{
	mesh_cell &cell = cell_at(i, j);
	// Ground never rises through the media over it.
	cell.height = static_cast<int16_t>(has_media_terrain(cell) ? std::min<int32_t>(height, cell.media_height) : height);
	// The height must be stored first, because normals, object positions and LOD are worked out
	// from the cells.
	refresh_point(i, j);
	mesh_utilities.map_changed = true;
}

bool mesh_set_ground_height(int32_t i, int32_t j, int32_t height)
{
	const char *operation = "set the ground height";
	// The open map is tested first because the point test needs its size. A false return leaves
	// the mesh as it was.
	if (!map_is_open(operation) || !point_is_inside(i, j, operation) || !height_fits(height, operation)) return false;
	set_ground_height(i, j, height);
	return true;
}

bool mesh_set_media_height(int32_t i, int32_t j, int32_t media_height)
{
	const char *operation = "set the media height";
	if (!map_is_open(operation) || !point_is_inside(i, j, operation) || !height_fits(media_height, operation)) return false;
	// The ground under the new level is left as it is; the refresh then rederives the terrain of
	// the cells around the point and moves the objects there.
	cell_at(i, j).media_height = static_cast<int16_t>(media_height);
	refresh_point(i, j);
	mesh_utilities.map_changed = true;
	return true;
}

// Recomputes what is derived from a point without altering a height, so it doesn't set the changed
// flag.
bool mesh_refresh_point(int32_t i, int32_t j)
{
	const char *operation = "refresh a mesh point";
	if (!map_is_open(operation) || !point_is_inside(i, j, operation)) return false;
	refresh_point(i, j);
	return true;
}

// Whole-map operations -----------------------------------------------------------------

bool mesh_set_edge_height(int32_t height)
{
	const char *operation = "set the edge height";
	if (!map_is_open(operation) || !height_fits(height, operation)) return false;
	int32_t width = mesh_width(), rows = mesh_height();
	// One row at the near side and two at the far side: in a 64 × 64 map, rows 0, 62 and 63.
	for (int32_t j : {0, rows - 2, rows - 1})
	for (int32_t i = 0; i < width; i++)
	{
		set_ground_height(i, j, height);
	}
	// Rows 0 and rows - 1 are already done over their full width, so only the edge columns of the
	// rows between them are left.
	for (int32_t j = 1; j <= rows - 2; j++)
	for (int32_t i : {0, width - 2, width - 1})
	{
		set_ground_height(i, j, height);
	}
	return true;
}

bool mesh_make_border_impassable(void)
{
	if (!map_is_open("make the border impassable")) return false;
	int32_t width = mesh_width(), height = mesh_height();
	// The same type goes into both four-bit halves of the low byte, so neither part of the cell
	// stays passable.
	const uint16_t impassable = _terrain_flying_impassable | _terrain_flying_impassable << 4;
	for (int32_t j = 0; j < height; j++)
	for (int32_t i = 0; i < width; i++)
	{
		// The border is two cells deep at the low sides and four at the high sides: with a width
		// of 64, columns 0, 1 and 60 to 63.
		bool border = i < 2 || i >= width - 4 || j < 2 || j >= height - 4;
		if (!border) continue;
		mesh_cell &cell = cell_at(i, j);
		// Only the terrain byte is replaced; the upper flag bits are kept.
		cell.flags = static_cast<uint16_t>((cell.flags & ~0xFF) | impassable);
	}
	mesh_cells_changed(0, 0, width, height);
	mesh_utilities.map_changed = true;
	return true;
}

bool mesh_set_all_media_heights(int32_t media_height)
{
	const char *operation = "set all media heights";
	if (!map_is_open(operation) || !height_fits(media_height, operation)) return false;
	int32_t width = mesh_width(), height = mesh_height();
	mesh_cell *cells = mesh_cells();
	// The cells form one block without gaps between rows, so a single index reaches them all.
	// Ground heights are not touched.
	for (int32_t index = 0; index < width * height; index++) cells[index].media_height = static_cast<int16_t>(media_height);
	// One refresh of every point at once comes to the same as a refresh per point.
	mesh_update_normals(0, 0, width, height);
	settle_objects(0, 0, width - 1, height - 1);
	mesh_rederive_all_terrain();
	mesh_refresh_lod(0, 0, width - 1, height - 1);
	mesh_utilities.map_changed = true;
	return true;
}

// The heights come row by row, columns to a row, and position (0, 0) in them belongs to mesh point
// (i0, j0). The media argument chooses which of the cell's two heights they replace.
bool mesh_set_point_heights(int32_t i0, int32_t j0, int32_t columns, int32_t rows, const int16_t *heights, bool media)
{
	const char *operation = media ? "set media heights" : "set ground heights";
	// With both counts positive, the first and last corners being inside means the whole rectangle
	// is.
	if (!map_is_open(operation) || !VCHECK(heights) || columns <= 0 || rows <= 0 || !point_is_inside(i0, j0, operation) ||
		!point_is_inside(i0 + columns - 1, j0 + rows - 1, operation)) return false;
	// Tile by tile, and only the cells a changed point touches are brought
	// up to date: a picture with a few pixels painted costs a few tiles.
	const int32_t tile = 2 * MESH_POINTS_PER_SUBMESH;
	// An empty range: the first change replaces the large starting values, and a last index still
	// at -1 means nothing changed.
	int32_t changed_i0 = INT32_MAX, changed_j0 = INT32_MAX, changed_i1 = -1, changed_j1 = -1;
	for (int32_t tile_j = 0; tile_j < rows; tile_j += tile)
	for (int32_t tile_i = 0; tile_i < columns; tile_i += tile)
	{
		int32_t first_i = INT32_MAX, first_j = INT32_MAX, last_i = -1, last_j = -1;
		for (int32_t j = tile_j; j < std::min(tile_j + tile, rows); j++)
		for (int32_t i = tile_i; i < std::min(tile_i + tile, columns); i++)
		{
			mesh_cell &cell = cell_at(i0 + i, j0 + j);
			int16_t value = heights[static_cast<size_t>(j) * columns + i];
			int16_t *target = media ? &cell.media_height : &cell.height;
			// Ground never rises through the media over it.
			if (!media && has_media_terrain(cell)) value = std::min(value, cell.media_height);
			// Compared after the cap, so a height that media holds down to its present value
			// doesn't count as a change.
			if (*target == value) continue;
			*target = value;
			// The bounds are kept in map coordinates, not in those of the heights array, because
			// the refresh calls take map points.
			first_i = std::min(first_i, i0 + i);
			last_i = std::max(last_i, i0 + i);
			first_j = std::min(first_j, j0 + j);
			last_j = std::max(last_j, j0 + j);
		}
		// A tile without a change costs only the comparison.
		if (last_i < 0) continue;
		changed_i0 = std::min(changed_i0, first_i);
		changed_j0 = std::min(changed_j0, first_j);
		changed_i1 = std::max(changed_i1, last_i);
		changed_j1 = std::max(changed_j1, last_j);
		// Widening reaches into neighbouring tiles that may not be written yet. When such a tile
		// changes later, its own widened range covers the shared cells again, so they end with the
		// final heights.
		cells_touched(&first_i, &first_j, &last_i, &last_j);
		refresh_cells(first_i, first_j, last_i, last_j);
	}
	if (changed_i1 >= 0)
	{
		// The LOD words propagate edges to their neighbours, so they are
		// refreshed over all the changes at once; objects are looked at once.
		mesh_refresh_lod(changed_i0, changed_j0, changed_i1, changed_j1);
		// This widens the bounds in place, so it has to come after the LOD refresh, which takes
		// the changed points alone.
		cells_touched(&changed_i0, &changed_j0, &changed_i1, &changed_j1);
		settle_objects(changed_i0, changed_j0, changed_i1, changed_j1);
	}
	mesh_utilities.map_changed = true;
	return true;
}

// The stride counts elements and may exceed the columns, so the rectangle can be part of a wider
// array. The map is tested before the corners, which need its size.
static bool surfaces_fit(int32_t i0, int32_t j0, int32_t columns, int32_t rows, const void *surfaces, int32_t stride, const char *operation)
{
	return map_is_open(operation) && VCHECK(surfaces) && VCHECK(columns > 0 && rows > 0 && stride >= columns) && point_is_inside(i0, j0, operation) &&
		point_is_inside(i0 + columns - 1, j0 + rows - 1, operation);
}

bool mesh_save_point_surfaces(int32_t i0, int32_t j0, int32_t columns, int32_t rows, mesh_point_surface *surfaces, int32_t stride)
{
	if (!surfaces_fit(i0, j0, columns, rows, surfaces, stride, "save mesh points")) return false;
	for (int32_t j = 0; j < rows; j++)
	{
		const mesh_cell *from = &cell_at(i0, j0 + j);
		mesh_point_surface *to = surfaces + static_cast<size_t>(j) * stride;
		// Keeps the height, the normals and the terrain byte. Media heights and the upper flag
		// bits are not saved, so a later restore leaves the map's present ones.
		for (int32_t i = 0; i < columns; i++) to[i] = {from[i].height, from[i].normals, static_cast<uint8_t>(from[i].flags & 0xFF), 0};
	}
	return true;
}

bool mesh_restore_point_surfaces(int32_t i0, int32_t j0, int32_t columns, int32_t rows, const mesh_point_surface *surfaces, int32_t stride)
{
	if (!surfaces_fit(i0, j0, columns, rows, surfaces, stride, "restore mesh points")) return false;
	for (int32_t j = 0; j < rows; j++)
	{
		mesh_cell *to = &cell_at(i0, j0 + j);
		const mesh_point_surface *from = surfaces + static_cast<size_t>(j) * stride;
		for (int32_t i = 0; i < columns; i++)
		{
			to[i].height = from[i].height;
			// The saved normals are put back as they were and not computed again, so they have to
			// come from the same save as the heights.
			to[i].normals = from[i].normals;
			// The depth class of media terrain followed the height.
			to[i].flags = static_cast<uint16_t>((to[i].flags & ~0xFF) | from[i].terrain);
		}
	}
	int32_t i1 = i0 + columns - 1, j1 = j0 + rows - 1;
	// The cell range ends one past the last point, while the LOD and object calls take the last
	// point itself.
	mesh_cells_changed(i0, j0, i1 + 1, j1 + 1);
	mesh_refresh_lod(i0, j0, i1, j1);
	settle_objects(i0, j0, i1, j1);
	mesh_utilities.map_changed = true;
	return true;
}

// Shift and resize ---------------------------------------------------------------------

static bool allocate_cells(mesh_cell_vector *cells, int64_t count)
{
	try
	{
		// A new cell is zero throughout except for the two fields that start as NONE. Resized and
		// shifted maps show this value where no old cell lands.
		cells->assign(static_cast<size_t>(count), mesh_cell{0, 0, 0, NONE, 0, NONE});
	}
	catch (const std::bad_alloc &)
	{
		// The byte count is capped to fit the 32-bit number the message prints.
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for new mesh cells", static_cast<int32_t>(std::min<int64_t>(count * MESH_CELL_SIZE, INT32_MAX)));
		return false;
	}
	return true;
}

bool mesh_shift_grid_and_markers(int32_t di, int32_t dj)
{
	const char *operation = "shift the map";
	if (!map_is_open(operation)) return false;
	int32_t width = mesh_width(), height = mesh_height();
	// Keeps the shift shorter than each side, so at least one row and one column survive and the
	// copy length below stays positive.
	if (di <= -width || di >= width || dj <= -height || dj >= height)
	{
		RECORD_ERROR(_error_data_mismatch, "couldn't %s by (#%d,#%d): a shift must stay within the #%d x #%d map.", operation, di, dj, width, height);
		return false;
	}
	mesh_cell_vector shifted;
	// Allocated before markers and map actions move, so running out of memory leaves the whole map
	// as it was.
	if (!allocate_cells(&shifted, static_cast<int64_t>(width) * height)) return false;

	markers_shift(di, dj, width, height);
	// Map actions take the shift in world units, WORLD_ONE to a cell, whereas the markers take it
	// in cells.
	map_actions_shift(di * WORLD_ONE, dj * WORLD_ONE, width, height);
	const mesh_cell *cells = mesh_cells();
	// Visits the source rows whose target is still on the map. With a height of 64 and dj of 3,
	// rows 0 to 60 go to 3 to 63; with -3, rows 3 to 63 go to 0 to 60.
	for (int32_t j = std::max(0, -dj); j < std::min(height, height - dj); j++)
	{
		const mesh_cell *from = cells + static_cast<size_t>(j) * width + std::max(0, -di);
		mesh_cell *to = shifted.data() + static_cast<size_t>(j + dj) * width + std::max(0, di);
		// Each row loses as many cells as the shift is wide, at the side it moves towards.
		memcpy(to, from, static_cast<size_t>(width - (di < 0 ? -di : di)) * sizeof(mesh_cell));
	}
	// Copied back into the map's own array, since the size is the same.
	memcpy(mesh_cells(), shifted.data(), shifted.size() * sizeof(mesh_cell));
	mesh_cells_changed(0, 0, width, height);
	mesh_utilities.map_changed = true;
	return true;
}

static bool size_is_valid(int32_t width, int32_t height)
{
	const int32_t largest = MAXIMUM_SUBMESH_COUNT * MESH_POINTS_PER_SUBMESH;
	if (width % MESH_POINTS_PER_SUBMESH || height % MESH_POINTS_PER_SUBMESH || width < MESH_POINTS_PER_SUBMESH ||
		height < MESH_POINTS_PER_SUBMESH || width > largest || height > largest)
	{
		RECORD_ERROR(_error_data_mismatch, "couldn't resize the map to #%d x #%d points: each side must be a multiple of #%d from #%d to #%d.", width,
			height, MESH_POINTS_PER_SUBMESH, MESH_POINTS_PER_SUBMESH, largest);
		return false;
	}
	// The sides alone don't bound the product. 128 by 64 submeshes make exactly 8192 and pass; one
	// more row of them is refused.
	int64_t submeshes = static_cast<int64_t>(width / MESH_POINTS_PER_SUBMESH) * (height / MESH_POINTS_PER_SUBMESH);
	if (submeshes > MAXIMUM_RESIZED_SUBMESH_COUNT)
	{
		RECORD_ERROR(_error_data_mismatch, "couldn't resize the map to #%d x #%d points: more than #%d submeshes.", width, height,
			MAXIMUM_RESIZED_SUBMESH_COUNT);
		return false;
	}
	return true;
}

// The old texture or shading bitmap of a submesh when it is a whole 256 ×
// 256 bitmap; null otherwise.
static const uint8_t *old_landscape_bitmap(int16_t collection_index, int32_t bitmap_index)
{
	// The loaded collection may hold fewer bitmaps than the map's submeshes call for, so the index
	// is tested before the bitmap is fetched.
	if (bitmap_index >= collection_bitmap_count(collection_index)) return nullptr;
	const bitmap_data *bitmap = collection_get_bitmap(collection_index, bitmap_index);
	// Rows without padding are required because callers copy the pixels as one block of
	// LANDSCAPE_BITMAP_BYTES.
	if (!bitmap || bitmap->width != LANDSCAPE_TEXELS_PER_SUBMESH || bitmap->height != LANDSCAPE_TEXELS_PER_SUBMESH ||
		bitmap->bytes_per_row != LANDSCAPE_TEXELS_PER_SUBMESH) return nullptr;
	return collection_get_submesh_texture(collection_index, bitmap_index);
}

// Fills pixels with the loaded collection's bitmap (all 255 when it is
// missing or damaged) and returns whether that is protected.
static bool copy_loaded_bitmap(int16_t collection_index, int32_t bitmap_index, uint8_t *pixels)
{
	const uint8_t *old_bitmap = collection_index == NONE ? nullptr : old_landscape_bitmap(collection_index, bitmap_index);
	if (!old_bitmap)
	{
		memset(pixels, NEW_LANDSCAPE_PIXEL, LANDSCAPE_BITMAP_BYTES);
		return false;
	}
	memcpy(pixels, old_bitmap, LANDSCAPE_BITMAP_BYTES);
	// The bitmap can't be null here, as old_landscape_bitmap has already fetched and tested it.
	return (collection_get_bitmap(collection_index, bitmap_index)->flags & _bitmap_protected_flag) != 0;
}

// The loaded collection's colour table as the writer takes it.
static void loaded_colors(int16_t collection_index, uint16_t colors[MAXIMUM_COLORS_PER_TABLE][3])
{
	const color_table *table = collection_index == NONE ? nullptr : collection_get_color_table(collection_index);
	// The size is spelled out because an array parameter is a pointer, and sizeof(colors) would
	// give the pointer's size. Entries the table doesn't have stay 0.
	memset(colors, 0, sizeof(uint16_t) * MAXIMUM_COLORS_PER_TABLE * 3);
	// The clamp keeps a count outside the table's range from reading or writing past its end.
	for (int32_t index = 0; table && index < std::clamp<int32_t>(table->count, 0, MAXIMUM_COLORS_PER_TABLE); index++)
	{
		colors[index][0] = table->colors[index].red;
		colors[index][1] = table->colors[index].green;
		colors[index][2] = table->colors[index].blue;
	}
}

// The submeshes of a resized map: those both sizes share keep their bitmaps
// (without the protection), the others are new.
struct resized_landscape
{
	int16_t collection_index;
	// Sizes in submeshes, not mesh points.
	int16_t old_width, old_height, new_width;
};

static bool resized_bitmap(void *context, int32_t index, uint8_t *pixels)
{
	const resized_landscape *resized = static_cast<const resized_landscape *>(context);
	// Each submesh has two bitmaps in a row. With a new width of 4, index 13 is the second bitmap
	// of submesh 6, at x 2, y 1; with an old width of 3 it comes from old bitmap 2 × (2 + 3 × 1) +
	// 1 = 11.
	int32_t submesh = index / 2, x = submesh % resized->new_width, y = submesh / resized->new_width;
	if (x >= resized->old_width || y >= resized->old_height) memset(pixels, NEW_LANDSCAPE_PIXEL, LANDSCAPE_BITMAP_BYTES);
	else copy_loaded_bitmap(resized->collection_index, 2 * (x + resized->old_width * y) + index % 2, pixels);
	return false;
}

// Builds the landscape collection's data for the new submesh counts from
// the loaded one: its tables, and the bitmaps of the submeshes both sizes
// share. False (reported) when it cannot.
static bool build_landscape(int16_t old_width, int16_t old_height, int16_t new_width, int16_t new_height, std::vector<uint8_t> *tag_data)
{
	int16_t collection_index = mesh_get_header()->resolved_indices[_mesh_landscape_collection_slot];
	if (collection_index == NONE || !collection_get_color_table(collection_index)) return false;
	uint16_t colors[MAXIMUM_COLORS_PER_TABLE][3];
	loaded_colors(collection_index, colors);
	resized_landscape resized = {collection_index, old_width, old_height, new_width};
	try
	{
		// The colours stay the same, so the loaded blend and remapping tables can be passed on
		// with them.
		return collection_build_landscape_from(new_width * new_height, colors, collection_get_blend_table(collection_index),
			collection_get_remapping_table(collection_index), resized_bitmap, &resized, tag_data);
	}
	catch (const std::bad_alloc &)
	{
		return false;
	}
}

// Writes the collection over the landscape collection's tag and loads it
// again in place of the old one.
static bool replace_landscape(std::vector<uint8_t> *tag_data)
{
	mesh_header *header = mesh_get_header();
	int32_t tag_index = tag_file_find(COLLECTION_GROUP_TAG, header->landscape_collection);
	if (tag_index == NONE) return false;
	// Written before the old collection is unloaded, so a failed write leaves that one in use.
	if (!tag_file_write_whole(&tag_index, static_cast<int32_t>(tag_data->size()), tag_data->data())) return false;

	int16_t old_index = header->resolved_indices[_mesh_landscape_collection_slot];
	// The old definition is removed before collection_get is asked for the tag. The header's slot
	// then takes whatever index comes back, also NONE, so it no longer names the removed one.
	if (old_index != NONE) definitions_remove(&collection_definitions, old_index);
	int16_t new_index = collection_get(header->landscape_collection);
	header->resolved_indices[_mesh_landscape_collection_slot] = new_index;
	return new_index != NONE;
}

bool mesh_resize(int32_t width, int32_t height)
{
	if (!map_is_open("resize the map") || !size_is_valid(width, height)) return false;
	// The old sizes are read now because mesh_replace_cells gives the map its new ones, and the
	// copying below needs both.
	int32_t old_width = mesh_width(), old_height = mesh_height();
	int16_t old_submesh_width = mesh_submesh_width(), old_submesh_height = mesh_submesh_height();
	int16_t submesh_width = static_cast<int16_t>(width / MESH_POINTS_PER_SUBMESH);
	int16_t submesh_height = static_cast<int16_t>(height / MESH_POINTS_PER_SUBMESH);

	mesh_cell_vector cells;
	if (!allocate_cells(&cells, static_cast<int64_t>(width) * height)) return false;
	const mesh_cell *old_cells = mesh_cells();
	int32_t kept_width = std::min(width, old_width);
	// Rows are copied one by one because their offsets change: going from 64 to 128 points wide,
	// row 1 moves from cell 64 to cell 128. Columns and rows beyond the smaller size are dropped
	// or stay new.
	for (int32_t j = 0; j < std::min(height, old_height); j++)
	{
		memcpy(&cells[static_cast<size_t>(j) * width], old_cells + static_cast<size_t>(j) * old_width, static_cast<size_t>(kept_width) * sizeof(mesh_cell));
	}
	// The collection is built while the old one is still there to copy from.
	std::vector<uint8_t> landscape;
	bool built = build_landscape(old_submesh_width, old_submesh_height, submesh_width, submesh_height, &landscape);

	if (!mesh_replace_cells(&cells, submesh_width, submesh_height)) return false;
	// Set before the landscape is replaced, because the cells have changed by now whatever becomes
	// of the collection. A false return can therefore still mean a resized map.
	mesh_utilities.map_changed = true;
	bool rebuilt = built && replace_landscape(&landscape);
	if (!rebuilt) RECORD_ERROR(_error_unknown, "failed to build new collection when enlarging");
	// Runs also when the landscape failed, since the markers have to fit the new cells either way.
	markers_remove_outside_map(width, height);
	return rebuilt;
}

// The landscape collection as a whole ------------------------------------------------

// The bitmaps of a change: the replaced ones (protected) and the loaded
// ones.
struct changed_landscape
{
	const landscape_change *change;
	int16_t collection_index;
};

static bool changed_bitmap(void *context, int32_t index, uint8_t *pixels)
{
	const changed_landscape *changed = static_cast<const changed_landscape *>(context);
	// A true result means the callback has filled the pixels, and the bitmap is then marked
	// protected. Otherwise the loaded bitmap is used with the protection it already has.
	if (changed->change->replace(changed->change->context, index, pixels)) return true;
	return copy_loaded_bitmap(changed->collection_index, index, pixels);
}

bool mesh_landscape_read(mesh_landscape *landscape)
{
	if (!map_is_open("read the landscape")) return false;
	int16_t collection_index = mesh_get_header()->resolved_indices[_mesh_landscape_collection_slot];
	const color_table *table = collection_index == NONE ? nullptr : collection_get_color_table(collection_index);
	memset(landscape->colors, 0, sizeof(landscape->colors));
	for (int32_t index = 0; table && index < std::clamp<int32_t>(table->count, 0, MAXIMUM_COLORS_PER_TABLE); index++)
	{
		landscape->colors[index][0] = table->colors[index].red;
		landscape->colors[index][1] = table->colors[index].green;
		landscape->colors[index][2] = table->colors[index].blue;
	}
	// Two bitmaps for each submesh: a map of 4 × 4 submeshes has 32.
	int32_t bitmap_count = 2 * mesh_submesh_width() * mesh_submesh_height();
	try
	{
		// Starting fully lit gives the bitmaps skipped further down the same pixels as a new
		// submesh.
		landscape->bitmaps.assign(static_cast<size_t>(bitmap_count) * LANDSCAPE_BITMAP_BYTES, NEW_LANDSCAPE_PIXEL);
		landscape->protected_bitmaps.assign(static_cast<size_t>(bitmap_count), 0);
		landscape->remapping_table.clear();
	}
	catch (const std::bad_alloc &)
	{
		RECORD_ERROR(_error_unknown, "couldn't allocate #%d landscape bitmaps.", bitmap_count);
		return false;
	}
	// A map without a loaded collection still reads successfully, with zero colours, fully lit
	// bitmaps and no remapping table.
	if (collection_index == NONE) return true;
	const uint8_t *remapping_table = collection_get_remapping_table(collection_index);
	if (remapping_table) landscape->remapping_table.assign(remapping_table, remapping_table + REMAPPING_TABLE_SIZE);
	for (int32_t index = 0; index < bitmap_count; index++)
	{
		const uint8_t *pixels = old_landscape_bitmap(collection_index, index);
		if (!pixels) continue;
		memcpy(&landscape->bitmaps[static_cast<size_t>(index) * LANDSCAPE_BITMAP_BYTES], pixels, LANDSCAPE_BITMAP_BYTES);
		landscape->protected_bitmaps[static_cast<size_t>(index)] = (collection_get_bitmap(collection_index, index)->flags & _bitmap_protected_flag) != 0;
	}
	return true;
}

bool mesh_landscape_write(const mesh_landscape *landscape)
{
	if (!map_is_open("write the landscape")) return false;
	int32_t submesh_count = mesh_submesh_width() * mesh_submesh_height();
	// The sizes must match the map exactly, because the builder gets bare pointers and couldn't
	// notice a short array. An empty remapping table is allowed and is passed on as null.
	if (landscape->bitmaps.size() != static_cast<size_t>(2) * submesh_count * LANDSCAPE_BITMAP_BYTES ||
		landscape->protected_bitmaps.size() != static_cast<size_t>(2) * submesh_count ||
		(!landscape->remapping_table.empty() && landscape->remapping_table.size() != REMAPPING_TABLE_SIZE))
	{
		RECORD_ERROR(_error_data_mismatch, "couldn't write the landscape: it doesn't have the map's #%d submeshes.", submesh_count);
		return false;
	}
	std::vector<uint8_t> tag_data;
	bool built;
	try
	{
		// The protection marks are stored in a vector and handed over as an array of bool, which
		// works only if a bool takes one byte.
		static_assert(sizeof(bool) == 1);
		built = collection_build_landscape(submesh_count, landscape->colors, landscape->bitmaps.data(), &tag_data,
			landscape->remapping_table.empty() ? nullptr : landscape->remapping_table.data(),
			reinterpret_cast<const bool *>(landscape->protected_bitmaps.data()));
	}
	catch (const std::bad_alloc &)
	{
		built = false;
	}
	// The tag is written only after a successful build, so a failed one leaves the stored
	// collection alone.
	if (!built || !replace_landscape(&tag_data))
	{
		RECORD_ERROR(_error_file_system_write, "couldn't write the landscape collection of '%s'.", tag_file_get_name(mesh_get_tag_index()));
		return false;
	}
	return true;
}

// Builds the data in memory only; mesh_landscape_commit writes it and swaps the loaded collection.
// Until then the map keeps its present landscape.
bool mesh_landscape_build(const landscape_change *change, std::vector<uint8_t> *tag_data)
{
	if (!map_is_open("change the landscape") || !VCHECK(change && change->replace && tag_data)) return false;
	int16_t collection_index = mesh_get_header()->resolved_indices[_mesh_landscape_collection_slot];
	uint16_t colors[MAXIMUM_COLORS_PER_TABLE][3];
	// With new colours the blend table stays null, since the loaded one belongs to the old
	// colours, and the remapping table is the one the change brings.
	const uint8_t *blend_table = nullptr, *remapping_table = change->remapping_table;
	if (change->colors) memcpy(colors, change->colors, sizeof(colors));
	else
	{
		// The colours stay, and with them the tables built from them.
		loaded_colors(collection_index, colors);
		// Here the loaded remapping table replaces the one given in the change.
		if (collection_index != NONE)
		{
			blend_table = collection_get_blend_table(collection_index);
			remapping_table = collection_get_remapping_table(collection_index);
		}
	}
	changed_landscape changed = {change, collection_index};
	bool built;
	try
	{
		built = collection_build_landscape_from(mesh_submesh_width() * mesh_submesh_height(), colors, blend_table, remapping_table, changed_bitmap,
			&changed, tag_data);
	}
	catch (const std::bad_alloc &)
	{
		built = false;
	}
	if (!built)
	{
		// Clears partly built data; mesh_landscape_commit refuses an empty vector, so a failed
		// build can't be written.
		tag_data->clear();
		RECORD_ERROR(_error_out_of_memory, "couldn't build the landscape collection of '%s'.", tag_file_get_name(mesh_get_tag_index()));
	}
	return built;
}

// Takes finished data as mesh_landscape_build leaves it and does the step that changes the tag and
// the loaded collection.
bool mesh_landscape_commit(std::vector<uint8_t> *tag_data)
{
	if (!map_is_open("write the landscape") || !VCHECK(tag_data && !tag_data->empty())) return false;
	if (!replace_landscape(tag_data))
	{
		RECORD_ERROR(_error_file_system_write, "couldn't write the landscape collection of '%s'.", tag_file_get_name(mesh_get_tag_index()));
		return false;
	}
	return true;
}
