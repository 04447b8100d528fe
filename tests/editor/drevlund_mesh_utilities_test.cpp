// drevlund_mesh_utilities_test.cpp: the point operations with their
// refresh, the depth classes, the LOD grid, shift and resize, and the
// arguments every operation refuses, on maps built by our own writer.
#include "../engine/mesh_test_support.h"

#include "drevlund_mesh_utilities.h"
#include "mesh_editing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// The low byte of a cell's flags holds two terrain types of four bits, one for each triangle of
// the cell; this is grass in both.
const uint16_t grass = _terrain_grass | _terrain_grass << 4;
// Marks both triangles as under media, and the cell as having a media surface. The terrain bits
// stay 0, the shallowest depth class.
const uint16_t media_flags = FLAG(_cell_primary_media_bit) | FLAG(_cell_secondary_media_bit) | FLAG(_cell_media_surface_bit);

// A flat, dry map of grass; links -1 as a load leaves them.
map_fixture flat_map(int16_t submesh_width = 2, int16_t submesh_height = 2)
{
	// A submesh is 32 points on a side, so the default of 2 × 2 submeshes gives a map of 64 × 64
	// points.
	map_fixture map;
	map.submesh_width = submesh_width;
	map.submesh_height = submesh_height;
	map.carried_patterns = false;
	map.cells.assign(static_cast<size_t>(fixture_width(map)) * fixture_height(map), mesh_cell{0, 0, grass, NONE, 0, NONE});
	return map;
}

// Cells are stored row by row. The reference points into the fixture's vector, so it must not be
// kept across a new assignment of cells, and changes count only when made before load.
mesh_cell &fixture_cell(map_fixture *map, int32_t i, int32_t j)
{
	return map->cells[static_cast<size_t>(j) * fixture_width(*map) + i];
}

// A cell of a 4 × 4 grid.
mesh_cell &cell_at(std::vector<mesh_cell> *cells, int32_t i, int32_t j)
{
	return (*cells)[static_cast<size_t>(j) * 4 + i];
}

uint16_t terrain_of(const mesh_cell *cell)
{
	return static_cast<uint16_t>(cell->flags & 0xFF);
}

// Adds the mesh utilities to the engine's mesh fixture: they start after it and are disposed of
// before it goes.
class mesh_utilities_test : public mesh_test
{
protected:
	void SetUp() override
	{
		mesh_test::SetUp();
		mesh_utilities_start();
	}

	void TearDown() override
	{
		mesh_utilities_dispose();
		mesh_test::TearDown();
	}

	// Kept so that a test can save, reopen and load the same map again.
	tag map_tag = 0;

	// Writes and loads the map; false when it does not load.
	bool load(const map_fixture &map)
	{
		map_tag = write_map(build_map_data(map, landscape));
		return mesh_load_map(map_tag);
	}

	static std::vector<mesh_cell> cells_now()
	{
		// Returns a copy rather than the live cells, so a snapshot stays as it was while the map
		// is edited or resized.
		return std::vector<mesh_cell>(mesh_cells(), mesh_cells() + static_cast<size_t>(mesh_width()) * mesh_height());
	}

	// A marker with a palette entry of its own type, so that the map saves and loads.
	static marker_data *add_marker(int16_t type, world_distance x, world_distance y)
	{
		marker_palette_entry entry;
		memset(&entry, 0, sizeof(entry));
		entry.type = type;
		entry.definition = static_cast<tag>(NONE);
		entry.team = NONE;
		entry.definition_index = NONE;
		// The palette entry has to be there before the marker of its type. Null tells the test
		// that the entry was refused.
		if (!marker_palette_add(&entry)) return nullptr;
		marker_data marker;
		memset(&marker, 0, sizeof(marker));
		marker.type = type;
		marker.location = {x, y, 0};
		// NONE in both fields marks a marker without an object; the zero left by memset would be a
		// valid index.
		marker.object_index = marker.object_identifier = NONE;
		return marker_add(&marker);
	}
};

// Point operations ------------------------------------------------------------------

