// cli_map_test.cpp: map info, resave and actions on a data folder holding the
// small sample map, and on damaged copies of it.
#include "cli_test_support.h"

#include "sample_maps.h"
#include "sample_tags.h"
#include "tag_files/tag_groups.h"

#include <string>
#include <vector>

namespace
{

// A data folder with every sample tag but the large map, in the small install.
class cli_map_test : public ::testing::Test
{
protected:
	scratch_folder folder;
	std::string data_folder;
	std::vector<uint8_t> map_data;

	void SetUp() override
	{
		data_folder = folder.file("data");
		ASSERT_TRUE(write_small_sample_folder(data_folder, &map_data));
	}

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
	for (size_t index = 1; index < lines_before.size(); index++) EXPECT_EQ(lines_after[index], lines_before[index]);

	// Saving what was saved changes nothing but the header's run-time
	// identifier, which the game's remount of the tag store renews.
	std::string saved = read_whole_file(data_folder + "/local/meshes/green hollow");
	ASSERT_EQ(run_cli({"map", "resave", data_folder, "grho"}).exit_code, 0);
	std::string again = read_whole_file(data_folder + "/local/meshes/green hollow");
	ASSERT_EQ(again.size(), saved.size());
	EXPECT_TRUE(again.compare(2, std::string::npos, saved, 2, std::string::npos) == 0);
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
