// tag_store_test_support.h: a fixture for the tag store's tests: a scratch
// data folder as current directory, archives and local tags built by our own
// writers, and the log read back line by line.
#pragma once

#include "file_test_support.h"
#include "cseries/byte_swapping.h"
#include "tag_files/monolithic_file_writer.h"
#include "tag_files/tag_files.h"
#include "tag_files/tag_files_private.h"
#include "tag_files/tag_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#define TAG(a, b, c, d) FOUR_CHARACTER_CODE(a, b, c, d)

const tag mesh_group = TAG('m', 'e', 's', 'h');
const tag unit_group = TAG('u', 'n', 'i', 't');
const tag sound_group = TAG('s', 'o', 'u', 'n');
const tag preferences_group = TAG('p', 'r', 'e', 'f');

// A tag of a fixture archive.
struct fixture_tag
{
	tag group_tag;
	tag subgroup_tag;
	std::string name;
	std::string data;
	uint32_t user_data = 0;
	int16_t version = 1;
	int8_t install_level = 0;
	const char *printable_name = nullptr;
};

inline std::string pattern_data(size_t size, unsigned seed)
{
	std::string data(size, 0);
	uint32_t state = seed * 2654435761u + 1;
	for (char &byte : data)
	{
		state = state * 1103515245u + 12345u;
		byte = static_cast<char>(state >> 24);
	}
	return data;
}

inline bool write_archive(const std::string &path, int16_t type, const std::vector<fixture_tag> &tags, int16_t patch_version = 0,
	const char *url = nullptr)
{
	std::vector<monolithic_file_tag> records;
	for (const fixture_tag &source : tags)
	{
		monolithic_file_tag record = {};
		record.group_tag = source.group_tag;
		record.subgroup_tag = source.subgroup_tag;
		snprintf(record.name, sizeof(record.name), "%s", source.name.c_str());
		record.user_data = source.user_data;
		record.version = source.version;
		record.install_level = source.install_level;
		record.data = source.data.data();
		record.size = static_cast<int32_t>(source.data.size());
		record.printable_name = source.printable_name;
		records.push_back(record);
	}
	monolithic_file_options options = {type, patch_version, url};
	return monolithic_file_write(path.c_str(), &options, records.data(), static_cast<int32_t>(records.size()));
}

// A local tag file's 64-byte header, in memory order.
inline tag_header local_header(tag group_tag, tag subgroup_tag, int16_t version = 1)
{
	tag_header header;
	memset(&header, 0, sizeof(header));
	header.group_tag = group_tag;
	header.subgroup_tag = subgroup_tag;
	header.offset = LOCAL_TAG_DATA_OFFSET;
	header.version = version;
	header.owner_index = 0xFF;
	header.signature = TAG_HEADER_SIGNATURE;
	return header;
}

// Writes a local tag file byte for byte: the header in disk order and data.
inline void write_local_tag_file(const std::string &path, tag_header header, const std::string &data)
{
	byte_swap_structures(&tag_header_definition, &header, 1);
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	write_whole_file(path, std::string(reinterpret_cast<const char *>(&header), sizeof(header)) + data);
}

inline std::string local_path(tag group_tag, const std::string &name)
{
	const tag_group *group = tag_group_get(group_tag);
	if (TEST_FLAG(group->flags, _tag_group_outside_local_folder_bit)) return std::string(group->name) + "/" + name;
	return std::string("local/") + group->name + "/" + name;
}

inline int32_t slot_of(int32_t tag_index)
{
	return tag_index & 0xFFFF;
}

class tag_store_test : public file_test
{
protected:
	void SetUp() override
	{
		file_test::SetUp();
		for (const char *folder : {"local", "plugins", "tags"}) std::filesystem::create_directory(folder);
	}

	void TearDown() override
	{
		tag_files_terminate();
		file_test::TearDown();
	}

	// Initialises and mounts with no plugins and the highest patch level.
	bool start_store()
	{
		return tag_files_initialize() && tag_files_open(nullptr, 0, NONE);
	}

	// The five install files, each with its own tags (none by default).
	void write_foundation(const std::vector<std::vector<fixture_tag>> &tags = {})
	{
		static const char *const names[NUMBER_OF_INSTALL_FILES] = {"small install", "medium install", "large install",
			"international small install", "international large install"};
		for (int index = 0; index < NUMBER_OF_INSTALL_FILES; index++)
		{
			std::vector<fixture_tag> contents = index < static_cast<int>(tags.size()) ? tags[index] : std::vector<fixture_tag>();
			ASSERT_TRUE(write_archive(std::string("tags/") + names[index], _tag_file_type_install, contents));
		}
	}

	// Every log line written so far (banner left out), line numbers as '?'.
	const std::vector<std::string> &log()
	{
		for (const std::string &line : new_log_lines()) all_lines.push_back(line);
		return all_lines;
	}

	// Forgets the lines read so far, so that a row of a table counts its own.
	void clear_log_for_next_row()
	{
		log();
		all_lines.clear();
	}

	int count_in_log(const std::string &line)
	{
		const std::vector<std::string> &lines = log();
		return static_cast<int>(std::count(lines.begin(), lines.end(), line));
	}

	// "Error: <kind> in tag_files/<module>, line #?: <text>"
	static std::string error_line(const char *kind, const char *module, const std::string &text)
	{
		return std::string("Error: ") + kind + " in tag_files/" + module + ", line #?: " + text;
	}

	static std::string assert_line(const char *module, const std::string &text)
	{
		return std::string("tag_files/") + module + ", line #?: assert: " + text;
	}

	// The whole data of a tag through tag_file_read.
	static std::string data_of(int32_t tag_index)
	{
		tag_info info;
		if (!tag_file_get_info(tag_index, &info)) return "<shadowed>";
		std::string data(static_cast<size_t>(info.size), 0);
		if (info.size && !tag_file_read(tag_index, 0, info.size, data.data())) return "<failed>";
		return data;
	}

	static tag_info filter()
	{
		tag_info info;
		tag_info_new_filter(&info);
		return info;
	}

	static std::vector<int32_t> query(const tag_info &filter, int32_t maximum = NONE)
	{
		std::vector<int32_t> indices(MAXIMUM_TAG_HEADERS);
		int32_t count = tag_file_query(&filter, indices.data(), maximum);
		indices.resize(static_cast<size_t>(count));
		return indices;
	}

private:
	std::vector<std::string> all_lines;
};
