// mesh_editing.cpp: media depth classes, the LOD grid and its forcing.
#include "mesh_editing.h"

#include "error_manager.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

// The edge bits a cell of a block stands for: a, b, c, e in that order.
static const uint16_t cell_edge_bits[4] = {0x9, 0x3, 0x6, 0xC};
// Where a cell's primary and secondary media bits go in the word.
static const int8_t primary_media_bit[4] = {8, 10, 11, 13};
// Bits 8 to 15 pair up by block edge: 8 and 9 (primary of a, secondary of b) lie on the top edge,
// 10 and 11 on the right, 12 and 13 on the bottom, 14 and 15 on the left. The masks in
// mesh_grid_lod_word rely on this order.
static const int8_t secondary_media_bit[4] = {15, 9, 12, 14};

// Each limit is exclusive, so a depth equal to one falls in the next deeper class. A negative
// depth, ground above the media surface, counts as the shallowest class.
int16_t media_depth_class(int32_t depth)
{
	if (depth < DWARF_DEPTH_MEDIA_LIMIT) return _terrain_dwarf_depth_media;
	if (depth < HUMAN_DEPTH_MEDIA_LIMIT) return _terrain_human_depth_media;
	if (depth < GIANT_DEPTH_MEDIA_LIMIT) return _terrain_giant_depth_media;
	return _terrain_deep_media;
}

// Both sizes must be even because each LOD word stands for a block of 2 × 2 points.
static bool grid_is_usable(const mesh_cell *cells, int32_t width, int32_t height)
{
	return cells && width >= 2 && height >= 2 && !(width & 1) && !(height & 1);
}

// Only a triangle whose terrain is already one of the media types is reclassified; the media bits
// in the flags are not consulted.
void mesh_grid_rederive_terrain(mesh_cell *cells, int32_t width, int32_t height, int32_t i, int32_t j)
{
	if (!cells || i < 0 || j < 0 || i >= width || j >= height) return;
	mesh_cell &cell = cells[static_cast<size_t>(j) * width + i];
	int16_t primary = static_cast<int16_t>(cell.flags & TERRAIN_TYPE_MASK);
	int16_t secondary = static_cast<int16_t>((cell.flags >> 4) & TERRAIN_TYPE_MASK);
	if (primary >= NUMBER_OF_MEDIA_TERRAIN_TYPES && secondary >= NUMBER_OF_MEDIA_TERRAIN_TYPES) return;

	// Grass stays the result for media terrain in the last row or column.
	int16_t depth_class = _terrain_grass;
	// The last row and column have no cell of their own to hold media.
	if (i < width - 1 && j < height - 1)
	{
		// The two corners off the diagonal; even cells run (i, j) to (i+1, j+1).
		bool odd = ((i ^ j) & 1) != 0;
		// An even cell compares (i+1, j) with (i, j+1), an odd cell (i, j) with (i+1, j+1).
		const mesh_cell &first = odd ? cell : cells[static_cast<size_t>(j) * width + i + 1];
		const mesh_cell &second = odd ? cells[static_cast<size_t>(j + 1) * width + i + 1] : cells[static_cast<size_t>(j + 1) * width + i];
		// The shallower corner decides for both triangles: with media at 300 over ground at 100
		// and 250, the depths are 200 and 50, and 50 is classed.
		int32_t depth = std::min<int32_t>(first.media_height - first.height, second.media_height - second.height);
		depth_class = media_depth_class(depth);
	}
	if (primary < NUMBER_OF_MEDIA_TERRAIN_TYPES) primary = depth_class;
	if (secondary < NUMBER_OF_MEDIA_TERRAIN_TYPES) secondary = depth_class;
	// The flag bits from 8 up are kept. Primary 1 with secondary 6 gives a low byte of 0x61.
	cell.flags = static_cast<uint16_t>((cell.flags & ~0xFF) | primary | secondary << 4);
}