TEST_F(mesh_utilities_test, ground_height_under_media_stops_at_the_media_surface)
{
	map_fixture map = flat_map();
	// Cell (10, 10) holds human-depth media 300 above the ground.
	for (int32_t j = 9; j <= 12; j++)
	for (int32_t i = 9; i <= 12; i++)
	{
		// The block from 9 to 12 takes in the corners of cell (10, 10) and the points around them,
		// so the media has one level surface there.
		fixture_cell(&map, i, j).media_height = 300;
	}
	// A depth of 300 lies in 128..383, class 1, so the terrain written here agrees with the
	// heights.
	fixture_cell(&map, 10, 10).flags = _terrain_human_depth_media | _terrain_human_depth_media << 4 | media_flags;
	ASSERT_TRUE(load(map));

	struct row
	{
		int32_t i, j, height, expected;
	};
	// The rows run on the same map, each overwriting the height before it. At (10, 10) a request
	// for 500 ends at min(500, 300) = 300. The dry point takes both ends of the 16-bit range
	// unchanged.
	const row rows[] = {
		{10, 10, 500, 300}, // above the media: held at its surface
		{10, 10, 300, 300},
		{10, 10, -50, -50},
		{20, 20, 500, 500}, // dry ground takes any height
		{20, 20, -32768, -32768},
		{20, 20, 32767, 32767},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(std::to_string(row.i) + "," + std::to_string(row.j) + " <- " + std::to_string(row.height));
		ASSERT_TRUE(mesh_set_ground_height(row.i, row.j, row.height));
		EXPECT_EQ(mesh_get_cell(row.i, row.j)->height, row.expected);
	}
	EXPECT_TRUE(mesh_utilities_take_map_changed());
	// Taking the mark also clears it, so a second call without an edit in between returns false.
	EXPECT_FALSE(mesh_utilities_take_map_changed());
}

TEST_F(mesh_utilities_test, point_refresh_recomputes_the_normals_around_the_point)
{
	ASSERT_TRUE(load(flat_map()));
	// Taken before the edit as the reference for a level cell, so the test does not depend on how
	// normals are encoded.
	uint16_t flat = mesh_get_cell(5, 5)->normals;
	ASSERT_TRUE(mesh_set_ground_height(5, 5, 400));
	// The four cells that have (5, 5) as a corner tilt; one further away does not.
	for (int32_t j = 4; j <= 5; j++)
	for (int32_t i = 4; i <= 5; i++)
	{
		EXPECT_NE(mesh_get_cell(i, j)->normals, flat) << i << "," << j;
	}
	EXPECT_EQ(mesh_get_cell(8, 8)->normals, flat);
	// Only the normals: a model's mark set by the simulation stays.
	SET_FLAG(mesh_get_cell(6, 6)->flags, _cell_model_covered_bit, true);
	ASSERT_TRUE(mesh_set_ground_height(6, 6, 100));
	EXPECT_TRUE(TEST_FLAG(mesh_get_cell(6, 6)->flags, _cell_model_covered_bit));
}

TEST_F(mesh_utilities_test, media_depth_classes_have_their_thresholds)
{
	// Each threshold belongs to the deeper class: 127 is class 0 and 128 class 1, then 384 and 768
	// begin classes 2 and 3. Ground above the media gives a negative depth and class 0. The 70000
	// shows that a depth wider than 16 bits must not wrap.
	const struct
	{
		int32_t depth;
		int16_t expected;
	} rows[] = {{-500, 0}, {0, 0}, {127, 0}, {128, 1}, {383, 1}, {384, 2}, {767, 2}, {768, 3}, {70000, 3}};
	for (const auto &row : rows) EXPECT_EQ(media_depth_class(row.depth), row.expected) << row.depth;
}

TEST_F(mesh_utilities_test, a_media_triangle_takes_the_smaller_off_diagonal_depth)
{
	map_fixture map = flat_map();
	// Media lies 100 above the ground across the map, class 0, but just the two cells flagged
	// below count as being under it.
	for (mesh_cell &cell : map.cells) cell.media_height = 100;
	// (10, 10) is even: its off-diagonal corners are (11, 10) and (10, 11);
	// (13, 10) is odd: (13, 10) and (14, 11).
	fixture_cell(&map, 10, 10).flags = media_flags; // dwarf-depth in both triangles
	fixture_cell(&map, 13, 10).flags = media_flags;
	ASSERT_TRUE(load(map));

	struct row
	{
		const char *what;
		int32_t i, j, media_height; // the point raised
		int32_t cell_i, cell_j;
		uint16_t expected;
	};
	// The rows build on each other. After the first, (11, 10) is at 400 and (10, 11) still at 100,
	// so the smaller depth is 100, class 0. The second raises (10, 11) to 400 as well: class 2 in
	// both triangles, 0x22. For the odd cell both corners at 1000 give 0x33, and lowering one to 0
	// brings it back to 0x00.
	const row rows[] = {
		{"one corner 300 higher: the other stays 100 deep", 11, 10, 400, 10, 10, 0x00},
		{"both corners 400 deep", 10, 11, 400, 10, 10, 0x22},
		{"a diagonal corner does not count", 13, 11, 900, 13, 10, 0x00},
		{"odd cell, one corner", 13, 10, 1000, 13, 10, 0x00},
		{"odd cell, both corners deep", 14, 11, 1000, 13, 10, 0x33},
		{"lowered to the ground", 14, 11, 0, 13, 10, 0x00},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.what);
		ASSERT_TRUE(mesh_set_media_height(row.i, row.j, row.media_height));
		// The point raised and the cell examined differ in several rows, so this also shows that
		// setting a point refreshes the cells that use it as a corner.
		EXPECT_EQ(terrain_of(mesh_get_cell(row.cell_i, row.cell_j)), row.expected);
	}
	// Dry neighbours keep their grass.
	EXPECT_EQ(terrain_of(mesh_get_cell(12, 10)), grass);
}

