// height_painter_test.cpp: the height painter on small maps built by our own
// writer: golden CRC-32s of the height grid after strokes of every tool and
// filter, the brush weights, the filter amounts, the write-back's limits and
// the one-step undo with its merge window.
#include "../engine/mesh_test_support.h"

#include "drevlund_mesh_utilities.h"
#include "height_painter.h"

#include "cseries/crc.h"
#include "mesh_editing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

// The same terrain type twice, once in the low four bits and once in the next four.
const uint16_t grass = _terrain_grass | _terrain_grass << 4;

// Builds a map of one submesh, 32 × 32 cells, all grass at one height. Heights are in stored
// units, 512 to a world unit, so flat_map(256) lies at 0.5. Tests that change single cells index
// them as row * 32 + column.
map_fixture flat_map(int16_t height = 0)
{
	map_fixture map;
	map.submesh_width = map.submesh_height = 1;
	map.carried_patterns = false;
	map.cells.assign(static_cast<size_t>(fixture_width(map)) * fixture_height(map), mesh_cell{height, 0, grass, NONE, 0, NONE});
	return map;
}

// Uneven heights, some cells under media, as the golden rows paint.
map_fixture pattern_map()
{
	map_fixture map;
	map.submesh_width = map.submesh_height = 1;
	map.carried_patterns = false;
	fill_pattern_cells(&map);
	return map;
}

// One mouse sample, with its time in ticks. The defaults let a test write just {x, y, time} for a
// raising sample with the button still down.
struct sample
{
	float x, y;
	int32_t time;
	bool lower = false;
	bool end = false; // the button comes up after this sample
};

// Tests load a map and create a painter through start, send samples through paint, and then
// compare the cells in the mesh with the painter's own working heights. The painter works on the
// loaded mesh and needs the mesh utilities, so it is created last and disposed first.
class height_painter_test : public mesh_test
{
protected:
	void SetUp() override
	{
		mesh_test::SetUp();
		mesh_utilities_start();
	}

	void TearDown() override
	{
		// Some tests dispose the painter themselves, so it may already be gone here.
		if (height_painter_active()) height_painter_dispose();
		mesh_utilities_dispose();
		mesh_test::TearDown();
	}

	// Numbers the maps, so that each one a test writes gets its own name.
	int maps_written = 0;

	// Loads the map and creates the painter with the settings.
	void start(const map_fixture &map, const height_painter_preferences *preferences = nullptr)
	{
		std::string name = "painted map " + std::to_string(++maps_written);
		ASSERT_TRUE(mesh_load_map(write_map(build_map_data(map, landscape), MESH_DEFINITION_VERSION, name.c_str())));
		ASSERT_TRUE(height_painter_new());
		height_painter_preferences defaults;
		height_painter_default_preferences(&defaults);
		// Given before any sample is painted, because settings do not take effect in the middle of
		// a stroke.
		height_painter_set_preferences(preferences ? preferences : &defaults);
	}

	static void paint(const std::vector<sample> &samples)
	{
		// Without a sample marked end the stroke stays open after this returns, and the next call
		// continues it. Several tests rely on that to look at the map between two samples.
		for (const sample &s : samples)
		{
			height_painter_stroke(s.lower, {s.x, s.y}, s.time);
			if (s.end) height_painter_end_stroke();
		}
	}

	static int16_t stored(int32_t i, int32_t j) { return mesh_get_cell(i, j)->height; }
	// Converts stored units to world units: 256 is 0.5.
	static float height(int32_t i, int32_t j) { return stored(i, j) / 512.0f; }

	static std::vector<int16_t> heights_now()
	{
		std::vector<int16_t> heights;
		for (int32_t index = 0; index < mesh_width() * mesh_height(); index++) heights.push_back(mesh_cells()[index].height);
		return heights;
	}

	static uint32_t heights_crc()
	{
		std::vector<int16_t> heights = heights_now();
		uint32_t crc;
		crc_begin(&crc);
		crc_update(&crc, heights.data(), heights.size() * sizeof(int16_t));
		// The closing complement of the CRC is done here, so the golden values are complemented
		// too. The sum runs over the heights as they lie in memory, which ties it to the host's
		// byte order.
		return ~crc;
	}
};