uint16_t mesh_grid_lod_word(const mesh_cell *cells, int32_t width, int32_t height, int32_t u, int32_t v)
{
	if (!grid_is_usable(cells, width, height) || u < 0 || v < 0 || u >= width / 2 || v >= height / 2) return 0;
	int32_t x = 2 * u, y = 2 * v;
	// The last block has no points beyond it, so its far points fall back on its own. With width
	// 64 and u = 31, x is 62 and g is 63, which makes f the same point as b.
	int32_t g = std::min(x + 2, width - 1), l = std::min(y + 2, height - 1);
	auto at = [&](int32_t px, int32_t py) -> const mesh_cell & { return cells[static_cast<size_t>(py) * width + px]; };
	const mesh_cell *block[4] = {&at(x, y), &at(x + 1, y), &at(x + 1, y + 1), &at(x, y + 1)}; // a, b, c, e
	int32_t a = block[0]->height, b = block[1]->height, c = block[2]->height, e = block[3]->height;
	int32_t f = at(g, y).height, k = at(g, y + 1).height, m = at(g, l).height, o = at(x + 1, l).height, t = at(x, l).height;

	uint16_t word = 0;
	// Compares twice the middle height with the sum of the ends, which avoids halving. Ends 100
	// and 200 with a middle of 180 give |300 - 360| = 60, twice the 30 by which the middle leaves
	// the straight line.
	auto bend = [&](int32_t p, int32_t q, int32_t mid, uint16_t bits) {
		if (std::abs(p + q - 2 * mid) > MESH_LOD_DETAIL_THRESHOLD) word |= bits;
	};
	bend(f, a, b, 1);
	bend(m, f, k, 2);
	bend(t, m, o, 4);
	bend(t, a, e, 8);
	// These two lines run through the middle of the block, down its centre column and along its
	// centre row. A bend there belongs to no single edge, so it asks for all four.
	bend(o, b, c, 15);
	bend(e, k, c, 15);

	for (int corner = 0; corner < 4; corner++)
	{
		const mesh_cell *cell = block[corner];
		if (cell->second_link != NONE) word |= cell_edge_bits[corner];
		// Each corner sets either its edge bits for a model or its own uncovered bit here, never
		// both.
		if (TEST_FLAG(cell->flags, _cell_model_covered_bit)) word |= cell_edge_bits[corner];
		else word |= static_cast<uint16_t>(1u << (_lod_first_uncovered_bit + corner));
		if (TEST_FLAG(cell->flags, _cell_primary_media_bit)) word |= static_cast<uint16_t>(1u << primary_media_bit[corner]);
		if (TEST_FLAG(cell->flags, _cell_secondary_media_bit)) word |= static_cast<uint16_t>(1u << secondary_media_bit[corner]);
	}
	// Media edges need detail where the surface meets the ground.
	if (word & 0x0300) word |= 0x1;
	// 0x0C00 holds the primary media bits of b and c, the two corners on the right edge.
	if (word & 0x0C00) word |= 0x2;
	if (word & 0x3000) word |= 0x4;
	if (word & 0xC000) word |= 0x8;
	// Fully under media: nothing of the ground shows.
	if (word >= MESH_LOD_ALL_UNDER_MEDIA) word &= static_cast<uint16_t>(~MESH_LOD_ALL_EDGES);
	return word;
}

// The count must match the grid exactly, since the words are indexed by row from the map's width.
// The product is taken in 64 bits so that it cannot overflow.
static bool lod_size_matches(int32_t width, int32_t height, int32_t word_count)
{
	return width >= 2 && height >= 2 && !(width & 1) && !(height & 1) && word_count > 0 &&
		static_cast<int64_t>(width / 2) * (height / 2) == word_count;
}

