// Tests of monolithic files: the writer's layout and checksums, the header
// check and the tag check on damaged files, the install files, the plugins
// folder and its patches, the read-ahead window and the plugin list.

#include "tag_store_test_support.h"

#include "cseries/crc.h"

namespace fs = std::filesystem;

namespace {

// Assembles the value byte by byte, so the result doesn't depend on the host's byte order. The
// caller must make sure that offset + 4 lies within the string, as nothing here checks it.
uint32_t big_endian_32(const std::string &bytes, size_t offset)
{
	// The bytes must be unsigned: a plain char of 0x80 or more could be negative, and its sign
	// bits would spill over the higher bytes of the result.
	const unsigned char *b = reinterpret_cast<const unsigned char *>(bytes.data()) + offset;
	return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

// Returns the field unsigned. A count that the store reads as negative, such as 0xFFFF for -1,
// would show up here as 65535.
uint16_t big_endian_16(const std::string &bytes, size_t offset)
{
	const unsigned char *b = reinterpret_cast<const unsigned char *>(bytes.data()) + offset;
	return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

// Overwrites four bytes in place, highest byte first, with shifts of 24, 16, 8 and 0. The string
// keeps its length, so damage made this way changes a field without also changing the file size.
void patch_32(std::string &bytes, size_t offset, uint32_t value)
{
	for (int index = 0; index < 4; index++) bytes[offset + index] = static_cast<char>(value >> (24 - 8 * index));
}

void patch_16(std::string &bytes, size_t offset, uint16_t value)
{
	bytes[offset] = static_cast<char>(value >> 8);
	bytes[offset + 1] = static_cast<char>(value);
}

// Returns the checksum register just as crc_update leaves it, with no closing step. The archive
// stores its checksums in this same form, which is why the layout test can compare them directly.
uint32_t crc_register(const std::string &bytes)
{
	uint32_t crc;
	crc_begin(&crc);
	crc_update(&crc, bytes.data(), bytes.size());
	return crc;
}

// The writer -------------------------------------------------------------------

using tag_file_archive_writer = tag_store_test;

// Builds one archive and checks it at fixed offsets. The sections follow each other without gaps:
// a 128 byte header, 112 bytes per entry point, 64 bytes per tag header, then the data of the tags
// in their given order.
TEST_F(tag_file_archive_writer, layout_entry_points_and_checksums)
{
	std::vector<fixture_tag> tags = {
		{mesh_group, TAG('m', 'a', 'p', '1'), "first map", pattern_data(300, 1), 0x01020304, 11, 0, "The First Map"},
		{sound_group, TAG('s', 'n', 'd', '1'), "bang", pattern_data(77, 2), 5, 1, 3},
		{mesh_group, TAG('m', 'a', 'p', '2'), "second map", "", 9, 11, -1},
	};
	ASSERT_TRUE(write_archive("plugins/maps.plg", _tag_file_type_plugin, tags, 4, "example.com/maps"));
	std::string bytes = read_whole_file("plugins/maps.plg");
	// Two of the three tags are meshes, and a mesh gets an entry point. The tag headers therefore
	// start at 128 + 224 = 352, the data starts at 352 + 192 = 544, and with 300 + 77 + 0 data
	// bytes the file is 921 bytes long.
	const size_t tags_position = 128 + 2 * 112;
	const size_t data_position = tags_position + 3 * 64;
	ASSERT_EQ(bytes.size(), data_position + 377);

	EXPECT_EQ(big_endian_16(bytes, 0), _tag_file_type_plugin);
	EXPECT_EQ(big_endian_16(bytes, 2), 4);
	// The name is the last part of the path, without the folder. It has the bytes from 4 up to 36,
	// where the url begins, and the url has those up to 100.
	EXPECT_STREQ(bytes.c_str() + 4, "maps.plg");
	EXPECT_STREQ(bytes.c_str() + 36, "example.com/maps");
	EXPECT_EQ(big_endian_16(bytes, 100), 2);
	EXPECT_EQ(big_endian_16(bytes, 102), 3);
	// This checksum runs over the tags' data alone, joined in file order. A change to a tag header
	// or an entry point doesn't alter it.
	EXPECT_EQ(big_endian_32(bytes, 104), crc_register(tags[0].data + tags[1].data + tags[2].data));
	EXPECT_EQ(big_endian_32(bytes, 108), 1u) << "meshes mark the file";
	EXPECT_EQ(big_endian_32(bytes, 112), bytes.size());
	std::string header = bytes.substr(0, 128);
	// The header's checksum lies inside the bytes it covers, so it is computed with its own field
	// set to zero. Whoever writes a header must fill in the other fields first, including the data
	// checksum at 104 and the size at 112, and this one last.
	patch_32(header, 116, 0);
	EXPECT_EQ(big_endian_32(bytes, 116), crc_register(header));
	EXPECT_EQ(big_endian_32(bytes, 120), 0u);
	EXPECT_EQ(bytes.substr(124, 4), "dng2");

	struct entry_row { tag subgroup_tag; uint32_t user_data; const char *name; const char *printable_name; };
	// The second map was given no printable name, and its entry repeats the tag's plain name in
	// that place. The sound between the two maps has no entry, so entry indices and tag indices
	// differ.
	const entry_row entry_rows[] = {{TAG('m', 'a', 'p', '1'), 0x01020304, "first map", "The First Map"}, {TAG('m', 'a', 'p', '2'), 9, "second map", "second map"}};
	for (int index = 0; index < 2; index++)
	{
		SCOPED_TRACE(index);
		size_t at = 128 + 112 * index;
		EXPECT_EQ(big_endian_32(bytes, at), entry_rows[index].subgroup_tag);
		EXPECT_EQ(bytes.substr(at + 4, 8), std::string(8, '\0'));
		EXPECT_EQ(big_endian_32(bytes, at + 12), entry_rows[index].user_data);
		EXPECT_STREQ(bytes.c_str() + at + 16, entry_rows[index].name);
		EXPECT_STREQ(bytes.c_str() + at + 48, entry_rows[index].printable_name);
	}

	// Follows the position where the next tag's data should begin: 544, then 844, then 921. The
	// last tag is empty, so its offset equals the file size, which is valid.
	size_t offset = data_position;
	for (size_t index = 0; index < tags.size(); index++)
	{
		SCOPED_TRACE(tags[index].name);
		tag_header disk;
		// The header is copied out before use because the string's bytes carry no promise of
		// alignment for a tag_header. The swap then turns the stored big-endian fields into the
		// host's order.
		memcpy(&disk, bytes.data() + tags_position + 64 * index, sizeof(disk));
		byte_swap_structures(&tag_header_definition, &disk, 1);
		EXPECT_STREQ(disk.name, tags[index].name.c_str());
		EXPECT_EQ(disk.group_tag, tags[index].group_tag);
		EXPECT_EQ(disk.subgroup_tag, tags[index].subgroup_tag);
		EXPECT_EQ(disk.offset, static_cast<int32_t>(offset));
		EXPECT_EQ(disk.size, static_cast<int32_t>(tags[index].data.size()));
		EXPECT_EQ(disk.user_data, tags[index].user_data);
		EXPECT_EQ(disk.version, tags[index].version);
		EXPECT_EQ(disk.install_level, tags[index].install_level);
		EXPECT_EQ(disk.signature, TAG_HEADER_SIGNATURE);
		EXPECT_EQ(bytes.substr(offset, tags[index].data.size()), tags[index].data);
		offset += tags[index].data.size();
	}

	// A file without marking groups leaves the flag clear.
	ASSERT_TRUE(write_archive("plugins/sounds", _tag_file_type_plugin, {tags[1]}));
	EXPECT_EQ(big_endian_32(read_whole_file("plugins/sounds"), 108), 0u);
}

// Each row breaks one rule and must leave a single log line and no file. A bad tag has to be
// caught before anything appears under the final name, or a later mount could pick up a broken
// archive.
TEST_F(tag_file_archive_writer, refuses_what_the_store_would_not_mount)
{
	struct row { const char *label; const char *path; fixture_tag tag; const char *message; };
	const row rows[] = {
		{"bad tag name", "tags/x", {unit_group, 1, "a:b", "x"}, "Error: Data Corrupted in tag_files/monolithic_file_writer, line #?: the tag name 'a:b' cannot go into the monolithic file 'tags/x'"},
		{"empty tag name", "tags/x", {unit_group, 1, "", "x"}, "Error: Data Corrupted in tag_files/monolithic_file_writer, line #?: the tag name '' cannot go into the monolithic file 'tags/x'"},
		{"preferences", "tags/x", {preferences_group, 1, "prefs", "x"}, "Error: Data Corrupted in tag_files/monolithic_file_writer, line #?: the tag 'prefs' of the group 'preferences' cannot go into a monolithic file"},
		{"install level", "tags/x", {unit_group, 1, "unit", "x", 0, 1, 5}, "Error: Data Corrupted in tag_files/monolithic_file_writer, line #?: the tag 'unit' cannot go into the monolithic file 'tags/x'"},
		{"file name", "tags/a name that is longer than thirty-one", {unit_group, 1, "unit", "x"}, "Error: Data Corrupted in tag_files/monolithic_file_writer, line #?: the monolithic file 'tags/a name that is longer than thirty-one' has a bad name"},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.label);
		EXPECT_FALSE(write_archive(r.path, _tag_file_type_install, {r.tag}));
		EXPECT_EQ(count_in_log(r.message), 1);
		EXPECT_FALSE(fs::exists(r.path));
		error_consume();
	}
	// The limit itself is refused and one less is accepted, so the bound is exclusive. The tags
	// here share one group, subgroup and name, which shows that the writer doesn't turn down
	// duplicates.
	std::vector<monolithic_file_tag> many(MAXIMUM_TAG_HEADERS);
	for (monolithic_file_tag &tag : many) tag = {unit_group, 1, "t", 0, 1, 0, nullptr, 0, nullptr};
	monolithic_file_options options = {_tag_file_type_plugin, 0, nullptr};
	EXPECT_FALSE(monolithic_file_write("plugins/many", &options, many.data(), MAXIMUM_TAG_HEADERS));
	EXPECT_TRUE(monolithic_file_write("plugins/many", &options, many.data(), MAXIMUM_TAG_HEADERS - 1));
}

// The writer first builds the archive under a longer name beside the target and gives it the final
// name when it is complete. A failure on the way therefore leaves the previous archive readable.
TEST_F(tag_file_archive_writer, replaces_an_archive_only_when_complete)
{
	ASSERT_TRUE(write_archive("tags/small install", _tag_file_type_install, {{unit_group, 1, "old", "old data"}}));
	std::string old_bytes = read_whole_file("tags/small install");
	// A folder sitting on the temporary name makes the creation of that file fail, which stops the
	// write before it can touch the old archive.
	fs::create_directory("tags/small install.incomplete-write-of-a-monolithic-file");
	EXPECT_FALSE(write_archive("tags/small install", _tag_file_type_install, {{unit_group, 1, "new", "new data"}}));
	EXPECT_EQ(count_in_log("Error: File system Create in tag_files/monolithic_file_writer, line #?: couldn't create 'tags/small install.incomplete-write-of-a-monolithic-file' to write the monolithic file "
						   "'tags/small install': Is a directory"),
		1);
	EXPECT_EQ(read_whole_file("tags/small install"), old_bytes);
	fs::remove("tags/small install.incomplete-write-of-a-monolithic-file");

	ASSERT_TRUE(write_archive("tags/small install", _tag_file_type_install, {{unit_group, 1, "new", "new data"}}));
	EXPECT_NE(read_whole_file("tags/small install"), old_bytes);
	// One entry in the folder means that the temporary file is gone once the write has succeeded.
	EXPECT_EQ(std::distance(fs::directory_iterator("tags"), fs::directory_iterator()), 1);
}

// Takes a tag from a local file through the loader, the writer and a mount, and expects the same
// fields and bytes at the end. The second half feeds the loader a header it must refuse.
TEST_F(tag_file_archive_writer, loads_local_tag_files)
{
	tag_header header = local_header(unit_group, TAG('k', 'n', 'i', 'g'), 7);
	header.user_data = 99;
	header.install_level = 2;
	write_local_tag_file("local/units/knight", header, "knight data");
	monolithic_file_tag tag;
	ASSERT_TRUE(monolithic_file_tag_load("local/units/knight", &tag));
	EXPECT_EQ(tag.group_tag, unit_group);
	EXPECT_EQ(tag.subgroup_tag, TAG('k', 'n', 'i', 'g'));
	EXPECT_STREQ(tag.name, "knight");
	EXPECT_EQ(tag.user_data, 99u);
	EXPECT_EQ(tag.version, 7);
	EXPECT_EQ(tag.install_level, 2);
	EXPECT_EQ(std::string(static_cast<const char *>(tag.data), static_cast<size_t>(tag.size)), "knight data");

	// Packed and mounted, it is the same tag.
	monolithic_file_options options = {_tag_file_type_install, 0, nullptr};
	// The foundation has to come first. It supplies the install files, and the write after it
	// replaces the large one with the archive that holds the knight. In the other order the
	// knight's archive would be overwritten.
	write_foundation();
	ASSERT_TRUE(monolithic_file_write("tags/large install", &options, &tag, 1));
	// The loaded tag owns its data until this call, so the release must wait until the archive has
	// been written from it.
	monolithic_file_tag_release(&tag);
	// With the local file gone, the store can find the knight nowhere but in the archive.
	fs::remove("local/units/knight");
	ASSERT_TRUE(start_store());
	tag_info info;
	int32_t tag_index = tag_file_find(unit_group, TAG('k', 'n', 'i', 'g'));
	ASSERT_TRUE(tag_file_get_info(tag_index, &info));
	EXPECT_EQ(info.user_data, 99u);
	EXPECT_EQ(data_of(tag_index), "knight data");

	// A tag header is 64 bytes long, and this one claims that its data starts at 65. The loader
	// refuses it and leaves the data pointer null, so there is nothing to release after the
	// failure.
	header.offset = 65;
	write_local_tag_file("local/units/bad", header, "x");
	EXPECT_FALSE(monolithic_file_tag_load("local/units/bad", &tag));
	EXPECT_EQ(count_in_log("Error: Data Corrupted in tag_files/monolithic_file_writer, line #?: the local tag file 'local/units/bad' is not a valid tag"), 1);
	EXPECT_EQ(tag.data, nullptr);
}

// The header check -------------------------------------------------------------------

using tag_file_header_check = tag_store_test;

// Checks what is decided from the file's name, its length and its first 128 bytes, before the tags
// are looked at. A refusal must close the file again and log one line, except for the Finder's
// files, which are passed over in silence.
TEST_F(tag_file_header_check, damaged_headers_are_reported_once_by_path)
{
	const std::vector<fixture_tag> tags = {{unit_group, 1, "one", pattern_data(100, 1)}, {unit_group, 2, "two", pattern_data(50, 2)}};
	ASSERT_TRUE(write_archive("valid", _tag_file_type_plugin, tags));
	const std::string valid = read_whole_file("valid");
	const char *bad_header = "the monolithic file 'plugins\\%s' had a bad header";

	struct row { const char *label; const char *name; std::string (*damage)(std::string); const char *message; };
	// The message field also selects the outcome: null means that the header is accepted, an empty
	// string means refused without a log line, and other text is a format that takes the file
	// name. The valid archive has 128 + 2 * 64 + 150 = 406 bytes, so the row in which tags fill
	// the size asks for (406 + 63) / 64 = 7 headers, and 7 * 64 = 448 is already more than the
	// file.
	const row rows[] = {
		{"valid", "plugin", [](std::string b) { return b; }, nullptr},
		{"trailing period", "plugin.", [](std::string b) { return b; }, nullptr},
		{"size one more", "plugin", [](std::string b) { patch_32(b, 112, static_cast<uint32_t>(b.size() + 1)); return b; }, bad_header},
		{"size one less", "plugin", [](std::string b) { patch_32(b, 112, static_cast<uint32_t>(b.size() - 1)); return b; }, bad_header},
		{"file one byte longer", "plugin", [](std::string b) { return b + "x"; }, bad_header},
		{"file one byte shorter", "plugin", [](std::string b) { b.pop_back(); return b; }, bad_header},
		{"signature", "plugin", [](std::string b) { b[127] = '3'; return b; }, bad_header},
		{"32000 tags", "plugin", [](std::string b) { patch_16(b, 102, 32000); return b; }, bad_header},
		{"negative tag count", "plugin", [](std::string b) { patch_16(b, 102, 0xFFFF); return b; }, bad_header},
		{"tags fill the size", "plugin", [](std::string b) { patch_16(b, 102, static_cast<uint16_t>((b.size() + 63) / 64)); return b; }, bad_header},
		{"negative entry point count", "plugin", [](std::string b) { patch_16(b, 100, 0x8000); return b; }, bad_header},
		{"127 bytes", "plugin", [](std::string b) { return b.substr(0, 127); }, "the monolithic file 'plugins\\%s' has no header"},
		{"empty", "plugin", [](std::string) { return std::string(); }, "the monolithic file 'plugins\\%s' has no header"},
		{"vertical bar", "a|b", [](std::string b) { return b; }, "the monolithic file 'plugins\\%s' has a bad name"},
		{"32 characters", "12345678901234567890123456789012", [](std::string b) { return b; }, "the monolithic file 'plugins\\%s' has a bad name"},
		{"Finder file", ".DS_Store", [](std::string) { return std::string(6148, 'x'); }, ""},
		{"short Finder file", ".DS_Store", [](std::string) { return std::string(3, 'x'); }, ""},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.label);
		// The rows use different file names, so the folder is emptied to keep one row's file away
		// from the next.
		fs::remove_all("plugins");
		fs::create_directory("plugins");
		write_whole_file(std::string("plugins/") + r.name, r.damage(valid));
		clear_log_for_next_row();
		file_reference file;
		file_reference_initialize(&file, _file_reference_application_relative);
		file_reference_add_directory(&file, "plugins");
		file_reference_set_name(&file, r.name);
		tag_file_header header;
		size_t lines_before = log().size();
		EXPECT_EQ(tag_file_read_header(&file, &header), r.message == nullptr);
		EXPECT_EQ(file.handle, PLATFORM_FILE_NONE) << "closed again";
		if (r.message && r.message[0])
		{
			char line[512];
			snprintf(line, sizeof(line), r.message, r.name);
			EXPECT_EQ(count_in_log(error_line("Data Corrupted", "monolithic_files", line)), 1);
		}
		EXPECT_EQ(log().size() - lines_before, r.message && r.message[0] ? 1u : 0u);
		if (!r.message)
		{
			// The archive was written under the name "valid" and its stored header still says so.
			// Getting the row's name back shows that the reader replaces the stored name with that
			// of the file on disk.
			EXPECT_STREQ(header.name, r.name) << "the file's own name";
			EXPECT_EQ(header.tag_count, 2);
			EXPECT_EQ(header.size, static_cast<int32_t>(valid.size()));
		}
		error_consume();
	}
}

// These files pass the header check and fail, if at all, in tag_file_mount, which looks at the tag
// headers. One bad tag is enough to refuse the file, yet the check goes on to the end and logs a
// line for each bad tag.
TEST_F(tag_file_header_check, damaged_tags_fail_the_whole_file)
{
	std::vector<fixture_tag> tags = {
		{mesh_group, 1, "map", pattern_data(100, 1)},
		{unit_group, 2, "two", pattern_data(50, 2)},
		{unit_group, 3, "last", pattern_data(10, 3)},
	};
	ASSERT_TRUE(tag_files_initialize());
	ASSERT_TRUE(write_archive("valid", _tag_file_type_plugin, tags));
	const std::string valid = read_whole_file("valid");
	// These positions must stay constants known at compile time. The lambdas below capture
	// nothing, since they have to convert to plain function pointers, and they can use such
	// constants without a capture. The values are 240 for the tag headers, 432 for the data, 304
	// for the second header and 368 for the last.
	const size_t headers = 128 + 112;
	const size_t data_position = headers + 3 * 64;
	const size_t second = headers + 64;
	const size_t last = headers + 128;

	struct row { const char *label; std::string (*damage)(std::string); int invalid_tags; bool unreadable; };
	// The file is 592 bytes long and its last tag has 10 bytes, so offset 582 just fits, while
	// offset 583, or 582 with a size of 11, ends at 593 and fails. Offset 432 for the second tag
	// is accepted although the first tag's data lies there too: overlapping data isn't an error.
	// With 8 entry points the tag headers would start at 128 + 896 = 1024, beyond the end of the
	// file.
	const row rows[] = {
		{"valid", [](std::string b) { return b; }, 0, false},
		{"stored type, owner, identifier and flags are ignored",
			[](std::string b) { b[headers + 3] = 9; b[headers + 59] = 3; b[headers] = 1; b[headers + 2] = 1; return b; }, 0, false},
		{"last tag exactly at the end", [](std::string b) { patch_32(b, last + 44, static_cast<uint32_t>(b.size() - 10)); return b; }, 0, false},
		{"last tag one byte past the end", [](std::string b) { patch_32(b, last + 44, static_cast<uint32_t>(b.size() - 9)); return b; }, 1, false},
		{"size one byte past the end", [](std::string b) { patch_32(b, last + 48, 11); return b; }, 1, false},
		{"negative size", [](std::string b) { patch_32(b, second + 48, 0xFFFFFFFF); return b; }, 1, false},
		{"data inside the headers", [](std::string b) { patch_32(b, second + 44, static_cast<uint32_t>(data_position - 1)); return b; }, 1, false},
		{"data at the headers' end", [](std::string b) { patch_32(b, second + 44, static_cast<uint32_t>(data_position)); return b; }, 0, false},
		{"signature", [](std::string b) { b[second + 63] = '1'; return b; }, 1, false},
		{"name needs the rule", [](std::string b) { b[second + 5] = ':'; return b; }, 1, false},
		{"name without its end", [](std::string b) { for (int i = 0; i < 32; i++) b[second + 4 + i] = 'n'; return b; }, 1, false},
		{"two damaged tags", [](std::string b) { b[headers + 63] = '1'; b[last + 63] = '1'; return b; }, 2, false},
		{"entry points hide the tags", [](std::string b) { patch_16(b, 100, 8); return b; }, 0, true},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.label);
		write_whole_file("plugins/plugin", r.damage(valid));
		file_reference file;
		file_reference_initialize(&file, _file_reference_application_relative);
		file_reference_add_directory(&file, "plugins");
		file_reference_set_name(&file, "plugin");
		tag_file_header header;
		// This must succeed in every row, including the one with 8 entry points. Reading the
		// header doesn't compare that count with the file size, so the mount has to cope with it.
		ASSERT_TRUE(tag_file_read_header(&file, &header));
		bool expected = r.invalid_tags == 0 && !r.unreadable;
		EXPECT_EQ(tag_file_mount(&file, &header, true), expected);
		EXPECT_EQ(file.handle, PLATFORM_FILE_NONE);
		EXPECT_EQ(count_in_log(error_line("Data Corrupted", "monolithic_files", "found an invalid tag in the monolithic file 'plugins\\plugin'")), r.invalid_tags);
		EXPECT_EQ(count_in_log(error_line("Data Corrupted", "monolithic_files", "couldn't read tags from the monolithic file 'plugins\\plugin'")), r.unreadable ? 1 : 0);
		error_consume();
		clear_log_for_next_row();
	}
}

