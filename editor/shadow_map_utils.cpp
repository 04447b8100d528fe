// shadow_map_utils.cpp: export and import of the map images.

#include "shadow_map_utils.h"

#include "blood_map.h"
#include "drevlund_documents.h"
#include "drevlund_mesh_utilities.h"
#include "drevlund_preferences.h"
#include "message_text.h"
#include "overhead_view.h"
#include "reflection_map_utils.h"

#include "cseries/windows_dialogs.h"
#include "error_manager.h"
#include "mesh.h"
#include "mesh_editing.h"
#include "render/landscape.h"
#include "shapes.h"
#include "tag_files/tag_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

// Converts layers of the loaded map to 8-bit pictures and back. Export and import both begin in
// locate_block, which turns a kind and a submesh position into a rectangle of texels. Export
// renders that rectangle row by row, mirrors each row and stores it in a bitmap file built in
// memory; import checks the picture's size and passes it to the routine for its kind. Color and
// Shadow pictures go through a rebuilt landscape collection that is committed in one step, while
// heights and terrain change the mesh cells. The commands near the end add the dialogs and take
// the height range from the preferences.
enum
{
	// Eight texels of 64 world units span one cell, 512 units, which is WORLD_ONE. The
	// interpolation and the division of texels into cells rely on that product, so neither number
	// can change alone.
	TEXELS_PER_CELL = 8,
	TEXEL_WORLD_SIZE = 64,
	SUBMESH_BITMAP_BYTES = MAP_IMAGE_PIXELS_PER_SUBMESH * MAP_IMAGE_PIXELS_PER_SUBMESH,
	// A picture file bigger than the largest map's image is refused unread.
	MAXIMUM_MAP_IMAGE_FILE_SIZE = 1 << 30,
};

// Both tables are indexed by map_image_kind, so their order must follow that enum. A kind added
// without its entries would leave null pointers here, and the word search would pass one to
// strcmp.
static const char *const kind_names[NUMBER_OF_MAP_IMAGE_KINDS] = {"Color", "Shadow", "Displacement", "Terrain", "Water Level", "Reflection"};
static const char *const kind_words[NUMBER_OF_MAP_IMAGE_KINDS] = {"color", "shadow", "displacement", "terrain", "water", "reflection"};

const char *map_image_kind_name(int16_t kind)
{
	return kind >= 0 && kind < NUMBER_OF_MAP_IMAGE_KINDS ? kind_names[kind] : nullptr;
}

// The match is exact and case-sensitive against kind_words, not the display names: "water" gives
// _map_image_water_level, "Water Level" gives NONE. A null word also gives NONE.
int16_t map_image_kind_from_word(const char *word)
{
	for (int16_t kind = 0; word && kind < NUMBER_OF_MAP_IMAGE_KINDS; kind++)
	{
		if (strcmp(word, kind_words[kind]) == 0) return kind;
	}
	return NONE;
}

// The width test comes first, so a range that is both too wide and empty is reported as too wide.
// Passing guarantees a span above zero, which scale_height divides by, and of at most 131072,
// which bounds the table map_image_export allocates.
bool map_height_range_is_valid(map_height_range range, std::string *error)
{
	// Heights are 16-bit; a wider range says nothing more.
	const int32_t limit = 2 * WORLD_ONE * 64;
	if (range.lower < -limit || range.upper > limit)
	{
		return fail_with_message(error, message_text("The map height range from %g to %g is too wide: each bound must lie within %d mesh units.",
			static_cast<double>(range.lower) / WORLD_ONE, static_cast<double>(range.upper) / WORLD_ONE, 2 * 64));
	}
	if (range.lower < range.upper) return true;
	return fail_with_message(error, message_text("The map height range from %g to %g is empty: the lower bound must be below the upper bound.",
		static_cast<double>(range.lower) / WORLD_ONE, static_cast<double>(range.upper) / WORLD_ONE));
}

// The block of texels an image covers ----------------------------------------------------

struct image_block
{
	int32_t texel_x0, texel_y0; // the texel of the block's corner
	int32_t width, height;      // pixels
};

// Common gate of export and import: the open map, the kind and the position are checked in that
// order, so the mesh queries below run only with a map loaded. The block is written only on
// success, and its corner and size are multiples of 256 texels, which the row code depends on.
static bool locate_block(int16_t kind, int32_t submesh_column, int32_t submesh_row, image_block *block, std::string *error)
{
	if (!mesh_is_loaded()) return fail_with_message(error, "There is no map open.");
	if (!map_image_kind_name(kind)) return fail_with_message(error, message_text("There is no map image kind %d.", kind));
	// Both values must be MAP_IMAGE_WHOLE_MAP. A pair such as -1,0 falls through and is refused
	// below as a submesh that doesn't exist.
	if (submesh_column == MAP_IMAGE_WHOLE_MAP && submesh_row == MAP_IMAGE_WHOLE_MAP)
	{
		*block = {0, 0, mesh_submesh_width() * MAP_IMAGE_PIXELS_PER_SUBMESH, mesh_submesh_height() * MAP_IMAGE_PIXELS_PER_SUBMESH};
		return true;
	}
	if (kind == _map_image_reflection) return fail_with_message(error, "A Reflection map covers the whole map; it has no form for one submesh.");
	if (submesh_column < 0 || submesh_row < 0 || submesh_column >= mesh_submesh_width() || submesh_row >= mesh_submesh_height())
	{
		return fail_with_message(error, message_text("The map has no submesh %d,%d: it has %d x %d submeshes.", submesh_column, submesh_row, mesh_submesh_width(),
			mesh_submesh_height()));
	}
	*block = {submesh_column * MAP_IMAGE_PIXELS_PER_SUBMESH, submesh_row * MAP_IMAGE_PIXELS_PER_SUBMESH, MAP_IMAGE_PIXELS_PER_SUBMESH,
		MAP_IMAGE_PIXELS_PER_SUBMESH};
	return true;
}

