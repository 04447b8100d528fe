// mesh_test_support.h: maps built by our own writer, stored as local tags
// beside the landscape collection and the media they need, and the fixture
// that starts the modules a map load uses.
#pragma once

#include "collection_test_support.h"
#include "connectors.h"
#include "definitions.h"
#include "map_actions/map_actions.h"
#include "markers.h"
#include "media.h"
#include "map_model_support.h"
#include "mesh.h"
#include "tag_files/x_files_windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Builds the bytes of a test map in memory and gives tests a tag store in which to save and load
// them. A map_fixture goes by value into build_map_data, which fills in pattern cells and header
// values and returns disk-order data; write_map stores that data and map_bytes reads it back.
// SetUp opens the store and the map modules, then writes the landscape collection, a collection
// reference to it and the water media, in that order because the reference needs the landscape
// tag. Tests share that tag through the landscape member.
const tag media_group = TAG('m', 'e', 'd', 'i');
const tag water_media = TAG('w', 'a', 't', 'r');

// What a test map holds; cells left empty get a varied pattern.
struct map_fixture
{
	int16_t submesh_width = 1;
	int16_t submesh_height = 1;
	// Row by row, so point (i, j) sits at j * width + i, where width is fixture_width.
	std::vector<mesh_cell> cells;
	std::vector<int16_t> media_coverage_region;
	std::vector<int16_t> mesh_lod_data;
	bool carried_patterns = true; // engine fields and settings with non-default values
};

inline int32_t fixture_width(const map_fixture &map) { return map.submesh_width * MESH_POINTS_PER_SUBMESH; }
inline int32_t fixture_height(const map_fixture &map) { return map.submesh_height * MESH_POINTS_PER_SUBMESH; }

// Heights that are not planar anywhere, terrain of every type, media in a
// block of cells, links -1 as a load leaves them.
inline void fill_pattern_cells(map_fixture *map)
{
	int32_t width = fixture_width(*map), height = fixture_height(*map);
	// Replaces whatever cells were there. The cast makes the product size_t before it is used as a
	// count.
	map->cells.assign(static_cast<size_t>(width) * height, mesh_cell{0, 0, 0, NONE, 0, NONE});
	for (int32_t j = 0; j < height; j++)
	for (int32_t i = 0; i < width; i++)
	{
		mesh_cell &cell = map->cells[static_cast<size_t>(j) * width + i];
		// The remainder keeps heights between -300 and 2099. At i = 3, j = 2 the sum is 333 + 182
		// + 318 = 833, giving 533.
		cell.height = static_cast<int16_t>((i * i * 37 + j * 91 + (i * j) % 7 * 53) % 2400 - 300);
		cell.media_height = static_cast<int16_t>(400 + 3 * i - j);
		// Two four-bit values that vary at different rates share the low byte. At i = 6, j = 4
		// they are 10 and 22 & 15 = 6, giving 0x6A before the media bits are added.
		cell.flags = static_cast<uint16_t>(((i + j) & 15) | ((i * 3 + j) & 15) << 4);
		// Covers columns 5 to 10 and rows 4 to 8, 30 cells, with all three media bits set
		// together.
		if (i >= 5 && i < 11 && j >= 4 && j < 9) cell.flags |= FLAG(_cell_primary_media_bit) | FLAG(_cell_secondary_media_bit) | FLAG(_cell_media_surface_bit);
		// One cell outside the block gets the primary bit without this code adding the other two,
		// so the bits are also seen apart.
		if (i == 12 && j == 6) cell.flags |= FLAG(_cell_primary_media_bit);
	}
}