// Install files, plugins and patches ----------------------------------------------------

using tag_file_mounting = tag_store_test;

// A missing or unusable install file doesn't stop the mount. It merely clears the flag that
// tag_files_foundation_present returns, and the tags of the remaining files can still be found.
TEST_F(tag_file_mounting, the_foundation_needs_all_five_install_files)
{
	write_foundation({{{mesh_group, 1, "small map", "s"}}, {}, {{mesh_group, 2, "large map", "l"}}});
	ASSERT_TRUE(start_store());
	EXPECT_TRUE(tag_files_foundation_present());
	EXPECT_EQ(tag_files_entry_point_count(), 2);
	ASSERT_TRUE(tag_files_open(nullptr, 0, NONE));
	EXPECT_EQ(tag_files_entry_point_count(), 2) << "entry points are read at the first mount only";

	struct row { const char *label; void (*change)(); bool present; };
	// The rows build on one another: the first removes the file, and each later one writes
	// something else in its place. The damaged file is a copy of the medium install that lacks its
	// last byte, so its length no longer matches the size in its header.
	const row rows[] = {
		{"missing file", [] { fs::remove("tags/international small install"); }, false},
		{"plugin in its place", [] { write_archive("tags/international small install", _tag_file_type_plugin, {}); }, false},
		{"damaged file", [] { std::string b = read_whole_file("tags/medium install"); b.pop_back(); write_whole_file("tags/international small install", b); }, false},
		{"all there again", [] { write_archive("tags/international small install", _tag_file_type_install, {}); }, true},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.label);
		r.change();
		EXPECT_TRUE(tag_files_open(nullptr, 0, NONE)) << "the mount goes on without it";
		EXPECT_EQ(tag_files_foundation_present(), r.present);
		EXPECT_EQ(data_of(tag_file_find(mesh_group, 2)), "l");
		error_consume();
	}
}