// Starts from the defaults and lets the caller change what it needs; an empty function leaves them
// as they are. Tests therefore depend on the default values for every field they do not set.
height_painter_preferences settings(std::function<void(height_painter_preferences *)> change)
{
	height_painter_preferences p;
	height_painter_default_preferences(&p);
	if (change) change(&p);
	return p;
}

// Golden height fields --------------------------------------------------------------------------

TEST_F(height_painter_test, golden_height_fields_of_every_tool_and_filter)
{
	struct row
	{
		const char *name;
		std::function<void(height_painter_preferences *)> change;
		std::vector<sample> samples;
		uint32_t crc;
	};
	// The first stroke crosses the map in six ticks. The second stays on one spot for thirty,
	// which matters for filters, whose amount builds up with time.
	const std::vector<sample> line = {{8.3f, 9.6f, 100}, {10.1f, 11.2f, 102}, {13.7f, 12.5f, 105}, {16.0f, 15.5f, 106, false, true}};
	const std::vector<sample> held = {{20.5f, 6.25f, 200}, {20.5f, 6.25f, 210}, {20.5f, 6.25f, 230, false, true}};
	// Each golden value depends on the pattern map, the default settings and the order of the
	// float arithmetic, so a change to one of these can move many rows at once.
	const std::vector<row> rows = {
		{"raise along a line", nullptr, line, 0x35995ce4},
		{"lower along a line", nullptr, {{8.3f, 9.6f, 100, true}, {12.0f, 12.0f, 104, true, true}}, 0xccfbd35d},
		{"raise, square brush, no feather", [](height_painter_preferences *p) { p->brush_shape = _brush_square; p->feather = 0; }, line, 0xb418ca9c},
		{"raise fast over the media", [](height_painter_preferences *p) { p->raise_rate = 0.75f; p->radius = 4; }, {{8, 6, 10}, {9, 7, 20, false, true}}, 0x8073fee7},
		{"flatten to 1.5", [](height_painter_preferences *p) { p->height_tool = _height_tool_flatten; p->elevation = 1.5f; p->raise_rate = 0.5f; }, line, 0x25c8ae98},
		{"flatten, lowered away from 1.5", [](height_painter_preferences *p) { p->height_tool = _height_tool_flatten; p->elevation = 1.5f; }, {{10, 20, 5, true}, {11, 21, 9, true, true}}, 0xc7c999b3},
		{"filter: elevation adjustment", [](height_painter_preferences *p) { p->height_tool = _height_tool_filter; p->filter_effect_rate = 0.1f; }, held, 0xc46f6310},
		{"filter: absolute elevation", [](height_painter_preferences *p) { p->height_tool = _height_tool_filter; p->filter_kind = _filter_absolute_elevation; p->filter_parameters[1] = -2.0f; }, line, 0xa7bed52c},
		{"filter: smooth", [](height_painter_preferences *p) { p->height_tool = _height_tool_filter; p->filter_kind = _filter_smooth; p->radius = 5; }, held, 0x0fdd6163},
		{"filter: smooth in a corner", [](height_painter_preferences *p) { p->height_tool = _height_tool_filter; p->filter_kind = _filter_smooth; p->filter_parameters[2] = 4.5f; }, {{0.5f, 0.5f, 40}, {1, 1, 50, false, true}}, 0x35c0bdb2},
		{"filter: noise", [](height_painter_preferences *p) { p->height_tool = _height_tool_filter; p->filter_kind = _filter_noise; p->filter_parameters[3] = 1.4f; }, line, 0x8c0cb4ea},
		{"filter amounts lowered again", [](height_painter_preferences *p) { p->height_tool = _height_tool_filter; p->filter_effect_rate = 0.2f; }, {{20.5f, 6.25f, 200}, {20.5f, 6.25f, 203}, {20.5f, 6.25f, 204, true}, {20.5f, 6.25f, 205, true, true}}, 0x87f74f21},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.name);
		reopen();
		height_painter_preferences p = settings(row.change);
		// Every row paints a newly written map, so no row sees the ground left by the one before.
		start(pattern_map(), &p);
		uint32_t before = heights_crc();
		paint(row.samples);
		uint32_t after = heights_crc();
		// Keeps a golden value from being satisfied by a stroke that did nothing.
		EXPECT_NE(after, before) << "the stroke changed nothing";
		EXPECT_EQ(after, row.crc) << std::hex << "0x" << after;
		// The painter must go before the next row loads another map beneath it.
		height_painter_dispose();
	}
}

