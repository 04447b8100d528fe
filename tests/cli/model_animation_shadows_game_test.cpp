// model_animation_shadows_game_test.cpp: the shadow maps of the model
// animation placed on the small sample map: computed into its tag with the
// sizes the record names, removed, computed again to the same bytes, and
// the commands on the selection with their refusals.
#include "cli_test_support.h"

#include "drevlund_object_selection.h"
#include "mesh_lighting.h"
#include "model_animation_shadows.h"

#include "console/console.h"
#include "definitions.h"
#include "tag_files/tag_files.h"
#include "world/model_animations.h"
#include "world/objects.h"
#include "world/world_definitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class model_animation_shadows_game_test : public small_sample_game_test
{
protected:
	// The base suite starts the game first. If that failed there is no map to light, so this stops
	// early and leaves the failure to SetUp, which reports it in each test.
	static void SetUpTestSuite()
	{
		small_sample_game_test::SetUpTestSuite();
		if (!started) return;
		mesh_lighting_start();
		ASSERT_TRUE(load_mesh_lighting());
	}
	// The reverse of the setup: the lighting of the map is disposed of before the base suite ends
	// the game it belongs to.
	static void TearDownTestSuite()
	{
		if (started) mesh_lighting_dispose_map();
		small_sample_game_test::TearDownTestSuite();
	}
	void SetUp() override { ASSERT_TRUE(started); }

	// Walks the world's objects from the start, which NONE stands for, and returns the first of
	// the given kind, or NONE when the map has none.
	static int16_t placed(int16_t kind)
	{
		for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
		{
			if (world_object_get(index)->kind == kind) return index;
		}
		return NONE;
	}

	// Returns the record held in memory, not a copy. A pointer taken once therefore shows later
	// changes, which the first test uses to see the removal.
	static const model_animation_definition *definition_of(int16_t object_index)
	{
		return static_cast<const model_animation_definition *>(
			definitions_get_pointer(model_animation_definitions_record(), world_object_get(object_index)->definition_index));
	}

	// Reads the tag's whole contents through the tag file, record and maps together, so a test can
	// compare what is stored with the loaded record.
	static std::vector<uint8_t> tag_data(int16_t object_index)
	{
		int32_t tag_index = definitions_get_tag(model_animation_definitions_record(), world_object_get(object_index)->definition_index);
		tag_info info;
		EXPECT_TRUE(tag_file_get_info(tag_index, &info));
		std::vector<uint8_t> data(static_cast<size_t>(info.size));
		EXPECT_TRUE(tag_file_read(tag_index, 0, info.size, data.data()));
		return data;
	}

	// Puts four bytes together with the highest first, the order the tag is stored in: 0, 0, 4, 0
	// gives 1024.
	static int32_t be32(const std::vector<uint8_t> &data, size_t at)
	{
		return static_cast<int32_t>(data[at] << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3]);
	}

	static std::string last_console_line()
	{
		int16_t count = console_line_count();
		const char *line = count > 0 ? console_get_line(static_cast<int16_t>(count - 1)) : nullptr;
		return line ? line : "";
	}
};

