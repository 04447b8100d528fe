// cli_tags_load_test.cpp: tags --load, which starts the engine on a data
// folder and loads every tag of every registered group.
#include "cli_test_support.h"

#include "world/world_definitions.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

// Runs tags --load on a freshly made sample data folder and reads its tab-separated report. The
// first test expects the sample tags to load, the second adds one damaged scenery tag through
// add_local_scenery and expects it alone to fail, and the third names a folder that doesn't exist.
class cli_tags_load_test : public ::testing::Test
{
protected:
	scratch_folder scratch;
	std::string data = scratch.file("data");

	void SetUp() override
	{
		std::string error;
		ASSERT_TRUE(sample_fixture_make_data_folder(data, &error)) << error;
	}

	// A local scenery tag in the data folder.
	void add_local_scenery(const char *name, int16_t permutation_count)
	{
		scenery_definition scenery;
		// The struct's raw bytes become the tag's data, so fields that aren't set below must be
		// zero and not leftover memory.
		memset(&scenery, 0, sizeof(scenery));
		scenery.collection_reference = static_cast<tag>(NONE);
		scenery.permutation_count = permutation_count;
		// Converts the struct in place to the byte order of tag files. Fields have to be set
		// before this; afterwards they no longer hold usable values.
		byte_swap_data("scenery", &scenery, sizeof(scenery), 1, scenery_definition_codes);
		fixture_tag fixture;
		fixture.group = "scen";
		// Subgroups have four characters, so the trailing space is part of the code and appears in
		// the report.
		fixture.subgroup = "bad ";
		fixture.name = name;
		fixture.version = 2;
		// The length is passed because the data contains zero bytes.
		fixture.data.assign(reinterpret_cast<const char *>(&scenery), sizeof(scenery));
		std::filesystem::create_directories(data + "/local/scenery");
		write_whole_file(data + "/local/scenery/" + name, local_tag_bytes(fixture));
	}
};

TEST_F(cli_tags_load_test, the_sample_data_loads_without_a_problem)
{
	cli_result result = run_cli({"tags", data, "--load"});
	EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
	EXPECT_EQ(result.err, "");
	std::set<std::string> loaded;
	for (const std::string &line : split_lines(result.out))
	{
		std::vector<std::string> fields = split_tabs(line);
		ASSERT_EQ(fields.size(), 4u) << line;
		EXPECT_EQ(fields[3], "ok") << line;
		loaded.insert(fields[0] + " " + fields[1]);
	}
	// These tags must be among those loaded; others may be present too.
	for (const char *expected : {"unit sold", "unit arch", "unit beas", "mons sold", "scen tree", "scen rock", "scen post", "obje basc",
			 "inte inte", "obpc obse", "wind bree", "meli gras", "amso bird", "soun chir", "stli inte", "font cons"})
	{
		EXPECT_EQ(loaded.count(expected), 1u) << expected;
	}
	// The data folder is only read.
	EXPECT_FALSE(std::filesystem::exists(data + "/local/tools"));
}

TEST_F(cli_tags_load_test, a_damaged_tag_is_reported_and_fails_the_run)
{
	// One more than the 8 permutations a scenery tag may have.
	add_local_scenery("bad", 9);
	cli_result result = run_cli({"tags", data, "--load", "--group", "scen"});
	EXPECT_EQ(result.exit_code, 1);
	std::vector<std::string> lines = split_lines(result.out);
	// Two lines for the damaged tag, the failure and its detail, and one for each of the sample's
	// three scenery tags.
	ASSERT_EQ(lines.size(), 5u) << result.out;
	EXPECT_EQ(lines[0], "scen\tbad \tbad\tfailed: scenery has #9 permutations (at most #8).");
	EXPECT_EQ(lines[1], "\t\t\t\tscenery definition postprocess failed on 'bad'.");
	for (size_t line = 2; line < lines.size(); line++) EXPECT_EQ(split_tabs(lines[line]).back(), "ok") << lines[line];
	// The two lines about the damaged tag count as a single problem.
	EXPECT_NE(result.err.find("tags: 1 problem while loading"), std::string::npos) << result.err;
}

TEST_F(cli_tags_load_test, a_folder_that_is_not_there)
{
	cli_result result = run_cli({"tags", scratch.file("nothing"), "--load"});
	EXPECT_EQ(result.exit_code, 1);
	EXPECT_EQ(result.out, "");
}

} // namespace