// Brush ---------------------------------------------------------------------------------------------

TEST_F(height_painter_test, brush_weights_at_the_radius_and_the_rim)
{
	// The weight is 1 up to the radius and reaches 0 at radius + feather. The circle measures
	// straight-line distance and the square the larger of the two offsets: (-3, 1) is 3 away, half
	// way between 2.5 and 3.5, hence 0.5. At (2.5, 2.5) the circle is already 3.54 away, past its
	// rim at 3.5. A feather of 0 must give a hard edge and not a division by zero.
	const struct
	{
		int16_t shape;
		float dx, dy, radius, feather, weight;
	} rows[] = {
		{_brush_circle, 2.5f, 0, 2.5f, 2.5f, 1.0f},    // exactly at the radius: full weight
		{_brush_circle, 5.0f, 0, 2.5f, 2.5f, 0.0f},    // at radius + feather: nothing
		{_brush_circle, 3.75f, 0, 2.5f, 2.5f, 0.5f},   // half way through the rim
		{_brush_circle, 3, 4, 5, 0, 1.0f},             // a hard edge
		{_brush_circle, 3, 4.01f, 5, 0, 0.0f},
		{_brush_square, 2.5f, 2.5f, 2.5f, 1, 1.0f},    // the square reaches its corners
		{_brush_circle, 2.5f, 2.5f, 2.5f, 1, 0.0f},    // the circle does not
		{_brush_square, -3.0f, 1, 2.5f, 1, 0.5f},
	};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(std::to_string(row.dx) + "," + std::to_string(row.dy));
		EXPECT_NEAR(painter_brush_weight(painter_brush_distance(row.shape, row.dx, row.dy), row.radius, row.feather), row.weight, 1e-6f);
	}
}

TEST_F(height_painter_test, a_brush_off_the_map_changes_only_the_points_inside_and_never_the_last_row_or_column)
{
	start(flat_map());
	std::vector<int16_t> before = heights_now();
	// Centred off three edges, reaching in.
	paint({{-2.0f, 10.0f, 1}, {40.0f, 31.5f, 2}, {31.5f, -1.0f, 3}, {31.0f, 31.0f, 4, false, true}});
	int32_t width = mesh_width(), height = mesh_height();
	int changed = 0;
	for (int32_t j = 0; j < height; j++)
	for (int32_t i = 0; i < width; i++)
	{
		// Points that did not change are skipped, so the limits below apply only to what the brush
		// wrote.
		if (stored(i, j) == before[static_cast<size_t>(j) * width + i]) continue;
		changed++;
		EXPECT_LT(i, width - 1) << "last column changed at row " << j;
		EXPECT_LT(j, height - 1) << "last row changed at column " << i;
	}
	// Without this the loop would also pass if the brush had changed nothing.
	EXPECT_GT(changed, 0);
	// (0, 10) is 2 from the first sample, inside the radius of 2.5 although the centre is off the
	// map. (30, 30) is 1.41 from the last sample.
	EXPECT_GT(stored(0, 10), 0);
	EXPECT_GT(stored(30, 30), 0);
}

// Tools ----------------------------------------------------------------------------------------------

TEST_F(height_painter_test, two_samples_in_the_same_tick_change_nothing_the_second_time)
{
	start(flat_map());
	paint({{10, 10, 50}});
	int16_t once = stored(10, 10);
	// The first sample of a stroke counts as one tick: 1/12 * 512 is 42.67, stored as 42.
	EXPECT_EQ(once, static_cast<int16_t>(std::trunc((1.0f / 12.0f) * 512)));
	// No time has passed since the last sample, so there is nothing to add. The stroke is still
	// open.
	paint({{10, 10, 50}});
	EXPECT_EQ(stored(10, 10), once);
	// The time was still recorded: the next tick adds one tick's worth.
	paint({{10, 10, 51}});
	// Gives 85, from 85.33, and not 2 * 42 = 84: the painter goes on from its unrounded working
	// height and not from the cell.
	EXPECT_EQ(stored(10, 10), static_cast<int16_t>(std::trunc(2 * (1.0f / 12.0f) * 512)));
}

