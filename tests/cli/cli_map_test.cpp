// cli_map_test.cpp: map info, resave and actions on a data folder holding the
// small sample map, and on damaged copies of it.
#include "cli_test_support.h"

#include "map_actions/map_actions.h"
#include "markers.h"
#include "map_model_support.h"
#include "mesh_file.h"
#include "sample_maps.h"
#include "sample_tags.h"
#include "tag_files/tag_groups.h"

#include <cstddef>
#include <string>
#include <vector>

namespace
{

class cli_map_test : public small_sample_folder_test
{
protected:
	// A local copy of the map that shadows the archive's, with data as given.
	void write_local_map(const std::vector<uint8_t> &data, int16_t version = 11)
	{
		std::filesystem::create_directories(data_folder + "/local/meshes");
		fixture_tag fixture = {"mesh", "grho", "green hollow", version, std::string(data.begin(), data.end())};
		write_whole_file(data_folder + "/local/meshes/green hollow", local_tag_bytes(fixture));
	}

	static bool has_line(const std::string &text, const std::string &line)
	{
		for (const std::string &one : split_lines(text))
		{
			if (one == line) return true;
		}
		return false;
	}
};

TEST_F(cli_map_test, info_names_the_map_by_name_or_code)
{
	cli_result by_name = run_cli({"map", "info", data_folder, "green hollow"});
	ASSERT_EQ(by_name.exit_code, 0) << by_name.err;
	EXPECT_TRUE(has_line(by_name.out, "map: green hollow ('grho', version 11, in 'small install')")) << by_name.out;
	EXPECT_TRUE(has_line(by_name.out, "size: 2 x 2 submeshes, 64 x 64 points"));
	EXPECT_TRUE(has_line(by_name.out, "landscape collection: 'grho' found 'green hollow'"));
	EXPECT_TRUE(has_line(by_name.out, "media: 'watr' found 'water'"));
	EXPECT_TRUE(has_line(by_name.out, "ambient sound: none"));
	EXPECT_FALSE(has_line(by_name.out, "markers: 0"));
	EXPECT_TRUE(has_line(by_name.out, "connector definitions: 'fenc' found 'fence'"));
	EXPECT_TRUE(has_line(by_name.out, "connectors: 1"));
	EXPECT_TRUE(has_line(by_name.out, "media heights: 900 to 900"));
	EXPECT_NE(by_name.out.find("\nheights: "), std::string::npos);

	cli_result by_code = run_cli({"map", "info", data_folder, "grho"});
	EXPECT_EQ(by_code.exit_code, 0);
	EXPECT_EQ(by_code.out, by_name.out);
}

TEST_F(cli_map_test, resave_writes_a_local_tag_with_the_same_map)
{
	cli_result before = run_cli({"map", "info", data_folder, "green hollow"});
	cli_result resaved = run_cli({"map", "resave", data_folder, "green hollow"});
	ASSERT_EQ(resaved.exit_code, 0) << resaved.err;
	EXPECT_TRUE(has_line(resaved.out, "'green hollow': saved as a local tag of " + std::to_string(map_data.size()) + " bytes")) << resaved.out;
	EXPECT_TRUE(std::filesystem::exists(data_folder + "/local/meshes/green hollow"));

	cli_result after = run_cli({"map", "info", data_folder, "green hollow"});
	ASSERT_EQ(after.exit_code, 0) << after.err;
	std::vector<std::string> lines_before = split_lines(before.out), lines_after = split_lines(after.out);
	ASSERT_EQ(lines_before.size(), lines_after.size());
	EXPECT_EQ(lines_after[0], "map: green hollow ('grho', version 11, local)");
	// Everything the sample map stores, its team count among it (a save takes
	// that from the game's team table), reads back the same.
	for (size_t index = 1; index < lines_before.size(); index++) EXPECT_EQ(lines_after[index], lines_before[index]);
	EXPECT_TRUE(has_line(after.out, "team count: 2")) << after.out;

	// Saving what was saved changes nothing but the header's run-time
	// identifier, which the game's remount of the tag store renews.
	std::string saved = read_whole_file(data_folder + "/local/meshes/green hollow");
	ASSERT_EQ(run_cli({"map", "resave", data_folder, "grho"}).exit_code, 0);
	std::string again = read_whole_file(data_folder + "/local/meshes/green hollow");
	ASSERT_EQ(again.size(), saved.size());
	EXPECT_TRUE(again.compare(2, std::string::npos, saved, 2, std::string::npos) == 0);
}

// Maps another editor may save: a marker whose palette entry does not exist
// and an action indented 12 levels open with a repair, a warning, and a
// resave that keeps the repair.
TEST_F(cli_map_test, resave_repairs_what_it_can_and_warns)
{
	// The sample map has no actions: one goes in, indented 12 levels.
	std::vector<uint8_t> indented = map_data;
	ASSERT_TRUE(insert_map_actions_section(&indented, one_action_section("deep", 12), 1));
	mesh_header header;
	ASSERT_TRUE(mesh_header_decode(map_data.data(), static_cast<int32_t>(map_data.size()), &header));
	ASSERT_GT(header.marker_count, 0);
	const size_t first_marker = static_cast<size_t>(header.data_offset + header.markers_offset);
	struct
	{
		const char *name;
		size_t offset; // of a big-endian 16-bit field
		uint16_t value;
		const char *warning;
	} rows[] = {
		{"a dangling palette index", first_marker + offsetof(marker_data, palette_index), 99,
			"drevlund-cli: map: warning: 'green hollow': 1 marker named a marker palette entry that does not exist and was dropped."},
		{"indentation 12", 0, 0,
			"drevlund-cli: map: warning: 'green hollow': 1 map action had an indentation above 9 or a deactivation mode above 4 and was clamped."},
	};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.name);
		std::string bytes(map_data.begin(), map_data.end());
		if (row.offset)
		{
			bytes[row.offset] = static_cast<char>(row.value >> 8);
			bytes[row.offset + 1] = static_cast<char>(row.value);
		}
		else
		{
			bytes.assign(indented.begin(), indented.end());
		}
		write_local_map(std::vector<uint8_t>(bytes.begin(), bytes.end()));

