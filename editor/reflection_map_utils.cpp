// reflection_map_utils.cpp: the media coverage region and the Reflection
// map image.

#include "reflection_map_utils.h"

#include "drevlund_mesh_utilities.h"

#include "cseries/cseries.h"
#include "mesh.h"
#include "mesh_editing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

// Walks the region once, taking entries up to and including texture_width as one row, and records
// where each row begins. On success starts holds one index per row and each row is known to close
// with texture_width, which the export loop and media_coverage_row_covers rely on to stop. On
// failure starts may be partly filled.
bool media_coverage_row_starts(const int16_t *region, int32_t count, int32_t texture_width, int32_t rows, std::vector<int32_t> *starts,
	std::string *error)
{
	starts->clear();
	char text[256];
	int32_t index = 0;
	for (int32_t y = 0; y < rows; y++)
	{
		starts->push_back(index);
		// Starting at -1 lets a row's first entry be 0, a run that begins at the left edge, while
		// later entries must still rise strictly.
		int32_t last = -1;
		for (;;)
		{
			// Tested before each read, so a row without its closing entry is reported instead of
			// being read past count.
			if (index >= count)
			{
				snprintf(text, sizeof(text), "the media coverage region ends inside texel row %d", y);
				*error = text;
				return false;
			}
			int32_t x = region[index++];
			if (x <= last || x > texture_width)
			{
				snprintf(text, sizeof(text), "texel row %d of the media coverage region has the entry %d after %d (entries must rise to %d)", y, x, last,
					texture_width);
				*error = text;
				return false;
			}
			last = x;
			if (x == texture_width) break;
		}
	}
	if (index != count)
	{
		snprintf(text, sizeof(text), "the media coverage region has %d words after its last row", count - index);
		*error = text;
		return false;
	}
	return true;
}

// Counts the row's entries at or below x; an odd count means x lies inside a run. With the row 2,
// 5, 8 and a width of 8, texel 4 counts one entry and is covered, texel 5 counts two and is dry.
// The closing entry is never counted, and it ends the loop, so the row must have one.
bool media_coverage_row_covers(const int16_t *row, int32_t texture_width, int32_t x)
{
	// A run covers its begin texel and ends before its end texel.
	int32_t at_or_below = 0;
	for (const int16_t *entry = row; *entry <= x && *entry < texture_width; entry++) at_or_below++;
	return at_or_below & 1;
}

// Writes an entry wherever coverage flips, starting from dry, then the closing width. Texels 1 1 0
// 0 0 1 1 1 give 2, 5, 8; a dry row gives just 8, and a fully covered one 0, 8. The width must fit
// in int16_t.
void media_coverage_append_row(const uint8_t *texels, int32_t texture_width, std::vector<int16_t> *region)
{
	bool covered = false;
	for (int32_t x = 0; x < texture_width; x++)
	{
		bool here = texels[x] == 0;
		if (here != covered) region->push_back(static_cast<int16_t>(x));
		covered = here;
	}
	region->push_back(static_cast<int16_t>(texture_width));
}

bool export_reflection_map(std::vector<uint8_t> *file, int32_t width, int32_t height, std::string *error)
{
	int32_t count = 0;
	const int16_t *region = mesh_media_coverage_region(&count);
	std::vector<int32_t> starts;
	std::string fault;
	// A count of zero means no coverage and skips the check, which would otherwise fail on the
	// first row.
	if (count && !media_coverage_row_starts(region, count, width, height, &starts, &fault))
	{
		*error = "The map's media coverage is damaged (" + fault + "); resave or reimport it before exporting it.";
		return false;
	}
	for (int32_t v = 0; v < height; v++)
	{
		uint8_t *row = bmp_begin_row(file, width, height, v);
		// The row starts out dry (255), and only covered runs are then set to 0.
		memset(row, 255, static_cast<size_t>(width));
		if (!count) continue;
		// Runs alternate dry and covered; texel x goes to column width − 1 − x.
		const int16_t *entry = region + starts[static_cast<size_t>(v)];
		// A run that reaches the edge ends with the row's last entry.
		for (; *entry < width; entry += 2)
		{
			int32_t begin = entry[0], end = entry[1];
			// For width 8 and the run 2 to 5, this clears columns 3 to 5, the mirror of texels 2
			// to 4.
			memset(row + (width - end), 0, static_cast<size_t>(end - begin));
			// Here entry[1] was already the closing entry, so stepping by two would land in the
			// next row.
			if (end == width) break;
		}
	}
	return true;
}

static mesh_cell &cell_at(int32_t i, int32_t j)
{
	return mesh_cells()[static_cast<size_t>(j) * mesh_width() + i];
}