TEST_F(height_painter_test, flatten_never_overshoots_and_leaves_the_target_alone)
{
	height_painter_preferences p = settings([](height_painter_preferences *p) {
		p->height_tool = _height_tool_flatten;
		p->elevation = 0.5f;
		// Steps of 0.3 do not divide 0.5 evenly: a second full step from 0 would reach 0.6, so the
		// last step has to be cut short.
		p->raise_rate = 0.3f;
	});
	map_fixture map = flat_map();
	map.cells[static_cast<size_t>(10) * 32 + 12].height = 256; // already at 0.5
	map.cells[static_cast<size_t>(10) * 32 + 8].height = 2048; // 4.0, above
	start(map, &p);
	for (int32_t time = 1; time <= 40; time++)
	{
		paint({{10, 10, time}});
		for (int32_t i = 6; i <= 14; i++)
		{
			float h = height_painter_working_height(i, 10);
			// Column 8 starts at 4.0 and comes down on the target, so it may only be above it; the
			// others start at or below it and may only be below.
			if (i == 8) EXPECT_GE(h, 0.5f) << i;
			else EXPECT_LE(h, 0.5f) << i;
		}
		// Compared exactly, because a point already at the elevation must not be moved at all, not
		// even by a rounding error.
		EXPECT_EQ(height_painter_working_height(12, 10), 0.5f);
	}
	EXPECT_EQ(stored(10, 10), 256);
	EXPECT_EQ(stored(8, 10), 256);
}

TEST_F(height_painter_test, a_filter_held_in_one_spot_rises_to_the_brush_weight_and_shift_takes_it_back)
{
	height_painter_preferences p = settings([](height_painter_preferences *p) {
		p->height_tool = _height_tool_filter;
		// At 0.05 a tick the centre is full after 20 ticks. Sixty ticks go far beyond that, so the
		// test sees the amount stop at the brush weight.
		p->filter_effect_rate = 0.05f;
		p->radius = 1;
		p->feather = 4;
	});
	start(flat_map(), &p);
	const int32_t rim_i = 13; // 3 from the centre: inside the rim
	// Radius 1 and feather 4 put the rim between 1 and 5, so a distance of 3 is half way through
	// it.
	float rim_weight = painter_brush_weight(3, 1, 4);
	for (int32_t time = 1; time <= 60; time++) paint({{10, 10, time}});
	EXPECT_FLOAT_EQ(height_painter_filter_amount(10, 10), 1.0f);
	EXPECT_FLOAT_EQ(height_painter_filter_amount(rim_i, 10), rim_weight);
	EXPECT_EQ(stored(10, 10), 512); // elevation adjustment 1.0, fully applied
	for (int32_t time = 61; time <= 120; time++) paint({{10, 10, time, true}});
	EXPECT_EQ(height_painter_filter_amount(10, 10), 0.0f);
	EXPECT_EQ(height_painter_filter_amount(rim_i, 10), 0.0f);
	// Exactly 0 again: the result is worked out from the ground beneath and the amount, so taking
	// the amount back leaves no trace of the earlier passes.
	EXPECT_EQ(stored(10, 10), 0);
	EXPECT_EQ(stored(rim_i, 10), 0);
}

TEST_F(height_painter_test, noise_at_full_amount_stays_between_the_base_and_the_base_plus_noise)
{
	height_painter_preferences p = settings([](height_painter_preferences *p) {
		p->height_tool = _height_tool_filter;
		p->filter_kind = _filter_noise;
		p->filter_parameters[_filter_noise] = 2.0f;
		p->radius = 6;
		// With a hard edge of 6, the whole square from 8 to 16 has full weight; its corners are
		// 5.66 from the centre.
		p->feather = 0;
	});
	start(flat_map(256), &p);
	bool varied = false;
	for (int32_t time = 1; time <= 10; time++)
	{
		paint({{12, 12, time}});
		for (int32_t j = 8; j <= 16; j++)
		for (int32_t i = 8; i <= 16; i++)
		{
			// Already required after the first tick, so the default effect rate has to fill a
			// point at once.
			ASSERT_EQ(height_painter_filter_amount(i, j), 1.0f);
			float h = height_painter_working_height(i, j);
			EXPECT_GE(h, 0.5f);
			// The base of 256 is 0.5 and the noise is 2.0, which gives 2.5 at the top.
			EXPECT_LE(h, 2.5f);
			// A uniform lift would pass both range checks, so at least one point must differ from
			// the centre.
			varied |= stored(i, j) != stored(12, 12);
		}
	}
	EXPECT_TRUE(varied);
}