		cli_result resaved = run_cli({"map", "resave", data_folder, "green hollow"});
		ASSERT_EQ(resaved.exit_code, 0) << resaved.err;
		EXPECT_TRUE(has_line(resaved.err, row.warning)) << resaved.err;
		// The repair was saved: nothing left to repair.
		cli_result again = run_cli({"map", "resave", data_folder, "green hollow"});
		ASSERT_EQ(again.exit_code, 0) << again.err;
		EXPECT_EQ(again.err, "");
	}
}

TEST_F(cli_map_test, damaged_maps_fail_cleanly)
{
	struct damage_row
	{
		const char *what;
		size_t offset; // 0: cut the data to 100 bytes
		uint32_t value;
		const char *message;
	};
	const damage_row rows[] = {
		{"header cut short", 0, 0, "don't hold the 1024-byte header"},
		{"submesh width 0", 8, 0x00000002, "is damaged"},
		{"data size past the tag", 28, 0x7FFFFFF0, "is damaged"},
		{"markers outside the data", 56, 0x7FFFFF00, "is damaged"},
	};
	for (const damage_row &row : rows)
	{
		SCOPED_TRACE(row.what);
		std::vector<uint8_t> data = map_data;
		if (row.offset == 0) data.resize(100);
		else if (row.offset == 8)
		{
			data[8] = 0;
			data[9] = 0;
		}
		else
		{
			std::string bytes(data.begin(), data.end());
			put_big_endian_32(&bytes, row.offset, row.value);
			data.assign(bytes.begin(), bytes.end());
		}
		write_local_map(data);
		cli_result info = run_cli({"map", "info", data_folder, "green hollow"});
		EXPECT_EQ(info.exit_code, 1);
		EXPECT_NE(info.err.find(row.message), std::string::npos) << info.err;
		cli_result resave = run_cli({"map", "resave", data_folder, "green hollow"});
		EXPECT_EQ(resave.exit_code, 1);
		EXPECT_NE(resave.err.find("map: can't load the map 'green hollow'"), std::string::npos) << resave.err;
	}

	write_local_map(map_data, 12);
	cli_result newer = run_cli({"map", "info", data_folder, "green hollow"});
	EXPECT_EQ(newer.exit_code, 1);
	EXPECT_NE(newer.err.find("has version 12"), std::string::npos) << newer.err;
}

TEST_F(cli_map_test, actions_lists_the_map_actions_of_a_running_game)
{
	cli_result listed = run_cli({"map", "actions", data_folder, "green hollow"});
	EXPECT_EQ(listed.exit_code, 0) << listed.err;
	EXPECT_TRUE(listed.err.empty()) << listed.err;

	// A map that cannot start its game is a failure, with the reason.
	std::vector<uint8_t> damaged = map_data;
	damaged[8] = 0x40; // 16384 submeshes wide
	write_local_map(damaged);
	cli_result refused = run_cli({"map", "actions", data_folder, "green hollow"});
	EXPECT_EQ(refused.exit_code, 1);
	EXPECT_NE(refused.err.find("can't load the map 'green hollow'"), std::string::npos) << refused.err;
}

TEST_F(cli_map_test, usage_and_unknown_maps)
{
	EXPECT_EQ(run_cli({"map", "actions", data_folder}).exit_code, 2);
	EXPECT_EQ(run_cli({"map"}).exit_code, 2);
	EXPECT_EQ(run_cli({"map", "info", data_folder}).exit_code, 2);
	EXPECT_EQ(run_cli({"map", "paint", data_folder, "x"}).exit_code, 2);
	cli_result unknown = run_cli({"map", "info", data_folder, "no such map"});
	EXPECT_EQ(unknown.exit_code, 2);
	EXPECT_NE(unknown.err.find("there is no map named 'no such map'"), std::string::npos);
}

} // namespace
