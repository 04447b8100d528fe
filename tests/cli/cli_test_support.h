// cli_test_support.h: running drevlund-cli from the tests, and the fixtures
// they need: data folders made by make-data, archives made by the engine's
// writer, local tag files, and an independent reading of archive bytes.
#pragma once

#include "cseries/byte_swapping.h"
#include "tag_files/monolithic_file_writer.h"
#include "tag_files/tag_file_definitions.h"
#include "tag_files/tag_files.h"
#include "test_support.h"
#include "sample_fixture.h"
#include "sample_game.h"
#include "sample_maps.h"
#include "sample_tags.h"
#include "tag_files/tag_groups.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef DREVLUND_CLI_PATH
#error "the cli tests need DREVLUND_CLI_PATH"
#endif

struct cli_result
{
	int exit_code; // -1 when the program did not exit normally (a crash)
	std::string out;
	std::string err;
};

// Runs drevlund-cli with the arguments, in directory when one is given;
// standard input is empty and both outputs are captured whole, unless
// output names where standard output goes instead (a device such as
// /dev/full, to see a failed write).
inline cli_result run_cli(const std::vector<std::string> &arguments, const std::string &directory = "", const std::string &output = "")
{
	scratch_folder capture;
	std::string out_path = output.empty() ? capture.file("out") : output;
	std::string err_path = capture.file("err");
	cli_result result = {-1, "", ""};

	pid_t child = fork();
	if (child == 0)
	{
		int in = open("/dev/null", O_RDONLY);
		int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (in < 0 || out < 0 || err < 0) _exit(127);
		if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
		dup2(in, 0);
		dup2(out, 1);
		dup2(err, 2);
		std::vector<char *> argv;
		argv.push_back(const_cast<char *>(DREVLUND_CLI_PATH));
		for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
		argv.push_back(nullptr);
		execv(DREVLUND_CLI_PATH, argv.data());
		_exit(127);
	}
	int status = 0;
	if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
	if (output.empty()) result.out = read_whole_file(out_path);
	result.err = read_whole_file(err_path);
	return result;
}

inline std::vector<std::string> split_lines(const std::string &text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) lines.push_back(text.substr(start, end - start));
	if (start < text.size()) lines.push_back(text.substr(start));
	return lines;
}

inline std::vector<std::string> split_tabs(const std::string &line)
{
	std::vector<std::string> fields;
	size_t start = 0;
	for (size_t end; (end = line.find('\t', start)) != std::string::npos; start = end + 1) fields.push_back(line.substr(start, end - start));
	fields.push_back(line.substr(start));
	return fields;
}

// The CRC-32 register as the archives keep it (reflected 0xEDB88320, started
// at 0xFFFFFFFF, not inverted), bit by bit so that it owes nothing to the
// engine's table-driven one.
inline uint32_t reference_crc(const void *bytes, size_t length, uint32_t crc = 0xFFFFFFFFu)
{
	const unsigned char *next = static_cast<const unsigned char *>(bytes);
	for (size_t index = 0; index < length; index++)
	{
		crc ^= next[index];
		for (int bit = 0; bit < 8; bit++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
	}
	return crc;
}

inline uint32_t big_endian_32(const std::string &bytes, size_t offset)
{
	return static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset])) << 24 | static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 1])) << 16 |
		static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 2])) << 8 | static_cast<unsigned char>(bytes[offset + 3]);
}

inline int16_t big_endian_16(const std::string &bytes, size_t offset)
{
	return static_cast<int16_t>(static_cast<unsigned char>(bytes[offset]) << 8 | static_cast<unsigned char>(bytes[offset + 1]));
}

inline void put_big_endian_32(std::string *bytes, size_t offset, uint32_t value)
{
	for (int index = 0; index < 4; index++) (*bytes)[offset + index] = static_cast<char>(value >> (24 - 8 * index));
}

inline tag code(const char *text)
{
	return FOUR_CHARACTER_CODE(text[0], text[1], text[2], text[3]);
}

// Data that is not text: every byte value, NULs and line ends included.
inline std::string binary_data(size_t size, unsigned seed)
{
	std::string data(size, 0);
	uint32_t state = seed * 2654435761u + 1;
	for (size_t index = 0; index < size; index++)
	{
		state = state * 1103515245u + 12345u;
		data[index] = static_cast<char>(state >> 16);
	}
	return data;
}

// A tag to put into an archive or a local tag file.
struct fixture_tag
{
	std::string group;    // four characters
	std::string subgroup; // four characters
	std::string name;
	int16_t version;
	std::string data;
	int8_t install_level = -1;
	uint32_t user_data = 0;
};