TEST_F(height_painter_test, smoothing_in_a_corner_averages_only_the_points_inside)
{
	height_painter_preferences p = settings([](height_painter_preferences *p) {
		p->height_tool = _height_tool_filter;
		p->filter_kind = _filter_smooth;
		p->filter_parameters[_filter_smooth] = 2.5f; // a 3 × 3 kernel
		// So small that only the point (0, 0) itself is painted.
		p->radius = 0.5f;
		p->feather = 0;
	});
	map_fixture map = flat_map();
	map.cells[0].height = 900; // (0, 0)
	map.cells[1].height = 0;
	map.cells[32].height = 0;
	map.cells[33].height = 0;
	start(map, &p);
	paint({{0, 0, 1}});
	// Weights 1 at the centre, s²(3 − 2s) with s = (2.5 − d) / 2.5 beside it.
	auto weight = [](float d) {
		float s = (2.5f - d) / 2.5f;
		return s * s * (3 - 2 * s);
	};
	float side = weight(1), diagonal = weight(std::sqrt(2.0f));
	// Only four points of the kernel lie on the map: the corner, two beside it and one diagonal.
	// Their weights are 1, 0.648 twice and 0.402, together 2.698, so 1.758 becomes about 0.65. The
	// three neighbours are 0 high and count only in the divisor. Dividing by the weights of all
	// nine points would give about 0.34.
	float expected = 900.0f / 512.0f / (1 + 2 * side + diagonal);
	EXPECT_NEAR(height_painter_working_height(0, 0), expected, 1e-5f);
}

TEST_F(height_painter_test, heights_beyond_sixteen_bits_are_held_at_the_ends_of_the_range)
{
	// 40 units a tick are 20480 stored units, so the second sample, four ticks later, goes well
	// past 32767.
	height_painter_preferences p = settings([](height_painter_preferences *p) { p->raise_rate = 40; });
	start(flat_map(), &p);
	paint({{10, 10, 1}, {10, 10, 5}});
	EXPECT_EQ(stored(10, 10), 32767);
	// Lowering at once comes down again: the working height never left the range.
	paint({{10, 10, 6, true}});
	// One tick down gives 12287. Had the working height run on to 200 units, it would still be at
	// 160 and the cell would not have moved.
	EXPECT_EQ(stored(10, 10), 32767 - 40 * 512);
	paint({{10, 10, 20, true, true}});
	EXPECT_EQ(stored(10, 10), -32768);

	// A filter result past the range is held as well, never wrapped.
	height_painter_dispose();
	reopen();
	height_painter_preferences filter = settings([](height_painter_preferences *p) {
		p->height_tool = _height_tool_filter;
		p->filter_parameters[_filter_elevation_adjustment] = 100;
	});
	// 30000 + 100 * 512 is 81200; cut to sixteen bits it would come out as 15664.
	start(flat_map(30000), &filter);
	paint({{10, 10, 1}, {10, 10, 3, false, true}});
	EXPECT_EQ(stored(10, 10), 32767);
}

TEST_F(height_painter_test, invalid_settings_give_the_defaults_and_a_small_smoothing_radius_is_held_at_one)
{
	start(flat_map());
	height_painter_preferences defaults = settings(nullptr);
	// Each entry spoils one field: a choice outside its range, a radius of zero, a negative
	// feather or a number that is not finite. The last one spoils the noise parameter while
	// another filter is selected, so parameters are checked whether or not they are in use.
	const std::vector<std::function<void(height_painter_preferences *)>> broken = {
		[](height_painter_preferences *p) { p->brush_shape = 2; },
		[](height_painter_preferences *p) { p->height_tool = -1; },
		[](height_painter_preferences *p) { p->filter_kind = 4; },
		[](height_painter_preferences *p) { p->radius = 0; },
		[](height_painter_preferences *p) { p->feather = -0.25f; },
		[](height_painter_preferences *p) { p->raise_rate = NAN; },
		[](height_painter_preferences *p) { p->filter_parameters[3] = INFINITY; },
	};
	for (size_t index = 0; index < broken.size(); index++)
	{
		SCOPED_TRACE(index);
		height_painter_preferences p = settings(broken[index]);
		p.radius += 0; // keep the rest different from the defaults where it matters
		height_painter_set_preferences(&p);
		// Compares the record byte by byte, so a field added later is covered without a change
		// here.
		EXPECT_EQ(memcmp(height_painter_get_preferences(), &defaults, sizeof(defaults)), 0);
	}
	height_painter_set_preferences(nullptr);
	EXPECT_EQ(memcmp(height_painter_get_preferences(), &defaults, sizeof(defaults)), 0);

	height_painter_preferences tiny = settings([](height_painter_preferences *p) {
		p->height_tool = _height_tool_filter;
		p->filter_kind = _filter_smooth;
		p->filter_parameters[_filter_smooth] = 0.2f;
	});
	height_painter_set_preferences(&tiny);
	// Unlike the settings above, 0.2 is raised to the minimum and the rest of the record is kept.
	EXPECT_EQ(height_painter_get_preferences()->filter_parameters[_filter_smooth], MINIMUM_SMOOTHING_RADIUS);
	paint({{10, 10, 100}, {10, 10, 110, false, true}});
	EXPECT_EQ(stored(10, 10), 0) << "a one-point kernel leaves the ground as it was";
}

