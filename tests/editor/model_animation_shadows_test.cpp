// model_animation_shadows_test.cpp: the shadow maps of a model animation
// built from a box-shaped model: their extent over the frames along the
// light, the shadow value, the smoothing, the crop and its empty case, the
// refusals, and the tag data written with them.
#include "mesh_lighting.h"
#include "model_animation_shadows.h"
#include "shadow_editor.h"

#include "cseries/byte_swapping.h"
#include "world/world_definitions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

const world_point3d animation_position = {10000, 20000, 500};

// An axis-aligned box (world units relative to the animation's position)
// as twelve triangles in world space, shifted along x by shift.
shadow_caster box_caster(const float minimum[3], const float maximum[3], float shift)
{
	shadow_caster caster;
	float lo[3], hi[3];
	const float origin[3] = {static_cast<float>(animation_position.x) + shift, static_cast<float>(animation_position.y),
		static_cast<float>(animation_position.z)};
	for (int axis = 0; axis < 3; axis++)
	{
		lo[axis] = caster.minimum[axis] = origin[axis] + minimum[axis];
		hi[axis] = caster.maximum[axis] = origin[axis] + maximum[axis];
	}
	auto corner = [&](int index, float out[3]) {
		out[0] = index & 1 ? hi[0] : lo[0];
		out[1] = index & 2 ? hi[1] : lo[1];
		out[2] = index & 4 ? hi[2] : lo[2];
	};
	// Two triangles per face, by the corners' indices.
	static const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
	for (const auto &face : faces)
	{
		const int corners[2][3] = {{face[0], face[1], face[2]}, {face[0], face[2], face[3]}};
		for (const auto &triangle : corners)
		{
			for (int index : triangle)
			{
				float point[3];
				corner(index, point);
				caster.triangles.insert(caster.triangles.end(), point, point + 3);
			}
		}
	}
	return caster;
}

struct light_case
{
	int32_t direction[3];
	int16_t blur_radius;
	int32_t model_shadow_light, ambient_light;
};

mesh_lighting make_lighting(const light_case &light)
{
	mesh_lighting_definition definition = {};
	memcpy(definition.light_direction, light.direction, sizeof(light.direction));
	definition.ambient_light = light.ambient_light;
	definition.light_intensity = 0x8000;
	definition.model_shadow_light = light.model_shadow_light;
	definition.maximum_total_light_intensity = MESH_LIGHTING_FIXED_ONE;
	definition.shadow_ray_steps = 16;
	definition.blur_radius = light.blur_radius;
	definition.blur_sigma = 1.0f;
	mesh_lighting lighting;
	std::string error;
	EXPECT_TRUE(mesh_lighting_prepare(&definition, &lighting, &error)) << error;
	return lighting;
}

const float box_minimum[3] = {-300, -300, 100}, box_maximum[3] = {340, 340, 600};

struct build_case
{
	const char *name;
	light_case light;
	int16_t frame_count;
	float shift_per_frame; // the box moves along x from frame to frame
	bool posable;
	// Expected: success, or the start of the message.
	const char *error;
	int16_t width, height, x, y; // width 0: no maps
};

const light_case straight_down = {{0, 0, -0x10000}, 0, 0x3333, 0x4CCC};
const light_case smoothed_down = {{0, 0, -0x10000}, 2, 0x3333, 0x4CCC};
const light_case toward_x = {{0xB505, 0, -0xB505}, 0, 0x3333, 0x4CCC};

const build_case build_cases[] = {
	// Straight down the map is the box's footprint: 640 world units, ten texels.
	{"straight_down_is_the_footprint", straight_down, 1, 0, true, nullptr, 10, 10, -300, -300},
	// Over frames the maps cover the union of the footprints.
	{"union_over_the_frames", straight_down, 3, 128, true, nullptr, 14, 10, -300, -300},
	{"union_smoothed", smoothed_down, 3, 128, true, nullptr, 14, 10, -300, -300},
	// A light travelling toward +x lays the shadow up to the box's height beyond it.
	{"slanted_light_reaches_beyond", toward_x, 1, 0, true, nullptr, 17, 10, -200, -300},
	// A shadow of 254 lies outside the crop: nothing is left, as after removing.
	{"shadow_of_254_is_cropped_away", {{0, 0, -0x10000}, 0, 65279, 0}, 2, 0, true, nullptr, 0, 0, 0, 0},
	{"shadow_of_253_is_kept", {{0, 0, -0x10000}, 0, 65100, 0}, 2, 0, true, nullptr, 10, 10, -300, -300},
	{"no_frames_no_maps", straight_down, 0, 0, true, nullptr, 0, 0, 0, 0},
	{"a_frame_without_geometry", straight_down, 2, 0, false, "The model of frame 0 has no geometry", 0, 0, 0, 0},
	// Nearly level: the shadow would reach farther than 16-bit offsets place it.
	{"light_too_low", {{0x10000, 0, -0x20}, 0, 0x3333, 0x4CCC}, 1, 0, true, "The model's shadow reaches too far", 0, 0, 0, 0},
};