// Patches are plugins with a version above zero. They are mounted on top of the foundation in
// rising order of level, and a tag found in several files is taken from the one mounted last.
TEST_F(tag_file_mounting, patches_two_three_and_five)
{
	write_foundation({{{unit_group, 1, "everywhere", "foundation"}, {unit_group, 2, "two and three", "foundation"}}});
	// The patches are written as five, three, two, which is also their alphabetical order. Neither
	// the order of creation nor that of names can therefore produce the expected 2, 3, 5 by
	// chance.
	ASSERT_TRUE(write_archive("plugins/patch five", _tag_file_type_plugin, {{unit_group, 1, "everywhere", "five"}}, 5));
	ASSERT_TRUE(write_archive("plugins/patch three", _tag_file_type_plugin_version_2, {{unit_group, 1, "everywhere", "three"}, {unit_group, 2, "two and three", "three"}}, 3));
	ASSERT_TRUE(write_archive("plugins/patch two", _tag_file_type_plugin, {{unit_group, 1, "everywhere", "two"}, {unit_group, 2, "two and three", "two"}}, 2));
	ASSERT_TRUE(write_archive("plugins/ordinary", _tag_file_type_plugin, {{unit_group, 3, "extra", "extra"}}, 0, "example.com/extra"));
	ASSERT_TRUE(write_archive("plugins/install", _tag_file_type_install, {}));
	write_whole_file("plugins/.DS_Store", std::string(6148, 'x'));
	std::string off_by_one;
	ASSERT_TRUE(write_archive("plugins/broken", _tag_file_type_plugin, {{unit_group, 4, "broken", "b"}}, 4));
	// The extra byte makes the file longer than its header says, so the level 4 archive is refused
	// and leaves a gap between 3 and 5.
	off_by_one = read_whole_file("plugins/broken") + "x";
	write_whole_file("plugins/broken", off_by_one);

	ASSERT_TRUE(tag_files_initialize());
	// The level reported is 3, before the gap at 4, even though patch five is present and gets
	// mounted further down.
	EXPECT_EQ(tag_files_highest_patch_level(), 3);
	EXPECT_EQ(tag_files_plugin_count(), 4) << "neither the install file, the Finder file nor the broken file";
	const std::vector<std::string> expected_lines = {
		error_line("Data Corrupted", "monolithic_files", "the monolithic file 'plugins\\broken' had a bad header"),
		"Loading Patch Files...", "  patch two", "  patch three", "  patch five", "Loading Patch Files Succeeded"};
	EXPECT_EQ(log(), expected_lines);
	error_consume();

	ASSERT_TRUE(tag_files_open(nullptr, 0, NONE));
	EXPECT_EQ(log().size(), expected_lines.size()) << "the same level is not announced again";
	// Tag 1 is in the foundation and in the three patches, so level 5 wins. Tag 2 isn't in patch
	// five, and its copy from level 3 stays in force over those of level 2 and the foundation.
	EXPECT_EQ(data_of(tag_file_find(unit_group, 1)), "five");
	EXPECT_STREQ(tag_file_get_monolithic_file_name(tag_file_find(unit_group, 1)), "patch five");
	EXPECT_EQ(data_of(tag_file_find(unit_group, 2)), "three");
	EXPECT_EQ(tag_file_find(unit_group, 3), NONE) << "ordinary plugins only when listed";

	// Tag file slots follow the mount order: five install files, then 2, 3, 5.
	const char *expected_slots[] = {"small install", "medium install", "large install", "international small install",
		"international large install", "patch two", "patch three", "patch five"};
	for (int16_t slot = 0; slot < 8; slot++) EXPECT_STREQ(tag_file_slot_get(slot)->header.name, expected_slots[slot]);

	// The plugin is looked up by name because its index depends on how the folder was listed.
	// tag_files_open takes such indices, not names.
	int16_t ordinary = NONE;
	for (int16_t index = 0; index < tag_files_plugin_count(); index++)
	{
		if (!strcmp(tag_files_get_plugin(index)->name, "ordinary")) ordinary = index;
	}
	ASSERT_NE(ordinary, NONE);
	EXPECT_STREQ(tag_files_get_plugin(ordinary)->url, "example.com/extra");
	ASSERT_TRUE(tag_files_open(&ordinary, 1, NONE));
	EXPECT_EQ(data_of(tag_file_find(unit_group, 3)), "extra");

	// A level whose patch is missing fails the mount and leaves the store closed.
	EXPECT_FALSE(tag_files_open(nullptr, 0, 4));
	EXPECT_FALSE(tag_file_globals.open);
	EXPECT_TRUE(tag_files_open(nullptr, 0, 2));
	EXPECT_EQ(data_of(tag_file_find(unit_group, 2)), "three") << "patches above the level are mounted as well";

	// A listed plugin that is gone fails the mount too.
	fs::remove("plugins/ordinary");
	EXPECT_FALSE(tag_files_open(&ordinary, 1, NONE));
	EXPECT_FALSE(tag_file_globals.open);
}