TEST_F(mesh_utilities_test, media_in_the_last_row_or_column_turns_to_grass)
{
	map_fixture map = flat_map();
	for (mesh_cell &cell : map.cells) cell.media_height = 300;
	// Points run from 0 to 63. A cell in the last row or column lacks the corners beyond it, so no
	// media depth can be worked out for its triangles.
	const int32_t last = 63;
	// The second triangle is rocky, which is not a media terrain, so it has to survive although
	// both media bits are set.
	fixture_cell(&map, last, 5).flags = _terrain_human_depth_media | _terrain_rocky << 4 | media_flags;
	fixture_cell(&map, 7, last).flags = _terrain_deep_media | _terrain_deep_media << 4 | media_flags;
	fixture_cell(&map, last, last).flags = media_flags;
	ASSERT_TRUE(load(map));

	// Any refresh that reaches the point will do, including a neighbour's.
	ASSERT_TRUE(mesh_set_media_height(last, 5, 400));
	EXPECT_EQ(terrain_of(mesh_get_cell(last, 5)), _terrain_grass | _terrain_rocky << 4);
	// Point (8, 62) touches (7, 63) diagonally, so the change comes from a neighbour's refresh and
	// from a ground edit, not a media edit.
	ASSERT_TRUE(mesh_set_ground_height(8, last - 1, 10));
	EXPECT_EQ(terrain_of(mesh_get_cell(7, last)), grass);
	// Refreshing without changing a height is enough to correct the corner cell.
	ASSERT_TRUE(mesh_refresh_point(last, last));
	EXPECT_EQ(terrain_of(mesh_get_cell(last, last)), grass);
}

TEST_F(mesh_utilities_test, rederiving_all_terrain_sets_every_media_triangle)
{
	map_fixture map = flat_map();
	for (mesh_cell &cell : map.cells) cell.media_height = 500;
	for (int32_t i = 0; i < 64; i++) fixture_cell(&map, i, 20).flags = media_flags; // dwarf in the file, giant in truth
	ASSERT_TRUE(load(map));
	mesh_rederive_all_terrain();
	// Media at 500 over ground at 0 lies in 384..767, class 2, so both triangles become 2. The
	// loop stops at 62 because column 63 is the last one and turns to grass.
	for (int32_t i = 0; i < 63; i++) EXPECT_EQ(terrain_of(mesh_get_cell(i, 20)), 0x22) << i;
	EXPECT_EQ(terrain_of(mesh_get_cell(63, 20)), grass);
	// This cell has the same media height but no media bits, so height alone does not make it
	// media.
	EXPECT_EQ(terrain_of(mesh_get_cell(5, 21)), grass);
}

// Whole-map operations -----------------------------------------------------------------

TEST_F(mesh_utilities_test, edge_height_and_impassable_border_touch_only_the_border)
{
	ASSERT_TRUE(load(flat_map()));
	ASSERT_TRUE(mesh_set_edge_height(700));
	ASSERT_TRUE(mesh_make_border_impassable());
	for (int32_t j = 0; j < 64; j++)
	for (int32_t i = 0; i < 64; i++)
	{
		// The two operations cover different widths. Heights change at 0, 62 and 63, while the
		// impassable band is two cells at the low side and four at the high side. Point (61, 30),
		// for instance, keeps height 0 but becomes impassable.
		bool edge = i == 0 || i >= 62 || j == 0 || j >= 62;
		bool border = i < 2 || i >= 60 || j < 2 || j >= 60;
		const mesh_cell *cell = mesh_get_cell(i, j);
		ASSERT_EQ(cell->height, edge ? 700 : 0) << i << "," << j;
		// 0xFF is the impassable type in both triangles; cells inside the band must keep both
		// their grass and their height.
		ASSERT_EQ(terrain_of(cell), border ? 0xFF : grass) << i << "," << j;
	}
}

TEST_F(mesh_utilities_test, all_media_heights_rederive_the_media_terrain)
{
	map_fixture map = flat_map();
	fixture_cell(&map, 30, 30).flags = media_flags;
	ASSERT_TRUE(load(map));
	ASSERT_TRUE(mesh_set_all_media_heights(800));
	// Dry cells take the new media height too; their terrain is left to the media bits.
	for (const mesh_cell &cell : cells_now()) ASSERT_EQ(cell.media_height, 800);
	// 800 above the ground is past the threshold of 768, so both triangles are class 3.
	EXPECT_EQ(terrain_of(mesh_get_cell(30, 30)), 0x33);
}

// LOD grid -----------------------------------------------------------------------------