// Export ---------------------------------------------------------------------------------

static uint8_t scale_height(int32_t height, map_height_range range)
{
	// Clamping first keeps the quotient within 0 to 255. With a range of -1536 to 1536, height 0
	// gives 1536 * 255 / 3072 = 127, and one pixel step is about 12 world units. The range must
	// not be empty, or the division is by zero.
	height = std::clamp(height, range.lower, range.upper);
	return static_cast<uint8_t>(static_cast<int64_t>(height - range.lower) * 255 / (static_cast<int64_t>(range.upper) - range.lower));
}

// One texel row of a kind, texels [x0, x0 + count) of row ty, into out.
// Ground heights come from the corners of each texel's triangle, as the
// mesh's own query gives them, but a cell covered by a model keeps its
// ground.
static void export_texel_row(int16_t kind, map_height_range range, const uint8_t *scale, int32_t x0, int32_t ty, int32_t count,
	uint8_t *out)
{
	const mesh_cell *cells = mesh_cells();
	int32_t width = mesh_width(), height = mesh_height();
	// Reflection has no case here: map_image_export fills that picture through
	// export_reflection_map and returns before it asks for rows.
	switch (kind)
	{
	case _map_image_color:
	case _map_image_shadow:
		// Copies a whole submesh width at a time, which fits because x0 and count are multiples of
		// 256. Row ty of the map is row ty % 256 of the bitmap.
		for (int32_t tx = x0; tx < x0 + count; tx += MAP_IMAGE_PIXELS_PER_SUBMESH)
		{
			int32_t submesh = tx / MAP_IMAGE_PIXELS_PER_SUBMESH + mesh_submesh_width() * (ty / MAP_IMAGE_PIXELS_PER_SUBMESH);
			const uint8_t *bitmap = mesh_landscape_bitmap(submesh, kind == _map_image_shadow ? _landscape_shading : _landscape_texture);
			// A missing bitmap reads as fully lit white, as a fresh submesh is.
			if (!bitmap) memset(out + (tx - x0), 255, MAP_IMAGE_PIXELS_PER_SUBMESH);
			else memcpy(out + (tx - x0), bitmap + static_cast<size_t>(ty % MAP_IMAGE_PIXELS_PER_SUBMESH) * MAP_IMAGE_PIXELS_PER_SUBMESH, MAP_IMAGE_PIXELS_PER_SUBMESH);
		}
		break;
	case _map_image_displacement:
	{
		// Cell by cell: the corners once, then each texel on its triangle.
		int32_t j = ty / TEXELS_PER_CELL, fy = (ty % TEXELS_PER_CELL) * TEXEL_WORLD_SIZE;
		int32_t j1 = std::min(j + 1, height - 1);
		// The loop has no step of its own: the inner loop moves tx to the end of the cell, so the
		// four corners are fetched once for eight texels.
		for (int32_t tx = x0; tx < x0 + count;)
		{
			// On the last column or row the neighbour index falls back to the cell itself, so the
			// reads below stay inside the cell array.
			int32_t i = tx / TEXELS_PER_CELL, i1 = i + 1 < width ? i + 1 : i;
			int32_t j1_cell = j + 1 < height ? j1 : j;
			int32_t h00 = cells[static_cast<size_t>(j) * width + i].height, h10 = cells[static_cast<size_t>(j) * width + i1].height;
			int32_t h01 = cells[static_cast<size_t>(j1_cell) * width + i].height, h11 = cells[static_cast<size_t>(j1_cell) * width + i1].height;
			// Outside the map a corner takes the cell's own height.
			if (i + 1 >= width) h10 = h11 = h00;
			if (j + 1 >= height) h01 = h11 = h00;
			if (i + 1 >= width && j + 1 < height) h01 = cells[static_cast<size_t>(j + 1) * width + i].height;
			// The diagonal that splits a cell alternates like a chessboard: even cells are cut
			// from corner 00 to 11, odd ones from 10 to 01. import_terrain picks its sample points
			// by the same parity.
			bool odd = (i ^ j) & 1;
			int32_t end = std::min(x0 + count, (i + 1) * TEXELS_PER_CELL);
			for (; tx < end; tx++)
			{
				int32_t fx = (tx % TEXELS_PER_CELL) * TEXEL_WORLD_SIZE, h;
				if (!odd)
				{
					// Each branch starts at the corner where its triangle has the right angle and
					// adds the slope along both sides. With h00 = 0, h10 = h11 = 512, fx = 256 and
					// fy = 0 this gives 512 + ((-512 * 256) >> 9) = 256, halfway along the edge.
					if (fx >= fy) h = h10 + (((h00 - h10) * (WORLD_ONE - fx) + (h11 - h10) * fy) >> WORLD_ONE_BITS);
					else h = h01 + (((h11 - h01) * fx + (h00 - h01) * (WORLD_ONE - fy)) >> WORLD_ONE_BITS);
				}
				else
				{
					if (fy >= WORLD_ONE - fx) h = h11 + (((h01 - h11) * (WORLD_ONE - fx) + (h10 - h11) * (WORLD_ONE - fy)) >> WORLD_ONE_BITS);
					else h = h00 + (((h10 - h00) * fx + (h01 - h00) * fy) >> WORLD_ONE_BITS);
				}
				// The table starts at range.lower, so the clamped height less that bound is its
				// index. The clamp is what keeps the index inside the table.
				out[tx - x0] = scale[std::clamp(h, range.lower, range.upper) - range.lower];
			}
		}
		break;
	}
	case _map_image_terrain:
		for (int32_t tx = x0; tx < x0 + count; tx++)
		{
			const mesh_cell &cell = cells[static_cast<size_t>(ty / TEXELS_PER_CELL) * width + tx / TEXELS_PER_CELL];
			// Each cell holds two terrain types, one per triangle: the primary in the low four
			// bits of flags, the secondary in the next four. A type 5 is drawn as pixel 80.
			bool primary = mesh_triangle_code(tx * TEXEL_WORLD_SIZE, ty * TEXEL_WORLD_SIZE) & 1;
			out[tx - x0] = static_cast<uint8_t>(MAP_IMAGE_TERRAIN_STEP * ((primary ? cell.flags : cell.flags >> 4) & TERRAIN_TYPE_MASK));
		}
		break;
	case _map_image_water_level:
		for (int32_t tx = x0; tx < x0 + count; tx++)
		{
			// Media height is stored per cell and isn't interpolated, so a cell comes out as an
			// even square of 8 x 8 pixels.
			out[tx - x0] = scale_height(cells[static_cast<size_t>(ty / TEXELS_PER_CELL) * width + tx / TEXELS_PER_CELL].media_height, range);
		}
		break;
	}
}