TEST_F(height_painter_test, settings_handed_over_during_a_stroke_wait_for_its_end)
{
	start(flat_map());
	paint({{10, 10, 1}});
	height_painter_preferences wide = settings([](height_painter_preferences *p) { p->radius = 9; });
	height_painter_set_preferences(&wide);
	// The stroke is still open, so the default radius stays. A radius that changed midway would
	// give one stroke two brushes.
	EXPECT_EQ(height_painter_get_preferences()->radius, 2.5f);
	height_painter_end_stroke();
	// The settings are handed over again after the stroke; the test does not count on the first
	// call having been remembered.
	height_painter_set_preferences(&wide);
	EXPECT_EQ(height_painter_get_preferences()->radius, 9.0f);
}

// Undo -------------------------------------------------------------------------------------------

TEST_F(height_painter_test, undo_toggles_the_last_step_and_the_menu_answer_follows)
{
	start(flat_map());
	std::vector<int16_t> flat = heights_now();
	EXPECT_EQ(height_painter_undo_state(), _painter_undo_nothing);
	paint({{10, 10, 1}});
	// The step can be undone from its first sample on, before the button comes up.
	EXPECT_EQ(height_painter_undo_state(), _painter_undo_undo);
	paint({{12, 10, 4, false, true}});
	std::vector<int16_t> raised = heights_now();
	ASSERT_NE(raised, flat);

	height_painter_undo();
	EXPECT_EQ(height_painter_undo_state(), _painter_undo_redo);
	EXPECT_EQ(heights_now(), flat);
	// There is one step and one call for both directions: the first call takes the step back, the
	// next puts it on again.
	height_painter_undo();
	EXPECT_EQ(height_painter_undo_state(), _painter_undo_undo);
	EXPECT_EQ(heights_now(), raised);
}

TEST_F(height_painter_test, strokes_within_the_merge_window_share_one_undo_step)
{
	struct row
	{
		const char *name;
		int32_t gap;
		int32_t merge;
		bool first_undone; // undoing the second stroke also takes back the first
	};
	// The gap runs from the end of the first stroke at tick 100 to the start of the second. A gap
	// of 30 still merges and one of 40 does not.
	const row rows[] = {
		{"20 ticks apart", 20, 1, true},
		{"30 ticks apart", 30, 1, true},
		{"40 ticks apart", 40, 1, false},
		{"20 ticks apart without merging", 20, 0, false},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.name);
		reopen();
		height_painter_preferences p = settings([&](height_painter_preferences *p) { p->merge_strokes = row.merge; });
		start(flat_map(), &p);
		paint({{8, 8, 100, false, true}});
		int32_t second = 100 + row.gap;
		paint({{20, 20, second, false, true}});
		height_painter_undo();
		EXPECT_EQ(stored(20, 20), 0);
		// The hills are 17 apart and each brush reaches 5, so the second stroke cannot touch (8,
		// 8). Its height depends on the undo alone.
		EXPECT_EQ(stored(8, 8) == 0, row.first_undone);
		height_painter_dispose();
	}
}

