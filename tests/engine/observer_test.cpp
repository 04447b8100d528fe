// observer_test.cpp: the camera: its axes with inertia, the observer edges
// in constrained and free mode, orbit, pitch and zoom clamps, the at-rest
// flag, folded records, look at, the frame's eye, and the start placement
// on a map of our own with observer markers.
#include "observer.h"
#include "observer_camera.h"

#include "mesh_test_support.h"

#include "input/action_queue.h"
#include "world/players.h"
#include "world/trigonometry.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// At 512 world units a cell, MAP_SIZE is 32768 and MAP_LAST is 32255, which is 62 × 512 + 511: the
// last unit of cell 62, the last one that still has a grid point (column 63) on its far side. A
// free camera ends there and not at MAP_SIZE.
enum
{
	MAP_POINTS = 64, // 32768 world units a side
	MAP_SIZE = MAP_POINTS * WORLD_ONE,
	MAP_LAST = MAP_SIZE - WORLD_ONE - 1,
};

// Action bits of the pairs (negative, positive) per axis.
const uint32_t orbit_left = FLAG(0), orbit_right = FLAG(1);
// Forward is the negative side of its axis, so a camera moving forward has a negative along
// velocity although it travels the way it faces. Tests that write velocities by hand rely on this
// sign.
const uint32_t forward = FLAG(2), backward = FLAG(3);
const uint32_t turn_left = FLAG(4), turn_right = FLAG(5);
// Zooming in is the negative side too: held long enough it ends at -OBSERVER_MAXIMUM_ZOOM. Bits 6
// and 7 stay unnamed because no test here holds them.
const uint32_t zoom_in = FLAG(8), zoom_out = FLAG(9);

// Each row gives maximum, acceleration and deceleration of the negative side, then the same three
// of the positive side. The tests count on these numbers: forward gains 16 a tick and so reaches
// 128 after 8 ticks, while turning goes 96, 192 and so on up to 512.
observer_physics_constants test_constants(void)
{
	observer_physics_constants constants;
	// The module tests write this struct to a tag byte for byte, so whatever the rows below don't
	// set must hold a known value.
	memset(&constants, 0, sizeof(constants));
	constants.axes[_observer_axis_orbit] = {512, 64, 128, 512, 64, 128};
	constants.axes[_observer_axis_along] = {128, 16, 32, 96, 12, 24};
	constants.axes[_observer_axis_turn] = {512, 96, 128, 512, 96, 128};
	constants.axes[_observer_axis_across] = {96, 12, 18, 96, 12, 18};
	constants.axes[_observer_axis_zoom] = {2048, 256, 512, 2048, 256, 512};
	return constants;
}

// Builds the input for one advance. By default it stands for a single tick at full scale; every
// axis gets the same scale, so a test can't tell from it which scale belongs to which axis.
action_record record_of(uint32_t actions, int32_t tick_count = 1, int16_t scale = INPUT_SCALE_ONE)
{
	action_record record = {};
	record.actions = actions;
	for (int16_t &input_scale : record.input_scales) input_scale = scale;
	record.tick_count = tick_count;
	return record;
}

// A flat map of heights (all 0 unless set), with its observer edges.
struct test_map
{
	// Owns the cells that map.cells points at. The vector gets its size once, in the constructor;
	// resizing it later, or copying the whole struct, would leave a map pointing at cells it
	// doesn't own.
	std::vector<mesh_cell> cells;
	observer_map map = {};

	// Makes a square map with the same edge on all four sides. The edge is counted in cells, so 8
	// means 4096 world units; the height is in world units and goes to every point.
	explicit test_map(int32_t points = MAP_POINTS, int16_t edge = 0, int16_t height = 0)
	{
		cells.assign(static_cast<size_t>(points) * points, mesh_cell{height, 0, 0, NONE, 0, NONE});
		map.width = map.height = points;
		map.edge_left = map.edge_right = map.edge_top = map.edge_bottom = edge;
		map.cells = cells.data();
	}
	// Cells lie row by row, so point (20, 20) of a 64 point map is cell 20 × 64 + 20 = 1300.
	// Nothing checks the range: i and j must both be below the map's size.
	void set_height(int32_t i, int32_t j, int16_t height) { cells[static_cast<size_t>(j) * map.width + i].height = height; }
};

// These tests hand their own observer, constants and map to each call, so no map has to be loaded
// and no tag read. State stays in the observer between calls, which is why most rows begin with
// stand.
class observer_camera_test : public log_capture_test
{
protected:
	observer_physics_constants constants = test_constants();
	observer_data observer = {};

	// The sine table has to be built before a test moves or views the camera. The two flags set
	// here are also the ones the module tests expect on a newly started camera.
	void SetUp() override
	{
		log_capture_test::SetUp();
		trigonometry_start();
		observer.flags = FLAG(_observer_at_rest_bit) | FLAG(_observer_constrained_bit);
		observer.constants_index = NONE;
	}

	// The constrained bit is written after the placement, so the argument decides the mode
	// whatever the observer held before.
	void stand(const test_map &map, world_distance x, world_distance y, angle facing, bool constrained = true)
	{
		observer_place(&observer, &map.map, x, y, facing);
		SET_FLAG(observer.flags, _observer_constrained_bit, constrained);
	}

	// Applies the same one-tick record again and again, as a key held down would. Velocities carry
	// over from tick to tick, and from one hold to the next, so acceleration and decay show up
	// across calls. With actions 0 it lets the camera coast.
	void hold(const test_map &map, uint32_t actions, int ticks)
	{
		action_record record = record_of(actions);
		for (int tick = 0; tick < ticks; tick++) observer_advance(&observer, &constants, &map.map, &record);
	}
};

// Edge limits ---------------------------------------------------------------------