// The row mirrored left to right, eight bytes at a time: a byte loop over
// 16 million pixels costs a third of a whole-map export.
static void mirror_row(const uint8_t *in, uint8_t *out, int32_t width)
{
	// The two buffers must not overlap, since output is written from the far end while input is
	// still being read.
	int32_t x = 0;
	for (; x + 8 <= width; x += 8)
	{
		uint64_t word = 0;
		memcpy(&word, in + x, sizeof(word));
		uint64_t mirrored = 0;
		// Byte 0 of the word goes to place 7, byte 1 to place 6 and so on. Reversing the whole
		// word gives the same bytes in memory on little-endian and big-endian machines. The memcpy
		// calls allow for unaligned addresses.
		for (int byte = 0; byte < 8; byte++) mirrored |= ((word >> (8 * byte)) & 0xff) << (8 * (7 - byte));
		memcpy(out + width - x - 8, &mirrored, sizeof(mirrored));
	}
	// Takes the last pixels of a width that isn't a multiple of eight. Block widths are multiples
	// of 256, so for them it has nothing to do.
	for (; x < width; x++) out[width - 1 - x] = in[x];
}

// Builds the picture in memory only; writing it to disk is left to the caller. The file's contents
// are of use only when this returns true, because a Reflection export can still fail after
// bmp_begin has set the file up.
bool map_image_export(int16_t kind, int32_t submesh_column, int32_t submesh_row, map_height_range range, std::vector<uint8_t> *file,
	std::string *error)
{
	image_block block;
	if (!locate_block(kind, submesh_column, submesh_row, &block, error)) return false;
	bool scaled = kind == _map_image_displacement || kind == _map_image_water_level;
	// Only Displacement and Water Level use the range, so a bad one doesn't stop the other kinds.
	if (scaled && !map_height_range_is_valid(range, error)) return false;

	bmp_color palette[BMP_MAXIMUM_PALETTE_ENTRIES];
	bmp_grey_ramp(palette);
	// Color pixels are indexes, so the picture needs the landscape's own colours to look right.
	// The other kinds keep the grey ramp.
	if (kind == _map_image_color)
	{
		// The colour table's 16-bit channels, high byte.
		int16_t collection_index = mesh_get_header()->resolved_indices[_mesh_landscape_collection_slot];
		const color_table *table = collection_index == NONE ? nullptr : collection_get_color_table(collection_index);
		if (!table) return fail_with_message(error, "The map's landscape collection can't be read.");
		for (int index = 0; index < BMP_MAXIMUM_PALETTE_ENTRIES; index++)
		{
			const rgb_color &color = table->colors[index];
			// Entries past the table's count become black, so the palette is always filled. A
			// channel of 0xFF00 becomes 255, and map_image_take_palette shifts it back up by eight
			// bits.
			palette[index] = index < table->count ? bmp_color{static_cast<uint8_t>(color.blue >> 8), static_cast<uint8_t>(color.green >> 8),
				static_cast<uint8_t>(color.red >> 8), 0} : bmp_color{0, 0, 0, 0};
		}
	}
	if (!bmp_begin(file, block.width, block.height, palette))
	{
		return fail_with_message(error, message_text("There is not enough memory for a %dx%d picture.", block.width, block.height));
	}
	if (kind == _map_image_reflection)
	{
		if (!export_reflection_map(file, block.width, block.height, error)) return false;
		return true;
	}
	std::vector<uint8_t> texels(static_cast<size_t>(block.width));
	// Heights to pixels by table: one entry per world unit of the range.
	std::vector<uint8_t> scale;
	if (kind == _map_image_displacement)
	{
		// Both ends of the range are included, hence the + 1: -1536 to 1536 takes 3073 entries.
		// Water Level calls scale_height directly, so for it the table stays empty.
		scale.resize(static_cast<size_t>(static_cast<int64_t>(range.upper) - range.lower + 1));
		for (size_t index = 0; index < scale.size(); index++) scale[index] = scale_height(range.lower + static_cast<int32_t>(index), range);
	}
	for (int32_t v = 0; v < block.height; v++)
	{
		// Rows are rendered in map order and mirrored afterwards, so export_texel_row needn't know
		// about the picture's left-to-right flip.
		export_texel_row(kind, range, scale.data(), block.texel_x0, block.texel_y0 + v, block.width, texels.data());
		mirror_row(texels.data(), bmp_begin_row(file, block.width, block.height, v), block.width);
	}
	return true;
}