TEST_F(height_painter_test, filter_settings_start_a_new_step_however_soon_the_stroke_follows)
{
	start(flat_map());
	paint({{8, 8, 100, false, true}});
	height_painter_preferences filter = settings([](height_painter_preferences *p) { p->height_tool = _height_tool_filter; });
	height_painter_set_preferences(&filter);
	// Only one tick after the raise, well inside the merge window, so it is the change of settings
	// that must separate the two steps.
	paint({{20, 20, 101, false, true}});
	height_painter_undo();
	EXPECT_NE(stored(8, 8), 0) << "the raise was committed before the filter";
	EXPECT_EQ(stored(20, 20), 0);
}

TEST_F(height_painter_test, a_stroke_over_an_undone_step_drops_it_and_the_grids_agree_with_the_mesh)
{
	start(flat_map());
	// Eleven ticks in all, one for the first sample and ten up to the second, leave a hill of
	// about 469 stored units.
	paint({{10, 10, 100}, {10, 10, 110, false, true}});
	height_painter_undo();
	ASSERT_EQ(stored(10, 10), 0);
	// Within the merge window; its rectangle (columns 10 to 18) takes in the undone hill's top.
	paint({{14, 10, 115, false, true}});
	// The last row and column are left out, as the painter never writes them.
	for (int32_t j = 0; j < mesh_height() - 1; j++)
	for (int32_t i = 0; i < mesh_width() - 1; i++)
	{
		ASSERT_EQ(stored(i, j), static_cast<int16_t>(std::trunc(height_painter_working_height(i, j) * 512))) << i << "," << j;
	}
	// One tick of the new stroke adds at most 42 here, while the undone hill stood at about 469.
	// The limit of 100 tells them apart.
	EXPECT_LT(stored(10, 10), 100) << "the undone stroke came back";
	// Undo now takes back only the new stroke; the old one is gone for good.
	height_painter_undo();
	// The whole map is flat again, so the undo did not bring back the older hill either.
	EXPECT_EQ(heights_now(), std::vector<int16_t>(static_cast<size_t>(mesh_width()) * mesh_height(), 0));
	height_painter_undo();
	EXPECT_LT(stored(10, 10), 100);
	EXPECT_NE(stored(14, 10), 0);
}

// Every byte of the cells and the LOD words, as undo and redo must put them back.
struct mesh_picture
{
	std::vector<uint8_t> cells;
	std::vector<int16_t> lod;
	bool operator==(const mesh_picture &) const = default;
};

// Where two pictures first differ, for the failure message.
std::string first_difference(const mesh_picture &a, const mesh_picture &b)
{
	// Names the first differing cell and the byte within it, then the first differing LOD word. If
	// the common part agrees, only the lengths can differ. The position is worked out from the
	// width of the mesh now loaded, so both pictures must come from that map.
	for (size_t byte = 0; byte < std::min(a.cells.size(), b.cells.size()); byte++)
	{
		if (a.cells[byte] == b.cells[byte]) continue;
		size_t cell = byte / sizeof(mesh_cell);
		return "cell (" + std::to_string(cell % mesh_width()) + "," + std::to_string(cell / mesh_width()) + ") byte " +
			std::to_string(byte % sizeof(mesh_cell));
	}
	for (size_t word = 0; word < std::min(a.lod.size(), b.lod.size()); word++)
	{
		if (a.lod[word] != b.lod[word]) return "LOD word " + std::to_string(word);
	}
	return a == b ? "none" : "sizes";
}

mesh_picture picture_now(void)
{
	// Takes copies, so that later strokes do not change a picture already taken. Whole cells are
	// copied, which brings flags and normals into the comparison along with the heights.
	const uint8_t *cells = reinterpret_cast<const uint8_t *>(mesh_cells());
	int32_t words = 0;
	const int16_t *lod = mesh_lod_data(&words);
	return {std::vector<uint8_t>(cells, cells + static_cast<size_t>(mesh_width()) * mesh_height() * sizeof(mesh_cell)),
		std::vector<int16_t>(lod, lod + words)};
}

// The normals the mesh shows are those its heights give.
void expect_normals_agree_with_heights(const char *when)
{
	SCOPED_TRACE(when);
	mesh_picture shown = picture_now();
	// Works out the normals of the whole map afresh. If they were right, no byte changes; the mesh
	// keeps the new ones either way.
	mesh_update_normals(0, 0, mesh_width(), mesh_height());
	EXPECT_TRUE(picture_now() == shown) << first_difference(picture_now(), shown);
}