struct edge_row
{
	const char *name;
	// In cells, from each side of the map. Zero and negative values both mean no edge, which still
	// leaves the minimum of 2048 units.
	int16_t left, right, top, bottom;
	angle facing;
	// The coordinates still allowed: x0 and y0 the lowest, x1 and y1 the highest, in world units.
	world_rectangle2d expected;
};

// 6272 × (1 − cos 45°) = 1837; every limit stays at least 2048 from its side.
const edge_row edge_rows[] = {
	{"no edges: 2048 from every side", 0, 0, 0, 0, 0, {2048, 2048, MAP_SIZE - 2048, MAP_SIZE - 2048}},
	{"negative edges count as none", -7, -1, -32768, -3, 0x1234, {2048, 2048, MAP_SIZE - 2048, MAP_SIZE - 2048}},
	{"four cells is exactly the minimum", 4, 4, 4, 4, 0x4000, {2048, 2048, MAP_SIZE - 2048, MAP_SIZE - 2048}},
	{"three cells rise to the minimum", 3, 3, 3, 3, 0, {2048, 2048, MAP_SIZE - 2048, MAP_SIZE - 2048}},
	{"edges of four cells never give way", 4, 4, 4, 4, 0x8000, {2048, 2048, MAP_SIZE - 2048, MAP_SIZE - 2048}},
	{"facing right: the right edge whole, the left gone", 20, 20, 20, 20, 0, {2048, 10240 - 6272, MAP_SIZE - 10240, MAP_SIZE - (10240 - 6272)}},
	{"facing left", 20, 20, 20, 20, 0x8000, {10240, 10240 - 6272, MAP_SIZE - 2048, MAP_SIZE - (10240 - 6272)}},
	{"facing down the map", 20, 20, 20, 20, 0x4000, {10240 - 6272, 2048, MAP_SIZE - (10240 - 6272), MAP_SIZE - 10240}},
	{"facing up the map", 20, 20, 20, 20, 0xC000, {10240 - 6272, 10240, MAP_SIZE - (10240 - 6272), MAP_SIZE - 2048}},
	{"facing half way between left and up", 20, 20, 20, 20, 0xA000, {10240 - 1837, 10240 - 1837, MAP_SIZE - 2048, MAP_SIZE - 2048}},
	{"five cells facing their side", 5, 0, 0, 0, 0x8000, {2560, 2048, MAP_SIZE - 2048, MAP_SIZE - 2048}},
	{"five cells facing away", 5, 0, 0, 0, 0, {2048, 2048, MAP_SIZE - 2048, MAP_SIZE - 2048}},
	{"edges wider than the map leave its middle", 60, 60, 0, 0, 0x4000, {16384, 2048, 16384, MAP_SIZE - 2048}},
};

// Facing its side, an edge counts whole; turned away by an angle it loses 6272 × (1 − cos angle),
// but never goes below 2048. With 20 cells (10240) a side at right angles keeps 10240 − 6272 =
// 3968, and the side behind falls to 2048. With 60 cells at right angles the two limits would be
// 24448 and 32768 − 24448 = 8320; as they cross, both become the middle, 16384.
TEST_F(observer_camera_test, edge_limits_follow_the_edges_and_the_facing)
{
	for (const edge_row &row : edge_rows)
	{
		SCOPED_TRACE(row.name);
		// A new map for each row, so no edge is left over from the row before.
		test_map map;
		map.map.edge_left = row.left;
		map.map.edge_right = row.right;
		map.map.edge_top = row.top;
		map.map.edge_bottom = row.bottom;
		world_rectangle2d limits = observer_edge_limits(&map.map, row.facing);
		EXPECT_EQ(limits.x0, row.expected.x0);
		EXPECT_EQ(limits.y0, row.expected.y0);
		EXPECT_EQ(limits.x1, row.expected.x1);
		EXPECT_EQ(limits.y1, row.expected.y1);
	}
}

// Axis update ---------------------------------------------------------------------

struct axis_row
{
	const char *name;
	int32_t velocity;
	bool negative, positive;
	// 256 is full scale. The scale multiplies the maximum, so 128 halves it and 512 doubles it.
	int32_t scale;
	int32_t expected;
};

// Negative side: maximum 100, acceleration 30, deceleration 20; positive
// side: 200, 50, 40.
const observer_axis_constants axis_constants = {100, 30, 20, 200, 50, 40};

// At scale 128 the positive maximum is 200 × 128 / 256 = 100, so 90 + 50 stops at 100. Braking
// uses the acceleration of the held side: −80 + 50 = −30, not the −60 that the deceleration of 20
// would give. Decay takes its amount from the sign of the velocity, 40 for positive and 20 for
// negative, and both keys held together count as neither.
const axis_row axis_rows[] = {
	{"positive accelerates", 0, false, true, 256, 50},
	{"positive stops at the maximum", 180, false, true, 256, 200},
	{"positive at half scale stops at half the maximum", 90, false, true, 128, 100},
	{"a velocity above the scaled maximum comes down to it", 150, false, true, 128, 100},
	{"positive brakes a negative velocity", -80, false, true, 256, -30},
	{"double scale allows double the maximum", 390, false, true, 512, 400},
	{"negative accelerates", 0, true, false, 256, -30},
	{"negative stops at its own maximum", -90, true, false, 256, -100},
	{"scale 0 holds the axis at 0", 0, true, false, 0, 0},
	{"a negative scale counts as 0", 0, false, true, -256, 0},
	{"positive velocity decays", 100, false, false, 256, 60},
	{"decay stops at 0", 30, false, false, 256, 0},
	{"negative velocity decays by its own deceleration", -50, false, false, 256, -30},
	{"negative decay stops at 0", -15, false, false, 256, 0},
	{"both held decay", 100, true, true, 256, 60},
	{"both held decay a negative velocity", -15, true, true, 256, 0},
	{"at rest stays at rest", 0, false, false, 256, 0},
};

