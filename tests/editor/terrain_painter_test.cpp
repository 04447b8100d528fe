// terrain_painter_test.cpp: the terrain type table, the brush with its
// undo, the single triangle, the flood fill and the Terrain Types window's
// choice, on small maps built by our own writer.
#include "../engine/mesh_test_support.h"

#include "terrain_painter.h"
#include "terrain_utils.h"
#include "terrain_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// Puts the type in both nibbles of the low byte: bits 0 to 3 hold the primary triangle's terrain,
// bits 4 to 7 the secondary's. Type 6 gives 6 | 96 = 0x66. The type must be 0 to 15, or the two
// nibbles run into each other.
uint16_t both(int type)
{
	return static_cast<uint16_t>(type | type << 4);
}

// Every cell grass, with a high flag bit set so that a painter that touches
// bits 8 to 15 shows.
map_fixture grass_map()
{
	map_fixture map;
	// One submesh is 32 × 32 cells, so the valid indices are 0 to 31.
	map.submesh_width = map.submesh_height = 1;
	map.carried_patterns = false;
	map.cells.assign(static_cast<size_t>(fixture_width(map)) * fixture_height(map),
		mesh_cell{0, 0, static_cast<uint16_t>(both(_terrain_grass) | FLAG(_cell_media_surface_bit)), NONE, 0, NONE});
	return map;
}

// Cells lie row by row, so (i, j) is at j × width + i. There is no bounds check, and the reference
// holds only until the cell vector is reassigned.
mesh_cell &cell_of(map_fixture *map, int32_t i, int32_t j)
{
	return map->cells[static_cast<size_t>(j) * fixture_width(*map) + i];
}

class terrain_painter_test : public mesh_test
{
protected:
	// The current terrain type outlives a single test, so it is put back here. The painter is
	// disposed only if still active, because the brush test already disposes its own, and before
	// the base class tears down.
	void TearDown() override
	{
		if (terrain_painter_active()) terrain_painter_dispose();
		set_current_terrain_type(DEFAULT_TERRAIN_TYPE);
		mesh_test::TearDown();
	}

	// An ASSERT that fails here returns from this helper only; the calling test carries on. The
	// map must be loaded before the painter is created. Null preferences are passed on as they
	// are.
	void start(const map_fixture &map, const terrain_painter_preferences *preferences = nullptr)
	{
		ASSERT_TRUE(mesh_load_map(write_map(build_map_data(map, landscape))));
		ASSERT_TRUE(terrain_painter_new());
		terrain_painter_set_preferences(preferences);
	}

	// Only the terrain byte; flag bits 8 to 15 are masked off.
	static uint16_t terrain(int32_t i, int32_t j) { return mesh_get_cell(i, j)->flags & 0xFF; }

	// Copies whole flag words, so comparing two snapshots also shows a change in bits 8 to 15.
	static std::vector<uint16_t> flags_now()
	{
		std::vector<uint16_t> flags;
		for (int32_t index = 0; index < mesh_width() * mesh_height(); index++) flags.push_back(mesh_cells()[index].flags);
		return flags;
	}

	// The points whose terrain differs from grass.
	static std::vector<std::pair<int32_t, int32_t>> painted_points()
	{
		// Filled with j outermost, and vectors compare in order, so expected lists must run row by
		// row: (4, 4), (5, 4), (6, 4), then (4, 5).
		std::vector<std::pair<int32_t, int32_t>> points;
		for (int32_t j = 0; j < mesh_height(); j++)
		for (int32_t i = 0; i < mesh_width(); i++)
		{
			if (terrain(i, j) != both(_terrain_grass)) points.push_back({i, j});
		}
		return points;
	}
};