TEST_F(mesh_utilities_test, a_flat_dry_map_has_only_uncovered_lod_words)
{
	ASSERT_TRUE(load(flat_map()));
	ASSERT_TRUE(mesh_rebuild_lod());
	int32_t count = 0;
	const int16_t *words = mesh_lod_data(&count);
	// One word describes a block of 2 × 2 cells, so 64 points on a side give 32 words.
	ASSERT_EQ(count, 32 * 32);
	// The words are stored signed. The cast keeps a word with its top bit set from turning
	// negative in the comparison.
	for (int32_t index = 0; index < count; index++) ASSERT_EQ(static_cast<uint16_t>(words[index]), 0x00F0) << index;
}

TEST_F(mesh_utilities_test, lod_words_follow_bends_models_links_and_media)
{
	// The change is a plain function pointer, so the lambdas in the rows must not capture
	// anything.
	struct row
	{
		const char *what;
		void (*change)(std::vector<mesh_cell> *cells); // on a flat 4 × 4 grid
		uint16_t word_00;                              // block (0, 0)
	};
	// The low four bits mark edges: 1 top, 2 right, 4 bottom, 8 left. The next four stand for the
	// cells and are cleared where a model covers one, so a model over b turns 0xF0 into 0xD0 and
	// adds top and right, 0xD3. The high byte carries the media bits. Point (2, 0) is the top
	// right corner, so at 129 it marks two edges, while at 128 it marks none.
	const row rows[] = {
		{"flat", [](std::vector<mesh_cell> *) {}, 0x00F0},
		{"top edge bent by 129", [](std::vector<mesh_cell> *cells) { cell_at(cells, 1, 0).height = 65; }, 0x00F1},
		{"bend of exactly 128", [](std::vector<mesh_cell> *cells) { cell_at(cells, 2, 0).height = 128; }, 0x00F0},
		{"bend of 129 on the top edge only", [](std::vector<mesh_cell> *cells) { cell_at(cells, 2, 0).height = 129; }, 0x00F1 | 0x2},
		{"model over cell b", [](std::vector<mesh_cell> *cells) { SET_FLAG(cell_at(cells, 1, 0).flags, _cell_model_covered_bit, true); },
			0x00D0 | 0x3},
		{"link on cell e", [](std::vector<mesh_cell> *cells) { cell_at(cells, 0, 1).second_link = 3; }, 0x00F0 | 0xC},
		{"primary of a under media", [](std::vector<mesh_cell> *cells) { SET_FLAG(cell_at(cells, 0, 0).flags, _cell_primary_media_bit, true); },
			0x01F1},
		{"secondary of c under media",
			[](std::vector<mesh_cell> *cells) { SET_FLAG(cell_at(cells, 1, 1).flags, _cell_secondary_media_bit, true); }, 0x10F4},
		{"all four cells under media",
			[](std::vector<mesh_cell> *cells) {
				// With the whole block under media the high byte is full and no edge is marked,
				// unlike the rows where a single triangle is under media.
				for (int32_t j = 0; j < 2; j++)
				for (int32_t i = 0; i < 2; i++) cell_at(cells, i, j).flags |= media_flags;
			},
			0xFFF0},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.what);
		// Every row starts from a new flat grid, so no change carries over to the next.
		std::vector<mesh_cell> cells(16, mesh_cell{0, 0, grass, NONE, 0, NONE});
		row.change(&cells);
		EXPECT_EQ(mesh_grid_lod_word(cells.data(), 4, 4, 0, 0), row.word_00);
	}
	std::vector<mesh_cell> cells(16, mesh_cell{0, 0, grass, NONE, 0, NONE});
	// A 4 × 4 grid has blocks 0 and 1 in each direction, so block 2 is refused with 0, as is a
	// width that does not divide into blocks.
	EXPECT_EQ(mesh_grid_lod_word(cells.data(), 4, 4, 2, 0), 0) << "outside the grid";
	EXPECT_EQ(mesh_grid_lod_word(cells.data(), 3, 4, 0, 0), 0) << "odd width";
}