class build_table : public ::testing::TestWithParam<build_case>
{
};

TEST_P(build_table, maps_cover_the_shadow_and_are_cropped_to_it)
{
	const build_case &row = GetParam();
	mesh_lighting lighting = make_lighting(row.light);
	auto pose = [&row](int16_t frame, shadow_caster *caster) {
		if (!row.posable) return false;
		*caster = box_caster(box_minimum, box_maximum, row.shift_per_frame * frame);
		return true;
	};
	model_animation_shadow_maps maps;
	std::string error;
	bool built = model_animation_shadows_build(&lighting, animation_position, row.frame_count, pose, &maps, &error);
	if (row.error)
	{
		EXPECT_FALSE(built);
		EXPECT_EQ(error.rfind(row.error, 0), 0u) << error;
		EXPECT_TRUE(maps.texels.empty());
		return;
	}
	ASSERT_TRUE(built) << error;
	EXPECT_EQ(maps.width, row.width);
	EXPECT_EQ(maps.height, row.height);
	EXPECT_GE(maps.width, 0);
	EXPECT_GE(maps.height, 0);
	if (row.width == 0)
	{
		EXPECT_TRUE(maps.texels.empty());
		EXPECT_EQ(maps.bytes_per_row, 0);
		return;
	}
	EXPECT_EQ(maps.x, row.x);
	EXPECT_EQ(maps.y, row.y);
	EXPECT_EQ(maps.bytes_per_row, (row.width + 3) / 4 * 4);
	ASSERT_EQ(maps.texels.size(), static_cast<size_t>(row.frame_count) * maps.height * maps.bytes_per_row);
	int32_t shadow = std::min<int32_t>(255, static_cast<int32_t>((static_cast<int64_t>(row.light.model_shadow_light) + row.light.ambient_light) * 255 >> 16));
	bool any_dark_left = false, any_dark_right = false, any_dark_top = false, any_dark_bottom = false;
	for (int32_t frame = 0; frame < row.frame_count; frame++)
	{
		for (int32_t r = 0; r < maps.height; r++)
		{
			const uint8_t *line = &maps.texels[(static_cast<size_t>(frame) * maps.height + r) * maps.bytes_per_row];
			for (int32_t c = 0; c < maps.bytes_per_row; c++)
			{
				if (c >= maps.width)
				{
					EXPECT_EQ(line[c], MODEL_ANIMATION_UNSHADOWED) << "padding";
					continue;
				}
				// Nothing is darker than the shadow itself.
				EXPECT_GE(line[c], shadow);
				bool dark = line[c] < MODEL_ANIMATION_SHADOW_CROP_LEVEL;
				any_dark_left |= dark && c == 0;
				any_dark_right |= dark && c == maps.width - 1;
				any_dark_top |= dark && r == 0;
				any_dark_bottom |= dark && r == maps.height - 1;
			}
		}
	}
	// The crop is tight: a shadowed texel on each of its edges.
	EXPECT_TRUE(any_dark_left && any_dark_right && any_dark_top && any_dark_bottom);
	if (row.light.blur_radius == 0 && row.shift_per_frame == 0)
	{
		// Without smoothing every texel under the box is the shadow value.
		for (int32_t r = 0; r < maps.height; r++)
		{
			for (int32_t c = 0; c < maps.width; c++) EXPECT_EQ(maps.texels[static_cast<size_t>(r) * maps.bytes_per_row + c], shadow) << r << "," << c;
		}
	}
	if (row.shift_per_frame != 0)
	{
		// Frame 0 stands at the left: its right-hand columns are lit, the smoothing grading the border.
		const uint8_t *line = &maps.texels[static_cast<size_t>(maps.height / 2) * maps.bytes_per_row];
		EXPECT_EQ(line[0], shadow);
		EXPECT_EQ(line[maps.width - 1], MODEL_ANIMATION_UNSHADOWED);
		if (row.light.blur_radius > 0)
		{
			EXPECT_GT(line[9], shadow);
			EXPECT_LT(line[10], MODEL_ANIMATION_UNSHADOWED);
		}
	}
}