// Import ---------------------------------------------------------------------------------

map_image_fit map_image_check_size(int16_t kind, int32_t submesh_column, int32_t submesh_row, const bmp_picture *picture, std::string *message)
{
	image_block block;
	if (!locate_block(kind, submesh_column, submesh_row, &block, message)) return _map_image_refused;
	const int32_t side = MAP_IMAGE_PIXELS_PER_SUBMESH;
	// Testing the column is enough: locate_block has already refused a position where only one of
	// the two is MAP_IMAGE_WHOLE_MAP. A submesh picture never leads to a resize.
	if (submesh_column != MAP_IMAGE_WHOLE_MAP)
	{
		if (picture->width == side && picture->height == side) return _map_image_fits;
		*message = message_text("This bitmap has dimensions %dx%d.\nA submesh must have dimensions %dx%d.", picture->width, picture->height, side, side);
		return _map_image_refused;
	}
	// A map can only be resized in whole submeshes, so this test must come before the resize
	// question. 1024 x 768 passes as 4 x 3 submeshes; 1000 x 768 is refused.
	if (picture->width % side || picture->height % side)
	{
		*message = message_text("This bitmap has dimensions %dx%d.\nBitmap dimensions must be an even multiple of %d.", picture->width, picture->height, side);
		return _map_image_refused;
	}
	if (picture->width == block.width && picture->height == block.height) return _map_image_fits;
	*message = message_text("This bitmap has dimensions %dx%d. The current mesh has dimensions %dx%d.\nDo you want to resize the current mesh?", picture->width,
		picture->height, block.width, block.height);
	return _map_image_needs_resize;
}

// The pixel standing for texel (tx, ty) of the block.
static uint8_t picture_texel(const bmp_picture *picture, const image_block &block, int32_t tx, int32_t ty)
{
	// Undoes the export's mirroring. In a submesh block that starts at texel 256, texel 256 is
	// read from column 255 and texel 511 from column 0.
	return bmp_row(picture, ty - block.texel_y0)[block.width - 1 - (tx - block.texel_x0)];
}

// All heights are gathered in a buffer and set in one call, so running out of memory here leaves
// the mesh untouched. media chooses whether the water level or the ground is set.
static bool import_heights(const bmp_picture *picture, const image_block &block, map_height_range range, bool media, std::string *error)
{
	int32_t i0 = block.texel_x0 / TEXELS_PER_CELL, j0 = block.texel_y0 / TEXELS_PER_CELL;
	int32_t columns = block.width / TEXELS_PER_CELL, rows = block.height / TEXELS_PER_CELL;
	std::vector<int16_t> heights;
	try
	{
		heights.resize(static_cast<size_t>(columns) * rows);
	}
	catch (const std::bad_alloc &)
	{
		return fail_with_message(error, "There is not enough memory for the map's heights.");
	}
	int16_t height_of_pixel[256];
	int64_t span = static_cast<int64_t>(range.upper) - range.lower;
	for (int32_t pixel = 0; pixel < 256; pixel++)
	{
		// Pixel 0 gives the lower bound and 255 the upper; with -1536 to 1536, pixel 128 gives
		// -1536 + 3072 * 128 / 255 = 6. A valid range may reach 65536, beyond 16 bits, so the
		// clamp is needed before the cast.
		height_of_pixel[pixel] = static_cast<int16_t>(std::clamp<int64_t>(range.lower + span * pixel / 255, INT16_MIN, INT16_MAX));
	}
	// One pixel per mesh point: the one at the point's own position.
	for (int32_t j = 0; j < rows; j++)
	{
		// Only each eighth row and column is read, where the texel falls on the mesh point. The
		// pixels between them have no effect, so fine detail painted there is lost. In a 256-pixel
		// block the points of a row come from columns 255, 247 and so on down to 7.
		const uint8_t *row = bmp_row(picture, (j0 + j) * TEXELS_PER_CELL - block.texel_y0);
		int16_t *out = &heights[static_cast<size_t>(j) * columns];
		for (int32_t i = 0; i < columns; i++) out[i] = height_of_pixel[row[block.width - 1 - ((i0 + i) * TEXELS_PER_CELL - block.texel_x0)]];
	}
	if (!mesh_set_point_heights(i0, j0, columns, rows, heights.data(), media)) return fail_with_message(error, "The map's heights can't be set.");
	return true;
}