TEST_F(terrain_painter_test, the_type_table_and_the_current_type)
{
	EXPECT_STREQ(terrain_type_name(6), "grass");
	EXPECT_STREQ(terrain_type_name(15), "flying impassable");
	EXPECT_EQ(terrain_type_color(9).green, 16384);
	EXPECT_EQ(terrain_type_overlay(5), 12288);
	// Out of the table: reported, and harmless values.
	EXPECT_STREQ(terrain_type_name(16), "");
	EXPECT_EQ(terrain_type_overlay(-1), 0);

	EXPECT_EQ(get_current_terrain_type(), _terrain_grass);
	int paintable = 0;
	// One step past each end of the table, so refusal is tested at -1 and 16 as well as at the two
	// unused types, 12 and 13.
	for (int16_t type = -1; type <= 16; type++)
	{
		bool expected = type >= 0 && type < 16 && type != 12 && type != 13;
		EXPECT_EQ(set_current_terrain_type(type), expected) << type;
		// Holds after a refused type too, because the previous paintable one stays current.
		EXPECT_TRUE(terrain_type_paintable());
		paintable += expected;
	}
	EXPECT_EQ(paintable, NUMBER_OF_PAINTABLE_TERRAIN_TYPES);
	EXPECT_EQ(get_current_terrain_type(), 15) << "the refused types left the last good one";
}

TEST_F(terrain_painter_test, the_window_rows_choose_paintable_types_and_show_their_swatches)
{
	const struct
	{
		// Rows are 12 high and the clicks run in order, each expectation resting on the one
		// before. 12 × 7 + 11 = 95 is the last line of row 7; rows 12 and 13 are refused and leave
		// 7. For -3 a plain division by 12 would round to row 0, so negative positions need
		// refusing first.
		int32_t y;
		int16_t current;
	} clicks[] = {{0, 0}, {12 * 7 + 11, 7}, {12 * 12, 7}, {12 * 13 + 5, 7}, {12 * 15, 15}, {12 * 16, 15}, {-3, 15}};
	for (const auto &click : clicks)
	{
		terrain_window_click(click.y);
		EXPECT_EQ(get_current_terrain_type(), click.current) << click.y;
	}
	for (int16_t type : {_terrain_grass, _terrain_unused_12, _terrain_unused_13})
	{
		terrain_swatch_color white = terrain_window_swatch_color(type);
		EXPECT_EQ(white.red + white.green + white.blue, 3 * 255) << type;
	}
	// Half red over white: (128 × 32768 >> 16) + (255 × 32768 >> 16).
	terrain_swatch_color sloped = terrain_window_swatch_color(_terrain_sloped);
	// Each product is cut separately: 255 × 32768 >> 16 is 127, not 127.5. Green gets only the
	// white share.
	EXPECT_EQ(sloped.red, 64 + 127);
	EXPECT_EQ(sloped.green, 127);
}

TEST_F(terrain_painter_test, the_brush_paints_up_to_its_radius_and_never_the_other_flags_or_the_last_row)
{
	struct row
	{
		const char *name;
		int16_t shape;
		float radius, x, y;
		std::vector<std::pair<int32_t, int32_t>> points;
	};
	// Coordinates are in cells. In the last row the square around (31, 31) spans 30 to 32, but 31
	// is the last index of this map and 32 lies outside, which leaves (30, 30) alone.
	const row rows[] = {
		{"a point exactly at the radius is painted", _brush_circle, 1.0f, 10.0f, 10.5f, {{10, 10}, {10, 11}}},
		{"a square of radius 1 on a point: 3 × 3", _brush_square, 1.0f, 5.0f, 5.0f,
			{{4, 4}, {5, 4}, {6, 4}, {4, 5}, {5, 5}, {6, 5}, {4, 6}, {5, 6}, {6, 6}}},
		{"just beyond the radius is not", _brush_circle, 0.99f, 10.0f, 11.0f, {{10, 11}}},
		{"the last row and column are never painted", _brush_square, 1.0f, 31.0f, 31.0f, {{30, 30}}},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.name);
		reopen();
		terrain_painter_preferences p = {1, row.shape, 0, row.radius};
		start(grass_map(), &p);
		set_current_terrain_type(_terrain_rocky);
		terrain_painter_stroke({row.x, row.y}, 5);
		terrain_painter_end_stroke();
		EXPECT_EQ(painted_points(), row.points);
		for (auto [i, j] : row.points)
		{
			// Compares the full word, so a brush that cleared the media surface bit would fail
			// here.
			EXPECT_EQ(mesh_get_cell(i, j)->flags, both(_terrain_rocky) | FLAG(_cell_media_surface_bit));
		}
		// Every row creates a painter of its own in start, so this one has to go first.
		terrain_painter_dispose();
	}
}

