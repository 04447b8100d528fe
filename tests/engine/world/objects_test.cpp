// objects_test.cpp: placing, finding and removing world objects, and the
// world's deterministic step.
#include "world/objects.h"

#include "data.h"
#include "data_capacities.h"
#include "definitions.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// These tests place objects in the world, walk and delete them, and step the world through time.
// SetUp opens an empty map with a fixed seed, so slot numbers and random draws repeat from run to
// run. Placements come from a helper that fills in known values, which are then read back through
// the object getter. Refusals are checked twice, by the NONE result and by the logged line. Tests
// that close the map themselves open it again, because TearDown disposes it once more.
class objects_test : public log_capture_test
{
protected:
	void SetUp() override
	{
		log_capture_test::SetUp();
		definitions_reset_registry();
		objects_start();
		objects_new_map();
		world_set_random_seed(0);
	}

	void TearDown() override
	{
		objects_dispose_map();
		definitions_reset_registry();
		error_consume();
		log_capture_test::TearDown();
	}

	static world_object_placement placement(int16_t kind, int32_t x, int16_t frame_count = 1)
	{
		world_object_placement result = {};
		result.kind = kind;
		result.group_tag = static_cast<tag>(NONE);
		// With NONE for both the tag and the index, an object can be placed although no
		// definitions are loaded.
		result.definition_index = NONE;
		// The second coordinate is twice the first, so swapped axes show up: 1024 must come back
		// as 1024 and 2048.
		result.position = {x, 2 * x, 0};
		result.facing = 0x4000;
		result.team = 1;
		result.collection_reference_index = 3;
		result.sequence = 2;
		result.frame_count = frame_count;
		result.marker_identifier = NONE;
		return result;
	}

	static std::vector<int16_t> all_objects(void)
	{
		std::vector<int16_t> indices;
		// NONE serves as both the start and the end of the walk: passing it asks for the first
		// object, and getting it back means there are no more.
		for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index)) indices.push_back(index);
		return indices;
	}
};

TEST_F(objects_test, placed_objects_are_found_and_removed)
{
	world_object_placement first = placement(_object_kind_unit, 512);
	int16_t a = world_object_new(&first);
	world_object_placement second = placement(_object_kind_scenery, 1024);
	int16_t b = world_object_new(&second);
	world_object_placement third = placement(_object_kind_observer, 1536);
	int16_t c = world_object_new(&third);
	ASSERT_NE(a, NONE);
	ASSERT_NE(b, NONE);
	ASSERT_NE(c, NONE);
	EXPECT_EQ(world_object_count(), 3);
	// In an empty world the walk visits objects in the order they were placed.
	EXPECT_EQ(all_objects(), (std::vector<int16_t>{a, b, c}));

	const world_object *object = world_object_get(b);
	ASSERT_NE(object, nullptr);
	EXPECT_EQ(object->kind, _object_kind_scenery);
	EXPECT_EQ(object->position.x, 1024);
	EXPECT_EQ(object->position.y, 2048);
	EXPECT_EQ(object->facing, 0x4000);
	EXPECT_EQ(object->team, 1);
	EXPECT_EQ(object->collection_reference_index, 3);
	EXPECT_EQ(object->sequence, 2);

	world_object_delete(b);
	EXPECT_EQ(world_object_get(b), nullptr);
	EXPECT_EQ(all_objects(), (std::vector<int16_t>{a, c}));
	// The freed slot is taken again by the next object.
	EXPECT_EQ(world_object_new(&second), b);
}

TEST_F(objects_test, bad_placements_are_refused)
{
	// NUMBER_OF_OBJECT_KINDS is the first value past the valid kinds. The message prints it as 10,
	// so valid kinds run from 0 to 9.
	world_object_placement bad = placement(NUMBER_OF_OBJECT_KINDS, 0);
	EXPECT_EQ(world_object_new(&bad), NONE);
	EXPECT_EQ(count_lines_matching(".*can't place an object of kind #10\\..*"), 1);
	error_consume();
	// Nothing occupies slot 7, so the delete must log a line and leave the world alone.
	world_object_delete(7);
	EXPECT_EQ(count_lines_matching(".*deleting an object that is not in the world.*"), 1);
	EXPECT_EQ(world_object_get(-1), nullptr);
	// Valid indices end at MAXIMUM_OBJECTS - 1. This value and the -1 above are the nearest ones
	// outside the range.
	EXPECT_EQ(world_object_get(MAXIMUM_OBJECTS), nullptr);
}