static void import_terrain(const bmp_picture *picture, const image_block &block)
{
	int32_t width = mesh_width();
	mesh_cell *cells = mesh_cells();
	int32_t i0 = block.texel_x0 / TEXELS_PER_CELL, j0 = block.texel_y0 / TEXELS_PER_CELL;
	int32_t columns = block.width / TEXELS_PER_CELL, rows = block.height / TEXELS_PER_CELL;
	for (int32_t j = j0; j < j0 + rows; j++)
	for (int32_t i = i0; i < i0 + columns; i++)
	{
		mesh_cell &cell = cells[static_cast<size_t>(j) * width + i];
		// The texel offsets (in the cell) of one pixel well inside each triangle.
		bool even = ((i + j) & 1) == 0;
		// Even cells are split from corner 00 to 11, so (6, 2) and (2, 6) lie on either side; odd
		// cells use (6, 6) and (2, 2). Points away from the diagonal avoid reading the other
		// triangle's pixel.
		int32_t primary_x = 6, primary_y = even ? 2 : 6, secondary_x = 2, secondary_y = even ? 6 : 2;
		uint16_t primary = cell.flags & TERRAIN_TYPE_MASK, secondary = (cell.flags >> 4) & TERRAIN_TYPE_MASK;
		// A triangle whose present type is below NUMBER_OF_MEDIA_TERRAIN_TYPES keeps it, whatever
		// the picture shows there. The two triangles of a cell are decided separately.
		if (primary >= NUMBER_OF_MEDIA_TERRAIN_TYPES)
		{
			// Division forgives slightly changed greys: pixels 80 to 95 all read as type 5. The
			// largest result is 255 / 16 = 15, which still fits in four bits.
			primary = picture_texel(picture, block, i * TEXELS_PER_CELL + primary_x, j * TEXELS_PER_CELL + primary_y) / MAP_IMAGE_TERRAIN_STEP;
		}
		if (secondary >= NUMBER_OF_MEDIA_TERRAIN_TYPES)
		{
			secondary = picture_texel(picture, block, i * TEXELS_PER_CELL + secondary_x, j * TEXELS_PER_CELL + secondary_y) / MAP_IMAGE_TERRAIN_STEP;
		}
		// Only the low byte, with the two types, is replaced; the flags in the high byte stay as
		// they were.
		cell.flags = static_cast<uint16_t>((cell.flags & ~0xFF) | primary | secondary << 4);
	}
	// The derived data is updated over an area wider than the block, starting a cell before it
	// where there is one. The second call takes the block's exact first and last cells: for
	// submesh 1,0 it runs from column 32 to 63, while the first starts at 31.
	mesh_update_derived_data(std::max(i0 - 1, 0), std::max(j0 - 1, 0), i0 + columns + 1, j0 + rows + 1);
	mesh_refresh_lod(i0, j0, i0 + columns - 1, j0 + rows - 1);
}

// The picture's bitmaps of a Color or Shadow import, replaced as the new
// collection is built.
struct landscape_placement
{
	const bmp_picture *picture;
	image_block block;
	int32_t kind_bitmap; // 0 texture (Color), 1 shading (Shadow)
};

// Whether submesh is one of the picture's; its block's first column in the
// picture (the picture is mirrored) and first row.
static bool picture_submesh(const landscape_placement *placement, int32_t submesh, int32_t *picture_u0, int32_t *picture_v0)
{
	const image_block &block = placement->block;
	int32_t column = submesh % mesh_submesh_width(), row = submesh / mesh_submesh_width();
	int32_t x0 = column * MAP_IMAGE_PIXELS_PER_SUBMESH - block.texel_x0, y0 = row * MAP_IMAGE_PIXELS_PER_SUBMESH - block.texel_y0;
	// For a one-submesh picture only the submesh at the block's corner passes. The outputs are set
	// only on success: in a picture 1024 pixels wide, submesh column 0 gets u0 = 768 and column 3
	// gets 0.
	if (x0 < 0 || y0 < 0 || x0 >= block.width || y0 >= block.height) return false;
	*picture_u0 = block.width - x0 - MAP_IMAGE_PIXELS_PER_SUBMESH;
	*picture_v0 = y0;
	return true;
}