// The table checks single steps; the loops after it check that repeated steps settle on the limit
// and stay there, which one step can't show.
TEST_F(observer_camera_test, axis_update_accelerates_to_the_scaled_maximum_and_decays_to_zero)
{
	for (const axis_row &row : axis_rows)
	{
		SCOPED_TRACE(row.name);
		EXPECT_EQ(observer_axis_update(row.velocity, &axis_constants, row.negative, row.positive, row.scale), row.expected);
	}
	// Held: straight up to the maximum and no further; released: down to 0
	// without passing it.
	int32_t velocity = 0;
	// At scale 192 the maximum is 200 × 192 / 256 = 150, and ten ticks are more than enough to
	// reach it.
	for (int tick = 0; tick < 10; tick++) velocity = observer_axis_update(velocity, &axis_constants, false, true, 192);
	EXPECT_EQ(velocity, 150);
	for (int tick = 0; tick < 10; tick++)
	{
		velocity = observer_axis_update(velocity, &axis_constants, false, false, 192);
		// Checked on each tick, since a velocity that swung below 0 and came back would still pass
		// the check after the loop.
		EXPECT_GE(velocity, 0);
	}
	EXPECT_EQ(velocity, 0);
}

// With every constant at INT32_MAX, both the sum of velocity and acceleration and the product of
// maximum and scale are too large for 32 bits. The result must still come out as the bound with
// the right sign, even from INT32_MIN, whose negation doesn't fit 32 bits either.
TEST_F(observer_camera_test, huge_constants_stay_within_the_velocity_bound)
{
	const observer_axis_constants huge = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
	EXPECT_EQ(observer_axis_update(INT32_MAX, &huge, false, true, INT16_MAX), MAXIMUM_OBSERVER_VELOCITY);
	EXPECT_EQ(observer_axis_update(INT32_MIN, &huge, true, false, INT16_MAX), -MAXIMUM_OBSERVER_VELOCITY);
	// A deceleration far larger than the velocity must end at 0 from either side and not throw the
	// camera the other way.
	EXPECT_EQ(observer_axis_update(-MAXIMUM_OBSERVER_VELOCITY, &huge, false, false, 256), 0);
	EXPECT_EQ(observer_axis_update(MAXIMUM_OBSERVER_VELOCITY, &huge, false, false, 256), 0);
}

// Movement near the edges ------------------------------------------------------------

struct approach_row
{
	const char *name;
	angle facing;
	bool horizontal;     // which coordinate moves
	world_distance stop; // the limit forward runs into
	world_distance free_stop; // where it ends with constrained mode off
};

// Edges of 8 cells: facing its side a limit is 4096 from it.
const approach_row approach_rows[] = {
	{"right", 0, true, MAP_SIZE - 4096, MAP_LAST},
	{"bottom", 0x4000, false, MAP_SIZE - 4096, MAP_LAST},
	{"left", 0x8000, true, 4096, 0},
	{"top", 0xC000, false, 4096, 0},
};

// Runs forward into each side and keeps the remaining distance of every tick, then checks the
// whole approach: never past the limit, slower and slower over the last cell, and exactly on the
// limit at the end. The same run in free mode then has to go on to the side of the map.
TEST_F(observer_camera_test, constrained_forward_slows_over_the_last_cell_and_stops_at_the_limit)
{
	test_map map(MAP_POINTS, 8);
	for (const approach_row &row : approach_rows)
	{
		SCOPED_TRACE(row.name);
		stand(map, MAP_SIZE / 2, MAP_SIZE / 2, row.facing);
		std::vector<int32_t> distances; // to the limit, tick by tick
		// From the middle the limit is 16384 − 4096 = 12288 units away, about 96 ticks at full
		// speed, so 400 leave plenty for the slow end of the approach.
		for (int tick = 0; tick < 400; tick++)
		{
			hold(map, forward, 1);
			world_distance coordinate = row.horizontal ? observer.position.x : observer.position.y;
			// The half of the map the camera is in tells a low limit from a high one. Either way
			// the distance is positive inside the limit and negative past it.
			distances.push_back(coordinate < MAP_SIZE / 2 ? coordinate - row.stop : row.stop - coordinate);
		}
		// Facing straight along one axis must leave the other coordinate untouched, to the unit.
		EXPECT_EQ(row.horizontal ? observer.position.y : observer.position.x, MAP_SIZE / 2);
		for (size_t tick = 1; tick < distances.size(); tick++)
		{
			ASSERT_GE(distances[tick], 0) << "past the limit at tick " << tick;
			int32_t step = distances[tick - 1] - distances[tick];
			// Farther out than one full step before the slowing zone there is nothing to compare.
			// This also skips the early ticks, so the index tick - 2 below can't run under 0.
			if (distances[tick - 1] >= OBSERVER_SLOWING_DISTANCE + 128) continue;
			// Within the last cell: never faster than full speed scaled by
			// the remaining distance, so each step is no longer than the last.
			if (distances[tick - 1] < OBSERVER_SLOWING_DISTANCE)
			{
				// The bound is a quarter of the remaining distance, rounded up: with 400 left a
				// step may be 100, with 1 left it may be 1. Without the rounding the last units
				// would allow no step at all, and the camera could never stand on the limit.
				EXPECT_LE(step, (128 * distances[tick - 1] + 511) / 512) << tick;
				EXPECT_LE(step, distances[tick - 2] - distances[tick - 1]) << tick;
			}
		}
		EXPECT_EQ(distances.back(), 0);
		// The key is still held here; at rest depends on the camera having stopped, not on the
		// input.
		EXPECT_TRUE(TEST_FLAG(observer.flags, _observer_at_rest_bit));

		// With constrained mode off the same key goes past the edges to the
		// map's own side.
		stand(map, MAP_SIZE / 2, MAP_SIZE / 2, row.facing, false);
		// 400 ticks at up to 128 cover the 16384 units to the side several times over.
		hold(map, forward, 400);
		EXPECT_EQ(row.horizontal ? observer.position.x : observer.position.y, row.free_stop);
	}
}

