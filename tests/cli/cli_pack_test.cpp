// cli_pack_test.cpp: pack builds archives from local tag files; the bytes are
// read back here independently of the engine, and check and tags must take
// them.

#include "cli_test_support.h"

namespace {

// Runs the pack command on small made-up tag files and decodes the resulting archive by fixed byte
// offsets, so that a mistake shared by the engine's reader and writer can't hide. The fixture
// supplies the sample tags and local_file puts them on disk as pack's inputs; expect_archive then
// compares an output with the tags in the order they were passed. Two more tests cover entry point
// titles and a patch mounted from a data folder's plugins. The last feeds pack bad input and
// requires a single error line, the right exit code and no output file.
class pack_test : public ::testing::Test
{
protected:
	scratch_folder scratch;

	// The user data has four different bytes, so a field written in the wrong byte order can't
	// pass by chance.
	fixture_tag gorge = {"mesh", "grgo", "great gorge", 11, binary_data(777, 11), 0, 0x01020304u};
	fixture_tag barrier = {"mesh", "barr", "barrier", 11, binary_data(20, 12), 2};
	fixture_tag blob = {"text", "blob", "blob", 1, binary_data(20000, 13)};
	// A tag with no data at all: it still needs its 64-byte header in the archive and an offset
	// that stays within the file.
	fixture_tag empty = {"soun", "hush", "hush", 1, ""};