TEST_F(objects_test, a_full_world_refuses_one_more_object)
{
	world_object_placement stone = placement(_object_kind_scenery, 0);
	// Fills the world to its last slot, the 8192 that the message below reports. The index is
	// printed on failure to show how far the filling got.
	for (int count = 0; count < MAXIMUM_OBJECTS; count++) ASSERT_NE(world_object_new(&stone), NONE) << count;
	EXPECT_EQ(world_object_new(&stone), NONE);
	EXPECT_EQ(count_lines_matching(".*there are no more free objects \\(#8192 in use\\)\\..*"), 1);
}

TEST_F(objects_test, no_objects_without_a_game)
{
	objects_dispose_map();
	world_object_placement stone = placement(_object_kind_scenery, 0);
	EXPECT_EQ(world_object_new(&stone), NONE);
	EXPECT_EQ(world_object_count(), 0);
	EXPECT_EQ(world_object_next(NONE), NONE);
	// Stepping the world with no map open must be harmless.
	world_update(10);
	objects_new_map();
}

// Records the frames of two idling units over some ticks from a seed.
static std::vector<int16_t> idle_frames(uint32_t seed)
{
	// Reopening the map resets the world's time and slots, so two runs differ in nothing but the
	// seed.
	objects_dispose_map();
	objects_new_map();
	world_set_random_seed(seed);
	std::vector<int16_t> frames;
	world_object_placement unit = {};
	unit.kind = _object_kind_unit;
	unit.frame_count = 4;
	int16_t a = world_object_new(&unit);
	int16_t b = world_object_new(&unit);
	// The steps are uneven on purpose, so that both single ticks and longer runs are compared.
	// They add up to 1 + 1 + 3 + 7 + 30 = 42 ticks.
	for (int32_t ticks : {1, 1, 3, 7, 30})
	{
		world_update(ticks);
		frames.push_back(world_object_get(a)->frame);
		frames.push_back(world_object_get(b)->frame);
	}
	return frames;
}

TEST_F(objects_test, the_world_step_is_deterministic)
{
	EXPECT_EQ(idle_frames(0), idle_frames(65005));
	EXPECT_EQ(idle_frames(42), idle_frames(42));
	// Four runs have gone by, but the time is that of the last one alone, because each run
	// reopened the map.
	EXPECT_EQ(world_time(), 42);

	// One frame every other tick, wrapping over the cycle.
	objects_dispose_map();
	objects_new_map();
	world_object_placement unit = {};
	unit.kind = _object_kind_unit;
	unit.frame_count = 4;
	int16_t index = world_object_new(&unit);
	// The first frame is read rather than assumed to be 0, and the later checks count from it.
	int16_t start = world_object_get(index)->frame;
	world_update(1);
	EXPECT_EQ(world_object_get(index)->frame, start);
	world_update(1);
	EXPECT_EQ(world_object_get(index)->frame, (start + 1) % 4);
	world_update(9);
	// By now 1 + 1 + 9 = 11 ticks have passed, which makes five frame changes. From frame 2, for
	// example, that gives 7 % 4 = 3.
	EXPECT_EQ(world_object_get(index)->frame, (start + 5) % 4);
	EXPECT_EQ(world_object_get(index)->ticks_alive, 11);

	// A still object keeps its frame.
	world_object_placement still = placement(_object_kind_scenery, 0);
	int16_t rock = world_object_new(&still);
	world_update(5);
	EXPECT_EQ(world_object_get(rock)->frame, 0);
}

TEST_F(objects_test, seed_zero_is_the_default_seed)
{
	world_set_random_seed(0);
	EXPECT_EQ(world_random_seed(), 65005u);
	uint16_t first = world_random();
	// Setting the seed restarts the sequence, so the first draw after it can be compared with the
	// first draw above.
	world_set_random_seed(65005);
	EXPECT_EQ(world_random(), first);
}

} // namespace
