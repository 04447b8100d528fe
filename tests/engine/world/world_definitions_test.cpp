// world_definitions_test.cpp: the stored layouts of the engine's
// definitions (byte for byte through their descriptions), the checks of
// ranges read from a definition, and the postprocesses that resolve the
// tags a definition names.
#include "world_test_support.h"

#include "fonts.h"
#include "input/input.h"
#include "observer.h"
#include "render/interface.h"
#include "render/mesh_lighting_definitions.h"
#include "sound/sound.h"
#include "world/game.h"
#include "world/models.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace
{

// The tests check definition records at three levels: their stored byte layout, the ranges they
// give for data that follows them in a tag, and the references resolved once they are loaded. The
// layout tests share one table that pairs a record's size and byte swap codes with sample fields.
// The range tests call the validators and the geometry reader directly on hand-built records. The
// last fixture runs a whole engine over fixture tags, opens the registered groups, fetches
// definitions and reads the outcome from indices, the pending error and the log.
struct field
{
	size_t offset;
	int width; // 2 or 4 bytes swapped; 1 for bytes left alone
};

struct layout_row
{
	const char *name;
	size_t size;
	// The description that drives the conversion. It is kept by hand beside the struct, so the two
	// can drift apart when a member is added or resized.
	const byte_swap_code *codes;
	std::vector<field> fields; // a sample of the converted fields
};

// Takes the offset of a whole member. An element inside an array is written out as a field with a
// byte distance added: 14 bytes into an array of 2-byte values is the element at index 7.
#define F(type, member, width) field{offsetof(type, member), width}

// Both layout tests read this table. It is a local static, so it is built on first use and the
// returned reference stays valid afterwards. A new definition type needs a row here to be covered
// by either test.
const std::vector<layout_row> &layouts(void)
{
	static const std::vector<layout_row> rows = {
		{"unit", sizeof(unit_definition), unit_definition_codes,
			{F(unit_definition, monster, 4), F(unit_definition, artifact, 4), F(unit_definition, artifact_index, 2), F(unit_definition, unused, 1)}},
		{"monster", sizeof(monster_definition), monster_definition_codes,
			{F(monster_definition, collection_reference, 4), F(monster_definition, ticks_per_frame, 2), F(monster_definition, running_speed, 4),
				F(monster_definition, height, 2)}},
		{"artifact", sizeof(artifact_definition), artifact_definition_codes,
			{F(artifact_definition, collection_reference, 4), F(artifact_definition, sequence, 2)}},
		{"object", sizeof(object_definition), object_definition_codes,
			{F(object_definition, collection_reference, 4), F(object_definition, permutation_count, 2),
				field{offsetof(object_definition, sequences) + 14, 2}, F(object_definition, ticks_per_frame, 2)}},
		{"scenery", sizeof(scenery_definition), scenery_definition_codes,
			{F(scenery_definition, flags, 2), field{offsetof(scenery_definition, sequences) + 2, 2}, F(scenery_definition, radius, 2)}},
		{"projectile", sizeof(projectile_definition), projectile_definition_codes,
			{F(projectile_definition, lifetime, 2), F(projectile_definition, gravity, 4), F(projectile_definition, damage, 2)}},
		{"projectile group", sizeof(projectile_group_definition), projectile_group_definition_codes,
			{F(projectile_group_definition, local_projectile_group, 4), F(projectile_group_definition, count, 2)}},
		{"model", sizeof(model_definition), model_definition_codes,
			{F(model_definition, collection_reference, 4), F(model_definition, collection_reference_index, 2), F(model_definition, scale, 4)}},
		{"geometry", sizeof(geometry_definition), geometry_definition_codes,
			{F(geometry_definition, unused_word, 2), F(geometry_definition, maximum, 4), F(geometry_definition, triangles_offset, 4)}},
		{"model animation", sizeof(model_animation_definition), model_animation_definition_codes,
			{F(model_animation_definition, frame_count, 2), F(model_animation_definition, shadow_map_width, 2),
				F(model_animation_definition, shadow_map_y, 2), F(model_animation_definition, shadow_maps_offset, 4),
				F(model_animation_definition, shadow_maps_size, 4)}},
		{"wind", sizeof(wind_definition), wind_definition_codes,
			{F(wind_definition, direction, 2), F(wind_definition, maximum_speed, 4), F(wind_definition, change_period, 2)}},
		{"lightning", sizeof(lightning_definition), lightning_definition_codes, {F(lightning_definition, length, 4)}},
		{"mesh effect", sizeof(mesh_effect_definition), mesh_effect_definition_codes,
			{F(mesh_effect_definition, duration, 2), F(mesh_effect_definition, speed, 4)}},
		{"local physics", sizeof(local_physics_definition), local_physics_definition_codes,
			{F(local_physics_definition, terminal_velocity, 4)}},
		{"local proj group", sizeof(local_projectile_group_definition), local_projectile_group_definition_codes,
			{F(local_projectile_group_definition, physics, 4), F(local_projectile_group_definition, physics_index, 2)}},
		{"local projectile", sizeof(local_projectile_definition), local_projectile_definition_codes,
			{F(local_projectile_definition, flags, 2)}},
		{"formations", sizeof(formation_definition), formation_definition_codes, {F(formation_definition, rows, 2)}},
		{"particle system", sizeof(particle_system_definition), particle_system_definition_codes,
			{F(particle_system_definition, sequence, 2), F(particle_system_definition, speed, 4)}},
		{"interface", sizeof(interface_definition), interface_definition_codes,
			{F(interface_definition, string_list, 4), field{offsetof(interface_definition, colors) + 14, 2},
				F(interface_definition, string_list_index, 2)}},
		{"mesh lighting", sizeof(mesh_lighting_definition), mesh_lighting_definition_codes,
			{field{offsetof(mesh_lighting_definition, light_direction) + 8, 4}, F(mesh_lighting_definition, blur_radius, 2),
				F(mesh_lighting_definition, blur_sigma, 4), F(mesh_lighting_definition, reserved, 1)}},
		{"observer physics constants", sizeof(observer_physics_constants), observer_physics_constants_codes,
			{field{offsetof(observer_physics_constants, axes) + 116, 4}, F(observer_physics_constants, unused, 1)}},
		{"font", sizeof(font_definition), font_definition_codes, {F(font_definition, character_width, 2)}},
		{"sound", sizeof(sound_definition), sound_definition_codes,
			{F(sound_definition, sample_count, 4), F(sound_definition, pitch, 2)}},
		{"ambient sound", sizeof(ambient_sound_definition), ambient_sound_definition_codes,
			{field{offsetof(ambient_sound_definition, sounds) + 12, 4}, field{offsetof(ambient_sound_definition, sound_indices) + 6, 2},
				F(ambient_sound_definition, volume, 2)}},
		{"sound list", sizeof(sound_list_definition), sound_list_definition_codes,
			{field{offsetof(sound_list_definition, sounds) + 124, 4}, F(sound_list_definition, sound_count, 2),
				field{offsetof(sound_list_definition, sound_indices) + 62, 2}}},
		{"sound preferences", sizeof(sound_preferences), sound_preferences_codes, {F(sound_preferences, channels, 2)}},
		{"input preferences", sizeof(input_preferences), input_preferences_codes,
			{F(input_preferences, mouse_sensitivity, 2), field{offsetof(input_preferences, keys) + 1022, 2}, F(input_preferences, unused, 1)}},
		{"game preferences", sizeof(game_preferences), game_preferences_codes,
			{F(game_preferences, player_name, 1), F(game_preferences, game_type, 2), F(game_preferences, unused, 1)}},
	};
	return rows;
}

TEST(world_definition_layouts, descriptions_cover_each_record_exactly)
{
	for (const layout_row &row : layouts())
	{
		SCOPED_TRACE(row.name);
		// The codes must describe exactly as many bytes as the struct holds. A member added to the
		// struct without a matching code makes the two sums differ.
		EXPECT_EQ(byte_swap_description_size(row.name, row.codes), static_cast<int32_t>(row.size));
	}
}

TEST(world_definition_layouts, fields_are_big_endian_on_disk_and_round_trip)
{
	for (const layout_row &row : layouts())
	{
		SCOPED_TRACE(row.name);
		std::vector<uint8_t> memory(row.size);
		// Gives neighbouring bytes different values (3, 10, 17 and so on, wrapping at 256), so a
		// swap in the wrong place changes the record visibly. With zeros it would go unnoticed.
		for (size_t index = 0; index < row.size; index++) memory[index] = static_cast<uint8_t>(index * 7 + 3);
		for (const field &sample : row.fields)
		{
			if (sample.width == 4)
			{
				// On a little-endian host this value lies in memory as 4, 3, 2, 1. After the
				// conversion the bytes must read 1, 2, 3, 4.
				uint32_t value = 0x01020304;
				// Copied byte by byte because an offset into a byte vector gives no promise of
				// alignment for a 4-byte store.
				memcpy(&memory[sample.offset], &value, 4);
			}
			else if (sample.width == 2)
			{
				uint16_t value = 0x0102;
				memcpy(&memory[sample.offset], &value, 2);
			}
		}
		// The conversion works in place, so the original is kept for the comparisons below.
		std::vector<uint8_t> disk = memory;
		byte_swap_data(row.name, disk.data(), static_cast<int32_t>(row.size), 1, row.codes);
		for (const field &sample : row.fields)
		{
			SCOPED_TRACE(sample.offset);
			if (sample.width == 4)
			{
				EXPECT_EQ(std::vector<uint8_t>(disk.begin() + sample.offset, disk.begin() + sample.offset + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
			}
			else if (sample.width == 2)
			{
				EXPECT_EQ(std::vector<uint8_t>(disk.begin() + sample.offset, disk.begin() + sample.offset + 2), (std::vector<uint8_t>{1, 2}));
			}
			else
			{
				// Bytes that the codes leave alone, such as names and unused space, must come
				// through unchanged.
				EXPECT_EQ(disk[sample.offset], memory[sample.offset]);
			}
		}
		// Swapping is its own inverse, so a second pass with the same codes must restore the whole
		// record, including the fields that were not sampled.
		byte_swap_data(row.name, disk.data(), static_cast<int32_t>(row.size), 1, row.codes);
		EXPECT_EQ(disk, memory);
	}
}

// Ranges read from a definition, row by row around the boundary.
TEST(world_definition_ranges, geometry_vertices_and_triangles_stay_inside_the_tag)
{
	struct row
	{
		const char *name;
		int32_t vertex_count, vertices_offset, triangle_count, triangles_offset, data_size;
		bool valid;
	};
	// A vertex takes 12 bytes and a triangle 6, so two vertices at 128 end at 152 and one triangle
	// ends at 158, which is the exact fit. In 32 bits, 0x7FFFFFFF vertices would wrap to -12 bytes
	// and seem to fit, so the check needs wider arithmetic. An offset of 0 is accepted when its
	// count is 0, although it points into the record.
	const row rows[] = {
		{"empty", 0, 0, 0, 0, 128, true},
		{"exactly fits", 2, 128, 1, 152, 158, true},
		{"one byte short", 2, 128, 1, 152, 157, false},
		{"vertices inside the record", 1, 120, 0, 0, 256, false},
		{"negative count", -1, 128, 0, 0, 256, false},
		{"count that overflows 32 bits", 0x7FFFFFFF, 128, 0, 0, 256, false},
		{"offset that overflows 32 bits", 1, 0x7FFFFFFF, 0, 0, 256, false},
		{"negative triangle offset", 0, 0, 1, -8, 256, false},
	};
	for (const row &case_row : rows)
	{
		SCOPED_TRACE(case_row.name);
		geometry_definition geometry = blank_record<geometry_definition>();
		geometry.vertex_count = case_row.vertex_count;
		geometry.vertices_offset = case_row.vertices_offset;
		geometry.triangle_count = case_row.triangle_count;
		geometry.triangles_offset = case_row.triangles_offset;
		EXPECT_EQ(geometry_ranges_valid(&geometry, case_row.data_size), case_row.valid);
		// A refused row may leave an error pending, which must not carry over into the next row.
		error_consume();
	}
}

// The triangles of a geometry tag: a valid one of three vertices and one
// triangle, then one field patched per row.
TEST(world_definition_ranges, geometry_triangles_are_read_and_damage_is_refused)
{
	// The refusals are read back as the pending error, which needs the
	// error manager (each test runs in a process of its own).
	struct error_manager_in_scratch
	{
		// Members are destroyed after the destructor's body has run, so the folder outlives the
		// error manager that works in it.
		scratch_folder folder{true};
		error_manager_in_scratch() { error_manager_start("drevlund"); }
		// Being a destructor, this also runs when an ASSERT leaves the test early.
		~error_manager_in_scratch()
		{
			error_consume();
			error_manager_dispose();
		}
	} errors;
	auto put32 = [](std::vector<uint8_t> *data, size_t at, uint32_t value) {
		// Writes the most significant byte first, as tags are stored, whatever the host's own
		// order: the shifts are 24, 16, 8 and 0.
		for (int byte = 0; byte < 4; byte++) (*data)[at + static_cast<size_t>(byte)] = static_cast<uint8_t>(value >> (24 - 8 * byte));
	};
	auto put16 = [](std::vector<uint8_t> *data, size_t at, uint16_t value) {
		(*data)[at] = static_cast<uint8_t>(value >> 8);
		(*data)[at + 1] = static_cast<uint8_t>(value);
	};
	// The vertices follow the 128-byte record directly. Three of them take 36 bytes, so the
	// triangle starts at 164 and the tag ends at 170.
	const int32_t vertices_at = sizeof(geometry_definition), triangles_at = vertices_at + 3 * GEOMETRY_VERTEX_SIZE;
	// Fills the caller's record in host order and returns the tag's bytes. The record's own part
	// of those bytes stays zero, because the reader gets the record separately and uses the bytes
	// for the vertices and triangles.
	auto valid_tag = [&](geometry_definition *geometry) {
		*geometry = blank_record<geometry_definition>();
		geometry->vertex_count = 3;
		geometry->vertices_offset = vertices_at;
		geometry->triangle_count = 1;
		geometry->triangles_offset = triangles_at;
		std::vector<uint8_t> data(static_cast<size_t>(triangles_at + GEOMETRY_TRIANGLE_SIZE), 0);
		// Three points of x, y and z: (0, 0, 0), (512, 0, 0) and (0, -512, 256). The negative
		// value shows whether the sign survives the reading.
		const int32_t coordinates[9] = {0, 0, 0, 512, 0, 0, 0, -512, 256};
		for (int index = 0; index < 9; index++) put32(&data, static_cast<size_t>(vertices_at + 4 * index), static_cast<uint32_t>(coordinates[index]));
		// The corners are 0, 1 and 2, so the one triangle uses each vertex once.
		for (int corner = 0; corner < 3; corner++) put16(&data, static_cast<size_t>(triangles_at + 2 * corner), static_cast<uint16_t>(corner));
		return data;
	};

	geometry_definition geometry;
	std::vector<uint8_t> data = valid_tag(&geometry);
	model_geometry read;
	ASSERT_TRUE(geometry_read(&geometry, data.data(), static_cast<int32_t>(data.size()), &read));
	ASSERT_EQ(read.vertices.size(), 3u);
	EXPECT_EQ(read.vertices[2].y, -512);
	EXPECT_EQ(read.vertices[2].z, 256);
	ASSERT_EQ(read.triangles.size(), 1u);
	EXPECT_EQ(read.triangles[0][2], 2);

	struct row
	{
		const char *name;
		// A row may patch the record, the bytes or both. It works on a fresh valid tag, so the
		// patch is the one thing wrong with it.
		std::function<void(geometry_definition *, std::vector<uint8_t> *)> damage;
		// Null means that the wording is not checked, just that some error is pending.
		const char *message;
	};
	// Corner 3 is one past the last of three vertices, and 0xFFFF is read as the signed value -1,
	// so both ends of the range are tried. Two triangles would need the tag to reach 176 bytes,
	// but it ends at 170.
	const row rows[] = {
		{"a corner past the vertices", [&](geometry_definition *, std::vector<uint8_t> *bytes) { put16(bytes, static_cast<size_t>(triangles_at + 4), 3); },
			"geometry triangle #0 names vertex #3 of #3."},
		{"a negative corner", [&](geometry_definition *, std::vector<uint8_t> *bytes) { put16(bytes, static_cast<size_t>(triangles_at), 0xFFFF); },
			"geometry triangle #0 names vertex #-1 of #3."},
		{"triangles past the end", [](geometry_definition *record, std::vector<uint8_t> *) { record->triangle_count = 2; }, nullptr},
		{"too many vertices", [&](geometry_definition *record, std::vector<uint8_t> *bytes) {
			 record->vertex_count = MAXIMUM_GEOMETRY_VERTICES + 1;
			 // The bytes grow along with the count, so the vertices do fit inside the tag and the
			 // refusal has to come from the limit on vertices. The size is computed as size_t to
			 // keep the product from being formed in a narrower type.
			 bytes->resize(static_cast<size_t>(vertices_at) + size_t(MAXIMUM_GEOMETRY_VERTICES + 1) * GEOMETRY_VERTEX_SIZE);
			 // Without triangles, neither their range nor their corners can be what fails.
			 record->triangle_count = 0;
		 },
			nullptr},
	};
	for (const row &case_row : rows)
	{
		SCOPED_TRACE(case_row.name);
		// Builds both the record and the bytes anew, so the damage of earlier rows does not add
		// up.
		std::vector<uint8_t> damaged = valid_tag(&geometry);
		case_row.damage(&geometry, &damaged);
		EXPECT_FALSE(geometry_read(&geometry, damaged.data(), static_cast<int32_t>(damaged.size()), &read));
		EXPECT_NE(error_pending_kind(), _error_none);
		if (case_row.message) EXPECT_STREQ(error_pending_message(), case_row.message);
		// The result object still held the triangle of the valid read when the loop began, so
		// being empty here means that a refused read clears the old contents.
		EXPECT_TRUE(read.triangles.empty());
		error_consume();
	}
}

TEST(world_definition_ranges, sound_samples_stay_inside_the_tag)
{
	struct row
	{
		const char *name;
		int32_t sample_count, samples_offset, data_size;
		bool valid;
	};
	// A sample takes 2 bytes: ten of them at 64 end at 84, and 83 is one too few. Offset 62 lies
	// inside the 64-byte record. In 32 bits, 0x40000000 samples would come to 0x80000000 bytes,
	// which is negative as a signed number and would slip under the size.
	const row rows[] = {
		{"no samples", 0, 0, 64, true},
		{"exactly fits", 10, 64, 84, true},
		{"one byte short", 10, 64, 83, false},
		{"inside the record", 1, 62, 128, false},
		{"negative count", -1, 64, 128, false},
		{"huge count", 0x40000000, 64, 128, false},
	};
	for (const row &case_row : rows)
	{
		SCOPED_TRACE(case_row.name);
		sound_definition sound = blank_record<sound_definition>();
		sound.sample_count = case_row.sample_count;
		sound.samples_offset = case_row.samples_offset;
		EXPECT_EQ(sound_samples_valid(&sound, case_row.data_size), case_row.valid);
		error_consume();
	}
}

// Definitions loaded through the cache in a running engine.
class world_definitions_test : public engine_test
{
protected:
	static fixture_tag unit_tag(const char *name, tag monster)
	{
		unit_definition unit = blank_record<unit_definition>();
		// The unit holds the monster's tag and no index. The index is filled in by the postprocess
		// when the unit is loaded.
		unit.monster = monster;
		// NONE means that there is no artifact, so the postprocess has nothing to look up for it.
		unit.artifact = static_cast<tag>(NONE);
		return definition_tag(UNIT_DEFINITION_GROUP_TAG, name, disk_bytes(unit, unit_definition_codes));
	}

	static fixture_tag monster_tag(const char *name, tag collection_reference)
	{
		monster_definition monster = blank_record<monster_definition>();
		monster.collection_reference = collection_reference;
		monster.idle_frames = 4;
		return definition_tag(MONSTER_DEFINITION_GROUP_TAG, name, disk_bytes(monster, monster_definition_codes));
	}

	static fixture_tag scenery_tag(const char *name, int16_t permutation_count)
	{
		scenery_definition scenery = blank_record<scenery_definition>();
		scenery.collection_reference = static_cast<tag>(NONE);
		scenery.permutation_count = permutation_count;
		// Scenery is registered with version 2, so its fixture passes that number where the other
		// builders rely on the default.
		return definition_tag(SCENERY_DEFINITION_GROUP_TAG, name, disk_bytes(scenery, scenery_definition_codes), 2);
	}

	// Opens every engine group for a map.
	void open_definitions(void)
	{
		// Walks the registry by position, so groups added to the engine later are opened without a
		// change here.
		for (int16_t position = 0; position < definitions_registered_count(); position++) definitions_new_map(definitions_registered(position));
	}

	void close_definitions(void)
	{
		// Undoes open_definitions over the same registry. Tests call it themselves at the end, as
		// the fixture does not do it for them.
		for (int16_t position = 0; position < definitions_registered_count(); position++) definitions_dispose_map(definitions_registered(position));
	}
};

TEST_F(world_definitions_test, a_unit_resolves_its_monster)
{
	// The unit and the monster share a name. The group tag keeps them apart, so the lookup has to
	// use both.
	start_engine({unit_tag("soldier", make_subgroup_tag("soldier")), monster_tag("soldier", static_cast<tag>(NONE))});
	open_definitions();
	definition_globals *units = definitions_of_group(UNIT_DEFINITION_GROUP_TAG);
	// Fetching by tag loads the definition and runs its postprocess, which in turn loads the
	// monster the unit names.
	int16_t index = definitions_get(units, make_subgroup_tag("soldier"));
	ASSERT_NE(index, NONE);
	const unit_definition *unit = static_cast<const unit_definition *>(definitions_get_pointer(units, index));
	// The monster is the first of its group to be loaded, so it takes index 0.
	EXPECT_EQ(unit->monster_index, 0);
	// A reference of NONE resolves to the index NONE, and the error check below shows that this
	// does not count as a failure.
	EXPECT_EQ(unit->artifact_index, NONE);
	EXPECT_EQ(error_pending_kind(), _error_none);
	close_definitions();
}

TEST_F(world_definitions_test, a_missing_reference_fails_the_postprocess)
{
	start_engine({unit_tag("soldier", FOUR_CHARACTER_CODE('g', 'o', 'n', 'e')), scenery_tag("tree", 9), scenery_tag("rock", 8)});
	open_definitions();
	// The unit keeps its slot although its postprocess failed, so a valid index does not prove
	// that the references were resolved. The pending error and the log tell the two cases apart.
	EXPECT_NE(definitions_get(definitions_of_group(UNIT_DEFINITION_GROUP_TAG), make_subgroup_tag("soldier")), NONE);
	EXPECT_EQ(count_containing("couldn't read header for monster definition 'gone'."), 1);
	// A single missing monster gives two lines: one for the header that could not be read, and one
	// for the unit that needed it.
	EXPECT_EQ(count_containing("unit definition postprocess failed on 'soldier'."), 1);
	error_consume();

	// A permutation count past the table is refused; the largest is taken.
	definition_globals *scenery = definitions_of_group(SCENERY_DEFINITION_GROUP_TAG);
	// The returned index is not looked at, since it would not show the failed postprocess. The
	// logged line does.
	definitions_get(scenery, make_subgroup_tag("tree"));
	EXPECT_EQ(count_containing("scenery has #9 permutations (at most #8)."), 1);
	// The refused count of 9 left an error behind. It has to go before the next load, or the final
	// check for no pending error would fail because of this one.
	error_consume();
	// Eight fills the table exactly and must pass. The count below names 'rock', so the earlier
	// failure on 'tree', still in the log, does not disturb it.
	definitions_get(scenery, make_subgroup_tag("rock"));
	EXPECT_EQ(count_containing("scenery definition postprocess failed on 'rock'."), 0);
	EXPECT_EQ(error_pending_kind(), _error_none);
	close_definitions();
}

} // namespace