TEST_F(terrain_painter_test, undo_and_redo_of_a_stroke_and_the_merge_window)
{
	start(grass_map());
	std::vector<uint16_t> grass = flags_now();
	set_current_terrain_type(_terrain_snow);
	terrain_painter_stroke({8, 8}, 10);
	// No end of stroke between the two calls, so they form one step and a single undo must remove
	// both.
	terrain_painter_stroke({12, 8}, 12);
	terrain_painter_end_stroke();
	std::vector<uint16_t> painted = flags_now();
	ASSERT_NE(painted, grass);
	EXPECT_EQ(terrain_painter_undo_state(), _painter_undo_undo);
	terrain_painter_undo();
	EXPECT_EQ(flags_now(), grass);
	EXPECT_EQ(terrain_painter_undo_state(), _painter_undo_redo);
	// There is one step only: calling undo again after an undo works as redo.
	terrain_painter_undo();
	EXPECT_EQ(flags_now(), painted);

	// 60 ticks later: a step of its own, and the first can no longer be undone.
	terrain_painter_stroke({20, 20}, 72);
	terrain_painter_end_stroke();
	terrain_painter_undo();
	EXPECT_EQ(flags_now(), painted);
}

TEST_F(terrain_painter_test, a_right_button_triangle_is_not_undone_and_a_later_undo_restores_the_grid)
{
	start(grass_map());
	set_current_terrain_type(_terrain_marsh);
	// Cell (3, 3) is even: its primary triangle lies where fx >= fy; (4, 3) is odd: where fx + fy >= 512.
	const struct
	{
		// World units, 512 to a cell. The rows build on each other: the first paints the primary
		// half of (3, 3), the second completes it to marsh in both halves. In the third, 100 + 100
		// is below 512, so the secondary half of (4, 3) changes, the high nibble.
		world_point2d point;
		int32_t i, j;
		uint16_t terrain;
	} rows[] = {
		{{3 * 512 + 300, 3 * 512 + 100}, 3, 3, static_cast<uint16_t>(_terrain_grass << 4 | _terrain_marsh)},
		{{3 * 512 + 100, 3 * 512 + 300}, 3, 3, both(_terrain_marsh)},
		{{4 * 512 + 100, 3 * 512 + 100}, 4, 3, static_cast<uint16_t>(_terrain_marsh << 4 | _terrain_grass)},
	};
	for (const auto &row : rows)
	{
		EXPECT_TRUE(paint_terrain_triangle(&row.point));
		EXPECT_EQ(terrain(row.i, row.j), row.terrain);
	}
	// Dividing -10 by 512 would round to column 0, so the point must be refused before it is
	// turned into a cell.
	world_point2d outside = {-10, 100};
	EXPECT_FALSE(paint_terrain_triangle(&outside));
	EXPECT_EQ(terrain_painter_undo_state(), _painter_undo_nothing);

	// A brush stroke elsewhere, undone: the triangles stay.
	terrain_painter_stroke({20, 20}, 5);
	terrain_painter_end_stroke();
	terrain_painter_undo();
	EXPECT_EQ(terrain(3, 3), both(_terrain_marsh));
	// Undo over the triangles' cell writes the painter's grid back: grass again.
	terrain_painter_undo();
	// The painter's grid never learned of the triangles, so undoing this stroke brings back grass
	// rather than the marsh that was there just before it.
	terrain_painter_stroke({3, 3}, 100);
	terrain_painter_end_stroke();
	terrain_painter_undo();
	EXPECT_EQ(terrain(3, 3), both(_terrain_grass));
}