TEST_F(mesh_utilities_test, lod_refresh_hands_edges_to_the_neighbours)
{
	// 8 × 8 points: 4 × 4 words. A model over cell (4, 4), the first cell of
	// block (2, 2), needs its top and left edges.
	std::vector<mesh_cell> cells(64, mesh_cell{0, 0, grass, NONE, 0, NONE});
	// Cell (4, 4) is the top left cell of block (2, 2), so the edges it needs are shared with the
	// blocks above and to the left.
	SET_FLAG(cells[4 * 8 + 4].flags, _cell_model_covered_bit, true);
	std::vector<int16_t> words(16, 0);
	mesh_grid_refresh_lod(cells.data(), 8, 8, words.data(), 16, 0, 0, 7, 7);
	// 0xE0 has the bit of the first cell cleared for the model, and 9 is top plus left. The
	// neighbours get the same edges seen from their side: 4, bottom, for the block above and 2,
	// right, for the block before.
	EXPECT_EQ(static_cast<uint16_t>(words[2 * 4 + 2]), 0x00E9);
	EXPECT_EQ(static_cast<uint16_t>(words[1 * 4 + 2]), 0x00F4) << "above: its bottom edge";
	EXPECT_EQ(static_cast<uint16_t>(words[2 * 4 + 1]), 0x00F2) << "before: its right edge";
	EXPECT_EQ(static_cast<uint16_t>(words[2 * 4 + 3]), 0x00F0) << "after: untouched";

	// A refresh of one point reaches one block around it and no further.
	std::vector<int16_t> before = words;
	cells[4 * 8 + 4].flags = grass;
	// A value no refresh of this flat grid would produce, so it shows whether word 0 was written.
	words[0] = 0x1234;
	// The range is the single point (4, 4). With the model gone its block returns to 0x00F0, while
	// block (0, 0) lies two blocks away and must keep its marker value.
	mesh_grid_refresh_lod(cells.data(), 8, 8, words.data(), 16, 4, 4, 4, 4);
	EXPECT_EQ(static_cast<uint16_t>(words[2 * 4 + 2]), 0x00F0);
	EXPECT_EQ(words[0], 0x1234);
	// A word count that does not fit the grid (no LOD data) is left alone.
	mesh_grid_refresh_lod(cells.data(), 8, 8, words.data(), 15, 0, 0, 7, 7);
	// The grid needs 16 words and the call names 15, so nothing may be written, although the range
	// covers the whole grid.
	EXPECT_EQ(words[0], 0x1234);
}

TEST_F(mesh_utilities_test, local_lod_forcing_marks_the_circle)
{
	std::vector<int16_t> words(16 * 16, 0x00F0); // a 32 × 32 grid
	// A block is 1024 units wide, so the centre is the middle of block (5, 5). A radius of 1000
	// reaches from 4632 to 6632 in each direction, which is blocks 4 to 6.
	mesh_grid_force_lod(words.data(), 256, 32, 32, world_point2d{5 * 1024 + 512, 5 * 1024 + 512}, 1000);
	for (int32_t v = 0; v < 16; v++)
	for (int32_t u = 0; u < 16; u++)
	{
		uint16_t word = static_cast<uint16_t>(words[v * 16 + u]);
		// The corner blocks count too: the nearest corner of block (4, 4) is about 724 from the
		// centre, within the radius.
		bool inside = u >= 4 && u <= 6 && v >= 4 && v <= 6;
		if (inside) EXPECT_EQ(word, 0x00FF) << u << "," << v;
		else if (u == 5 && v == 3) EXPECT_EQ(word, 0x00F4);
		else if (u == 7 && v == 5) EXPECT_EQ(word, 0x00F8);
		else if (u < 3 || u > 7 || v < 3 || v > 7)
		{
			// Blocks directly beside the forced ones may have a shared edge marked, and two of
			// those are checked above; from two blocks away nothing may change.
			EXPECT_EQ(word, 0x00F0) << u << "," << v;
		}
	}
	// Circles off the map or with a bad count change nothing.
	std::vector<int16_t> copy = words;
	// The first circle ends left of the map. The second would overflow 32 bits when the radius is
	// added to its centre. The third gives 255 words for a grid that needs 256.
	mesh_grid_force_lod(words.data(), 256, 32, 32, world_point2d{-5000, 100}, 1000);
	mesh_grid_force_lod(words.data(), 256, 32, 32, world_point2d{INT32_MAX, INT32_MAX}, 100);
	mesh_grid_force_lod(words.data(), 255, 32, 32, world_point2d{100, 100}, 100);
	EXPECT_EQ(words, copy);
}

TEST_F(mesh_utilities_test, point_operations_refresh_the_lod_words_around_them)
{
	ASSERT_TRUE(load(flat_map()));
	ASSERT_TRUE(mesh_rebuild_lod());
	// Point (21, 21) is the middle of block (10, 10), which spans points 20 to 22, so raising it
	// bends the block in both directions and all four edges are marked.
	ASSERT_TRUE(mesh_set_ground_height(21, 21, 300));
	int32_t count = 0;
	const int16_t *words = mesh_lod_data(&count);
	ASSERT_EQ(count, 32 * 32);
	EXPECT_EQ(static_cast<uint16_t>(words[10 * 32 + 10]), 0x00FF);
	EXPECT_EQ(static_cast<uint16_t>(words[0]), 0x00F0);
}

// Shift and resize -----------------------------------------------------------------------