// Callback for mesh_landscape_build. Bitmaps are numbered in pairs, texture then shading, so index
// 7 is the shading of submesh 3. False means the picture has nothing for this bitmap, and pixels
// is left untouched.
static bool place_bitmap(void *context, int32_t index, uint8_t *pixels)
{
	const landscape_placement *placement = static_cast<const landscape_placement *>(context);
	int32_t u0, v0;
	if (index % 2 != placement->kind_bitmap || !picture_submesh(placement, index / 2, &u0, &v0)) return false;
	for (int32_t r = 0; r < MAP_IMAGE_PIXELS_PER_SUBMESH; r++)
	{
		// Collection order is the picture's row unmirrored.
		const uint8_t *source = bmp_row(placement->picture, v0 + r) + u0;
		std::reverse_copy(source, source + MAP_IMAGE_PIXELS_PER_SUBMESH, pixels + static_cast<size_t>(r) * MAP_IMAGE_PIXELS_PER_SUBMESH);
	}
	return true;
}

// Shared start of the two landscape steps, so each can be called on its own with the same checks.
// A picture that would need a resize counts as a failure here, with the resize question as the
// error text.
static bool locate_landscape_block(int16_t kind, int32_t submesh_column, int32_t submesh_row, const bmp_picture *picture,
	landscape_placement *placement, std::string *error)
{
	std::string message;
	if (!locate_block(kind, submesh_column, submesh_row, &placement->block, error)) return false;
	if (kind != _map_image_color && kind != _map_image_shadow) return fail_with_message(error, "Only Color and Shadow pictures go into the landscape.");
	if (map_image_check_size(kind, submesh_column, submesh_row, picture, &message) != _map_image_fits) return fail_with_message(error, message);
	placement->picture = picture;
	placement->kind_bitmap = kind == _map_image_shadow;
	return true;
}

bool map_image_build_landscape(int16_t kind, int32_t submesh_column, int32_t submesh_row, const bmp_picture *picture,
	const map_image_palette *palette, std::vector<uint8_t> *tag_data, std::string *error)
{
	landscape_placement placement;
	if (!locate_landscape_block(kind, submesh_column, submesh_row, picture, &placement, error)) return false;
	// The change holds pointers to placement and to the caller's palette, so both must live until
	// the build returns. Null tables are passed when there is no palette, as in a Shadow import.
	landscape_change change = {place_bitmap, &placement, palette ? palette->colors : nullptr, palette ? palette->remapping_table : nullptr};
	// The result goes only into tag_data. The loaded collection isn't replaced until
	// import_landscape commits it.
	if (!mesh_landscape_build(&change, tag_data)) return fail_with_message(error, "There is not enough memory to build the map's landscape collection anew.");
	return true;
}

bool map_image_take_palette(int16_t kind, int32_t submesh_column, int32_t submesh_row, const bmp_picture *picture, map_image_palette *palette,
	std::string *error)
{
	landscape_placement placement;
	if (!locate_landscape_block(kind, submesh_column, submesh_row, picture, &placement, error)) return false;
	// The palette's bytes become 16-bit channels; the blood colours go into
	// the entries no texel of the new textures uses and the remapping table
	// is built for them.
	color_table table = {};
	table.count = MAXIMUM_COLORS_PER_TABLE;
	for (int index = 0; index < MAXIMUM_COLORS_PER_TABLE; index++)
	{
		const bmp_color &color = picture->palette[index];
		table.colors[index] = {static_cast<uint16_t>(color.red << 8), static_cast<uint16_t>(color.green << 8), static_cast<uint16_t>(color.blue << 8), 0};
	}
	// The counts need no order: a texture from the picture is counted in
	// the picture, the others where they are.
	uint8_t white_row[MAP_IMAGE_PIXELS_PER_SUBMESH]; // a missing bitmap reads as all 255
	memset(white_row, 255, sizeof(white_row));
	// The blood histogram is state kept between calls: it must be started once, then fed the
	// textures, and only then used by build_blood_colors. Skipping a texture could let a colour it
	// uses be taken for blood.
	start_blood_histogram();
	int32_t submesh_count = mesh_submesh_width() * mesh_submesh_height();
	uint8_t *rows[MAP_IMAGE_PIXELS_PER_SUBMESH];
	for (int32_t submesh = 0; submesh < submesh_count; submesh++)
	{
		bitmap_data bitmap = {};
		bitmap.width = bitmap.height = bitmap.bytes_per_row = MAP_IMAGE_PIXELS_PER_SUBMESH;
		bitmap.pixel_depth = PIXEL8_BITS;
		int32_t u0, v0;
		// Only a Color picture supplies textures. For a Shadow picture the textures on the map
		// stay in use, so they are the ones counted. u0 and v0 are set only when this is true.
		bool from_picture = placement.kind_bitmap == 0 && picture_submesh(&placement, submesh, &u0, &v0);
		const uint8_t *stored = from_picture ? nullptr : mesh_landscape_bitmap(submesh, _landscape_texture);
		for (int32_t r = 0; r < MAP_IMAGE_PIXELS_PER_SUBMESH; r++)
		{
			const uint8_t *row = from_picture ? bmp_row(picture, v0 + r) + u0 : stored ? stored + static_cast<size_t>(r) * MAP_IMAGE_PIXELS_PER_SUBMESH : white_row;
			// The cast is there only because bitmap_data takes non-const rows. The pixels belong
			// to the picture or the loaded collection and must not be changed through it.
			rows[r] = const_cast<uint8_t *>(row);
		}
		bitmap.rows = rows;
		count_blood_histogram(&bitmap);
	}
	const mesh_header *header = mesh_get_header();
	uint16_t blood[3] = {header->blood_color[0], header->blood_color[1], header->blood_color[2]};
	// The table is passed by address so that the blood colours can be put into it, so the palette
	// must be copied out after this call, not before. The returned remapping table is owned here
	// and freed once copied.
	uint8_t *remapping = build_blood_colors(&table, blood);
	if (!remapping) return fail_with_message(error, "There is not enough memory to rebuild the colour tables.");
	memcpy(palette->remapping_table, remapping, REMAPPING_TABLE_SIZE);
	free(remapping);
	for (int index = 0; index < MAXIMUM_COLORS_PER_TABLE; index++)
	{
		palette->colors[index][0] = table.colors[index].red;
		palette->colors[index][1] = table.colors[index].green;
		palette->colors[index][2] = table.colors[index].blue;
	}
	return true;
}