// The read-ahead window ----------------------------------------------------------------

class tag_file_readahead : public tag_store_test
{
protected:
	// The big and small tags share the small install, where big occupies the file bytes 256 to
	// 100256 and small follows directly up to 100256 + 5000. The third tag lives in another file.
	// Different pattern seeds make bytes from the wrong tag show up as a mismatch.
	std::string big = pattern_data(100000, 7);
	std::string small = pattern_data(5000, 8);
	std::string other = pattern_data(3000, 9);
	int32_t big_tag = NONE;
	int32_t small_tag = NONE;
	int32_t other_tag = NONE;

	void SetUp() override
	{
		// The base must be set up before anything is written, the archives must exist before the
		// store starts, and the tags can be found only after that.
		tag_store_test::SetUp();
		write_foundation({{{unit_group, 1, "big", big}, {unit_group, 2, "small", small}}, {{unit_group, 3, "other", other}}});
		ASSERT_TRUE(start_store());
		big_tag = tag_file_find(unit_group, 1);
		small_tag = tag_file_find(unit_group, 2);
		other_tag = tag_file_find(unit_group, 3);
	}

	// Reads and checks the bytes; returns the file reads it cost.
	int read_cost(int32_t tag_index, int32_t offset, int32_t size)
	{
		// An index that is neither the big nor the small tag is compared with the third tag's
		// data, so this helper must be given one of the three fixture tags.
		const std::string &expected = tag_index == big_tag ? big : tag_index == small_tag ? small : other;
		std::string buffer(static_cast<size_t>(size), 0);
		int32_t before = tag_files_monolithic_read_count();
		EXPECT_TRUE(tag_file_read(tag_index, offset, size, buffer.data()));
		EXPECT_EQ(buffer, expected.substr(static_cast<size_t>(offset), static_cast<size_t>(size)));
		return tag_files_monolithic_read_count() - before;
	}
};