TEST_F(mesh_utilities_test, shift_moves_cells_markers_and_map_action_points)
{
	map_fixture map = flat_map();
	// Distinct values in height, flags and media height show that the whole cell moves, not just
	// its height.
	fixture_cell(&map, 0, 0) = mesh_cell{77, 0, 0x1034, NONE, 99, NONE};
	fixture_cell(&map, 63, 3).height = 55; // shifted out
	fixture_cell(&map, 20, 5).height = 44;
	ASSERT_TRUE(load(map));
	ASSERT_NE(add_marker(_marker_scenery, 1000, 2000), nullptr);
	int16_t action = map_action_new(NONE);
	ASSERT_NE(action, NONE);
	world_point2d point = {100, 200};
	// The map action holds a world point, which has to move with the ground just as a marker does.
	ASSERT_NE(map_action_find_or_add_parameter(action, TAG('w', 'h', 'e', 'r'), _parameter_world_point2d, 1, &point), NONE);

	ASSERT_TRUE(mesh_shift_grid_and_markers(16, 0));
	const mesh_cell *moved = mesh_get_cell(16, 0);
	EXPECT_EQ(moved->height, 77);
	EXPECT_EQ(moved->media_height, 99);
	EXPECT_EQ(moved->flags, 0x1034);
	for (int32_t j = 0; j < 64; j++)
	for (int32_t i = 0; i < 16; i++)
	{
		const mesh_cell *vacated = mesh_get_cell(i, j);
		// Vacated cells are cleared to terrain 0, not to the grass of the rest of the map, and
		// their object link is NONE because 0 would be a valid link.
		ASSERT_TRUE(vacated->height == 0 && vacated->flags == 0 && vacated->media_height == 0 && vacated->object_link == NONE) << i << "," << j;
	}
	// The 55 from column 63 must be gone: a shift drops what leaves the map and does not wrap it
	// round to the other side.
	for (int32_t i = 0; i < 64; i++) EXPECT_NE(mesh_get_cell(i, 3)->height, 55);

	int32_t marker_count = 0;
	marker_data *markers = markers_get(&marker_count);
	ASSERT_EQ(marker_count, 1);
	// Positions move by 512 units per cell: 16 × 512 = 8192, so x goes from 1000 to 9192. There
	// was no vertical shift, so y stays.
	EXPECT_EQ(markers[0].location.x, 1000 + 16 * 512);
	EXPECT_EQ(markers[0].location.y, 2000);
	world_point2d shifted;
	ASSERT_TRUE(map_action_get_point(action, TAG('w', 'h', 'e', 'r'), 0, &shifted));
	EXPECT_EQ(shifted.x, 100 + 16 * 512);
	EXPECT_EQ(shifted.y, 200);

	// Back up and left: row 0 is lost, (36, 5) comes to (20, 4).
	ASSERT_TRUE(mesh_shift_grid_and_markers(-16, -1));
	// The 44 started at (20, 5), went to (36, 5) and now returns one row higher. The 77 was in row
	// 0 and is lost, so (0, 0) reads 0.
	EXPECT_EQ(mesh_get_cell(20, 4)->height, 44);
	EXPECT_EQ(mesh_get_cell(0, 0)->height, 0);
	// The shift up vacates the last row, which is cleared like the columns before.
	for (int32_t i = 0; i < 64; i++) EXPECT_EQ(mesh_get_cell(i, 63)->flags, 0) << i;
	EXPECT_EQ(markers_get(&marker_count)[0].location.x, 1000);
}