INSTANTIATE_TEST_SUITE_P(cases, build_table, ::testing::ValuesIn(build_cases), [](const ::testing::TestParamInfo<build_case> &info) {
	return std::string(info.param.name);
});

TEST(model_animation_shadows, a_light_that_does_not_fall_is_refused)
{
	for (int32_t z : {0, 0x10000})
	{
		SCOPED_TRACE(z);
		mesh_lighting lighting = make_lighting(straight_down);
		lighting.light_direction[0] = 0x10000;
		lighting.light_direction[2] = z;
		model_animation_shadow_maps maps;
		std::string error;
		auto pose = [](int16_t, shadow_caster *caster) {
			*caster = box_caster(box_minimum, box_maximum, 0);
			return true;
		};
		EXPECT_FALSE(model_animation_shadows_build(&lighting, animation_position, 2, pose, &maps, &error));
		EXPECT_NE(error.find("does not fall toward the ground"), std::string::npos) << error;
		EXPECT_TRUE(maps.texels.empty());
	}
}

// The tag data: the record in disk order with the shadow fields set and the
// memory-only fields cleared, the maps right after it.
TEST(model_animation_shadows, tag_data_holds_the_record_and_the_maps_it_names)
{
	model_animation_definition record;
	memset(&record, 0, sizeof(record));
	for (size_t index = 0; index < sizeof(record.unused); index++) record.unused[index] = static_cast<uint8_t>(index * 7);
	record.model = 0x68757420;
	record.frame_count = 2;
	record.ticks_per_frame = 3;
	record.model_index = 5;
	record.shadow_map_x = -77;
	record.shadow_map_y = 88;
	record.shadow_maps = 0x12345678;

	model_animation_shadow_maps maps;
	maps.width = 5;
	maps.height = 3;
	maps.bytes_per_row = 8;
	maps.x = -128;
	maps.y = 64;
	maps.frame_count = 2;
	for (size_t index = 0; index < 2 * 3 * 8; index++) maps.texels.push_back(static_cast<uint8_t>(index));

	for (bool with_maps : {true, false})
	{
		SCOPED_TRACE(with_maps);
		std::vector<uint8_t> data;
		ASSERT_TRUE(model_animation_shadow_tag_data(&record, with_maps ? &maps : nullptr, &data));
		size_t size = with_maps ? maps.texels.size() : 0;
		ASSERT_EQ(data.size(), 1024 + size);
		auto be32 = [&](size_t at) { return static_cast<int32_t>(data[at] << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3]); };
		auto be16 = [&](size_t at) { return static_cast<int16_t>(data[at] << 8 | data[at + 1]); };
		EXPECT_EQ(be32(1012), with_maps ? 1024 : 0);
		EXPECT_EQ(be32(1016), static_cast<int32_t>(size));
		EXPECT_EQ(be32(1020), 0) << "no address goes to the file";
		EXPECT_EQ(be16(8), NONE) << "the model index is the loader's";
		EXPECT_EQ(be16(948), with_maps ? 5 : 0);
		EXPECT_EQ(be16(950), with_maps ? 3 : 0);
		EXPECT_EQ(be16(952), with_maps ? 8 : 0);
		// Removing leaves the old position; computing sets the new one.
		EXPECT_EQ(be16(956), with_maps ? -128 : -77);
		EXPECT_EQ(be16(958), with_maps ? 64 : 88);
		EXPECT_EQ(be32(0), 0x68757420);
		EXPECT_EQ(be16(4), 2);
		EXPECT_EQ(be16(6), 3);
		EXPECT_EQ(memcmp(&data[10], record.unused, sizeof(record.unused)), 0) << "the rest of the record is kept";
		if (with_maps)
		{
			EXPECT_TRUE(std::equal(maps.texels.begin(), maps.texels.end(), data.begin() + 1024));
		}
		// And it reads back as the record with the fields set.
		model_animation_definition back;
		memcpy(&back, data.data(), sizeof(back));
		byte_swap_data("model animation", &back, sizeof(back), 1, model_animation_definition_codes);
		EXPECT_EQ(back.shadow_maps_size, static_cast<int32_t>(size));
		EXPECT_EQ(back.frame_count, record.frame_count);
	}
}

} // namespace
