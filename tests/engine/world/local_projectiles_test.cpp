// local_projectiles_test.cpp: started local projectile groups, and the
// media's surface effect that starts one when a map loads.
#include "world/local_projectiles.h"

#include "data.h"
#include "definitions.h"
#include "log_capture.h"
#include "media.h"
#include "world/world_definitions.h"

#include <gtest/gtest.h>

namespace
{

// The tests follow a local projectile group from its start, through an emission, to its stop.
// SetUp opens the modules and their map and adds one blank group definition, which must land at
// index 0 because the tests name it by that number. A group can be started directly or through the
// media's surface effect, and both ways are checked through the same count and getters. TearDown
// closes the map before the modules and then clears the registry.
class local_projectiles_test : public log_capture_test
{
protected:
	void SetUp() override
	{
		log_capture_test::SetUp();
		definitions_reset_registry();
		data_start();
		media_start();
		local_projectiles_start(); // after media, as the engine starts them
		media_new_map();
		local_projectiles_new_map();
		local_projectile_group_definition group = {};
		ASSERT_EQ(definitions_add(local_projectile_group_definitions_record(), FOUR_CHARACTER_CODE('s', 'p', 'a', 'r'), &group), 0);
	}

	void TearDown() override
	{
		local_projectiles_dispose_map();
		local_projectiles_dispose();
		media_dispose();
		definitions_reset_registry();
		error_consume();
		log_capture_test::TearDown();
	}
};

TEST_F(local_projectiles_test, the_media_surface_effect_starts_its_group_at_the_map_centre)
{
	media_definition media = {};
	media.surface_effect_group_index = 0;
	ASSERT_EQ(definitions_add(definitions_of_group(MEDIA_DEFINITION_GROUP_TAG), FOUR_CHARACTER_CODE('w', 'a', 't', 'r'), &media), 0);
	media_set_map_media(0);
	media_start_surface_effect(64, 32);

	EXPECT_EQ(media_get_definition(0)->started_surface_effect_group, 0);
	ASSERT_EQ(local_projectile_group_count(), 1);
	const local_projectile_group *group = local_projectile_group_get(0);
	ASSERT_NE(group, nullptr);
	EXPECT_EQ(group->definition_index, 0);
	// The effect is given 64 and 32 in cells of 256 world units, so the origin becomes 16384 and
	// 8192.
	EXPECT_EQ(group->origin.x, 256 * 64);
	EXPECT_EQ(group->origin.y, 256 * 32);
	EXPECT_EQ(group->origin.z, 0);
	EXPECT_EQ(group->object_index, NONE);

	world_point3d position = {100, 200, 300};
	local_projectile_group_emit(0, &position);
	EXPECT_EQ(local_projectile_group_get(0)->emitted, 1);
	EXPECT_EQ(local_projectile_group_get(0)->last_emission.y, 200);
}

TEST_F(local_projectiles_test, groups_start_only_from_loaded_definitions)
{
	world_point3d origin = {0, 0, 0};
	struct
	{
		const char *name;
		int16_t definition_index;
		bool starts;
	} rows[] = {
		{"loaded", 0, true},
		{"not loaded", 1, false},
		{"none", NONE, false},
	};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.name);
		// The count is taken afresh for each row because groups pile up: the first row raises it
		// from 0 to 1, and the two refused rows leave it at 1.
		int16_t before = local_projectile_group_count();
		EXPECT_EQ(local_projectile_group_start(row.definition_index, &origin, 7) != NONE, row.starts);
		EXPECT_EQ(local_projectile_group_count(), before + (row.starts ? 1 : 0));
		error_consume();
	}
	// Stopping by the placeholder takes its groups away, nobody else's.
	ASSERT_NE(local_projectile_group_start(0, &origin, 8), NONE);
	// The loop's group sits at index 0 with object 7, and the one just started at index 1 with
	// object 8. Stopping for 7 frees index 0, and the survivor keeps index 1 instead of moving
	// down.
	local_projectile_groups_stop_for_object(7);
	EXPECT_EQ(local_projectile_group_count(), 1);
	EXPECT_EQ(local_projectile_group_get(1)->object_index, 8);
}

} // namespace