TEST_F(observer_camera_test, full_speed_is_kept_until_the_last_cell)
{
	test_map map(MAP_POINTS, 8);
	// Facing right, the right limit is at 28672. The 21 ticks below cover less than 2688 units
	// from 8192, so the slowing zone is never reached.
	stand(map, 8192, MAP_SIZE / 2, 0);
	hold(map, forward, 20); // 128 a tick after 8 ticks
	world_distance before = observer.position.x;
	hold(map, forward, 1);
	EXPECT_EQ(observer.position.x - before, 128);
	EXPECT_FALSE(TEST_FLAG(observer.flags, _observer_at_rest_bit));
}

// A camera can be placed beyond a limit. Moving toward that side brings it back in a single tick,
// however far out it is; moving away must not make it jump.
TEST_F(observer_camera_test, a_camera_past_the_limit_is_put_back_when_it_moves_toward_it)
{
	test_map map(MAP_POINTS, 8);
	// 31768 lies 3096 units past the limit of 28672.
	stand(map, MAP_SIZE - 1000, MAP_SIZE / 2, 0);
	hold(map, forward, 1);
	EXPECT_EQ(observer.position.x, MAP_SIZE - 4096);
	// Away from the side it moves freely.
	stand(map, MAP_SIZE - 1000, MAP_SIZE / 2, 0x8000);
	hold(map, forward, 1);
	// Facing left, the right limit is 32768 − 2048 = 30720, and the camera is still past it. It
	// nevertheless moves just the 16 units of its first tick of acceleration.
	EXPECT_EQ(observer.position.x, MAP_SIZE - 1000 - 16);
}

TEST_F(observer_camera_test, orbit_swings_around_the_point_ahead_and_turns_the_facing)
{
	test_map map;
	stand(map, MAP_SIZE / 2, MAP_SIZE / 2, 0x1000);
	// Works out the point the camera looks at with the library's sine and cosine and not the
	// engine's table, so an error in the table would show. A full turn is 65536 angle units.
	auto ahead = [&]() {
		return world_point2d{observer.position.x + static_cast<world_distance>(std::lround(OBSERVER_LOOK_AHEAD * std::cos(observer.facing * 2 * M_PI / 65536))),
			observer.position.y + static_cast<world_distance>(std::lround(OBSERVER_LOOK_AHEAD * std::sin(observer.facing * 2 * M_PI / 65536)))};
	};
	world_point2d centre = ahead();
	hold(map, orbit_right, 30);
	EXPECT_NE(observer.facing, 0x1000);
	world_point2d after = ahead();
	// The 40 units allow for the rounding that adds up over 30 ticks of small steps.
	EXPECT_NEAR(after.x, centre.x, 40);
	EXPECT_NEAR(after.y, centre.y, 40);
	// Turning turns on the spot.
	stand(map, MAP_SIZE / 2, MAP_SIZE / 2, 0x1000);
	hold(map, turn_right, 2);
	// The velocity is raised before it is applied: 96 in the first tick and 192 in the second.
	EXPECT_EQ(observer.facing, 0x1000 + 96 + 192);
	EXPECT_EQ(observer.position.x, MAP_SIZE / 2);
	EXPECT_EQ(observer.position.y, MAP_SIZE / 2);
}

// Both clamps work on stored state, and the pitch is clamped even in a tick without input.
TEST_F(observer_camera_test, pitch_and_zoom_stay_within_their_ranges)
{
	test_map map;
	struct pitch_row
	{
		angle pitch;
		angle expected;
	};
	// Pitches are compared as plain numbers from 0 to 65535. So 0 goes up to the minimum, although
	// as an angle it is only one unit beyond 65535, which goes down to the maximum.
	for (const pitch_row &row : {pitch_row{0, OBSERVER_MINIMUM_PITCH}, pitch_row{60107, OBSERVER_MINIMUM_PITCH}, pitch_row{60620, 60620},
			 pitch_row{60877, OBSERVER_MAXIMUM_PITCH}, pitch_row{65535, OBSERVER_MAXIMUM_PITCH}})
	{
		SCOPED_TRACE(row.pitch);
		stand(map, MAP_SIZE / 2, MAP_SIZE / 2, 0);
		observer.pitch = row.pitch;
		hold(map, 0, 1);
		EXPECT_EQ(observer.pitch, row.expected);
	}
	stand(map, MAP_SIZE / 2, MAP_SIZE / 2, 0);
	hold(map, zoom_out, 60);
	EXPECT_EQ(observer.zoom, OBSERVER_MAXIMUM_ZOOM);
	EXPECT_EQ(observer.velocities[_observer_axis_zoom], 0); // stopped at the clamp
	hold(map, zoom_in, 100);
	EXPECT_EQ(observer.zoom, -OBSERVER_MAXIMUM_ZOOM);
	// After one tick without input the velocity has to be 0, so the zoom doesn't go on pressing
	// against its clamp.
	hold(map, 0, 1);
	EXPECT_EQ(observer.velocities[_observer_axis_zoom], 0);
}

// Finds the exact border of the flag: turning 364 or moving 68 in a tick still counts as rest, one
// more doesn't, and the sign makes no difference.
TEST_F(observer_camera_test, the_at_rest_flag_marks_a_camera_that_hardly_moved)
{
	test_map map;
	observer_physics_constants steady = constants;
	// Without deceleration a velocity written by a row is still whole when the tick applies it.
	// With the normal constants a turn of 365 would decay to 237 first and count as rest.
	for (observer_axis_constants &axis : steady.axes) axis.negative_deceleration = axis.positive_deceleration = 0;
	struct rest_row
	{
		const char *name;
		int axis;
		int32_t velocity;
		bool at_rest;
	};
	const rest_row rows[] = {
		{"still", _observer_axis_along, 0, true},
		{"turning 364", _observer_axis_turn, 364, true},
		{"turning 365", _observer_axis_turn, 365, false},
		{"turning -365", _observer_axis_turn, -365, false},
		{"moving 68", _observer_axis_along, -68, true},
		{"moving 69", _observer_axis_along, -69, false},
		{"orbiting a little", _observer_axis_orbit, 64, true},
		{"orbiting fast", _observer_axis_orbit, 512, false},
	};
	for (const rest_row &row : rows)
	{
		SCOPED_TRACE(row.name);
		stand(map, MAP_SIZE / 2, MAP_SIZE / 2, 0);
		// Written after stand, as placing the camera sets it up afresh.
		observer.velocities[row.axis] = row.velocity;
		action_record record = record_of(0);
		observer_advance(&observer, &steady, &map.map, &record);
		EXPECT_EQ(TEST_FLAG(observer.flags, _observer_at_rest_bit), row.at_rest);
	}
}