// Color and Shadow: the new collection built with the picture's bitmaps in
// place, then written as one.
static bool import_landscape(int16_t kind, int32_t submesh_column, int32_t submesh_row, const bmp_picture *picture, std::string *error)
{
	map_image_palette palette;
	// The palette step comes before the build, which needs its tables. For Shadow the palette
	// stays unfilled and null is passed in its place.
	if (kind == _map_image_color && !map_image_take_palette(kind, submesh_column, submesh_row, picture, &palette, error)) return false;
	std::vector<uint8_t> tag_data;
	if (!map_image_build_landscape(kind, submesh_column, submesh_row, picture, kind == _map_image_color ? &palette : nullptr, &tag_data, error))
	{
		return false;
	}
	if (!mesh_landscape_commit(&tag_data)) return fail_with_message(error, "The map's landscape collection can't be written; it is as it was.");
	// Refreshing comes only after a successful commit, as before it the old landscape is still the
	// current one.
	landscape_invalidate(NONE);
	overhead_view_landscape_changed();
	return true;
}

bool map_image_import(int16_t kind, int32_t submesh_column, int32_t submesh_row, const bmp_picture *picture, map_height_range range,
	std::string *error)
{
	image_block block;
	std::string message;
	if (!locate_block(kind, submesh_column, submesh_row, &block, error)) return false;
	// The size is checked again although import_map_image has done so, because other callers can
	// come straight here. This function never resizes the map; a size that would need it is an
	// error.
	if (map_image_check_size(kind, submesh_column, submesh_row, picture, &message) != _map_image_fits) return fail_with_message(error, message);
	switch (kind)
	{
	case _map_image_color:
	case _map_image_shadow:
		return import_landscape(kind, submesh_column, submesh_row, picture, error);
	case _map_image_displacement:
	case _map_image_water_level:
		// The range is tested before any height is touched, so a bad one leaves the map unchanged.
		if (!map_height_range_is_valid(range, error)) return false;
		return import_heights(picture, block, range, kind == _map_image_water_level, error);
	case _map_image_terrain:
		import_terrain(picture, block);
		return true;
	// Only Reflection gets here, since locate_block has refused numbers that aren't a kind.
	default:
		return import_reflection_map(picture, error);
	}
}

// The editor's commands ----------------------------------------------------------------------

std::string map_image_title(int16_t kind, bool for_import)
{
	// The kind must be a valid one: map_image_kind_name gives null for others, and that would go
	// straight into the format.
	return message_text(for_import ? "Select %s Map:" : "Save %s Map As:", map_image_kind_name(kind));
}

std::string map_image_suggested_name(int16_t kind)
{
	const char *map = drevlund_map_name();
	return message_text("%s %s Map", map ? map : "", map_image_kind_name(kind));
}

static map_height_range preferred_range(void)
{
	const drevlund_preferences *preferences = drevlund_preferences_load();
	// Without preferences the range is three mesh units either way, 1536 / 512 = 3. Stored bounds
	// aren't checked here; the export and import do that for the kinds that use them.
	return preferences ? map_height_range{preferences->height_map_lower, preferences->height_map_upper} : map_height_range{-1536, 1536};
}

static void error_box(const std::string &text)
{
	message_box(_message_box_owner_screen_window, "Error", text.c_str(), _message_box_icon_error, _message_box_buttons_ok);
}

void export_map_image(int16_t kind, int32_t submesh_column, int32_t submesh_row)
{
	std::string title = map_image_title(kind, false), suggested = map_image_suggested_name(kind);
	// The request points into title and suggested, so both strings must outlive the dialog call.
	file_dialog_request request = {title.c_str(), suggested.c_str(), "Bitmap Files (*.BMP)", "*.BMP", "BMP", false, true};
	char path[MAXIMUM_FILE_DIALOG_PATH_LENGTH];
	if (!file_dialog_save(&request, path, sizeof(path))) return;
	std::vector<uint8_t> file;
	std::string error;
	// The write is tried only if the picture was built in full, so a failed export doesn't touch
	// the chosen file. Either step leaves its reason in error.
	if (!map_image_export(kind, submesh_column, submesh_row, preferred_range(), &file, &error) || !bmp_write_file(path, file, &error))
	{
		error_box(message_text("The %s map was not saved to %s.\n%s", map_image_kind_name(kind), path, error.c_str()));
	}
}

