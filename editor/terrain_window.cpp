// terrain_window.cpp: the flood fill and the Terrain Types window's click.

#include "terrain_window.h"

#include "terrain_utils.h"

#include "mesh.h"

#include <algorithm>

// Fills connected terrain triangles from a starting cell with the current type, and handles the
// click and swatch colours of the Terrain Types window. The fill walks a list of cells breadth
// first, taking walls as a bit mask of types it may not enter, which flood_fill_walls_for can
// build. The click sets the current type that a later fill or brush stroke uses.
struct fill_cell
{
	int16_t x, y;
};

uint16_t flood_fill_walls_for(int16_t terrain_type)
{
	// Every bit but the given type's is set, so the fill stays within that type: type 6 gives
	// 0xFFBF.
	return static_cast<uint16_t>(~(1u << (terrain_type & TERRAIN_TYPE_MASK)));
}

int32_t flood_fill_terrain(int32_t x, int32_t y, uint16_t walls)
{
	mesh_cell *cells = mesh_cells();
	int32_t width = mesh_width(), height = mesh_height();
	if (!cells || x < 0 || y < 0 || x >= width || y >= height) return 0;

	// A fixed list, each cell once: the fill's cost is bounded by 512 × 512 comparisons.
	fill_cell list[MAXIMUM_FLOOD_FILL_CELLS];
	int32_t count = 0, next = 0;
	list[count++] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
	uint16_t type = static_cast<uint16_t>(get_current_terrain_type() & TERRAIN_TYPE_MASK);
	int32_t left = x, top = y, right = x, bottom = y;
	bool full = false;

	while (next < count && !full)
	{
		fill_cell cell = list[next++];
		mesh_cell &mesh = cells[static_cast<size_t>(cell.y) * width + cell.x];
		// Both triangles are tested before either is written, and a wall triangle is neither
		// changed nor crossed. The cell is handled once, so both open triangles are filled
		// together, whichever edge led here.
		bool primary = !(walls & (1u << (mesh.flags & TERRAIN_TYPE_MASK)));
		bool secondary = !(walls & (1u << ((mesh.flags >> 4) & TERRAIN_TYPE_MASK)));
		if (secondary) mesh.flags = static_cast<uint16_t>((mesh.flags & ~0xF0) | type << 4);
		if (primary) mesh.flags = static_cast<uint16_t>((mesh.flags & ~0x0F) | type);
		left = std::min<int32_t>(left, cell.x);
		right = std::max<int32_t>(right, cell.x);
		top = std::min<int32_t>(top, cell.y);
		bottom = std::max<int32_t>(bottom, cell.y);

		// The neighbours across the outer edges of the filled triangles:
		// below, right, above, left.
		bool even = ((cell.x + cell.y) & 1) == 0;
		// The diagonal alternates from cell to cell like a chessboard. The right edge always
		// belongs to the primary triangle and the left to the secondary, but top and bottom swap:
		// in cell (2, 2) the secondary lies below, in (3, 2) the primary.
		bool below = even ? secondary : primary;
		bool above = even ? primary : secondary;
		const struct
		{
			bool wanted;
			int32_t dx, dy;
		} candidates[4] = {{below, 0, 1}, {primary, 1, 0}, {above, 0, -1}, {secondary, -1, 0}};
		for (const auto &candidate : candidates)
		{
			if (!candidate.wanted) continue;
			int32_t nx = cell.x + candidate.dx, ny = cell.y + candidate.dy;
			if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
			bool listed = false;
			// The whole list is searched, cells already done included, so none is queued twice and
			// the fill ends even when the new type is not a wall.
			for (int32_t index = 0; index < count && !listed; index++) listed = list[index].x == nx && list[index].y == ny;
			if (listed) continue;
			if (count == MAXIMUM_FLOOD_FILL_CELLS)
			{
				full = true;
				break;
			}
			list[count++] = {static_cast<int16_t>(nx), static_cast<int16_t>(ny)};
		}
	}
	mesh_cells_changed(left, top, right + 1, bottom + 1);
	// Counts the cells taken from the list, including any whose triangles were both walls; a start
	// on the map thus gives at least 1.
	return next;
}

bool terrain_window_click(int32_t y)
{
	// Tested before the division, which rounds toward zero and would turn a small negative y into
	// row 0.
	if (y < 0) return false;
	int32_t row = y / TERRAIN_WINDOW_ROW_HEIGHT;
	if (row >= MAXIMUM_NUMBER_OF_TERRAIN_TYPES) return false;
	return set_current_terrain_type(static_cast<int16_t>(row));
}

terrain_swatch_color terrain_window_swatch_color(int16_t terrain_type)
{
	terrain_type_color_value color = terrain_type_color(terrain_type);
	uint32_t overlay = terrain_type_overlay(terrain_type);
	// The modulo makes an overlay of 0 give a rest of 0, not 65536, so grass comes out black and
	// is turned white below. For "sloped", overlay 32768 gives rest 32768 and white 127; red is 64
	// + 127 = 191 and the others 127.
	uint32_t rest = (65536 - overlay) % 65536;
	uint32_t white = (255 * overlay) >> 16;
	auto channel = [&](uint16_t value) { return static_cast<uint8_t>((((value >> 8) * rest) >> 16) + white); };
	terrain_swatch_color swatch = {channel(color.red), channel(color.green), channel(color.blue)};
	if (swatch.red == 0 && swatch.green == 0 && swatch.blue == 0) swatch = {255, 255, 255};
	return swatch;
}