// One record may stand for several ticks. It must give the same camera as that many single
// records, but no record counts for less than 1 tick or more than 32: 0 and −4 give 1, and 1000
// gives 32.
TEST_F(observer_camera_test, a_folded_record_counts_its_ticks_up_to_thirty_two)
{
	test_map map;
	struct fold_row
	{
		int32_t tick_count;
		int applied;
	};
	for (const fold_row &row : {fold_row{5, 5}, fold_row{1, 1}, fold_row{0, 1}, fold_row{-4, 1}, fold_row{32, 32}, fold_row{1000, 32}})
	{
		SCOPED_TRACE(row.tick_count);
		stand(map, MAP_SIZE / 2, MAP_SIZE / 2, 0x2000, false);
		int32_t ticks_before = observer.ticks;
		action_record record = record_of(forward | turn_right, row.tick_count);
		observer_advance(&observer, &constants, &map.map, &record);
		// A copy of the whole camera, since the second run below starts over in the same observer.
		observer_data folded = observer;
		// The tick counter moves by the ticks applied, not by the number the record asked for.
		EXPECT_EQ(folded.ticks - ticks_before, row.applied);
		stand(map, MAP_SIZE / 2, MAP_SIZE / 2, 0x2000, false);
		hold(map, forward | turn_right, row.applied);
		// Turning while moving bends the path, so the end point agrees only if facing and velocity
		// were updated on every folded tick and not once for the sum.
		EXPECT_EQ(observer.position.x, folded.position.x);
		EXPECT_EQ(observer.position.y, folded.position.y);
		EXPECT_EQ(observer.facing, folded.facing);
		EXPECT_EQ(observer.velocities[_observer_axis_along], folded.velocities[_observer_axis_along]);
	}
}

// Look at ------------------------------------------------------------------------------

TEST_F(observer_camera_test, look_at_keeps_the_facing_where_the_edges_allow)
{
	test_map map(MAP_POINTS, 4);
	stand(map, 1000, 1000, 0x0800);
	observer.zoom = 5000;
	observer.velocities[_observer_axis_along] = 40;
	observer_look_at_point(&observer, &map.map, MAP_SIZE / 2, MAP_SIZE / 2);
	EXPECT_EQ(observer.facing, 0x0800);
	// 0x0800 is 1/32 of a turn, 11.25 degrees or π / 16. The camera stands 6272 units behind the
	// point on that line, near (10232, 15160), which lies inside the edges, so the facing needn't
	// change.
	EXPECT_NEAR(observer.position.x, MAP_SIZE / 2 - 6272 * std::cos(M_PI / 16), 2);
	EXPECT_NEAR(observer.position.y, MAP_SIZE / 2 - 6272 * std::sin(M_PI / 16), 2);
	EXPECT_EQ(observer.position.z, OBSERVER_START_HEIGHT);
	EXPECT_EQ(observer.pitch, OBSERVER_START_PITCH);
	EXPECT_EQ(observer.zoom, 0); // a positive zoom is reset
	// Leftover speed would carry the camera off the point again on the next tick.
	EXPECT_EQ(observer.velocities[_observer_axis_along], 0);

	observer.zoom = -3000;
	observer_look_at_point(&observer, &map.map, MAP_SIZE / 2, MAP_SIZE / 2);
	EXPECT_EQ(observer.zoom, -3000); // a negative one stays
}

TEST_F(observer_camera_test, look_at_near_a_corner_turns_until_the_standpoint_lies_inside_the_edges)
{
	test_map map(MAP_POINTS, 4);
	struct corner_row
	{
		const char *name;
		int32_t x, y;
		angle facing;
	};
	// With its old facing each row would stand outside the allowed cells. For the first, x would
	// be 1000 − 6272, left of the map; for the second, x would do but y = 1500 lies in row 2,
	// inside the edge of 4 cells.
	const corner_row rows[] = {
		{"top left", 1000, 1000, 0},
		{"top right", MAP_SIZE - 1000, 1500, 0},
		{"bottom left", 700, MAP_SIZE - 900, 0x4000},
		{"bottom right", MAP_SIZE - 600, MAP_SIZE - 600, 0xC000},
	};
	for (const corner_row &row : rows)
	{
		SCOPED_TRACE(row.name);
		stand(map, MAP_SIZE / 2, MAP_SIZE / 2, row.facing);
		observer_look_at_point(&observer, &map.map, row.x, row.y);
		// Compared as cells, since the edges are counted in cells: with 4 on each side, 4 to 59
		// are allowed.
		int32_t column = observer.position.x / WORLD_ONE, line = observer.position.y / WORLD_ONE;
		EXPECT_GE(column, 4);
		EXPECT_LT(column, MAP_POINTS - 4);
		EXPECT_GE(line, 4);
		EXPECT_LT(line, MAP_POINTS - 4);
		EXPECT_NE(observer.facing, row.facing);
		// 2048 is 65536 / 32. Wrapping past a full turn doesn't disturb the test, as 65536 is
		// itself a multiple of 2048.
		EXPECT_EQ((observer.facing - row.facing) % 2048, 0); // turned in steps of 1/32 turn
		// It still looks at the point.
		double radians = observer.facing * 2 * M_PI / 65536;
		EXPECT_NEAR(observer.position.x + 6272 * std::cos(radians), row.x, 2);
		EXPECT_NEAR(observer.position.y + 6272 * std::sin(radians), row.y, 2);
	}
}