// Writes an archive with the engine's writer; fails the test when it can't.
inline void write_archive(const std::string &path, int16_t type, const std::vector<fixture_tag> &tags, int16_t patch_version = 0, const char *url = nullptr)
{
	std::vector<monolithic_file_tag> records(tags.size());
	for (size_t index = 0; index < tags.size(); index++)
	{
		monolithic_file_tag &record = records[index];
		record = {};
		record.group_tag = code(tags[index].group.c_str());
		record.subgroup_tag = code(tags[index].subgroup.c_str());
		snprintf(record.name, sizeof(record.name), "%s", tags[index].name.c_str());
		record.user_data = tags[index].user_data;
		record.version = tags[index].version;
		record.install_level = tags[index].install_level;
		record.data = tags[index].data.data();
		record.size = static_cast<int32_t>(tags[index].data.size());
	}
	monolithic_file_options options = {type, patch_version, url};
	monolithic_file_tag empty = {};
	ASSERT_TRUE(monolithic_file_write(path.c_str(), &options, records.empty() ? &empty : records.data(), static_cast<int32_t>(records.size()))) << path;
}

// A data folder holding every sample tag but the large map, all in the small
// install (the other four install files empty): the small map loads in a
// fraction of the time make-data takes. The small map's tag data goes to
// map_data when it is not null. False when a tag cannot be built or written.
inline bool write_small_sample_folder(const std::string &data_folder, std::vector<uint8_t> *map_data = nullptr)
{
	for (const char *name : {"", "/local", "/plugins", "/tags", "/preferences"})
	{
		std::error_code error;
		std::filesystem::create_directories(data_folder + name, error);
		if (error) return false;
	}
	std::string error;
	if (sample_fixture_copy(_sample_fixture_small, data_folder + "/tags", &error, map_data)) return true;
	ADD_FAILURE() << error;
	return false;
}

// A data folder with every sample tag but the large map, in the small
// install; map_data holds the small map's tag data.
class small_sample_folder_test : public ::testing::Test
{
protected:
	scratch_folder folder;
	std::string data_folder = folder.file("data");
	std::vector<uint8_t> map_data;

	void SetUp() override { ASSERT_TRUE(write_small_sample_folder(data_folder, &map_data)); }
};

// One game on the small sample map for a whole suite: the engine starts
// once, in a data folder holding the small sample tags.
class small_sample_game_test : public ::testing::Test
{
protected:
	static inline scratch_folder *folder = nullptr;
	static inline bool started = false;

	static void SetUpTestSuite()
	{
		folder = new scratch_folder(true);
		ASSERT_TRUE(write_small_sample_folder(folder->path()));
		started = sample_game_start(folder->path(), "green hollow");
		ASSERT_TRUE(started);
	}
	static void TearDownTestSuite()
	{
		if (started) sample_game_dispose();
		started = false;
		delete folder;
		folder = nullptr;
	}
};

// A data folder laid out as make-data lays it out, but with five empty
// install files, for tests that list every tag and want only their own (and
// need not wait for the sample maps to be generated).
inline bool make_empty_data_folder(const std::string &data)
{
	for (const char *folder : {"", "/local", "/plugins", "/tags", "/preferences"})
	{
		std::error_code error;
		std::filesystem::create_directories(data + folder, error);
		if (error) return false;
	}
	for (const char *name : {"small install", "medium install", "large install", "international small install", "international large install"})
	{
		write_archive(data + "/tags/" + name, _tag_file_type_install, {});
	}
	return true;
}

// The bytes of a local tag file: its header in disk order, then the data.
inline std::string local_tag_bytes(const fixture_tag &fixture)
{
	tag_header header = {};
	snprintf(header.name, sizeof(header.name), "%s", fixture.name.c_str());
	header.group_tag = code(fixture.group.c_str());
	header.subgroup_tag = code(fixture.subgroup.c_str());
	header.offset = 64;
	header.size = static_cast<int32_t>(fixture.data.size());
	header.user_data = fixture.user_data;
	header.version = fixture.version;
	header.install_level = fixture.install_level;
	header.owner_index = 0xFF;
	header.signature = code("vae2");
	byte_swap_structures(&tag_header_definition, &header, 1);
	return std::string(reinterpret_cast<const char *>(&header), sizeof(header)) + fixture.data;
}

// Everything under a folder: relative path -> contents ("/" for a folder).
inline std::map<std::string, std::string> folder_snapshot(const std::string &folder)
{
	std::map<std::string, std::string> snapshot;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
	{
		std::string relative = std::filesystem::relative(entry.path(), folder).string();
		snapshot[relative] = entry.is_directory() ? "/" : read_whole_file(entry.path().string());
	}
	return snapshot;
}
