// sample_definitions_test.cpp: a game started in-process on a sample map
// from the sample tags (built by their own tables), whole and with one of
// the definitions a game needs taken away or damaged.
#include "../cli_test_support.h"

#include "sample_tags.h"

#include "error_manager.h"
#include "mesh_file.h"
#include "observer.h"
#include "render/render.h"
#include "vael.h"
#include "world/objects.h"
#include "cseries/windows_utilities.h"
#include "tag_files/tag_groups.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// Indexes its argument four times, so it needs a string of at least four characters, in practice a
// literal.
#define GROUP(text) FOUR_CHARACTER_CODE((text)[0], (text)[1], (text)[2], (text)[3])

class sample_game_test : public ::testing::Test
{
protected:
	// The tests create "tags" and its neighbours by relative name but read the log through this
	// folder, so the two must be the same place.
	scratch_folder folder{true};

	void SetUp() override
	{
		system_probe();
		error_manager_start("drevlund");
	}

	// The game goes first, while the error manager is still there to take its reports. A pending
	// error is then consumed before the manager itself is shut down.
	void TearDown() override
	{
		vael_dispose();
		error_consume();
		error_manager_dispose();
	}

	// Every sample tag, with edit applied; false from edit drops the tag.
	void write_data_folder(const std::function<bool(const sample_tag *, std::vector<unsigned char> *)> &edit = nullptr)
	{
		// create_directory accepts a folder that already exists, so a test can call this again
		// after removing only "tags".
		for (const char *name : {"local", "plugins", "tags"}) std::filesystem::create_directory(name);
		sample_install_options options;
		options.edit = edit;
		int tag_count = 0;
		std::string error;
		ASSERT_TRUE(sample_install_files_write("tags", &tag_count, &error, &options)) << error;
	}

	// The first sample map; NONE when there is none yet.
	static tag first_map(void)
	{
		for (const sample_tag *map = sample_map_tags; map->name; map++)
		{
			if (map->group_tag != GROUP("mesh")) continue;
			// A map with an identifier of its own uses it. One marked NONE gets its identifier
			// from its name, as the installed tag would need for the game to find it.
			return map->subgroup_tag == static_cast<tag>(NONE) ? make_subgroup_tag(map->name) : map->subgroup_tag;
		}
		return static_cast<tag>(NONE);
	}

	// Leaves the engine started whether or not the game starts, so vael_dispose must follow,
	// either in the test or in TearDown.
	bool start_game_on_first_map(void)
	{
		vael_start();
		new_game_parameters parameters;
		vael_editor_game_parameters(&parameters, first_map());
		return vael_start_game(&parameters);
	}

	int count_containing(const std::string &text)
	{
		int count = 0;
		// Adds one for each line that holds the text, however often it occurs there. The log is
		// read from disk again on every call.
		for (const std::string &line : split_lines(read_whole_file(folder.file(LOG_FILE_NAME)))) count += line.find(text) != std::string::npos;
		return count;
	}
};

TEST_F(sample_game_test, the_sample_data_starts_a_game_again_and_again)
{
	ASSERT_NE(first_map(), static_cast<tag>(NONE)) << "no sample map yet";
	write_data_folder();
	ASSERT_TRUE(start_game_on_first_map()) << read_whole_file(folder.file(LOG_FILE_NAME));
	EXPECT_TRUE(render_map_initialized());
	ASSERT_NE(observer_get_constants(), nullptr);
	EXPECT_FALSE(vael_dispose_game());

	// The second game starts without another vael_start, which shows that disposing a game leaves
	// the engine able to run the next one.
	new_game_parameters parameters;
	vael_editor_game_parameters(&parameters, first_map());
	ASSERT_TRUE(vael_start_game(&parameters));
	EXPECT_FALSE(vael_dispose_game());
	EXPECT_EQ(count_containing("not ready for new map"), 0);
	EXPECT_EQ(count_containing("assert"), 0);
	EXPECT_EQ(count_containing("Error: "), 0);
}

TEST_F(sample_game_test, a_game_needs_its_definitions)
{
	ASSERT_NE(first_map(), static_cast<tag>(NONE)) << "no sample map yet";
	struct row
	{
		const char *name;
		std::function<bool(const sample_tag *, std::vector<unsigned char> *)> edit;
		const char *message;
	};
	// The first two rows drop a whole tag group; the third keeps every tag and alters only the
	// map's header.
	const row rows[] = {
		{"no observer constants", [](const sample_tag *sample, std::vector<unsigned char> *) { return sample->group_tag != GROUP("obpc"); },
			"observer physics constants missing."},
		{"no interface", [](const sample_tag *sample, std::vector<unsigned char> *) { return sample->group_tag != GROUP("inte"); },
			"interface appearance missing."},
		{"the map's wind is missing",
			[](const sample_tag *sample, std::vector<unsigned char> *data) {
				// The map header names a wind that is not there.
				if (sample->group_tag != GROUP("mesh")) return true;
				mesh_header header;
				if (!mesh_header_decode(data->data(), static_cast<int32_t>(data->size()), &header)) return false;
				header.wind = GROUP("gone");
				// Encoded back over the same bytes, so the length of the map's data stays as it
				// was.
				mesh_header_encode(&header, data->data());
				return true;
			},
			"wind definition missing."},
	};
	for (const row &case_row : rows)
	{
		SCOPED_TRACE(case_row.name);
		// Without this, a tag dropped by this row would still be on disk from the row before.
		std::filesystem::remove_all("tags");
		write_data_folder(case_row.edit);
		EXPECT_FALSE(start_game_on_first_map());
		// Each row looks for a different message, so lines logged by earlier rows can't be counted
		// here.
		EXPECT_EQ(count_containing(case_row.message), 1);
		vael_dispose();
		error_manager_dispose();
		// Brings back the state SetUp left, which both the next row and TearDown expect.
		error_manager_start("drevlund");
	}
}

} // namespace
