// sample_maps_test.cpp: the markers, palette and connector of the sample
// maps, as generated and as a game and the command line see them.
#include "../cli_test_support.h"

#include "sample_maps.h"

#include "mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace
{

#define CODE(text) FOUR_CHARACTER_CODE((text)[0], (text)[1], (text)[2], (text)[3])

struct sample_map_case
{
	const sample_map_description *map;
	// An upper limit rather than an exact count, so the generator can change its numbers a little
	// without breaking the test.
	size_t maximum_markers;
};

const sample_map_case sample_map_cases[] = {
	{&sample_small_map, 60},
	{&sample_large_map, 400},
};

// Each of these must have at least one marker and one palette entry on both maps, and a line of
// its own in the output of map info.
const int16_t placed_types[] = {_marker_observer, _marker_scenery, _marker_unit, _marker_sound_source, _marker_model,
	_marker_local_projectile_group, _marker_model_animation};
// The sample data has no definitions of these.
const int16_t absent_types[] = {_marker_projectile};

int32_t count_entries(const sample_map_markers &markers, int16_t type)
{
	return static_cast<int32_t>(std::count_if(markers.palette.begin(), markers.palette.end(), [&](const marker_palette_entry &entry) { return entry.type == type; }));
}

int32_t count_markers(const sample_map_markers &markers, int16_t type)
{
	return static_cast<int32_t>(std::count_if(markers.markers.begin(), markers.markers.end(), [&](const marker_data &marker) { return marker.type == type; }));
}

// Finds the palette entry a marker refers to. A palette index counts only the entries of the
// marker's own type: with entries of types A, B, A, index 1 on a marker of type A means the third
// entry. The result points into markers.palette, and is null when the index matches nothing.
const marker_palette_entry *entry_of(const sample_map_markers &markers, const marker_data &marker)
{
	int16_t position = 0;
	for (const marker_palette_entry &entry : markers.palette)
	{
		if (entry.type != marker.type) continue;
		// The position moves on only for entries of the right type, since the others were skipped
		// above.
		if (position++ == marker.palette_index) return &entry;
	}
	return nullptr;
}

TEST(sample_maps_test, every_placeable_type_has_markers_and_a_palette_entry)
{
	for (const sample_map_case &test : sample_map_cases)
	{
		SCOPED_TRACE(test.map->name);
		sample_map_markers markers;
		ASSERT_TRUE(sample_map_build_markers(test.map, &markers));
		for (int16_t type : placed_types)
		{
			EXPECT_GT(count_markers(markers, type), 0) << marker_type_name(type);
			EXPECT_GT(count_entries(markers, type), 0) << marker_type_name(type);
		}
		for (int16_t type : absent_types)
		{
			EXPECT_EQ(count_markers(markers, type), 0) << marker_type_name(type);
			EXPECT_EQ(count_entries(markers, type), 0) << marker_type_name(type);
		}
		EXPECT_LE(markers.markers.size(), test.maximum_markers);

		// Identifiers must be unique within a type; two markers of different types may share one.
		std::set<std::pair<int16_t, int16_t>> identifiers;
		for (const marker_data &marker : markers.markers)
		{
			// Fatal, because the unit check further down dereferences the result of the same
			// lookup.
			ASSERT_NE(entry_of(markers, marker), nullptr) << marker_type_name(marker.type) << " " << marker.palette_index;
			EXPECT_TRUE(identifiers.insert({marker.type, marker.identifier}).second) << marker.identifier;
			EXPECT_NE(marker.identifier, 0);
			EXPECT_EQ(marker.object_index, NONE);
		}
		// Stored as a save leaves them.
		EXPECT_TRUE(std::is_sorted(markers.markers.begin(), markers.markers.end(),
			[](const marker_data &a, const marker_data &b) { return a.type > b.type; }));
		// Units of every kind.
		std::set<tag> unit_definitions;
		for (const marker_data &marker : markers.markers)
		{
			if (marker.type == _marker_unit) unit_definitions.insert(entry_of(markers, marker)->definition);
		}
		// Comparing whole sets fails on a missing unit definition as well as on an unexpected one.
		EXPECT_EQ(unit_definitions, (std::set<tag>{CODE("sold"), CODE("arch"), CODE("beas")}));
	}
}

TEST(sample_maps_test, markers_stand_on_dry_ground_inside_the_map)
{
	for (const sample_map_case &test : sample_map_cases)
	{
		SCOPED_TRACE(test.map->name);
		sample_map_markers markers;
		sample_map_terrain terrain;
		ASSERT_TRUE(sample_map_build_markers(test.map, &markers));
		ASSERT_TRUE(sample_map_build_terrain(test.map, &terrain));
		int32_t width = test.map->submesh_width * MESH_POINTS_PER_SUBMESH, height = test.map->submesh_height * MESH_POINTS_PER_SUBMESH;
		for (const marker_data &marker : markers.markers)
		{
			int32_t i = marker.location.x / WORLD_ONE, j = marker.location.y / WORLD_ONE;
			// The last row and column are left out because the loop below also reads the corners
			// at i + 1 and j + 1. With a width of 64, the highest i allowed is 62.
			ASSERT_TRUE(i >= 0 && j >= 0 && i < width - 1 && j < height - 1) << marker.location.x << ", " << marker.location.y;
			// Between the corners of its cell: on the ground, neither floating nor sunk.
			int32_t low = INT32_MAX, high = INT32_MIN;
			for (int32_t corner = 0; corner < 4; corner++)
			{
				// corner / 2 steps the row and corner % 2 the column, so 0 to 3 visit (0, 0), (1,
				// 0), (0, 1) and (1, 1).
				int32_t z = terrain.cells[static_cast<size_t>(j + corner / 2) * width + i + corner % 2].height;
				low = std::min(low, z);
				high = std::max(high, z);
			}
			// One unit of slack on each side leaves room for rounding when a height is worked out
			// between the corners.
			EXPECT_GE(marker.location.z, low - 1) << marker_type_name(marker.type) << " " << marker.identifier;
			EXPECT_LE(marker.location.z, high + 1) << marker_type_name(marker.type) << " " << marker.identifier;
			EXPECT_GT(marker.location.z, test.map->water_level) << marker_type_name(marker.type) << " " << marker.identifier;
		}
	}
}

TEST(sample_maps_test, one_connector_joins_fence_posts)
{
	for (const sample_map_case &test : sample_map_cases)
	{
		SCOPED_TRACE(test.map->name);
		sample_map_markers markers;
		ASSERT_TRUE(sample_map_build_markers(test.map, &markers));
		// Fatal, since front() below needs a connector to exist.
		ASSERT_EQ(markers.connectors.size(), 1u);
		const connector_record &connector = markers.connectors.front();
		EXPECT_GE(connector.post_count, 3);
		EXPECT_LE(connector.post_count, MAXIMUM_POSTS_PER_CONNECTOR);
		for (int16_t post = 0; post < connector.post_count; post++)
		{
			// Posts are named by marker identifier. Those are unique only within a type, so the
			// type has to be compared as well.
			auto found = std::find_if(markers.markers.begin(), markers.markers.end(),
				[&](const marker_data &marker) { return marker.type == _marker_scenery && marker.identifier == connector.posts[post]; });
			ASSERT_NE(found, markers.markers.end()) << connector.posts[post];
			EXPECT_EQ(entry_of(markers, *found)->definition, CODE("post"));
		}
	}
}

// The command line on a data folder made by make-data.
class sample_maps_cli_test : public ::testing::Test
{
protected:
	// Built once and shared by all the tests of the suite, so a test mustn't change the data
	// folder. The rendering test writes its picture beside it, not in it.
	static scratch_folder *scratch;
	static std::string data;

	static void SetUpTestSuite()
	{
		// Held by pointer so that the folder is created and destroyed with the suite rather than
		// with the program's static objects.
		scratch = new scratch_folder();
		data = scratch->file("data");
		std::string error;
		ASSERT_TRUE(sample_fixture_make_data_folder(data, &error)) << error;
	}
	static void TearDownTestSuite()
	{
		delete scratch;
		scratch = nullptr;
	}
};

scratch_folder *sample_maps_cli_test::scratch = nullptr;
std::string sample_maps_cli_test::data;

TEST_F(sample_maps_cli_test, map_info_counts_the_markers_by_type)
{
	for (const sample_map_case &test : sample_map_cases)
	{
		SCOPED_TRACE(test.map->name);
		// The expected counts come from the generator itself, so changing the sample maps needs no
		// new numbers here.
		sample_map_markers markers;
		ASSERT_TRUE(sample_map_build_markers(test.map, &markers));
		cli_result info = run_cli({"map", "info", data, test.map->name});
		ASSERT_EQ(info.exit_code, 0) << info.err;
		std::vector<std::string> lines = split_lines(info.out);
		// Compares whole lines, so "markers: 6" isn't satisfied by "markers: 60".
		auto has = [&](const std::string &line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
		EXPECT_TRUE(has("palette entries: " + std::to_string(markers.palette.size()))) << info.out;
		EXPECT_TRUE(has("markers: " + std::to_string(markers.markers.size()))) << info.out;
		for (int16_t type : placed_types)
		{
			EXPECT_TRUE(has(std::string("  ") + marker_type_name(type) + ": " + std::to_string(count_markers(markers, type)))) << info.out;
		}
		EXPECT_TRUE(has("connector definitions: 'fenc' found 'fence'")) << info.out;
		EXPECT_TRUE(has("connectors: 1")) << info.out;
	}
}

TEST_F(sample_maps_cli_test, a_game_starts_on_every_sample_map)
{
	// The tags command with --load must succeed and leave its error output empty. The rows below
	// then pick out both maps, the connector and the projectile group, with tabs between the
	// columns.
	cli_result loaded = run_cli({"tags", data, "--load"});
	EXPECT_EQ(loaded.exit_code, 0) << loaded.err;
	EXPECT_EQ(loaded.err, "");
	for (const char *expected : {"mesh\tgrho\tgreen hollow\tok", "mesh\tbrri\tbroad river\tok", "conn\tfenc\tfence\tok", "lpgr\tspar\tsparks\tok"})
	{
		EXPECT_NE(loaded.out.find(expected), std::string::npos) << expected;
	}
}

TEST_F(sample_maps_cli_test, the_default_view_is_where_the_observer_starts)
{
	// The editor's local player is on team 0: the camera starts at the first
	// observer marker whose entry is of team 0, else over the map's middle.
	sample_map_markers markers;
	ASSERT_TRUE(sample_map_build_markers(&sample_small_map, &markers));
	// A submesh is 32 cells of 512 world units, so half its extent is 32 * 256. Two submeshes
	// would span 32768 units, with the middle at 16384.
	world_point2d start = {sample_small_map.submesh_width * 32 * 256, sample_small_map.submesh_height * 32 * 256};
	// Filtered in palette order, so that a marker's palette index can be used on it directly. This
	// is the same rule as in entry_of.
	std::vector<const marker_palette_entry *> observer_entries;
	for (const marker_palette_entry &entry : markers.palette)
	{
		if (entry.type == _marker_observer) observer_entries.push_back(&entry);
	}
	for (const marker_data &marker : markers.markers)
	{
		if (marker.type != _marker_observer || marker.palette_index < 0 || size_t(marker.palette_index) >= observer_entries.size()) continue;
		if (observer_entries[size_t(marker.palette_index)]->team != 0) continue;
		start = {marker.location.x, marker.location.y};
		// The first match in stored order wins, so the order of the markers decides the view.
		break;
	}
	std::string picture = scratch->file("view.bmp");
	// Only the printed position is checked, so a tiny picture is enough.
	cli_result rendered = run_cli({"render", data, sample_small_map.name, "-o", picture, "--size", "64x48"});
	ASSERT_EQ(rendered.exit_code, 0) << rendered.err;
	std::string from = "from (" + std::to_string(start.x) + ", " + std::to_string(start.y) + ")";
	EXPECT_NE(rendered.out.find(from), std::string::npos) << rendered.out << " " << from;
}

} // namespace