TEST_F(mesh_utilities_test, resize_keeps_the_top_left_and_rebuilds_the_landscape)
{
	// The bitmaps of the four original submeshes, two of 65536 bytes for each, kept to compare
	// with after the resizes.
	const std::vector<uint8_t> old_bitmaps = landscape_bitmaps(4, 1);
	write_landscape("test map", 4);
	map_fixture map = flat_map();
	fixture_cell(&map, 63, 10).height = 123;
	fixture_cell(&map, 5, 63).height = 321;
	// Gives the map LOD data that fits 64 × 64, so the test can see the resize discard it.
	map.mesh_lod_data.assign(32 * 32, 0x00F0);
	ASSERT_TRUE(load(map));
	ASSERT_NE(add_marker(_marker_unit, 80 * 512, 100), nullptr);   // beyond 64 once shrunk back
	ASSERT_NE(add_marker(_marker_scenery, 10 * 512, 100), nullptr);

	// Compares the landscape with the original for a given size in submeshes. An ASSERT inside
	// leaves just this lambda, but still marks the test as failed.
	auto check_landscape = [&](int32_t submesh_width, int32_t submesh_height) {
		int16_t collection_index = mesh_get_header()->resolved_indices[_mesh_landscape_collection_slot];
		ASSERT_NE(collection_index, NONE);
		ASSERT_EQ(collection_bitmap_count(collection_index), 2 * submesh_width * submesh_height);
		for (int32_t y = 0; y < submesh_height; y++)
		for (int32_t x = 0; x < submesh_width; x++)
		for (int32_t kind = 0; kind < 2; kind++)
		{
			SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y) + " kind " + std::to_string(kind));
			// The index uses the current width, while the old bitmaps are indexed with the
			// original width of 2. After growing to 3 × 2, submesh (1, 1) is number 4 in the new
			// landscape and number 3 in the old one.
			const uint8_t *bitmap = mesh_landscape_bitmap(x + submesh_width * y, static_cast<int16_t>(kind));
			ASSERT_NE(bitmap, nullptr);
			if (x < 2 && y < 2)
			{
				EXPECT_EQ(memcmp(bitmap, &old_bitmaps[static_cast<size_t>(2 * (x + 2 * y) + kind) * 65536], 65536), 0);
			}
			else
			{
				// Submeshes that were not on the original map get bitmaps filled with 255, sampled
				// at the first and the last byte.
				EXPECT_EQ(bitmap[0], 255);
				EXPECT_EQ(bitmap[65535], 255);
			}
		}
	};

	ASSERT_TRUE(mesh_resize(96, 64));
	EXPECT_EQ(mesh_width(), 96);
	EXPECT_EQ(mesh_height(), 64);
	EXPECT_EQ(mesh_submesh_width(), 3);
	// The size in the header must follow the grid at 12 bytes per cell: 96 × 64 × 12 = 73728.
	EXPECT_EQ(mesh_get_header()->mesh_size, 96 * 64 * 12);
	EXPECT_EQ(mesh_get_cell(63, 10)->height, 123);
	EXPECT_EQ(mesh_get_cell(5, 63)->height, 321);
	for (int32_t j = 0; j < 64; j++)
	for (int32_t i = 64; i < 96; i++)
	{
		// The added columns start cleared, with terrain 0 rather than grass.
		ASSERT_EQ(mesh_get_cell(i, j)->flags, 0) << i << "," << j;
	}
	int32_t count = 0;
	// The old 32 × 32 words no longer fit the grid, so the resize drops them. Callers get null and
	// a count of 0 until the LOD is rebuilt.
	EXPECT_EQ(mesh_lod_data(&count), nullptr);
	EXPECT_EQ(count, 0);
	check_landscape(3, 2);
	EXPECT_EQ(marker_count_of_type(_marker_unit), 1);

	ASSERT_TRUE(mesh_resize(64, 64));
	// Growing and shrinking back must return the original cells and bitmaps, which shows that
	// neither step moved anything kept.
	EXPECT_EQ(mesh_get_cell(63, 10)->height, 123);
	check_landscape(2, 2);
	// Column 80 is off the map again, so the unit's marker is removed, while the scenery at column
	// 10 remains.
	EXPECT_EQ(marker_count_of_type(_marker_unit), 0);
	EXPECT_EQ(marker_count_of_type(_marker_scenery), 1);

	// Shrinking a side drops its submeshes' bitmaps; the map saves and loads at the new size.
	ASSERT_TRUE(mesh_resize(32, 64));
	check_landscape(1, 2);
	// Needed before the save, because the resize has dropped the LOD words and the loaded map is
	// expected to have them.
	ASSERT_TRUE(mesh_rebuild_lod());
	ASSERT_TRUE(mesh_save());
	// Reopening gives up the map in memory, so what the load returns must come from the saved
	// file.
	reopen();
	ASSERT_TRUE(mesh_load_map(map_tag)) << (log().empty() ? "" : log().back());
	EXPECT_EQ(mesh_width(), 32);
	EXPECT_EQ(mesh_height(), 64);
	EXPECT_EQ(mesh_get_cell(5, 63)->height, 321);
	EXPECT_EQ(mesh_lod_data(&count) != nullptr, true);
	// 32 × 64 points make 16 × 32 blocks of one word each.
	EXPECT_EQ(count, 16 * 32);
}

TEST_F(mesh_utilities_test, a_landscape_that_cannot_be_written_keeps_the_new_cells)
{
	ASSERT_TRUE(load(flat_map()));
	int16_t old_collection = mesh_get_header()->resolved_indices[_mesh_landscape_collection_slot];
	// Lets the landscape start to be written and then fail. The limit must be lifted again right
	// after the resize, or later writes would fail too.
	platform_fail_writes_after(1000);
	EXPECT_FALSE(mesh_resize(96, 64));
	platform_fail_writes_after(NONE);
	EXPECT_TRUE(log_has("failed to build new collection when enlarging"));
	// A failed resize is not rolled back: the grid already has its new width while the header
	// still refers to the old landscape. A caller must therefore treat the map as changed even
	// when the result is false.
	EXPECT_EQ(mesh_width(), 96);
	EXPECT_EQ(mesh_get_header()->resolved_indices[_mesh_landscape_collection_slot], old_collection);
	EXPECT_TRUE(mesh_utilities_take_map_changed());
}

// Arguments -------------------------------------------------------------------------------