TEST_F(model_animation_shadows_game_test, computed_removed_and_computed_again_to_the_same_bytes)
{
	int16_t animation = placed(_object_kind_model_animation);
	ASSERT_NE(animation, NONE) << "the sample map places a model animation";
	std::vector<uint8_t> before = tag_data(animation);
	// The record alone takes 1024 bytes, so this size means that no maps follow it.
	ASSERT_EQ(before.size(), 1024u) << "the sample animation comes without maps";

	model_animation_shadow_maps maps;
	std::string error;
	ASSERT_TRUE(model_animation_shadows_compute_for(animation, &maps, &error)) << error;
	ASSERT_FALSE(maps.texels.empty()) << "the hut casts a shadow in the sample light";
	EXPECT_EQ(maps.frame_count, 8);
	std::vector<uint8_t> computed = tag_data(animation);
	// The record names the bytes that follow it, and they are the maps.
	ASSERT_EQ(computed.size(), 1024 + maps.texels.size());
	// The field at 1012 holds where the maps begin, directly behind the record, and the one at
	// 1016 their size in bytes. Both go back to 0 on removal.
	EXPECT_EQ(be32(computed, 1012), 1024);
	EXPECT_EQ(be32(computed, 1016), static_cast<int32_t>(maps.texels.size()));
	EXPECT_TRUE(std::equal(maps.texels.begin(), maps.texels.end(), computed.begin() + 1024));
	// Apart from the shadow fields the record is as it was.
	EXPECT_TRUE(std::equal(before.begin(), before.begin() + 948, computed.begin()));
	const model_animation_definition *loaded = definition_of(animation);
	EXPECT_EQ(loaded->shadow_map_width, maps.width);
	EXPECT_EQ(loaded->shadow_map_height, maps.height);
	EXPECT_EQ(loaded->shadow_maps_size, static_cast<int32_t>(maps.texels.size()));
	EXPECT_NE(loaded->model_index, NONE) << "the loaded record keeps its model";

	ASSERT_TRUE(model_animation_shadows_remove_for(animation, &error)) << error;
	std::vector<uint8_t> removed = tag_data(animation);
	ASSERT_EQ(removed.size(), 1024u) << "no maps are left behind the record";
	EXPECT_EQ(be32(removed, 1012), 0);
	EXPECT_EQ(be32(removed, 1016), 0);
	EXPECT_EQ(loaded->shadow_map_width, 0);
	EXPECT_EQ(loaded->shadow_maps_size, 0);

	model_animation_shadow_maps again;
	ASSERT_TRUE(model_animation_shadows_compute_for(animation, &again, &error)) << error;
	// The whole tag is compared, record included, so neither the removal nor the second
	// computation may leave a trace. The maps are still in the tag when this test ends.
	EXPECT_EQ(tag_data(animation), computed);
	EXPECT_EQ(again.texels, maps.texels);
}

TEST_F(model_animation_shadows_game_test, only_a_model_animation_has_shadow_maps)
{
	model_animation_shadow_maps maps;
	std::string error;
	// NONE is tried along with two objects of other kinds. Compute and remove must both refuse,
	// and compute gives the same message for each.
	for (int16_t object : {placed(_object_kind_model), placed(_object_kind_unit), static_cast<int16_t>(NONE)})
	{
		SCOPED_TRACE(object);
		EXPECT_FALSE(model_animation_shadows_compute_for(object, &maps, &error));
		EXPECT_EQ(error, "No model animation is selected.");
		EXPECT_FALSE(model_animation_shadows_remove_for(object, &error));
	}
}

TEST_F(model_animation_shadows_game_test, the_commands_work_on_the_selected_model_animation)
{
	int16_t animation = placed(_object_kind_model_animation);
	ASSERT_NE(animation, NONE);
	model_select(animation);
	ASSERT_TRUE(model_animation_selected());
	compute_model_animation_shadows();
	EXPECT_NE(last_console_line().find("Model animation 'hut': shadow maps of 8 frames"), std::string::npos) << last_console_line();
	// The size before the command is not assumed, as maps may already be there. What counts is
	// that the tag is longer than the bare record afterwards.
	EXPECT_GT(tag_data(animation).size(), 1024u);
	remove_model_animation_shadows();
	EXPECT_EQ(last_console_line(), "Model animation 'hut': shadow maps removed.");
	EXPECT_EQ(tag_data(animation).size(), 1024u);
	// The second removal finds nothing and must say so, where the first reported success.
	remove_model_animation_shadows();
	EXPECT_EQ(last_console_line(), "Model animation 'hut' has no shadow maps to remove.");
	// The selection was made for this test, so it is cleared rather than left to whatever runs
	// next.
	model_selection_clear();
}

} // namespace
