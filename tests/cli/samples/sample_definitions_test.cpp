// sample_definitions_test.cpp: a game started in-process on a sample map
// from the sample tags (built by their own tables), whole and with one of
// the definitions a game needs taken away or damaged.
#include "../cli_test_support.h"

#include "sample_tags.h"

#include "error_manager.h"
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

#define GROUP(text) FOUR_CHARACTER_CODE((text)[0], (text)[1], (text)[2], (text)[3])

const char *const install_names[] = {"small install", "medium install", "large install", "international small install",
	"international large install"};

// A sample tag as built, before it goes into its archive.
struct built_tag
{
	const sample_tag *source;
	tag group_tag;
	tag subgroup_tag;
	std::vector<unsigned char> data;
};

class sample_game_test : public ::testing::Test
{
protected:
	scratch_folder folder{true};

	void SetUp() override
	{
		system_probe();
		error_manager_start("drevlund");
	}

	void TearDown() override
	{
		vael_dispose();
		error_consume();
		error_manager_dispose();
	}

	// Every sample tag, with edit applied; false from edit drops the tag.
	void write_data_folder(const std::function<bool(built_tag *)> &edit = nullptr)
	{
		for (const char *name : {"local", "plugins", "tags"}) std::filesystem::create_directory(name);
		std::vector<std::vector<built_tag>> files(NUMBER_OF_INSTALL_FILES);
		for (const sample_tag *const *table = sample_tag_tables; *table; table++)
		{
			for (const sample_tag *source = *table; source->name; source++)
			{
				built_tag built = {source, source->group_tag,
					source->subgroup_tag == static_cast<tag>(NONE) ? make_subgroup_tag(source->name) : source->subgroup_tag, {}};
				ASSERT_TRUE(source->build(&built.data)) << source->name;
				if (edit && !edit(&built)) continue;
				files[static_cast<size_t>(source->install_level)].push_back(built);
			}
		}
		for (int file = 0; file < NUMBER_OF_INSTALL_FILES; file++)
		{
			std::vector<monolithic_file_tag> records;
			for (const built_tag &built : files[static_cast<size_t>(file)])
			{
				monolithic_file_tag record = {};
				record.group_tag = built.group_tag;
				record.subgroup_tag = built.subgroup_tag;
				snprintf(record.name, sizeof(record.name), "%s", built.source->name);
				record.user_data = built.source->user_data;
				record.version = built.source->version != NONE ? built.source->version : tag_group_get(built.group_tag)->version;
				record.install_level = static_cast<int8_t>(file);
				record.data = built.data.data();
				record.size = static_cast<int32_t>(built.data.size());
				record.printable_name = built.source->printable_name;
				records.push_back(record);
			}
			monolithic_file_options options = {_tag_file_type_install, 0, nullptr};
			monolithic_file_tag empty = {};
			ASSERT_TRUE(monolithic_file_write((std::string("tags/") + install_names[file]).c_str(), &options,
				records.empty() ? &empty : records.data(), static_cast<int32_t>(records.size())));
		}
	}

	// The first sample map; NONE when there is none yet.
	static tag first_map(void)
	{
		for (const sample_tag *map = sample_map_tags; map->name; map++)
		{
			if (map->group_tag != GROUP("mesh")) continue;
			return map->subgroup_tag == static_cast<tag>(NONE) ? make_subgroup_tag(map->name) : map->subgroup_tag;
		}
		return static_cast<tag>(NONE);
	}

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
		std::function<bool(built_tag *)> edit;
		const char *message;
	};
	const row rows[] = {
		{"no observer constants", [](built_tag *built) { return built->group_tag != GROUP("obpc"); }, "observer physics constants missing."},
		{"no interface", [](built_tag *built) { return built->group_tag != GROUP("inte"); }, "interface appearance missing."},
		{"the map's wind is missing",
			[](built_tag *built) {
				// The map header's wind field (offset 228) names a wind that is not there.
				if (built->group_tag == GROUP("mesh")) memcpy(built->data.data() + 228, "gone", 4);
				return true;
			},
			"wind definition missing."},
	};
	for (const row &case_row : rows)
	{
		SCOPED_TRACE(case_row.name);
		std::filesystem::remove_all("tags");
		write_data_folder(case_row.edit);
		EXPECT_FALSE(start_game_on_first_map());
		EXPECT_EQ(count_containing(case_row.message), 1);
		vael_dispose();
		error_manager_dispose();
		error_manager_start("drevlund");
	}
}

} // namespace