bool import_map_image(int16_t kind, int32_t submesh_column, int32_t submesh_row)
{
	std::string title = map_image_title(kind, true), suggested = map_image_suggested_name(kind);
	file_dialog_request request = {title.c_str(), suggested.c_str(), "Bitmap Files", "*.BMP", "BMP", true, false};
	char path[MAXIMUM_FILE_DIALOG_PATH_LENGTH];
	if (!file_dialog_open(&request, path, sizeof(path))) return false;
	const char *name = strrchr(path, '/');
	name = name ? name + 1 : path;

	std::vector<uint8_t> data;
	bmp_picture picture;
	std::string message;
	// The size limit is applied as the file is read, and parsing runs only if reading succeeded.
	// Both leave their reason in message.
	if (!bmp_read_file(path, MAXIMUM_MAP_IMAGE_FILE_SIZE, &data, &message) || !bmp_read(data.data(), data.size(), name, &picture, &message))
	{
		error_box(message);
		return false;
	}
	switch (map_image_check_size(kind, submesh_column, submesh_row, &picture, &message))
	{
	case _map_image_refused:
		error_box(message);
		return false;
	case _map_image_needs_resize:
		// Any answer but Yes ends the import with the map as it was.
		if (message_box(_message_box_owner_screen_window, "Warning", message.c_str(), _message_box_icon_warning, _message_box_buttons_yes_no) !=
			_message_box_result_yes) return false;
		// The mesh is sized in cells, so a picture 1024 pixels wide asks for 128. The resize must
		// come before the import, which accepts only a matching size. It isn't undone if the
		// import then fails, so the map is marked as modified at once.
		if (!mesh_resize(picture.width / TEXELS_PER_CELL, picture.height / TEXELS_PER_CELL))
		{
			error_box("The map could not be resized to the picture's size.");
			drevlund_set_modified(true);
			return false;
		}
		landscape_invalidate(NONE);
		overhead_view_landscape_changed();
		drevlund_set_modified(true);
		break;
	case _map_image_fits:
		break;
	}
	if (!map_image_import(kind, submesh_column, submesh_row, &picture, preferred_range(), &message))
	{
		error_box(message);
		return false;
	}
	// Every kind changes what a save writes, so the map counts as changed.
	if (kind != _map_image_color && kind != _map_image_shadow) drevlund_set_modified(true);
	return true;
}

// The height range -----------------------------------------------------------------------

static const height_range_dialog_services *height_range_dialog = nullptr;

// Only the pointer is kept, so the services must stay alive as long as they are installed.
// Installing null brings back the state without a dialog.
void height_range_dialog_install(const height_range_dialog_services *services)
{
	height_range_dialog = services;
}

bool map_height_range_from_mesh_units(double lower, double upper, map_height_range *range, std::string *error)
{
	const double limit = 64.0; // a 16-bit height in mesh units
	// The isfinite tests are needed because a comparison with NaN is false, so NaN would pass the
	// limit test and reach the integer cast.
	if (!std::isfinite(lower) || !std::isfinite(upper) || std::fabs(lower) > limit || std::fabs(upper) > limit)
	{
		return fail_with_message(error, message_text("Each bound must be a number from %g to %g.", -limit, limit));
	}
	// Validity is judged after truncation, as two different numbers can land on one world unit:
	// 0.0005 and 0.001 both become 0 and are refused as empty. -0.75 becomes -384.
	map_height_range result = {static_cast<int32_t>(std::trunc(lower * WORLD_ONE)), static_cast<int32_t>(std::trunc(upper * WORLD_ONE))};
	if (!map_height_range_is_valid(result, error)) return false;
	*range = result;
	return true;
}

void edit_map_height_range(void)
{
	drevlund_preferences *preferences = drevlund_preferences_load();
	if (!preferences) return;
	if (!height_range_dialog)
	{
		error_box("The height range can't be edited here: there is no dialog to show.");
		return;
	}
	// These live outside the loop, so after a refused entry the dialog opens again with the values
	// it last left in them, not those from the preferences.
	double lower = static_cast<double>(preferences->height_map_lower) / WORLD_ONE, upper = static_cast<double>(preferences->height_map_upper) / WORLD_ONE;
	for (;;)
	{
		if (!height_range_dialog->edit(&lower, &upper)) return;
		map_height_range range;
		std::string error;
		if (map_height_range_from_mesh_units(lower, upper, &range, &error))
		{
			// Both bounds are stored together, and only once they are valid, so Cancel or a
			// refused entry never leaves half a range behind.
			preferences->height_map_lower = range.lower;
			preferences->height_map_upper = range.upper;
			return;
		}
		error_box(error);
	}
}