	// The file is named after the fixture, so two fixtures with the same name need different
	// folders or the second overwrites the first. The folder matters to pack as well: below local/
	// it has to agree with the group in the tag's header.
	std::string local_file(const fixture_tag &fixture, const std::string &folder)
	{
		std::string path = scratch.file(folder + "/" + fixture.name);
		std::filesystem::create_directories(std::filesystem::path(path).parent_path());
		write_whole_file(path, local_tag_bytes(fixture));
		return path;
	}
};

// Reads an archive's bytes by the layout alone and checks every field
// against what went in.
static void expect_archive(const std::string &bytes, int16_t type, int16_t patch_version, const std::string &url, const std::vector<const fixture_tag *> &tags)
{
	// The fixed header takes 128 bytes, and the reads below use fixed offsets in it. A failed
	// ASSERT leaves only this helper; the calling test carries on.
	ASSERT_GE(bytes.size(), 128u);
	EXPECT_EQ(big_endian_16(bytes, 0), type);
	EXPECT_EQ(big_endian_16(bytes, 2), patch_version);
	// The url is read up to its NUL. It has bytes 36 to 99, because the entry point count starts
	// at 100: 63 characters and the NUL fill it exactly.
	EXPECT_EQ(std::string(bytes.c_str() + 36), url);
	EXPECT_EQ(big_endian_32(bytes, 112), bytes.size());
	EXPECT_EQ(bytes.substr(124, 4), "dng2");
	EXPECT_EQ(big_endian_32(bytes, 120), 0u);

	// The header checksum covers the field that holds it, counted as zero. So the field is cleared
	// in a copy before the sum is taken, and the archive's own bytes stay as they were.
	std::string header = bytes.substr(0, 128);
	put_big_endian_32(&header, 116, 0);
	EXPECT_EQ(big_endian_32(bytes, 116), reference_crc(header.data(), header.size())) << "header checksum";

	int16_t entry_point_count = big_endian_16(bytes, 100);
	int16_t tag_count = big_endian_16(bytes, 102);
	// This must stop the helper on a mismatch, since the loop uses the archive's count to index
	// the expected tags.
	ASSERT_EQ(tag_count, static_cast<int16_t>(tags.size()));
	int meshes = 0;
	// One running checksum goes through the data of all tags in tag order; each call below starts
	// from the result of the one before. Headers and entry points are not part of it.
	uint32_t checksum = 0xFFFFFFFFu;
	bool marks = false;
	for (int index = 0; index < tag_count; index++)
	{
		const fixture_tag &tag = *tags[index];
		SCOPED_TRACE(tag.name);
		// Tag headers follow the entry points. With 2 entry points and 4 tags the first is at 128
		// + 224 = 352, the second at 416, and the data can start no earlier than 352 + 256 = 608.
		size_t at = 128 + 112 * static_cast<size_t>(entry_point_count) + 64 * static_cast<size_t>(index);
		EXPECT_EQ(std::string(bytes.c_str() + at + 4), tag.name);
		EXPECT_EQ(bytes.substr(at + 36, 4), tag.group);
		EXPECT_EQ(bytes.substr(at + 40, 4), tag.subgroup);
		uint32_t offset = big_endian_32(bytes, at + 44);
		uint32_t size = big_endian_32(bytes, at + 48);
		EXPECT_EQ(big_endian_32(bytes, at + 52), tag.user_data);
		EXPECT_EQ(big_endian_16(bytes, at + 56), tag.version);
		EXPECT_EQ(static_cast<int8_t>(bytes[at + 58]), tag.install_level);
		EXPECT_EQ(bytes.substr(at + 60, 4), "vae2");
		// Tag data may not overlap the tables in front of it. Only this lower bound is required,
		// not that the data follows them without a gap.
		EXPECT_GE(offset, 128 + 112 * static_cast<size_t>(entry_point_count) + 64 * static_cast<size_t>(tag_count));
		ASSERT_LE(offset + size, bytes.size());
		// Compared inside EXPECT_TRUE, so a mismatch doesn't print up to 20000 bytes of binary
		// data.
		EXPECT_TRUE(bytes.substr(offset, size) == tag.data);
		checksum = reference_crc(bytes.data() + offset, size, checksum);
		// Remembers whether a mesh or scenery tag was seen; the lowest bit of the header's flags
		// has to say the same.
		marks = marks || tag.group == "mesh" || tag.group == "scen";
		// Entry points are numbered by mesh, not by tag. With the order gorge, blob, barrier,
		// empty, the barrier is tag 2 but has entry point 1, at 128 + 112 = 240.
		if (tag.group == "mesh")
		{
			// The map's entry point: subgroup, user data, name, title.
			size_t entry = 128 + 112 * static_cast<size_t>(meshes++);
			EXPECT_EQ(bytes.substr(entry, 4), tag.subgroup);
			EXPECT_EQ(bytes.substr(entry + 4, 8), std::string(8, '\0'));
			EXPECT_EQ(big_endian_32(bytes, entry + 12), tag.user_data);
			EXPECT_EQ(std::string(bytes.c_str() + entry + 16), tag.name);
			// The title equals the tag name here because the fixtures passed to this helper
			// include no description string list.
			EXPECT_EQ(std::string(bytes.c_str() + entry + 48), tag.name);
		}
	}
	EXPECT_EQ(entry_point_count, meshes);
	EXPECT_EQ(big_endian_32(bytes, 104), checksum) << "data checksum";
	// Only bit 0 is compared; the other flag bits are left open.
	EXPECT_EQ(big_endian_32(bytes, 108) & 1, marks ? 1u : 0u);
}

TEST_F(pack_test, pack_then_check_and_read_back)
{
	// The two maps are kept apart by another tag, so an archive that mixed up tag and entry point
	// numbers would fail. The archive must keep this argument order.
	std::vector<std::string> inputs = {local_file(gorge, "local/meshes"), local_file(blob, "loose"), local_file(barrier, "local/meshes"), local_file(empty, "loose")};
	struct row
	{
		std::vector<std::string> options;
		const char *name;
		int16_t type;
		int16_t patch_version;
		std::string url;
	};
	// The rows use both spellings of an option, '--type plugin' and '--type=plugin', and reach the
	// upper limits: patch version 16 and a url of 63 characters. A row without --patch or --url
	// expects 0 and an empty url.
	std::vector<row> rows = {
		{{"--type", "plugin"}, "plain.plg", _tag_file_type_plugin, 0, ""},
		{{"--type=plugin", "--patch", "2", "--url", "example.org/patches/2"}, "patch 2", _tag_file_type_plugin, 2, "example.org/patches/2"},
		{{"--type", "plugin", "--patch=16", "--url", std::string(63, 'u')}, "patch 16", _tag_file_type_plugin, 16, std::string(63, 'u')},
		{{"--type", "install"}, "large install", _tag_file_type_install, 0, ""},
	};
	for (const row &one : rows)
	{
		SCOPED_TRACE(one.name);
		std::string output = scratch.file(one.name);
		std::vector<std::string> arguments = {"pack", output};
		arguments.insert(arguments.end(), one.options.begin(), one.options.end());
		arguments.insert(arguments.end(), inputs.begin(), inputs.end());
		cli_result packed = run_cli(arguments);
		ASSERT_EQ(packed.exit_code, 0) << packed.err;
		EXPECT_EQ(packed.err, "");
		EXPECT_NE(packed.out.find("4 tags, 2 entry points"), std::string::npos) << packed.out;

		expect_archive(read_whole_file(output), one.type, one.patch_version, one.url, {&gorge, &blob, &barrier, &empty});

		// Given a single archive instead of a data folder, check has to accept it too.
		cli_result checked = run_cli({"check", output});
		EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
	}
}

// A packed map's entry point carries the first line of the description
// string list it names when that list is packed with it, else its tag name
// (with a warning when the list is missing or damaged).
TEST_F(pack_test, entry_points_take_the_title_of_the_packed_string_list)
{
	std::vector<uint8_t> map_data, list_data;
	ASSERT_TRUE(sample_map_build_mesh(&sample_small_map, &map_data));
	ASSERT_TRUE(sample_map_build_description(&sample_small_map, &list_data));
	// The map and its list share this subgroup, 'grho' in the warnings below. The list has to
	// carry the code the map's data names, or pack would report it as not there.
	char subgroup[FOUR_CHARACTER_CODE_TEXT_SIZE];
	four_character_code_text(make_subgroup_tag(sample_small_map.name), subgroup);
	fixture_tag map = {"mesh", subgroup, "green hollow", 11, std::string(map_data.begin(), map_data.end())};
	fixture_tag list = {"stli", subgroup, "green hollow", 1, std::string(list_data.begin(), list_data.end())};
	// The length is given because the text holds a NUL: 5 + 1 + 6 + 2 = 14 bytes. Built from the
	// literal alone, the string would end after "Green".
	fixture_tag damaged = {"stli", subgroup, "green hollow", 1, std::string("Green\0Hollow\r\n", 14)};
	// The title from the list and the tag name differ only in case, "Green Hollow" against "green
	// hollow", so the exact comparison at the end shows which one was taken.
	struct
	{
		const char *name;
		std::vector<const fixture_tag *> tags;
		const char *title;
		const char *warning; // on standard error, or null for none
	} rows[] = {
		{"with its list", {&map, &list}, "Green Hollow", nullptr},
		{"list first", {&list, &map}, "Green Hollow", nullptr},
		{"without its list", {&map}, "green hollow",
			"pack: warning: 'green hollow': its description string list 'grho' is not there; its entry point takes the tag name"},
		{"with a damaged list", {&map, &damaged}, "green hollow", "its description string list 'grho' is damaged: line 1 holds a NUL"},
	};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.name);
		// All rows write the same maps.plg, so from the second row on pack has to replace an
		// archive that is already there.
		std::vector<std::string> arguments = {"pack", scratch.file("maps.plg"), "--type", "plugin"};
		int file = 0;
		// Each tag goes to its own folder, in0 or in1, because the map and the lists are all named
		// "green hollow".
		for (const fixture_tag *tag : row.tags) arguments.push_back(local_file(*tag, "in" + std::to_string(file++)));
		cli_result packed = run_cli(arguments);
		// A missing or damaged list is worth a warning only: pack still succeeds and writes the
		// archive.
		ASSERT_EQ(packed.exit_code, 0) << packed.err;
		if (row.warning)
		{
			EXPECT_NE(packed.err.find(row.warning), std::string::npos) << packed.err;
		}
		else
		{
			EXPECT_EQ(packed.err, "");
		}
		std::string bytes = read_whole_file(scratch.file("maps.plg"));
		// With a single entry point the title is at 128 + 48 = 176, whatever place the map has
		// among the tags.
		ASSERT_EQ(big_endian_16(bytes, 100), 1);
		EXPECT_EQ(std::string(bytes.c_str() + 128 + 48), row.title);
	}
}