TEST_F(terrain_painter_test, the_fill_stops_at_media_and_crosses_cells_only_through_grass_edges)
{
	map_fixture map = grass_map();
	// A lake of deep media with an island of grass cells 10..13 × 10..13;
	// cell (14, 11) has grass only in its secondary triangle, (9, 12) only in its primary.
	for (int32_t j = 6; j < 18; j++)
	for (int32_t i = 6; i < 18; i++)
	{
		bool island = i >= 10 && i <= 13 && j >= 10 && j <= 13;
		cell_of(&map, i, j).flags = island ? both(_terrain_grass) : both(_terrain_deep_media);
	}
	// These two must follow the loop, which would overwrite them. In an odd cell the primary half
	// touches the right edge and the secondary the left, so each grass half faces the island.
	cell_of(&map, 14, 11).flags = static_cast<uint16_t>(_terrain_grass << 4 | _terrain_deep_media);
	cell_of(&map, 9, 12).flags = static_cast<uint16_t>(_terrain_deep_media << 4 | _terrain_grass);
	start(map);
	set_current_terrain_type(_terrain_desert);
	int32_t taken = flood_fill_terrain(11, 11, flood_fill_walls_for(_terrain_grass));
	for (int32_t j = 6; j < 18; j++)
	for (int32_t i = 6; i < 18; i++)
	{
		bool island = i >= 10 && i <= 13 && j >= 10 && j <= 13;
		uint16_t expected = island ? both(_terrain_desert) : both(_terrain_deep_media);
		// (14, 11) is odd: its secondary triangle borders (13, 11), so the fill reaches it.
		if (i == 14 && j == 11) expected = static_cast<uint16_t>(_terrain_desert << 4 | _terrain_deep_media);
		// (9, 12) is odd: its primary triangle borders (10, 12) and is filled as well.
		if (i == 9 && j == 12) expected = static_cast<uint16_t>(_terrain_deep_media << 4 | _terrain_desert);
		EXPECT_EQ(terrain(i, j), expected) << i << "," << j;
	}
	// The island's 16 cells and the two half cells make 18 that change.
	EXPECT_GT(taken, 16);
	EXPECT_EQ(terrain_painter_undo_state(), _painter_undo_nothing) << "a fill is not undoable";

	// Filling with the type clicked changes nothing.
	std::vector<uint16_t> before = flags_now();
	set_current_terrain_type(_terrain_desert);
	flood_fill_terrain(11, 11, flood_fill_walls_for(_terrain_desert));
	EXPECT_EQ(flags_now(), before);
	// Starts outside the map take no cells: column -1, and row 32 where the last is 31.
	EXPECT_EQ(flood_fill_terrain(-1, 3, 0), 0);
	EXPECT_EQ(flood_fill_terrain(3, 32, 0), 0);
}

TEST_F(terrain_painter_test, a_fill_of_a_larger_area_changes_at_most_512_cells)
{
	map_fixture map;
	map.submesh_width = map.submesh_height = 2; // 64 × 64 grass
	map.carried_patterns = false;
	map.cells.assign(64 * 64, mesh_cell{0, 0, both(_terrain_grass), NONE, 0, NONE});
	start(map);
	set_current_terrain_type(_terrain_forest);
	int32_t taken = flood_fill_terrain(30, 30, flood_fill_walls_for(_terrain_grass));
	int32_t changed = 0;
	for (int32_t index = 0; index < 64 * 64; index++) changed += (mesh_cells()[index].flags & 0xFF) == both(_terrain_forest);
	// On a map of plain grass the returned count must match the cells that changed.
	EXPECT_EQ(changed, taken);
	EXPECT_LE(changed, MAXIMUM_FLOOD_FILL_CELLS);
	// The exact number is left open; this only catches a fill that gives up far too early.
	EXPECT_GT(changed, 256);
}

TEST_F(terrain_painter_test, invalid_settings_give_the_defaults_and_settings_wait_for_the_stroke_to_end)
{
	start(grass_map());
	terrain_painter_preferences defaults;
	terrain_painter_default_preferences(&defaults);
	// In turn: an unknown shape, a zero radius and a NaN radius. NaN fails every ordered
	// comparison, so a test like radius <= 0 alone would let it through.
	for (terrain_painter_preferences broken : {terrain_painter_preferences{1, 2, 0, 3}, terrain_painter_preferences{1, 0, 0, 0},
			 terrain_painter_preferences{1, 0, 0, NAN}})
	{
		terrain_painter_set_preferences(&broken);
		EXPECT_EQ(memcmp(terrain_painter_get_preferences(), &defaults, sizeof(defaults)), 0);
	}
	// Left open on purpose, so the next change of settings arrives in mid-stroke and the default
	// radius of 2.5 must stay.
	terrain_painter_stroke({4, 4}, 1);
	terrain_painter_preferences wide = {1, 1, 0, 6};
	terrain_painter_set_preferences(&wide);
	EXPECT_EQ(terrain_painter_get_preferences()->radius, 2.5f);
	terrain_painter_end_stroke();
	// Set again once the stroke has ended; the test does not count on the earlier call being
	// remembered.
	terrain_painter_set_preferences(&wide);
	EXPECT_EQ(terrain_painter_get_preferences()->radius, 6.0f);
}

} // namespace