// When no turn helps, the position is clamped first and the facing then taken from there. From x =
// 6144 a point at x = −20000 with the same y lies straight to the left, which is 0x8000.
TEST_F(observer_camera_test, look_at_a_point_no_facing_can_reach_clamps_and_faces_it)
{
	test_map map(32, 12); // cells 12 … 19 allowed
	stand(map, 8192, 8192, 0x1000);
	observer_look_at_point(&observer, &map.map, -20000, 8000);
	EXPECT_EQ(observer.position.x, 12 * WORLD_ONE);
	EXPECT_EQ(observer.position.y, 8000);
	EXPECT_EQ(observer.facing, 0x8000);
	// Edges that leave no cell put the camera over the middle.
	test_map closed(32, 20);
	observer_look_at_point(&observer, &closed.map, 100, 100);
	EXPECT_EQ(observer.position.x, 8192);
	EXPECT_EQ(observer.position.y, 8192);
}

// The frame's eye --------------------------------------------------------------------------

TEST_F(observer_camera_test, the_eye_moves_along_its_line_of_sight_with_the_zoom)
{
	test_map map;
	stand(map, MAP_SIZE / 2, MAP_SIZE / 2, 0);
	world_point3d eye;
	angle yaw, pitch;
	// At zoom 0 the eye is the observer's own position, as long as the ground leaves it room.
	observer_view_of(&observer, &map.map, &eye, &yaw, &pitch);
	EXPECT_EQ(eye.x, MAP_SIZE / 2);
	EXPECT_EQ(eye.y, MAP_SIZE / 2);
	EXPECT_EQ(eye.z, OBSERVER_START_HEIGHT);
	EXPECT_EQ(yaw, 0);
	EXPECT_EQ(pitch, OBSERVER_START_PITCH);

	// About 27 degrees down, as the sine table's entry below the pitch has it.
	double down = (65536 - (OBSERVER_START_PITCH >> ANGLE_TO_TABLE_SHIFT << ANGLE_TO_TABLE_SHIFT)) * 2 * M_PI / 65536;
	observer.zoom = OBSERVER_MAXIMUM_ZOOM;
	observer_view_of(&observer, &map.map, &eye, &yaw, &pitch);
	EXPECT_NEAR(eye.x, MAP_SIZE / 2 - 16383 * std::cos(down), 3);
	EXPECT_NEAR(eye.z, OBSERVER_START_HEIGHT + 16383 * std::sin(down), 3);
	EXPECT_EQ(eye.y, MAP_SIZE / 2);

	// Half way in moves the eye 4096 forward and down along the line of sight, a quarter of the
	// distance that full zoom out moves it back and up.
	observer.zoom = -OBSERVER_MAXIMUM_ZOOM / 2;
	observer_view_of(&observer, &map.map, &eye, &yaw, &pitch);
	EXPECT_NEAR(eye.x, MAP_SIZE / 2 + 4096 * std::cos(down), 3);
	EXPECT_NEAR(eye.z, OBSERVER_START_HEIGHT - 4096 * std::sin(down), 3);
	// All the way in it would sink below the clearance.
	observer.zoom = -OBSERVER_MAXIMUM_ZOOM;
	observer_view_of(&observer, &map.map, &eye, &yaw, &pitch);
	EXPECT_EQ(eye.z, OBSERVER_MINIMUM_CLEARANCE);
}

TEST_F(observer_camera_test, the_eye_stays_over_the_ground_and_inside_the_map)
{
	test_map map(MAP_POINTS, 0, 5000);
	// Only the corner cell has a media surface, so the camera in the middle is measured against
	// the ground at 5000 and the one in the corner against 7000.
	map.cells[0].flags = FLAG(_cell_media_surface_bit);
	map.cells[0].media_height = 7000;
	world_point3d eye;
	angle yaw, pitch;
	stand(map, MAP_SIZE / 2, MAP_SIZE / 2, 0);
	observer_view_of(&observer, &map.map, &eye, &yaw, &pitch);
	EXPECT_EQ(eye.z, 5000 + OBSERVER_MINIMUM_CLEARANCE);
	// Zoomed out from a corner: the eye would leave the map.
	stand(map, 0, 0, 0x2000, false);
	observer.zoom = OBSERVER_MAXIMUM_ZOOM;
	observer_view_of(&observer, &map.map, &eye, &yaw, &pitch);
	EXPECT_EQ(eye.x, 0);
	EXPECT_EQ(eye.y, 0);
	// Zooming out also lifts the eye, so the surface sets only a lower bound here and not the
	// exact height.
	EXPECT_GE(eye.z, 7000 + OBSERVER_MINIMUM_CLEARANCE); // over the media surface of the corner
	// Facing 0xA000 from the last corner, zooming out would push the eye beyond both far sides; it
	// must stop at the last valid unit of each.
	stand(map, MAP_LAST, MAP_LAST, 0xA000, false);
	observer_view_of(&observer, &map.map, &eye, &yaw, &pitch);
	EXPECT_EQ(eye.x, MAP_LAST);
	EXPECT_EQ(eye.y, MAP_LAST);
}