// Pins down how many file reads a run of tag reads costs. The window is 16384 bytes and there is a
// single one for the whole store, so switching to another file discards it and coming back costs a
// read again.
TEST_F(tag_file_readahead, costs_of_runs_of_reads)
{
	struct read { int32_t tag_index; int32_t offset; int32_t size; int cost; };
	struct row { const char *label; std::vector<read> reads; };
	// A read that reaches the window's end loads the next window at once: 16284 + 100 = 16384
	// costs one read, and the read at 16384 is then free. For the same reason a first read of
	// exactly 16384 bytes costs two. A read of 20000 bytes goes past the window and leaves its
	// contents usable. The window may also cross into the next tag: from 99900 in the big tag it
	// covers the start of the small one.
	const std::vector<row> rows = {
		{"three small reads in order", {{big_tag, 0, 100, 1}, {big_tag, 100, 100, 0}, {big_tag, 200, 100, 0}}},
		{"a large read goes straight through", {{big_tag, 0, 100, 1}, {big_tag, 0, 20000, 1}, {big_tag, 100, 100, 0}}},
		{"a read ending at the window's end loads the next", {{big_tag, 0, 100, 1}, {big_tag, 16284, 100, 1}, {big_tag, 16384, 100, 0}, {big_tag, 32000, 100, 0}}},
		{"a read across the window's end", {{big_tag, 0, 100, 1}, {big_tag, 16300, 200, 1}, {big_tag, 16500, 100, 0}}},
		{"a read before the window", {{big_tag, 5000, 100, 1}, {big_tag, 4000, 100, 1}}},
		{"a read past the window", {{big_tag, 0, 100, 1}, {big_tag, 40000, 100, 1}}},
		{"exactly a window", {{big_tag, 0, 16384, 2}, {big_tag, 16384, 100, 0}}},
		{"the next tag in file order", {{big_tag, 99900, 100, 1}, {small_tag, 0, 100, 0}, {small_tag, 2000, 100, 0}}},
		// The window is measured from the read, so it shrinks toward the file's end.
		{"near the file's end", {{small_tag, 0, 100, 1}, {small_tag, 4990, 10, 1}}},
		{"another file", {{big_tag, 0, 100, 1}, {other_tag, 0, 100, 1}, {big_tag, 100, 100, 1}}},
		{"nothing", {{big_tag, 0, 0, 0}}},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.label);
		// Without a file index the window counts as empty, so each row starts cold and its first
		// cost doesn't depend on the row before it.
		tag_file_globals.readahead_tag_file_index = NONE;
		for (const read &step : r.reads)
		{
			SCOPED_TRACE(step.offset);
			EXPECT_EQ(read_cost(step.tag_index, step.offset, step.size), step.cost);
		}
	}
}