TEST_F(height_painter_test, undo_and_redo_put_back_every_cell_and_the_lod_words_exactly)
{
	struct row
	{
		const char *name;
		std::vector<sample> samples;
	};
	// Strokes that grow the step's rectangle on every side, over media and dry ground.
	const std::vector<row> rows = {
		{"one sample", {{15, 15, 10, false, true}}},
		{"a stroke across the media", {{6, 5, 10}, {9, 7, 12}, {12, 9, 15}, {3, 12, 18, false, true}}},
		{"two strokes merged", {{20, 20, 10, false, true}, {8, 25, 30}, {26, 3, 33, false, true}}},
		{"over the map's edge", {{0.5f, 30.5f, 5}, {31, 0, 9, false, true}}},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.name);
		reopen();
		height_painter_preferences p = settings([](height_painter_preferences *p) { p->raise_rate = 0.4f; p->radius = 3; });
		start(pattern_map(), &p);
		ASSERT_TRUE(mesh_rebuild_lod());
		// The first painter was created before the LOD words were rebuilt. A new one is made so
		// that it starts from the mesh as it is now, and it needs the settings again.
		height_painter_dispose();
		ASSERT_TRUE(height_painter_new());
		height_painter_set_preferences(&p);
		mesh_picture before = picture_now();
		paint(row.samples);
		mesh_picture after = picture_now();
		// Without a visible change, before and after would be equal and the toggles below would
		// prove nothing.
		ASSERT_FALSE(after == before);
		// Undo, redo, undo: even rounds expect the picture from before the stroke and odd ones the
		// picture after it. The third round leaves the map undone, as the check after the loop
		// says.
		for (int toggle = 0; toggle < 3; toggle++)
		{
			height_painter_undo();
			const mesh_picture &expected = toggle % 2 == 0 ? before : after;
			mesh_picture now = picture_now();
			EXPECT_TRUE(now == expected) << "toggle " << toggle << ": " << first_difference(now, expected);
		}
		expect_normals_agree_with_heights("undone");
		height_painter_dispose();
	}
}

TEST_F(height_painter_test, undo_after_someone_else_changed_the_ground_keeps_the_change_and_the_normals_right)
{
	height_painter_preferences p = settings([](height_painter_preferences *p) { p->raise_rate = 0.4f; p->radius = 3; p->feather = 0; });
	start(pattern_map(), &p);
	// With radius 3 and no feather the brush writes columns 12 to 18 of row 15, so column 19 is
	// its nearest neighbour.
	paint({{15, 15, 10, false, true}});
	// (19, 15) lies just outside the points the stroke wrote, among the cells whose normals it changed.
	ASSERT_TRUE(mesh_set_ground_height(19, 15, -250));
	height_painter_undo();
	// Putting the saved cells back whole would return the old height here. The normals cannot
	// simply be put back either, since they now have to follow the -250.
	EXPECT_EQ(stored(19, 15), -250);
	expect_normals_agree_with_heights("undone");
	height_painter_undo();
	EXPECT_EQ(stored(19, 15), -250);
	expect_normals_agree_with_heights("redone");
}

TEST_F(height_painter_test, writing_back_keeps_ground_under_media_below_the_surface)
{
	map_fixture map = flat_map();
	// Every cell gets a surface height of 100, but only (10, 10) is marked below as lying under
	// media, so only that one is held.
	for (mesh_cell &cell : map.cells) cell.media_height = 100;
	map.cells[static_cast<size_t>(10) * 32 + 10].flags = _terrain_human_depth_media | _terrain_human_depth_media << 4 |
		FLAG(_cell_primary_media_bit) | FLAG(_cell_secondary_media_bit) | FLAG(_cell_media_surface_bit);
	height_painter_preferences p = settings([](height_painter_preferences *p) { p->raise_rate = 1; });
	start(map, &p);
	paint({{10, 10, 1}, {10, 10, 3, false, true}});
	// Three ticks at 1 unit each would give 1536 stored units; the write-back stops at the surface
	// instead.
	EXPECT_EQ(stored(10, 10), 100);
	// Also under the full brush, but without the media flags, so it rises past 100 freely.
	EXPECT_GT(stored(11, 11), 100);
}

} // namespace