// The tag data of the map in disk order; landscape names the landscape
// collection.
inline std::vector<uint8_t> build_map_data(map_fixture map, tag landscape, tag media = water_media)
{
	// map is a copy, so the pattern never appears in the caller's fixture.
	if (map.cells.empty()) fill_pattern_cells(&map);
	mesh_header header;
	mesh_header_new(&header, landscape, media, map.submesh_width, map.submesh_height);
	if (map.carried_patterns)
	{
		// The values from here on differ by field and by index, so a field that is dropped,
		// shifted or swapped on the way through shows up in a comparison. For example,
		// engine_fields_144[1] holds 0x1441.
		header.flags = 0x03000000;
		header.team_count = 3;
		header.shading_dark_amount = 200;
		header.shading_light_color[1] = 1234;
		header.ceiling_height = 3000;
		header.observer_edge_top = 2;
		header.observer_edge_right = 5;
		header.object_tint[0] = 4000;
		header.object_tint_amount = 77;
		header.mesh_lighting = TAG('r', 'o', 'c', 'k');
		header.wind = TAG('b', 'r', 'e', 'e');
		header.reserved_reference = TAG('r', 'e', 's', 'v');
		header.reverb_environment = 7;
		header.reverb_volume = 0.25f;
		for (int index = 0; index < 2; index++) header.engine_fields_144[index] = 0x1440 + index;
		for (int index = 0; index < 9; index++) header.engine_fields_156[index] = 0x1560 + index;
		for (int index = 0; index < 3; index++) header.engine_fields_232[index] = 0x2320 + index;
		for (int index = 0; index < 4; index++) header.engine_fields_252[index] = 0x2520 + index;
		for (int index = 0; index < MESH_ENGINE_BLOCK_SIZE; index++) header.engine_block[index] = static_cast<uint8_t>(index * 7 + 1);
		for (int index = 0; index < 4; index++) header.engine_words_496[index] = static_cast<int16_t>(0x4960 + index);
		for (int index = 0; index < 3; index++) header.engine_fields_504[index] = 0x5040 + index;
		for (int index = 0; index < 32; index++) header.unused_516[index] = static_cast<uint8_t>(0xA0 + index);
		header.unused_548 = 0x548;
		// The cast wraps at 256: index 85 stores 255 and index 86 stores 2.
		for (int index = 0; index < 442; index++) header.unused_552[index] = static_cast<uint8_t>(index * 3);
		for (int index = 0; index < 16; index++) header.unused_1008[index] = static_cast<uint8_t>(0xF0 + index);
		header.blood_color[3] = 9;
	}
	// Done with or without carried patterns, so these slots are zero in every map built here.
	for (int16_t &slot : header.resolved_indices) slot = 0;
	std::vector<uint8_t> data;
	// Holds pointers into the local map copy, so it must not outlive this call.
	mesh_data_source source = {map.cells.data(), static_cast<int32_t>(map.cells.size()), nullptr, 0, nullptr, 0, nullptr, 0,
		&map.media_coverage_region, &map.mesh_lod_data, nullptr, 0};
	// A failure is recorded but does not stop the test; whatever data holds is still returned.
	EXPECT_TRUE(mesh_data_assemble(&header, &source, &data, "fixture"));
	return data;
}

class mesh_test : public tag_store_test
{
protected:
	tag landscape = 0;

	void SetUp() override
	{
		tag_store_test::SetUp();
		write_foundation();
		// On failure this leaves SetUp at once and the test body is skipped, but TearDown still
		// runs.
		ASSERT_TRUE(start_store());
		start_modules();
		landscape = write_landscape("test map", 1);
		write_collection_reference("water", water_media, landscape);
		write_media("water", water_media);
	}

	void TearDown() override
	{
		// Comes first so that a write failure count set by a test is not still in force while the
		// modules and the store shut down.
		platform_fail_writes_after(NONE);
		dispose_modules();
		tag_store_test::TearDown();
	}

	// Also opens the first map, so a test can load straight away and needs reopen only before a
	// further map.
	static void start_modules()
	{
		map_model_start();
		new_map();
	}

	static void new_map() { map_model_new_map(); }
	static void dispose_map() { map_model_dispose_map(); }
	static void dispose_modules() { map_model_dispose(); }

	// Closes the map and opens the modules for the next one.
	static void reopen()
	{
		dispose_map();
		new_map();
	}

	// The index is passed by address to the write and user data calls, so callers must use the
	// returned value. A user_data of 0 means the call is skipped.
	static int32_t write_tag(tag group_tag, const char *name, const std::vector<uint8_t> &data, int16_t version = 1, uint32_t user_data = 0)
	{
		int32_t tag_index = tag_file_new(group_tag, name, version);
		EXPECT_NE(tag_index, NONE);
		EXPECT_TRUE(tag_file_write(&tag_index, 0, static_cast<int32_t>(data.size()), data.data()));
		if (user_data) EXPECT_TRUE(tag_file_set_user_data(&tag_index, user_data));
		return tag_index;
	}

	static tag write_landscape(const char *name, int32_t submesh_count)
	{
		int32_t tag_index = write_tag(collection_group, name, landscape_collection(submesh_count), COLLECTION_DEFINITION_VERSION, 0x100);
		// The store picks the subgroup tag, so it is read back instead of assumed.
		return tag_file_get_subgroup_tag(tag_index);
	}