bool import_reflection_map(const bmp_picture *picture, std::string *error)
{
	int32_t width = mesh_width(), height = mesh_height();
	int32_t texture_width = width * MEDIA_COVERAGE_TEXELS_PER_CELL, texture_height = height * MEDIA_COVERAGE_TEXELS_PER_CELL;
	// The later loops index rows and cells by the mesh's size, so a mismatch is refused before
	// anything changes.
	if (picture->width != texture_width || picture->height != texture_height)
	{
		*error = "The Reflection picture is not the map's size.";
		return false;
	}
	// Binarize: covered (0) where the palette entry is all zero.
	bool covered_index[BMP_MAXIMUM_PALETTE_ENTRIES];
	for (int index = 0; index < BMP_MAXIMUM_PALETTE_ENTRIES; index++)
	{
		const bmp_color &color = picture->palette[index];
		covered_index[index] = (color.blue | color.green | color.red | color.reserved) == 0;
	}
	std::vector<int16_t> region;
	std::vector<uint8_t> texels(static_cast<size_t>(texture_width));
	try
	{
		region.reserve(static_cast<size_t>(texture_height) * 2);
		for (int32_t v = 0; v < texture_height; v++)
		{
			const uint8_t *row = bmp_row(picture, v);
			// Undoes the mirroring of the export: texel x comes from column texture_width - 1 - x.
			for (int32_t x = 0; x < texture_width; x++) texels[static_cast<size_t>(x)] = covered_index[row[texture_width - 1 - x]] ? 0 : 1;
			media_coverage_append_row(texels.data(), texture_width, &region);
		}
	}
	catch (const std::bad_alloc &)
	{
		*error = "There is not enough memory for the media coverage region.";
		return false;
	}
	if (!mesh_set_media_coverage_region(region.data(), static_cast<int32_t>(region.size())))
	{
		*error = "The media coverage region can't be kept.";
		return false;
	}
	std::vector<int32_t> starts;
	// The rows were just built with rising entries and a closing width, so this call serves to
	// index them for the lookup below.
	media_coverage_row_starts(region.data(), static_cast<int32_t>(region.size()), texture_width, texture_height, &starts, error);
	auto covered = [&](int32_t x, int32_t y) { return media_coverage_row_covers(region.data() + starts[static_cast<size_t>(y)], texture_width, x); };

	// The cells' media bits from the corners of their 8 × 8 texel block.
	const uint16_t primary_bit = FLAG(_cell_primary_media_bit), secondary_bit = FLAG(_cell_secondary_media_bit), surface_bit = FLAG(_cell_media_surface_bit);
	for (int32_t cy = 0; cy < height - 1; cy++)
	for (int32_t cx = 0; cx < width - 1; cx++)
	{
		int32_t x = cx * MEDIA_COVERAGE_TEXELS_PER_CELL, y = cy * MEDIA_COVERAGE_TEXELS_PER_CELL, last = MEDIA_COVERAGE_TEXELS_PER_CELL - 1;
		bool tl = covered(x, y), tr = covered(x + last, y), bl = covered(x, y + last), br = covered(x + last, y + last);
		bool primary = false, secondary = false;
		if (tl && tr && bl && br) primary = secondary = true;
		else if (((cx + cy) & 1) == 0)
		{
			if (tl && br)
			{
				secondary = bl;
				primary = tr;
			}
		}
		else if (tr && bl)
		{
			secondary = tl;
			primary = br;
		}
		mesh_cell &cell = cell_at(cx, cy);
		uint16_t primary_type = cell.flags & TERRAIN_TYPE_MASK, secondary_type = (cell.flags >> 4) & TERRAIN_TYPE_MASK;
		// Covered triangles take a media type (its depth class follows below);
		// dry ones that held one become grass.
		if (primary) primary_type = _terrain_dwarf_depth_media;
		else if (primary_type < NUMBER_OF_MEDIA_TERRAIN_TYPES) primary_type = _terrain_grass;
		if (secondary) secondary_type = _terrain_dwarf_depth_media;
		else if (secondary_type < NUMBER_OF_MEDIA_TERRAIN_TYPES) secondary_type = _terrain_grass;
		// Run-time marks stay; every stored bit is rebuilt.
		const uint16_t run_time = FLAG(_cell_fire_mark_bit) | FLAG(_cell_model_covered_bit) | FLAG(_cell_connector_mark_bit);
		// The old surface bit is dropped here too; otherwise the listing below would pick up cells
		// that are now dry.
		uint16_t flags = static_cast<uint16_t>((cell.flags & run_time) | primary_type | secondary_type << 4);
		if (primary) flags |= primary_bit;
		if (secondary) flags |= secondary_bit;
		if (primary || secondary) flags |= surface_bit;
		cell.flags = flags;
	}

	// Points near covered ones take their media height.
	// Only the cells rebuilt above count: the last row and column keep
	// their old flags, which say nothing of the new coverage.
	std::vector<int32_t> listed;
	// The covered cells are listed before any spreading, so points marked by the spread don't
	// spread further themselves.
	for (int32_t j = 0; j < height - 1; j++)
	for (int32_t i = 0; i < width - 1; i++)
	{
		if (cell_at(i, j).flags & surface_bit) listed.push_back(j * width + i);
	}
	for (int32_t index : listed)
	{
		int32_t i = index % width, j = index / width;
		int16_t media_height = mesh_cells()[index].media_height;
		for (int32_t y = std::max(j - MEDIA_COVERAGE_SPREAD, 0); y <= std::min(j + MEDIA_COVERAGE_SPREAD, height - 1); y++)
		for (int32_t x = std::max(i - MEDIA_COVERAGE_SPREAD, 0); x <= std::min(i + MEDIA_COVERAGE_SPREAD, width - 1); x++)
		{
			mesh_cell &near = cell_at(x, y);
			// Covered cells keep their own height, and a point within reach of several takes it
			// from the first in row order.
			if (near.flags & surface_bit) continue;
			near.flags |= surface_bit;
			near.media_height = media_height;
		}
	}
	// Runs once flags and media heights are final, since the media type set above is only
	// provisional.
	for (int32_t cy = 0; cy < height - 1; cy++)
	for (int32_t cx = 0; cx < width - 1; cx++) mesh_grid_rederive_terrain(mesh_cells(), width, height, cx, cy);
	mesh_update_derived_data(0, 0, width, height);
	if (!mesh_rebuild_lod())
	{
		*error = "The LOD grid can't be rebuilt.";
		return false;
	}
	return true;
}