TEST_F(pack_test, a_packed_patch_is_mounted_by_the_editor)
{
	std::string data = scratch.file("data");
	ASSERT_TRUE(make_empty_data_folder(data));
	// Written straight into the plugins folder, so the commands below find it through the data
	// folder without being given its name.
	std::string output = data + "/plugins/maps.plg";
	cli_result packed = run_cli({"pack", output, "--type", "plugin", "--patch", "2", local_file(gorge, "in"), local_file(blob, "in")});
	ASSERT_EQ(packed.exit_code, 0) << packed.err;

	cli_result checked = run_cli({"check", data});
	EXPECT_EQ(checked.exit_code, 0) << checked.out;
	cli_result listed = run_cli({"tags", data});
	EXPECT_EQ(listed.exit_code, 0) << listed.err;
	// The columns are group, subgroup, name, version, data size and the archive's path within the
	// data folder. Both tags must come from the plugin, as the folder starts out empty.
	EXPECT_EQ(listed.out, "mesh\tgrgo\tgreat gorge\t11\t777\tplugins/maps.plg\n"
		"text\tblob\tblob\t1\t20000\tplugins/maps.plg\n");
	for (const fixture_tag *tag : {&gorge, &blob})
	{
		cli_result read = run_cli({"cat", data, tag->group, tag->subgroup});
		EXPECT_EQ(read.exit_code, 0) << read.err;
		EXPECT_TRUE(read.out == tag->data) << tag->name;
	}
}