// A word takes the edges its neighbours in the flat array need; the
// neighbours are clamped to the array's ends.
static void propagate_word(int16_t *words, int32_t word_count, int32_t row_words, int32_t index)
{
	uint16_t word = static_cast<uint16_t>(words[index]);
	uint16_t above = static_cast<uint16_t>(words[std::max(0, index - row_words)]);
	uint16_t below = static_cast<uint16_t>(words[std::min(word_count - 1, index + row_words)]);
	uint16_t next = static_cast<uint16_t>(words[std::min(word_count - 1, index + 1)]);
	uint16_t previous = static_cast<uint16_t>(words[std::max(0, index - 1)]);
	// An edge between two blocks is held in both words, as the bottom of one and the top of the
	// other. Bits are only added here, never cleared.
	if (!TEST_FLAG(word, _lod_top_edge_bit) && TEST_FLAG(above, _lod_bottom_edge_bit)) word |= FLAG(_lod_top_edge_bit);
	if (!TEST_FLAG(word, _lod_right_edge_bit) && TEST_FLAG(next, _lod_left_edge_bit)) word |= FLAG(_lod_right_edge_bit);
	if (!TEST_FLAG(word, _lod_bottom_edge_bit) && TEST_FLAG(below, _lod_top_edge_bit)) word |= FLAG(_lod_bottom_edge_bit);
	if (!TEST_FLAG(word, _lod_left_edge_bit) && TEST_FLAG(previous, _lod_right_edge_bit)) word |= FLAG(_lod_left_edge_bit);
	words[index] = static_cast<int16_t>(word);
}

// The rectangle is in mesh points with both ends included. Words are first recomputed from the
// cells, then matched with their neighbours.
void mesh_grid_refresh_lod(const mesh_cell *cells, int32_t width, int32_t height, int16_t *words, int32_t word_count, int32_t x0,
	int32_t y0, int32_t x1, int32_t y1)
{
	if (!cells || !words || !lod_size_matches(width, height, word_count)) return;
	int32_t row_words = width / 2, rows = height / 2;
	// A block also reads the first points of the next one, so a changed point affects the block
	// before its own. Point 10 is in block 5 but is also the far point of block 4; the range
	// becomes 4 to 6.
	int32_t u0 = std::max(0, x0 / 2 - 1), u1 = std::min(row_words - 1, x1 / 2 + 1);
	int32_t v0 = std::max(0, y0 / 2 - 1), v1 = std::min(rows - 1, y1 / 2 + 1);
	if (u0 > u1 || v0 > v1) return;
	for (int32_t v = v0; v <= v1; v++)
	for (int32_t u = u0; u <= u1; u++)
	{
		// The word is built afresh, so edges added earlier by mesh_grid_force_lod or by a
		// neighbour are lost here.
		words[v * row_words + u] = static_cast<int16_t>(mesh_grid_lod_word(cells, width, height, u, v));
	}
	// This needs a pass of its own: in the first one, a word would see neighbours not yet
	// recomputed, and its added edges could come from old data.
	for (int32_t v = v0; v <= v1; v++)
	for (int32_t u = u0; u <= u1; u++)
	{
		propagate_word(words, word_count, row_words, v * row_words + u);
	}
}