TEST_F(mesh_utilities_test, bad_arguments_are_refused_and_the_map_stays)
{
	map_fixture map = flat_map();
	// Gives the cells a pattern, because on a flat map a shift or a stray write could go unnoticed
	// in the comparison below.
	fill_pattern_cells(&map);
	ASSERT_TRUE(load(map));
	ASSERT_TRUE(mesh_rebuild_lod());
	ASSERT_NE(add_marker(_marker_scenery, 20 * 512, 100), nullptr);

	struct row
	{
		const char *what;
		bool (*operation)(void);
		const char *message;
	};
	// Most rows sit just past a limit: column 64 on a map of 0..63, height 32768 for a 16-bit
	// field. INT32_MIN is there because its magnitude does not fit in 32 bits. 32736 is a valid
	// side, 1023 × 32, but a square of it has 1023 × 1023 = 1046529 submeshes, far above 8192.
	const row rows[] = {
		{"ground left of the map", [] { return mesh_set_ground_height(-1, 0, 10); }, "(#-1,#0) is not a mesh point of the #64 x #64 map"},
		{"ground right of the map", [] { return mesh_set_ground_height(64, 0, 10); }, "(#64,#0) is not a mesh point"},
		{"ground below the map", [] { return mesh_set_ground_height(0, 64, 10); }, "(#0,#64) is not a mesh point"},
		{"ground too high", [] { return mesh_set_ground_height(3, 3, 32768); }, "the height #32768 is not in #-32768..#32767"},
		{"ground too low", [] { return mesh_set_ground_height(3, 3, -32769); }, "the height #-32769"},
		{"media outside", [] { return mesh_set_media_height(INT32_MIN, INT32_MAX, 0); }, "is not a mesh point"},
		{"media too high", [] { return mesh_set_media_height(3, 3, 40000); }, "the height #40000"},
		{"refresh outside", [] { return mesh_refresh_point(64, 64); }, "is not a mesh point"},
		{"edge height", [] { return mesh_set_edge_height(70000); }, "couldn't set the edge height: the height #70000"},
		{"all media heights", [] { return mesh_set_all_media_heights(-40000); }, "couldn't set all media heights"},
		{"shift a whole width", [] { return mesh_shift_grid_and_markers(64, 0); }, "a shift must stay within the #64 x #64 map"},
		{"shift a whole height up", [] { return mesh_shift_grid_and_markers(0, -64); }, "a shift must stay within"},
		{"shift far", [] { return mesh_shift_grid_and_markers(INT32_MIN, INT32_MAX); }, "a shift must stay within"},
		{"width not a multiple of 32", [] { return mesh_resize(65, 64); }, "must be a multiple of #32"},
		{"height not a multiple of 32", [] { return mesh_resize(64, 48); }, "must be a multiple of #32"},
		{"zero width", [] { return mesh_resize(0, 64); }, "must be a multiple of #32 from #32 to #32736"},
		{"negative height", [] { return mesh_resize(64, -32); }, "must be a multiple of #32"},
		{"too wide", [] { return mesh_resize(32768, 32); }, "must be a multiple of #32"},
		{"too many submeshes", [] { return mesh_resize(32736, 32736); }, "more than #8192 submeshes"},
	};
	const std::vector<mesh_cell> before = cells_now();
	int32_t lod_count = 0;
	const int16_t *lod = mesh_lod_data(&lod_count);
	// Copied, since the pointer leads to the live words and comparing them with themselves would
	// prove nothing.
	const std::vector<int16_t> lod_before(lod, lod + lod_count);
	// Clears the mark left by the setup, so the check after the loop speaks for the refused
	// operations alone.
	mesh_utilities_take_map_changed();
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.what);
		EXPECT_FALSE(row.operation());
		EXPECT_TRUE(log_has(row.message)) << (log().empty() ? "" : log().back());
		ASSERT_EQ(mesh_width(), 64);
		ASSERT_EQ(mesh_height(), 64);
		const std::vector<mesh_cell> after = cells_now();
		// Compares the bytes of the whole grid after each row, so a partial write before a refusal
		// is caught and tied to the row that made it.
		ASSERT_EQ(memcmp(after.data(), before.data(), before.size() * sizeof(mesh_cell)), 0);
		lod = mesh_lod_data(&lod_count);
		ASSERT_EQ(std::vector<int16_t>(lod, lod + lod_count), lod_before);
		int32_t marker_count = 0;
		const marker_data *markers = markers_get(&marker_count);
		ASSERT_EQ(marker_count, 1);
		EXPECT_EQ(markers[0].location.x, 20 * 512);
	}
	// A refused operation must not mark the map as changed.
	EXPECT_FALSE(mesh_utilities_take_map_changed());

	// Without a map every operation says so.
	reopen();
	// These arguments would be accepted on the 64 × 64 map, so the missing map is the only reason
	// left to refuse them.
	EXPECT_FALSE(mesh_set_ground_height(0, 0, 0));
	EXPECT_FALSE(mesh_resize(64, 64));
	EXPECT_FALSE(mesh_shift_grid_and_markers(1, 1));
	EXPECT_FALSE(mesh_make_border_impassable());
	EXPECT_TRUE(log_has("couldn't resize the map: there is no map open."));
}

} // namespace