TEST_F(pack_test, bad_arguments_leave_no_file)
{
	std::string good = local_file(gorge, "local/meshes");
	std::string other = local_file(blob, "loose");
	// Same group and subgroup as the gorge but another name, file and content: those two codes
	// alone make it a duplicate.
	std::string twin = local_file({"mesh", "grgo", "twin gorge", 11, "x"}, "loose");
	std::string preference = local_file({"pref", "drev", "drevlund", 1, std::string(80, 0)}, "preferences");
	// An exact copy of a good mesh file in the folder for units. Nothing is wrong with its bytes,
	// so only the place can be the reason for refusing it.
	std::string misplaced = scratch.file("local/units/great gorge");
	std::filesystem::create_directories(scratch.file("local/units"));
	std::filesystem::copy_file(good, misplaced);
	write_whole_file(scratch.file("not a tag"), "hello");
	std::string output = scratch.file("out.plg");

	struct row
	{
		std::vector<std::string> arguments;
		int exit_code;
		std::string expected;
	};
	// Exit code 2 stands for arguments pack can't accept, 1 for trouble with the files they name.
	// Limits are tried one step too far: patch version 17 and a url of 64 characters. The first
	// row shows that a missing --type is reported ahead of the missing files.
	std::vector<row> rows = {
		{{}, 2, "pack: the option '--type plugin|install' is required"},
		{{output, good}, 2, "pack: the option '--type plugin|install' is required"},
		{{output, "--type", "cache", good}, 2, "pack: unknown type 'cache' (plugin or install)"},
		{{output, "--type", "plugin", "--patch", "17", good}, 2, "pack: the patch version '17' is not a number from 0 to 16"},
		{{output, "--type", "plugin", "--patch", "-1", good}, 2, "pack: the patch version '-1' is not a number from 0 to 16"},
		{{output, "--type", "plugin", "--patch", "2x", good}, 2, "pack: the patch version '2x' is not a number from 0 to 16"},
		{{output, "--type", "plugin", "--patch", "", good}, 2, "pack: the patch version '' is not a number from 0 to 16"},
		{{output, "--type", "install", "--patch", "2", good}, 2, "pack: only a plugin can be a patch"},
		{{output, "--type", "plugin", "--url", std::string(64, 'u'), good}, 2, "pack: the url is 64 characters long; at most 63 fit"},
		{{output, "--type", "plugin"}, 2, "pack: expected an output file and at least one local tag file"},
		{{output, "--type", "plugin", "--level", "3", good}, 2, "pack: unknown option '--level'"},
		{{output, "--type"}, 2, "pack: the option '--type' needs a value"},
		{{scratch.file("what?.plg"), "--type", "plugin", good}, 2, "pack: 'what?.plg' is not a valid name for a monolithic file"},
		{{scratch.file(std::string(32, 'p')), "--type", "plugin", good}, 2, "is not a valid name for a monolithic file"},
		{{output, "--type", "plugin", good, good}, 1, "pack: '" + good + "' and '" + good + "' are both the tag 'mesh' 'grgo'"},
		{{output, "--type", "plugin", good, other, twin}, 1, "pack: '" + good + "' and '" + twin + "' are both the tag 'mesh' 'grgo'"},
		{{output, "--type", "plugin", preference}, 1, "pack: '" + preference + "' is a tag of group 'pref' (preferences), which never goes into a monolithic file"},
		{{output, "--type", "plugin", misplaced}, 1, "pack: '" + misplaced + "' is not a valid local tag file: its header's group is 'mesh' but it lies in the folder of group 'unit'"},
		{{output, "--type", "plugin", scratch.file("not a tag")}, 1, "pack: '" + scratch.file("not a tag") + "' is not a valid local tag file: it is shorter (5 bytes) than a tag header (64 bytes)"},
		{{output, "--type", "plugin", scratch.file("missing")}, 1, "pack: can't read '" + scratch.file("missing") + "'"},
		{{output, "--type", "plugin", scratch.path()}, 1, "pack: can't read '" + scratch.path() + "': it is a folder"},
		{{scratch.file("no folder/out.plg"), "--type", "plugin", good}, 1, "pack: can't write '" + scratch.file("no folder/out.plg") + "': its folder does not exist"},
	};
	for (const row &one : rows)
	{
		// The brackets keep an empty argument visible in the trace: '--patch' with an empty value
		// reads [--patch][].
		std::string joined;
		for (const std::string &argument : one.arguments) joined += "[" + argument + "]";
		SCOPED_TRACE(joined);
		std::vector<std::string> arguments = {"pack"};
		arguments.insert(arguments.end(), one.arguments.begin(), one.arguments.end());
		cli_result result = run_cli(arguments);
		EXPECT_EQ(result.exit_code, one.exit_code);
		EXPECT_EQ(split_lines(result.err).size(), 1u) << result.err;
		EXPECT_NE(result.err.find(one.expected), std::string::npos) << result.err;
		EXPECT_EQ(result.out, "");
		// The rows share this path and nothing removes the file between them, so one left by an
		// early row makes the later rows fail too.
		EXPECT_FALSE(std::filesystem::exists(output));
	}
}

} // namespace