// The reads come from a fixed generator with a fixed start value, so a failure shows up again at
// the same read number. The unsigned state wraps on overflow by the rules of the language.
TEST_F(tag_file_readahead, every_read_returns_the_right_bytes)
{
	// Strides that straddle windows, tags and files in every way.
	uint32_t state = 1;
	for (int index = 0; index < 2000; index++)
	{
		state = state * 1103515245u + 12345u;
		// The low bits of such a generator repeat after short periods, so the shifts here and
		// below take the higher ones.
		int32_t which = static_cast<int32_t>((state >> 16) % 3);
		int32_t tag_index = which == 0 ? big_tag : which == 1 ? small_tag : other_tag;
		int32_t size_of_tag = which == 0 ? 100000 : which == 1 ? 5000 : 3000;
		state = state * 1103515245u + 12345u;
		// For the big tag the size may go up to 19999, which covers reads both within a window and
		// larger than one. For the other two it stays below the tag's size.
		int32_t size = static_cast<int32_t>((state >> 8) % (which == 0 ? 20000 : static_cast<uint32_t>(size_of_tag)));
		state = state * 1103515245u + 12345u;
		// The + 1 lets a read end exactly at the tag's last byte, and it also keeps the divisor
		// above zero.
		int32_t offset = static_cast<int32_t>((state >> 4) % static_cast<uint32_t>(size_of_tag - size + 1));
		read_cost(tag_index, offset, size);
		// The checks inside read_cost don't end the test by themselves. Stopping at the first
		// failure names the read that went wrong and avoids thousands of further messages.
		if (HasFailure()) FAIL() << "read #" << index << " of " << size << " bytes at " << offset;
	}
}