// The forced area is the square of blocks around the center, not a circle.
void mesh_grid_force_lod(int16_t *words, int32_t word_count, int32_t width, int32_t height, world_point2d center, world_distance radius)
{
	if (!words || radius < 0 || !lod_size_matches(width, height, word_count)) return;
	int32_t row_words = width / 2, rows = height / 2;
	// Blocks are 2 cells, 1024 world units, across.
	int64_t u0 = (static_cast<int64_t>(center.x) - radius) >> (WORLD_ONE_BITS + 1);
	// The sums are 64-bit so a large radius cannot overflow, and the shift rounds down, so -1
	// gives block -1 rather than 0. A center at 3000 with radius 500 covers blocks 2 to 3.
	int64_t u1 = (static_cast<int64_t>(center.x) + radius) >> (WORLD_ONE_BITS + 1);
	int64_t v0 = (static_cast<int64_t>(center.y) - radius) >> (WORLD_ONE_BITS + 1);
	int64_t v1 = (static_cast<int64_t>(center.y) + radius) >> (WORLD_ONE_BITS + 1);
	// Tested before the clamping below, while the numbers still show that the square misses the
	// map.
	if (u1 < 0 || v1 < 0 || u0 >= row_words || v0 >= rows) return;
	u0 = std::max<int64_t>(u0, 0);
	v0 = std::max<int64_t>(v0, 0);
	u1 = std::min<int64_t>(u1, row_words - 1);
	v1 = std::min<int64_t>(v1, rows - 1);
	for (int64_t v = v0; v <= v1; v++)
	for (int64_t u = u0; u <= u1; u++)
	{
		words[v * row_words + u] = static_cast<int16_t>(words[v * row_words + u] | MESH_LOD_ALL_EDGES);
	}
	// The words around share an edge (or a corner) with the forced ones.
	for (int64_t v = v0 - 1; v <= v1 + 1; v++)
	for (int64_t u = u0 - 1; u <= u1 + 1; u++)
	{
		// Forced words already have all four edges, so only the ring one word wide around them can
		// gain any.
		bool inside = u >= u0 && u <= u1 && v >= v0 && v <= v1;
		if (inside || u < 0 || v < 0 || u >= row_words || v >= rows) continue;
		propagate_word(words, word_count, row_words, static_cast<int32_t>(v * row_words + u));
	}
}

// The loaded map -------------------------------------------------------------

void mesh_rederive_all_terrain(void)
{
	mesh_cell *cells = mesh_cells();
	int32_t width = mesh_width(), height = mesh_height();
	if (!cells) return;
	for (int32_t j = 0; j < height; j++)
	for (int32_t i = 0; i < width; i++)
	{
		// The order of cells does not matter: each call reads heights, which none of them changes,
		// and writes only its own cell's flags.
		mesh_grid_rederive_terrain(cells, width, height, i, j);
	}
}

bool mesh_rebuild_lod(void)
{
	const mesh_cell *cells = mesh_cells();
	int32_t width = mesh_width(), height = mesh_height();
	if (!VCHECK(cells && width >= 2 && height >= 2)) return false;
	int32_t word_count = (width / 2) * (height / 2);
	std::vector<int16_t> words;
	try
	{
		words.assign(static_cast<size_t>(word_count), 0);
	}
	catch (const std::bad_alloc &)
	{
		// Without memory for new words the old ones are dropped too, so no LOD data out of step
		// with the cells stays behind.
		mesh_set_lod_data(nullptr, 0);
		RECORD_ERROR(_error_out_of_memory, "couldn't reallocate #%d bytes for mesh LOD data.", word_count * 2);
		return false;
	}
	// The whole map at once is the refresh of every point.
	mesh_grid_refresh_lod(cells, width, height, words.data(), word_count, 0, 0, width - 1, height - 1);
	// The words are built in a separate buffer and handed over complete; the result is that of the
	// setter.
	return mesh_set_lod_data(words.data(), word_count);
}

void mesh_refresh_lod(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
	int32_t word_count = 0;
	int16_t *words = mesh_lod_data_for_update(&word_count);
	// Without LOD data, or with a count that does not fit the map, this changes nothing.
	mesh_grid_refresh_lod(mesh_cells(), mesh_width(), mesh_height(), words, word_count, x0, y0, x1, y1);
}

// Forced edges last only until a refresh or rebuild recomputes their words, so force again after
// either.
void mesh_force_lod(world_point2d center, world_distance radius)
{
	int32_t word_count = 0;
	int16_t *words = mesh_lod_data_for_update(&word_count);
	mesh_grid_force_lod(words, word_count, mesh_width(), mesh_height(), center, radius);
}