// Each point within six points counts with its height × exp(−d² / 32), d in points, and the
// largest product wins; nothing is averaged. Three points from the peak that is 8000 × exp(−9 /
// 32), about 6039. Between grid points the two smoothed values are interpolated: half way from
// 8000 to about 7754 gives 7877.
TEST_F(observer_camera_test, the_smoothed_height_field_takes_the_largest_weighted_height)
{
	test_map map;
	map.set_height(20, 20, 8000);
	struct smooth_row
	{
		const char *name;
		world_distance x, y;
		double expected;
	};
	const smooth_row rows[] = {
		{"on the peak", 20 * 512, 20 * 512, 8000},
		{"three points away", 23 * 512, 20 * 512, 8000 * std::exp(-9.0 / 32)},
		{"diagonally", 22 * 512, 22 * 512, 8000 * std::exp(-8.0 / 32)},
		{"six points away", 20 * 512, 26 * 512, 8000 * std::exp(-36.0 / 32)},
		{"seven points away: flat", 27 * 512, 20 * 512, 0},
		{"half way between two points", 20 * 512 + 256, 20 * 512, (8000 + 8000 * std::exp(-1.0 / 32)) / 2},
	};
	for (const smooth_row &row : rows)
	{
		SCOPED_TRACE(row.name);
		EXPECT_NEAR(observer_smoothed_height(&map.map, row.x, row.y), row.expected, 2);
	}
	// A following camera stands 4096 over the smoothed ground ahead.
	map.map.flags = MESH_OBSERVER_FOLLOWS_TERRAIN_FLAG;
	// The peak lies exactly at the look-ahead point, so the expected height shows that the ground
	// is measured there and not under the camera.
	stand(map, 20 * 512 - OBSERVER_LOOK_AHEAD, 20 * 512, 0);
	world_point3d eye;
	angle yaw, pitch;
	observer_view_of(&observer, &map.map, &eye, &yaw, &pitch);
	EXPECT_EQ(eye.z, 8000 + OBSERVER_TERRAIN_HEIGHT);
	map.map.flags = 0;
	observer_view_of(&observer, &map.map, &eye, &yaw, &pitch);
	// The observer itself wasn't changed by the following view: with the flag gone the same camera
	// is back at its own height.
	EXPECT_EQ(eye.z, OBSERVER_START_HEIGHT);
}

// The ramp grows to its amplitude at half time and shrinks again: 300 over 40 ticks allows 150 at
// tick 10 and 300 at tick 20. The fade starts whole and only shrinks: 128 over 20 ticks allows 96
// at tick 5.
TEST_F(observer_camera_test, shaking_stays_within_its_amplitude_and_ends_after_its_duration)
{
	test_map map;
	struct shake_row
	{
		int16_t kind;
		int32_t amplitude, duration;
	};
	for (const shake_row &row : {shake_row{_observer_shake_ramp, 300, 40}, shake_row{_observer_shake_fade, 128, 20}})
	{
		SCOPED_TRACE(row.kind);
		stand(map, MAP_SIZE / 2, MAP_SIZE / 2, 0);
		// A fixed seed gives the same offsets on every run.
		observer.random_state = 12345;
		observer.shake_kind = row.kind;
		observer.shake_amplitude = row.amplitude;
		observer.shake_duration = row.duration;
		observer.shake_start_tick = observer.ticks;
		SET_FLAG(observer.flags, _observer_shaking_bit, true);
		bool moved = false;
		// Runs through the tick equal to the duration, where the eye has to be back in its place.
		for (int32_t tick = 0; tick <= row.duration; tick++)
		{
			world_point3d eye;
			angle yaw, pitch;
			observer_view_of(&observer, &map.map, &eye, &yaw, &pitch);
			int32_t elapsed = observer.ticks - observer.shake_start_tick;
			int32_t reach = row.kind == _observer_shake_ramp ? row.amplitude * (row.duration - std::abs(2 * elapsed - row.duration)) / row.duration
															 : row.amplitude * (row.duration - elapsed) / row.duration;
			if (elapsed >= row.duration) reach = 0;
			EXPECT_LE(std::abs(eye.x - MAP_SIZE / 2), reach) << elapsed;
			EXPECT_LE(std::abs(eye.z - OBSERVER_START_HEIGHT), reach) << elapsed;
			// The bounds alone would also hold for a camera that never shook.
			moved |= eye.x != MAP_SIZE / 2;
			hold(map, 0, 1);
		}
		EXPECT_TRUE(moved);
		EXPECT_FALSE(TEST_FLAG(observer.flags, _observer_shaking_bit));
	}
}

// The module on a loaded map -------------------------------------------------------------

const tag observer_constants_group = OBSERVER_PHYSICS_CONSTANTS_GROUP_TAG;

// Runs the module's own functions, which take the map, the players and the constants from what is
// loaded. So SetUp writes a constants tag, and each test loads a map before it calls
// observer_new_map.
class observer_module_test : public mesh_test
{
protected:
	void SetUp() override
	{
		mesh_test::SetUp();
		players_start();
		observer_start();
		observer_physics_constants constants = test_constants();
		// The swap works in place and gives the bytes the order of a tag file, as write_tag gets
		// them raw. The local struct can't be read as numbers after it.
		byte_swap_data("test", &constants, sizeof(constants), 1, observer_physics_constants_codes);
		write_tag(observer_constants_group, "observer", std::vector<uint8_t>(reinterpret_cast<uint8_t *>(&constants),
			reinterpret_cast<uint8_t *>(&constants) + sizeof(constants)));
	}

	// Everything that belongs to the map goes before the modules themselves are disposed.
	void TearDown() override
	{
		observer_dispose_map();
		players_dispose_map();
		teams_dispose_map();
		observer_dispose();
		players_dispose();
		mesh_test::TearDown();
	}