TEST_F(tag_file_readahead, single_reads_bypass_the_window_and_ranges_are_checked)
{
	char buffer[200];
	EXPECT_EQ(read_cost(big_tag, 0, 100), 1);
	int32_t before = tag_files_monolithic_read_count();
	// The offsets 0, 100 and 200 lie inside the window that was just filled, yet each of these
	// reads goes to the file.
	for (int index = 0; index < 3; index++) ASSERT_TRUE(single_file_read(big_tag, 100 * index, 100, buffer));
	EXPECT_EQ(tag_files_monolithic_read_count() - before, 3);
	EXPECT_EQ(std::string(buffer, 100), big.substr(200, 100));
	EXPECT_EQ(read_cost(big_tag, 100, 100), 0) << "the window is as it was";

	log();
	// 4990 + 11 = 5001 is one byte more than the tag holds.
	EXPECT_FALSE(tag_file_read(small_tag, 4990, 11, buffer));
	EXPECT_EQ(count_in_log(assert_line("monolithic_files", "offset>=0 && offset+size<=header->size")), 1);
	EXPECT_FALSE(single_file_read(small_tag, 4990, 11, buffer)) << "inside the file, but past the tag";
	// The buffer has 200 bytes, so the refusal must come before anything is copied. The medium
	// install is 128 + 64 + 3000 = 3192 bytes long, far short of what is asked for here.
	EXPECT_FALSE(single_file_read(other_tag, 2990, 100000, buffer));
	// One of the two refused single reads breaks this bound on the file's size, while both of them
	// log the warning counted below.
	EXPECT_EQ(count_in_log(assert_line("monolithic_files", "offset>=0 && offset+size<=tag_file->header.size")), 1);
	EXPECT_EQ(count_in_log(error_line("Warning", "tag_files", "single_file_read() failed in tag_file_read()")), 2);
}

// The store mounted the file at full length and still relies on that size when the end of the file
// is gone. The four rows reach the separate places where a file read can fail: the direct read,
// the first fill, a new fill and the load of the next window.
TEST_F(tag_file_readahead, failed_reads_are_warnings)
{
	char buffer[20000];
	// The archive loses its end behind the store's back.
	fs::resize_file("tags/small install", 128 + 64 * 2 + 20000);
	struct row { const char *label; int32_t offset; int32_t size; bool fill_first; const char *message; };
	// 20000 bytes of the big tag remain. The last row asks for nothing beyond byte 16484, which
	// still exists, but it crosses the window's end, and the full window that must then be loaded
	// runs past byte 20000. The read fails on account of the read-ahead.
	const row rows[] = {
		{"straight read", 19000, 17000, false, "file_read_from_position() failed in tag_file_read()"},
		{"fill for a new file", 30000, 100, false, "file_read_from_position() failed in tag_file_read()"},
		{"fill past the window", 30000, 100, true, "file_read_from_position() failed in tag_file_read_ahead()"},
		{"next window", 16284, 200, true, "file_read_from_position() failed in tag_file_read_ahead()"},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.label);
		tag_file_globals.readahead_tag_file_index = NONE;
		if (r.fill_first)
		{
			ASSERT_TRUE(tag_file_read(big_tag, 0, 100, buffer));
		}
		EXPECT_FALSE(tag_file_read(big_tag, r.offset, r.size, buffer));
		EXPECT_EQ(count_in_log(error_line("Warning", "monolithic_files", r.message)), 1);
		error_consume();
		clear_log_for_next_row();
		// A failed load must not leave a window that claims to hold bytes it never received, or
		// tag reads after it would go wrong.
		EXPECT_TRUE(tag_file_read(big_tag, 0, 10, buffer)) << "the window recovers";
	}
}