	static void write_collection_reference(const char *name, tag subgroup_tag, tag collection)
	{
		collection_reference reference;
		memset(&reference, 0, sizeof(reference));
		reference.collection_tag = collection;
		reference.scale = 0x10000;
		for (int16_t &sequence : reference.sequence_indexes) sequence = NONE;
		// Swaps in place: from here reference is in disk order and its fields must not be read as
		// native values.
		byte_swap_structures(&collection_reference_definition, &reference, 1);
		std::vector<uint8_t> data(reinterpret_cast<uint8_t *>(&reference), reinterpret_cast<uint8_t *>(&reference) + sizeof(reference));
		int32_t tag_index = write_tag(collection_reference_group, name, data);
		tag_info info;
		ASSERT_TRUE(tag_file_get_info(tag_index, &info));
		// The test names its references by code.
		if (info.subgroup_tag != subgroup_tag) rename_subgroup(collection_reference_group, name, subgroup_tag, data);
	}

	static media_definition water_definition(tag collection_reference)
	{
		media_definition media;
		memset(&media, 0, sizeof(media));
		media.collection_reference = collection_reference;
		// The memset left these at zero, which is a different value from NONE, so each tag field
		// is set by hand.
		for (tag &group : media.projectile_groups) group = static_cast<tag>(NONE);
		media.surface_effect_group = static_cast<tag>(NONE);
		return media;
	}

	// media is taken by value, so the byte swap leaves the caller's definition in native order.
	static void write_media_definition(const char *name, tag subgroup_tag, media_definition media)
	{
		byte_swap_structures(&media_definition_definition, &media, 1);
		std::vector<uint8_t> data(reinterpret_cast<uint8_t *>(&media), reinterpret_cast<uint8_t *>(&media) + sizeof(media));
		write_tag(media_group, name, data);
		rename_subgroup(media_group, name, subgroup_tag, data);
	}

	static void write_media(const char *name, tag subgroup_tag)
	{
		// The media refers to the water collection reference whatever subgroup_tag is given, so
		// further media need no reference of their own.
		write_media_definition(name, subgroup_tag, water_definition(water_media));
	}

	// Rewrites a local tag file with the given subgroup tag and rescans.
	static void rename_subgroup(tag group_tag, const char *name, tag subgroup_tag, const std::vector<uint8_t> &data)
	{
		int32_t tag_index = tag_file_find(group_tag, subgroup_tag);
		// Any tag of the group that already has this subgroup tag ends the work, even under
		// another name, and data is then not written.
		if (tag_index != NONE) return;
		tag_info filter;
		tag_info_new_filter(&filter);
		filter.group_tag = group_tag;
		snprintf(filter.name, sizeof(filter.name), "%s", name);
		int32_t found = NONE;
		// The new tag can be found only by group and name, since its current subgroup tag is not
		// the wanted one. A failed assertion ends this helper, not the calling test.
		ASSERT_EQ(tag_file_query(&filter, &found, 1), 1);
		tag_info info;
		ASSERT_TRUE(tag_file_get_info(found, &info));
		tag_header header = local_header(group_tag, subgroup_tag, info.version);
		snprintf(header.name, sizeof(header.name), "%s", name);
		header.size = static_cast<int32_t>(data.size());
		// Version and user data are carried over from the old tag, which is why info is read
		// before the local files are closed.
		header.user_data = info.user_data;
		tag_file_close_local();
		// The string is built from a range, so zero bytes in data do not cut it short.
		write_local_tag_file(local_path(group_tag, name), header, std::string(data.begin(), data.end()));
		// Look tags up again by group and subgroup tag after this instead of keeping an index from
		// before the rescan.
		ASSERT_TRUE(tag_files_open(nullptr, 0, NONE));
	}

	// A map tag; returns its subgroup tag.
	static tag write_map(const std::vector<uint8_t> &data, int16_t version = MESH_DEFINITION_VERSION, const char *name = "test map")
	{
		return tag_file_get_subgroup_tag(write_tag(mesh_group, name, data, version));
	}

	static std::vector<uint8_t> map_bytes(tag subgroup_tag)
	{
		int32_t tag_index = tag_file_find(mesh_group, subgroup_tag);
		tag_info info;
		// An empty result means no tag information was found. A failed read instead records a test
		// failure and still returns info.size bytes.
		if (!tag_file_get_info(tag_index, &info)) return {};
		std::vector<uint8_t> data(static_cast<size_t>(info.size));
		EXPECT_TRUE(tag_file_read(tag_index, 0, info.size, data.data()));
		return data;
	}

	// Whether some log line since the last row holds text.
	bool log_has(const std::string &text)
	{
		for (const std::string &line : log())
		{
			// Matches a case-sensitive substring within a single line, so text split over two
			// lines is not found.
			if (line.find(text) != std::string::npos) return true;
		}
		return false;
	}
};