	// A map of 32 × 32 points with the observer markers of teams (position
	// i at x = 1000 × (i + 1), y = 2000, facing 0x100 × (i + 1)).
	void load_map(const std::vector<int16_t> &marker_teams)
	{
		map_fixture fixture;
		fixture.carried_patterns = false;
		// The counter gives each map of a test its own name, so a later row doesn't write over an
		// earlier one.
		std::string name = "map " + std::to_string(map_count++);
		ASSERT_TRUE(mesh_load_map(write_map(build_map_data(fixture, landscape), MESH_DEFINITION_VERSION, name.c_str())));
		// An entry's position among the observer entries, by team (entries of
		// the same team are one entry).
		std::vector<int16_t> entry_teams;
		for (size_t index = 0; index < marker_teams.size(); index++)
		{
			marker_palette_entry entry = {};
			entry.type = _marker_observer;
			entry.definition = static_cast<tag>(NONE);
			entry.team = marker_teams[index];
			entry.definition_index = NONE;
			// Adding an entry for a team that already has one must return the existing entry; the
			// check below compares the pointers.
			marker_palette_entry *added = marker_palette_add(&entry);
			ASSERT_NE(added, nullptr);
			marker_data marker = {};
			marker.type = _marker_observer;
			// Rebuilds the index that the palette gives each team. For teams 0, 1, 0, 1 the list
			// becomes 0, 1 and the markers get the indexes 0, 1, 0, 1.
			auto position = std::find(entry_teams.begin(), entry_teams.end(), marker_teams[index]);
			if (position == entry_teams.end()) position = entry_teams.insert(entry_teams.end(), marker_teams[index]);
			marker.palette_index = static_cast<int16_t>(position - entry_teams.begin());
			ASSERT_EQ(marker_palette_entry_at(_marker_observer, marker.palette_index), added);
			marker.location = {1000 * static_cast<int32_t>(index + 1), 2000, 0};
			marker.facing = static_cast<angle>(0x100 * (index + 1));
			marker.object_index = marker.object_identifier = NONE;
			ASSERT_NE(marker_add(&marker), nullptr);
		}
	}

	int map_count = 0;

	// Starts the game with one player, who is then the local one; a row that skips this call has
	// no local team.
	static void start_players(int16_t team)
	{
		new_player player = {};
		snprintf(player.name, sizeof(player.name), "player");
		player.team = team;
		ASSERT_TRUE(players_new_map(&player, 1));
	}
};

TEST_F(observer_module_test, the_camera_starts_at_the_marker_of_the_local_team_else_over_the_middle)
{
	struct start_row
	{
		const char *name;
		std::vector<int16_t> marker_teams;
		int16_t local_team; // NONE: no local player
		world_point2d position;
		angle facing;
	};
	// Of several markers the local team takes its first, but without a local team the last marker
	// of team 0 wins: with teams 0, 1, 0, 1 that is the third, at x = 3000. In every other case
	// the camera goes to the middle, 32 × 256 = 8192, facing 0.
	const start_row rows[] = {
		{"first marker of the local team", {0, 1, 0, 1}, 1, {2000, 2000}, 0x200},
		{"team 0 takes its first", {0, 1, 0, 1}, 0, {1000, 2000}, 0x100},
		{"no local team: the last of team 0", {0, 1, 0, 1}, NONE, {3000, 2000}, 0x300},
		{"no marker of the team: the middle", {0, 1, 0}, 2, {32 * 256, 32 * 256}, 0},
		{"markers without a team never qualify", {NONE, NONE}, 0, {32 * 256, 32 * 256}, 0},
		{"no markers: the middle", {}, NONE, {32 * 256, 32 * 256}, 0},
	};
	for (const start_row &row : rows)
	{
		SCOPED_TRACE(row.name);
		load_map(row.marker_teams);
		if (row.local_team != NONE) start_players(row.local_team);
		// Comes after the map and the players, since the start position is chosen from both.
		ASSERT_TRUE(observer_new_map());
		const observer_data *observer = observer_get();
		EXPECT_EQ(observer->position.x, row.position.x);
		EXPECT_EQ(observer->position.y, row.position.y);
		EXPECT_EQ(observer->position.z, OBSERVER_START_HEIGHT);
		EXPECT_EQ(observer->facing, row.facing);
		EXPECT_EQ(observer->pitch, OBSERVER_START_PITCH);
		EXPECT_EQ(observer->flags, FLAG(_observer_at_rest_bit) | FLAG(_observer_constrained_bit));
		EXPECT_TRUE(observer_is_constrained());
		// Clears all that the row loaded; otherwise its markers and players could decide where the
		// next row starts.
		observer_dispose_map();
		players_dispose_map();
		teams_dispose_map();
		markers_dispose_map();
		reopen();
	}
}

TEST_F(observer_module_test, ticks_and_views_use_the_loaded_map_and_constants)
{
	load_map({});
	ASSERT_TRUE(observer_new_map());
	action_record record = record_of(backward, 10);
	observer_tick(&record);
	// The pointer shows the module's live camera, so the checks further down see later changes
	// through it.
	const observer_data *observer = observer_get();
	EXPECT_LT(observer->position.x, 32 * 256); // backward from the middle, facing +x
	EXPECT_EQ(observer->ticks, 10);
	world_point3d eye;
	angle yaw, pitch;
	observer_view(&eye, &yaw, &pitch);
	EXPECT_EQ(eye.x, observer->position.x);
	EXPECT_GE(eye.z, mesh_height_at(eye.x, eye.y, _mesh_height_ground) + OBSERVER_MINIMUM_CLEARANCE);

	observer_set_constrained(false);
	EXPECT_FALSE(observer_is_constrained());
	observer_look_at(100, 100);
	EXPECT_EQ(observer_get()->position.z, OBSERVER_START_HEIGHT);

	// Zero for amplitude and duration asks for the defaults of the kind.
	observer_shake(_observer_shake_fade, 0, 0);
	EXPECT_EQ(observer->shake_amplitude, OBSERVER_DEFAULT_FADE_AMPLITUDE);
	EXPECT_EQ(observer->shake_duration, OBSERVER_DEFAULT_FADE_DURATION);
	// Kind 2 is just past the last valid one. It must leave an assert line in the log.
	observer_shake(2, 0, 0);
	EXPECT_TRUE(log_has("assert: kind >= 0 && kind < NUMBER_OF_OBSERVER_SHAKE_KINDS"));
}

} // namespace