// The plugin list ------------------------------------------------------------------------

using tag_file_plugin_list = tag_store_test;

// Covers the list by which plugins are named outside the store: a 16 bit count, then for each
// plugin its checksum, name and url, both texts ending in a zero byte. Decoding turns it back into
// plugin indices for tag_files_open and writes a text about those not found.
TEST_F(tag_file_plugin_list, encodes_decodes_and_names_what_is_missing)
{
	write_foundation();
	ASSERT_TRUE(write_archive("plugins/alpha", _tag_file_type_plugin, {{unit_group, 1, "a", "alpha"}}, 0, "example.com/alpha"));
	ASSERT_TRUE(write_archive("plugins/beta", _tag_file_type_plugin, {{unit_group, 2, "b", "beta"}}, 0, "example.com/beta"));
	ASSERT_TRUE(tag_files_initialize());
	ASSERT_EQ(tag_files_plugin_count(), 2);
	const tag_file_plugin *alpha = tag_files_get_plugin(0);
	// The rows below expect the indices 0 and 1 for alpha and beta, so this order is made certain
	// first.
	ASSERT_STREQ(alpha->name, "alpha");

	unsigned char buffer[ENCODED_PLUGIN_LIST_SIZE];
	const int16_t both[] = {0, 1};
	int32_t size = tag_files_encode_plugin_list(both, 2, buffer, sizeof(buffer));
	std::string bytes(reinterpret_cast<char *>(buffer), static_cast<size_t>(size));
	// The terms are the count, then checksum, name and url of alpha and of beta, zero bytes
	// included: 2 + 28 + 26 = 56.
	ASSERT_EQ(size, 2 + (4 + 6 + 18) + (4 + 5 + 17));
	EXPECT_EQ(big_endian_16(bytes, 0), 2);
	EXPECT_EQ(big_endian_32(bytes, 2), alpha->checksum);
	EXPECT_EQ(bytes.substr(6, 24), std::string("alpha\0example.com/alpha\0", 24));

	struct row { const char *label; std::string bytes; bool found_all; std::vector<int16_t> found; const char *text; };
	std::string unknown = bytes;
	// Byte 5 is the lowest byte of the first checksum. Flipping one bit guarantees a different
	// value, whatever the checksum is.
	unknown[5] ^= 1;
	std::string renamed = bytes;
	renamed[6] = 'A';
	std::string count_17 = bytes;
	patch_16(count_17, 0, 17);
	std::string count_negative = bytes;
	patch_16(count_negative, 0, 0xFFFF);
	// Cutting the list after 8 bytes leaves the count, alpha's checksum and two letters of its
	// name without an end. Neither entry counts as found, and both are reported as unknown, as the
	// count still says 2. A count or length out of range gives no entries and no text at all.
	const std::vector<row> rows = {
		{"both", bytes, true, {0, 1}, ""},
		{"none", std::string("\0\0", 2), true, {}, ""},
		{"name in other case", renamed, true, {0, 1}, ""},
		{"unknown checksum", unknown, false, {1}, "alpha - http://example.com/alpha\r"},
		{"cut short", bytes.substr(0, 8), false, {}, "<unknown> - http://<unknown>\r<unknown> - http://<unknown>\r"},
		{"count 17", count_17, false, {}, ""},
		{"negative count", count_negative, false, {}, ""},
		{"longer than 512 bytes", bytes + std::string(512, '\0'), false, {}, ""},
		{"empty", "", false, {}, ""},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.label);
		int16_t found[MAXIMUM_ENCODED_PLUGINS];
		// Starts at an impossible value, because the decoder must set the count on failure too.
		// Otherwise the range built from it below would be invalid.
		int16_t count = -5;
		char text[256];
		EXPECT_EQ(tag_files_decode_plugin_list(r.bytes.data(), static_cast<int32_t>(r.bytes.size()), found, &count, text, sizeof(text)), r.found_all);
		EXPECT_EQ(std::vector<int16_t>(found, found + count), r.found);
		EXPECT_STREQ(text, r.text);
	}

	// Too many plugins do not fit the list.
	int16_t seventeen[17] = {};
	EXPECT_EQ(tag_files_encode_plugin_list(seventeen, 17, buffer, sizeof(buffer)), NONE);

	// The plugins found mount.
	int16_t found[MAXIMUM_ENCODED_PLUGINS];
	int16_t count;
	// Eight characters are enough here: both plugins are found, so the text stays empty.
	char text[8];
	ASSERT_TRUE(tag_files_decode_plugin_list(bytes.data(), size, found, &count, text, sizeof(text)));
	ASSERT_TRUE(tag_files_open(found, count, NONE));
	EXPECT_EQ(data_of(tag_file_find(unit_group, 1)), "alpha");
	EXPECT_EQ(data_of(tag_file_find(unit_group, 2)), "beta");
}

} // namespace
