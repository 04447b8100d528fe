// Tests of the tag store's header table and local tags: the name rule,
// subgroup tags, precedence, lookups and queries, creating, reading,
// writing, changing, renaming and deleting local tags, copy-on-write of
// monolithic tags and the scan of the local folders.

#include "tag_store_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Names ------------------------------------------------------------------------

TEST(tag_file_names, sanitize_follows_the_name_rule)
{
	struct row { const char *name; const char *expected; bool changed; };
	// Dropping periods and spaces at the end does not count as a change, so "name. . " gives
	// false, while replacing a character or cutting to 31 gives true. Trimming also follows the
	// cut: "123456789012345678901234567890 x" has 32 characters, the cut leaves a space as the
	// 31st, and that space goes too, leaving 30.
	const row rows[] = {
		{"plain", "plain", false},
		{"", "", false},
		{"great gorge", "great gorge", false},
		{"a:b", "a_b", true},
		{"\\/|\"<>*?:", "_________", true},
		{"name. . ", "name", false},
		{"...", "", false},
		{"a/b.", "a_b", true},
		{"1234567890123456789012345678901", "1234567890123456789012345678901", false},
		{"12345678901234567890123456789012", "1234567890123456789012345678901", true},
		{"123456789012345678901234567890 x", "123456789012345678901234567890", true},
		{"a very long name that goes on and on", "a very long name that goes on a", true},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.name);
		// The name is edited in place, so the buffer must hold the whole input, which may be
		// longer than the 31 characters that are kept.
		char name[64];
		strcpy(name, r.name);
		EXPECT_EQ(sanitize_tag_name(name), r.changed);
		EXPECT_STREQ(name, r.expected);
	}
}

TEST(tag_file_names, subgroup_tags_come_from_the_first_words)
{
	struct row { const char *name; tag expected; };
	// One word gives its first four characters, two words give two each, and with three or more
	// the second and third give one each. Letters become lower case and short words are padded
	// with spaces. Brackets, dashes, colons and semicolons part words, but a period does not. Only
	// the first 31 characters count: in the last row just the "x" of the second word is within
	// them, so it replaces the third character and the fourth stays '4' from the first word.
	const row rows[] = {
		{"barrier", TAG('b', 'a', 'r', 'r')},
		{"barrel", TAG('b', 'a', 'r', 'r')},
		{"great gorge", TAG('g', 'r', 'g', 'o')},
		{"Great Gorge", TAG('g', 'r', 'g', 'o')},
		{"one two three", TAG('o', 'n', 't', 't')},
		{"one two three four", TAG('o', 'n', 't', 't')},
		{"a b c", TAG('a', ' ', 'b', 'c')},
		{"x", TAG('x', ' ', ' ', ' ')},
		{"", TAG(' ', ' ', ' ', ' ')},
		{"  (hill) [top]", TAG('h', 'i', 't', 'o')},
		{"-dash;semi:colon", TAG('d', 'a', 's', 'c')},
		{"ab", TAG('a', 'b', ' ', ' ')},
		{"a.b c", TAG('a', '.', 'c', ' ')},
		{"1234567890123456789012345678901 second", TAG('1', '2', '3', '4')},
		{"12345678901234567890123456789 xy", TAG('1', '2', 'x', '4')},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.name);
		EXPECT_EQ(make_subgroup_tag(r.name), r.expected);
	}
}

// The table, precedence and lookups ---------------------------------------------------

using tag_file_table = tag_store_test;

TEST_F(tag_file_table, identifiers_start_at_0x8000_and_wrap_past_0xffff)
{
	write_foundation({{{unit_group, TAG('a', 'a', 'a', 'a'), "first", "1"}, {unit_group, TAG('b', 'b', 'b', 'b'), "second", "2"}}});
	ASSERT_TRUE(start_store());
	int32_t first = tag_file_find(unit_group, TAG('a', 'a', 'a', 'a'));
	int32_t second = tag_file_find(unit_group, TAG('b', 'b', 'b', 'b'));
	// An index holds the identifier in its upper 16 bits and the slot in its lower 16. The second
	// tag has identifier 0x8001 and slot 1, hence 0x80010001.
	EXPECT_EQ(static_cast<uint32_t>(first), 0x80000000u);
	EXPECT_EQ(static_cast<uint32_t>(second), 0x80010001u);

	// Moves the counter to its last value by hand, which saves creating some 32,000 tags. The next
	// tag gets 0xFFFF, and the one after it starts again at 0x8000 rather than 0, so the top bit
	// of an index stays set. The slots are not affected and simply go on with 2 and 3.
	tag_file_globals.tag_headers.next_identifier = 0xFFFF;
	int32_t wrapped_last = tag_file_new(unit_group, "third", 1);
	int32_t wrapped_first = tag_file_new(unit_group, "fourth", 1);
	EXPECT_EQ(static_cast<uint32_t>(wrapped_last) >> 16, 0xFFFFu);
	EXPECT_EQ(static_cast<uint32_t>(wrapped_first) >> 16, 0x8000u);
	EXPECT_EQ(slot_of(wrapped_last), 2);
	EXPECT_EQ(slot_of(wrapped_first), 3);
}

TEST_F(tag_file_table, precedence_local_then_later_file_then_earlier_file)
{
	const tag shared = TAG('s', 'h', 'a', 'r');
	// The outer list holds the archives in mounting order: small, medium and large install. The
	// empty one in the middle adds no headers, so the small install's tag gets slot 0 and the
	// large install's gets slot 1.
	write_foundation({{{unit_group, shared, "shared", "small"}}, {}, {{unit_group, shared, "shared", "large"}}});
	ASSERT_TRUE(start_store());

	int32_t winner = tag_file_find(unit_group, shared);
	EXPECT_EQ(data_of(winner), "large");
	EXPECT_STREQ(tag_file_get_monolithic_file_name(winner), "large install");
	EXPECT_EQ(slot_of(winner), 1);
	tag_info info;
	// The losing header stays in its slot, yet the getters treat it as absent: no info, NONE as
	// its subgroup tag and -1 as its version.
	EXPECT_FALSE(tag_file_get_info(tag_index_from_slot(0), &info)) << "the small install's copy is shadowed";
	EXPECT_EQ(tag_file_get_subgroup_tag(tag_index_from_slot(0)), static_cast<tag>(NONE));
	EXPECT_EQ(tag_file_get_version(tag_index_from_slot(0)), -1);
	EXPECT_EQ(tag_file_get_subgroup_tag(winner), shared);

	// A local tag file of the same identity beats both.
	tag_header header = local_header(unit_group, shared);
	write_local_tag_file(local_path(unit_group, "mine"), header, "local");
	// Opening again mounts everything afresh and scans the local folders, which is how the file
	// written behind the store's back gets in. Indices from before must not be used after this, so
	// the winner is looked up again.
	ASSERT_TRUE(tag_files_open(nullptr, 0, NONE));
	winner = tag_file_find(unit_group, shared);
	EXPECT_EQ(data_of(winner), "local");
	EXPECT_EQ(tag_file_get_monolithic_file_name(winner), nullptr);
	EXPECT_STREQ(tag_file_get_name(winner), "mine");
	EXPECT_EQ(slot_of(winner), 2) << "local tags come after every monolithic tag";

	// Deleting it brings back the large install's.
	EXPECT_TRUE(tag_file_delete(winner));
	EXPECT_FALSE(fs::exists(local_path(unit_group, "mine")));
	EXPECT_EQ(data_of(tag_file_find(unit_group, shared)), "large");
}

TEST_F(tag_file_table, of_two_local_tags_the_higher_slot_wins)
{
	const tag shared = TAG('t', 'w', 'i', 'n');
	write_foundation();
	write_local_tag_file(local_path(unit_group, "one"), local_header(unit_group, shared), "one");
	write_local_tag_file(local_path(unit_group, "two"), local_header(unit_group, shared), "two");
	ASSERT_TRUE(start_store());

	// filter() gives a tag_info that matches every tag. A test then sets just the fields it wants
	// to narrow by.
	tag_info any = filter();
	any.group_tag = unit_group;
	std::vector<int32_t> listed = query(any);
	ASSERT_EQ(listed.size(), 1u);
	int32_t winner = tag_file_find(unit_group, shared);
	EXPECT_EQ(winner, listed[0]);
	int32_t other_slot = slot_of(winner) == 0 ? 1 : 0;
	EXPECT_EQ(slot_of(winner), 1) << "files are scanned in name order, the later into the higher slot";
	EXPECT_STREQ(tag_file_get_name(winner), "two");
	EXPECT_EQ(data_of(winner), std::string(tag_file_get_name(winner)));
	// The loser's header is read straight from the table, because the lookups hide a shadowed tag
	// and could not tell it from a missing one.
	EXPECT_TRUE(TEST_FLAG(static_cast<tag_header *>(datum_get(&tag_file_globals.tag_headers, static_cast<int16_t>(other_slot)))->flags,
		_tag_header_is_shadowed_bit));
}

TEST_F(tag_file_table, queries_list_winners_in_slot_order)
{
	// The numbers after the data are user data, version and install level, in that order, and
	// those left out keep their defaults. The names differ in case on purpose, and each tag's data
	// has a length that the size filter can pick out.
	write_foundation({{
		{unit_group, TAG('u', 'n', 'i', '1'), "Knight", "k", 7, 3},
		{unit_group, TAG('u', 'n', 'i', '2'), "archer", "aa", 7, 1},
		{sound_group, TAG('s', 'n', 'd', '1'), "knight", "sss", 0, 2, 1},
		{unit_group, TAG('u', 'n', 'i', '3'), "knight", "dd", 9, 5, 2},
		{unit_group, TAG('u', 'n', 'i', '1'), "knight again", "shadowed", 7, 9},
	}});
	ASSERT_TRUE(start_store());
	auto names_of = [](const std::vector<int32_t> &indices) {
		std::vector<std::string> names;
		for (int32_t index : indices) names.push_back(tag_file_get_name(index));
		return names;
	};
	using names = std::vector<std::string>;

	// The maximum caps the number of results: NONE means no limit and 0 lists nothing.
	struct row { const char *label; tag_info filter; int32_t maximum; names expected; };
	std::vector<row> rows;
	// Slot 4 has slot 0's identity and comes from the same file: the first stays the winner.
	rows.push_back({"everything", filter(), NONE, {"Knight", "archer", "knight", "knight"}});
	tag_info f = filter();
	f.group_tag = unit_group;
	rows.push_back({"one group", f, NONE, {"Knight", "archer", "knight"}});
	rows.push_back({"one group, at most two", f, 2, {"Knight", "archer"}});
	rows.push_back({"one group, none", f, 0, {}});
	f = filter();
	strcpy(f.name, "KNIGHT");
	rows.push_back({"name in other case", f, NONE, {"Knight", "knight", "knight"}});
	f.group_tag = unit_group;
	rows.push_back({"name and group", f, NONE, {"Knight", "knight"}});
	f = filter();
	// The version is a lower bound, unlike the other fields, which must be equal. With 3 it takes
	// the tags of version 3 and 5 and leaves out those of version 1 and 2.
	f.version = 3;
	rows.push_back({"version at least 3", f, NONE, {"Knight", "knight"}});
	f = filter();
	f.user_data = 7;
	rows.push_back({"user data", f, NONE, {"Knight", "archer"}});
	f = filter();
	f.size = 2;
	rows.push_back({"size", f, NONE, {"archer", "knight"}});
	f = filter();
	f.install_level = 1;
	rows.push_back({"install level", f, NONE, {"knight"}});
	f = filter();
	f.subgroup_tag = TAG('u', 'n', 'i', '1');
	rows.push_back({"subgroup alone", f, NONE, {"Knight"}});
	f.group_tag = unit_group;
	rows.push_back({"group and subgroup", f, NONE, {"Knight"}});
	f = filter();
	f.type = _tag_file_type_local;
	rows.push_back({"local type", f, NONE, {}});
	f.type = _tag_file_type_install;
	rows.push_back({"install type", f, NONE, {"Knight", "archer", "knight", "knight"}});

	for (const row &r : rows)
	{
		SCOPED_TRACE(r.label);
		std::vector<int32_t> listed = query(r.filter, r.maximum);
		EXPECT_EQ(names_of(listed), r.expected);
		EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(), [](int32_t a, int32_t b) { return slot_of(a) < slot_of(b); }));
		// Without an output array the query only counts, but the maximum still applies: the row
		// "at most two" counts 2 although three tags match.
		EXPECT_EQ(tag_file_query(&r.filter, nullptr, r.maximum), static_cast<int32_t>(r.expected.size())) << "counting only";
	}

	struct context { int calls; };
	context counted = {0};
	std::vector<int32_t> indices(8);
	// The predicate gets its state through the void pointer that is handed to the query. Here it
	// counts its own calls and accepts data of at least two bytes, which turns down "k" and takes
	// "aa", "sss" and "dd".
	int32_t count = tag_file_query_with_predicate([](int32_t, const tag_info *info, void *data) {
		static_cast<context *>(data)->calls++;
		return info->size >= 2;
	}, &counted, indices.data(), NONE);
	// The array was made larger than needed; the returned count says how many entries were filled,
	// and the rest must not be read as indices.
	indices.resize(static_cast<size_t>(count));
	EXPECT_EQ(names_of(indices), (names{"archer", "knight", "knight"}));
	EXPECT_EQ(counted.calls, 4) << "shadowed headers are never offered";

	// The enumeration sees the same winners.
	names enumerated;
	// NONE both starts the walk and ends it.
	for (int32_t index = tag_file_next(NONE); index != NONE; index = tag_file_next(index)) enumerated.push_back(tag_file_get_name(index));
	EXPECT_EQ(enumerated, (names{"Knight", "archer", "knight", "knight"}));
}

TEST_F(tag_file_table, stale_and_foreign_indices_name_nothing)
{
	write_foundation();
	ASSERT_TRUE(start_store());
	int32_t first = tag_file_new(unit_group, "first", 1);
	ASSERT_NE(first, NONE);
	EXPECT_STREQ(tag_file_get_name(first), "first");
	// Masking takes the identifier away and leaves slot 0. With no identifier to compare, such an
	// index can't go stale, so it would name the next tag in the slot just as well.
	EXPECT_STREQ(tag_file_get_name(first & 0xFFFF), "first") << "a bare slot names whatever is in it";
	ASSERT_TRUE(tag_file_delete(first));
	int32_t second = tag_file_new(unit_group, "second", 1);
	ASSERT_EQ(slot_of(second), slot_of(first)) << "the slot is reused";

	struct row { const char *label; int32_t tag_index; };
	// Just slot 0 is in use by now. The stale index names that same slot but carries the deleted
	// tag's identifier, and adding 5 to the index of slot 0 gives slot 5, which has never been
	// filled.
	const row rows[] = {{"stale", first}, {"none", NONE}, {"slot past the table", static_cast<int32_t>(0x8000FFFEu)}, {"free slot", tag_index_from_slot(0) + 5}};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.label);
		tag_info info;
		char buffer[4];
		// A copy, because tag_file_write takes the index by pointer and may replace it.
		int32_t index = r.tag_index;
		EXPECT_STREQ(tag_file_get_name(index), "<unknown>");
		EXPECT_FALSE(tag_file_get_info(index, &info));
		EXPECT_FALSE(tag_file_read(index, 0, 0, buffer));
		EXPECT_FALSE(tag_file_write(&index, 0, 1, "x"));
		EXPECT_FALSE(tag_file_delete(index));
	}
	// Second sits in the slot that the stale index names, so only the comparison of identifiers
	// keeps that write away from it.
	EXPECT_EQ(data_of(second), "") << "the stale index wrote nothing into the new tag";
}

TEST_F(tag_file_table, lookups_assert_that_the_store_is_open)
{
	// Initializing does not mount anything. Until tag_files_open has run, a lookup logs an
	// assertion and returns an empty result, so the two calls below leave two lines.
	ASSERT_TRUE(tag_files_initialize());
	tag_info any = filter();
	EXPECT_EQ(tag_file_find(unit_group, TAG('a', 'b', 'c', 'd')), NONE);
	EXPECT_EQ(tag_file_query(&any, nullptr, NONE), 0);
	EXPECT_EQ(count_in_log(assert_line("tag_files", "tag_file_globals.open")), 2);
}

// Creating, reading and writing local tags ------------------------------------------

using tag_file_local_tags = tag_store_test;

TEST_F(tag_file_local_tags, new_tag_file_lies_in_its_group_folder_with_its_header)
{
	write_foundation();
	ASSERT_TRUE(start_store());
	struct row { tag group_tag; const char *name; const char *path; int8_t install_level; };
	// The install level is not an argument of tag_file_new, yet it differs between the rows.
	// Preferences lie beside "local" and not inside it. In the last row the colon becomes "_"
	// before the path is built, so the file name and the name in the header agree.
	const row rows[] = {
		{mesh_group, "great gorge", "local/meshes/great gorge", 0},
		{TAG('a', 'n', 'i', 'm'), "walk.cycle", "local/model animations/walk.cycle", 0},
		{TAG('.', '2', '5', '6'), "ground", "local/collections/ground", 2},
		{preferences_group, "drevlund", "preferences/drevlund", 0},
		{TAG('s', 't', 'l', 'i'), "a:b", "local/string lists/a_b", 3},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.path);
		int32_t tag_index = tag_file_new(r.group_tag, r.name, 11);
		ASSERT_NE(tag_index, NONE);
		std::string bytes = read_whole_file(r.path);
		// A new tag is a header and nothing else, which is why its offset is 64 and its size 0.
		ASSERT_EQ(bytes.size(), 64u);
		tag_header header;
		memcpy(&header, bytes.data(), sizeof(header));
		EXPECT_EQ(bytes.substr(60, 4), "vae2");
		// The file holds the header in disk order, so the numbers can be compared only after this
		// swap. The signature is checked before it, on the raw bytes.
		byte_swap_structures(&tag_header_definition, &header, 1);
		EXPECT_STREQ(header.name, fs::path(r.path).filename().c_str());
		EXPECT_EQ(header.group_tag, r.group_tag);
		EXPECT_EQ(header.subgroup_tag, make_subgroup_tag(header.name));
		EXPECT_EQ(header.offset, 64);
		EXPECT_EQ(header.size, 0);
		EXPECT_EQ(header.version, 11);
		EXPECT_EQ(header.install_level, r.install_level);
		EXPECT_EQ(header.owner_index, 0xFF);
		EXPECT_EQ(header.type, 0);
		// Takes the code apart from its highest byte down: for the mesh group, shifting by 24
		// gives 'm' and by 16 gives 'e'. The closing 0 makes it a string.
		char group_text[5] = {static_cast<char>(r.group_tag >> 24), static_cast<char>(r.group_tag >> 16), static_cast<char>(r.group_tag >> 8),
			static_cast<char>(r.group_tag), 0};
		EXPECT_EQ(bytes.substr(36, 4), std::string(group_text)) << "four-character codes read as their characters on disk";
	}
}

TEST_F(tag_file_local_tags, new_tag_refusals_and_subgroup_choice)
{
	write_foundation({{{unit_group, TAG('g', 'r', 'g', 'o'), "Great Gorge", "archive", 5, 3}}});
	ASSERT_TRUE(start_store());

	EXPECT_EQ(tag_file_new(unit_group, "", 1), NONE);
	EXPECT_EQ(tag_file_new(unit_group, ". .", 1), NONE) << "nothing is left of the name";
	EXPECT_TRUE(!fs::exists("local/units") || fs::is_empty("local/units"));

	// Both names yield "barr". The second create finds that tag taken in the group and gets
	// "bars", with the last letter counted up by one.
	int32_t barrier = tag_file_new(unit_group, "barrier", 1);
	int32_t barrel = tag_file_new(unit_group, "barrel", 1);
	EXPECT_EQ(tag_file_get_subgroup_tag(barrier), TAG('b', 'a', 'r', 'r'));
	EXPECT_EQ(tag_file_get_subgroup_tag(barrel), TAG('b', 'a', 'r', 's'));

	// A name longer than 31 characters is cut.
	int32_t long_name = tag_file_new(unit_group, "a name that is much longer than thirty-one", 1);
	EXPECT_STREQ(tag_file_get_name(long_name), "a name that is much longer than");
	EXPECT_TRUE(fs::exists("local/units/a name that is much longer than"));

	// The monolithic tag's name: its identity is taken over.
	int32_t gorge = tag_file_new(unit_group, "great gorge", 2);
	EXPECT_EQ(tag_file_get_subgroup_tag(gorge), TAG('g', 'r', 'g', 'o'));
	EXPECT_EQ(tag_file_find(unit_group, TAG('g', 'r', 'g', 'o')), gorge);
	EXPECT_EQ(data_of(gorge), "");
	EXPECT_TRUE(tag_file_delete(gorge));
	EXPECT_EQ(data_of(tag_file_find(unit_group, TAG('g', 'r', 'g', 'o'))), "archive");

	// Replacing a local tag of the same name keeps its subgroup tag.
	int32_t written = barrier;
	ASSERT_TRUE(tag_file_write(&written, 0, 5, "bytes"));
	int32_t replaced = tag_file_new(unit_group, "BARRIER", 1);
	EXPECT_NE(replaced, barrier);
	EXPECT_EQ(tag_file_get_subgroup_tag(replaced), TAG('b', 'a', 'r', 'r'));
	EXPECT_STREQ(tag_file_get_name(barrier), "<unknown>");
	// The old spelling is gone and the new file is a bare header, so the five bytes written before
	// are not carried over. The two checks together need a file system that tells upper and lower
	// case apart.
	EXPECT_FALSE(fs::exists("local/units/barrier"));
	EXPECT_EQ(fs::file_size("local/units/BARRIER"), 64u);
}

TEST_F(tag_file_local_tags, writes_reads_and_sizes)
{
	write_foundation();
	ASSERT_TRUE(start_store());
	int32_t tag_index = tag_file_new(unit_group, "knight", 1);
	const std::string path = local_path(unit_group, "knight");

	struct step { int32_t offset; std::string bytes; std::string expected; };
	// Each step works on what the one before left, so their order matters. A write inside the data
	// keeps what lies behind it: "HELLO" changes 5 of 13 bytes. A write past the end fills the gap
	// with zeros: offset 15 on 13 bytes adds two of them and gives 13 + 2 + 1 = 16 bytes. The last
	// step covers all the old data from offset 0 and so becomes the whole content.
	const step steps[] = {
		{0, "hello world", "hello world"},
		{6, "there", "hello there"},
		{11, "!!", "hello there!!"},
		{0, "HELLO", "HELLO there!!"},
		{15, "x", std::string("HELLO there!!\0\0x", 16)},
		{0, "a whole new content", "a whole new content"},
	};
	for (const step &s : steps)
	{
		SCOPED_TRACE(s.expected);
		ASSERT_TRUE(tag_file_write(&tag_index, s.offset, static_cast<int32_t>(s.bytes.size()), s.bytes.data()));
		EXPECT_EQ(data_of(tag_index), s.expected);
		EXPECT_EQ(read_whole_file(path).substr(64), s.expected);
		tag_info info;
		ASSERT_TRUE(tag_file_get_info(tag_index, &info));
		EXPECT_EQ(info.size, static_cast<int32_t>(s.expected.size()));
	}

	char buffer[8] = {};
	EXPECT_TRUE(tag_file_read(tag_index, 2, 5, buffer));
	EXPECT_STREQ(buffer, "whole");
	// Takes an offset within the data, as tag_file_read does: 8 is the "n" of "new", not a
	// position in the file.
	EXPECT_TRUE(single_file_read(tag_index, 8, 3, buffer));
	EXPECT_EQ(std::string(buffer, 3), "new");
	// Drops the lines logged so far, so that the count below covers the failing read alone.
	log();
	// The data has 19 bytes and the read would end at 25, so it fails as a whole. The message
	// gives the position in the file, 64 + 15 = 79, and not the offset that was asked for.
	EXPECT_FALSE(tag_file_read(tag_index, 15, 10, buffer));
	EXPECT_EQ(count_in_log(error_line("File system Read", "tag_files", "couldn't read #10 bytes from offset #79 in local tag 'local/units/knight'")), 1);
	error_consume();
	EXPECT_FALSE(tag_file_read(tag_index, -1, 1, buffer));
}

TEST_F(tag_file_local_tags, a_whole_write_replaces_the_file_only_when_complete)
{
	write_foundation();
	ASSERT_TRUE(start_store());
	int32_t tag_index = tag_file_new(mesh_group, "map", 11);
	const std::string path = local_path(mesh_group, "map");
	std::string first = pattern_data(5000, 1);
	ASSERT_TRUE(tag_file_write(&tag_index, 0, static_cast<int32_t>(first.size()), first.data()));
	struct stat before;
	ASSERT_EQ(stat(path.c_str(), &before), 0);

	// A whole write is a new file moved over the old one; nothing is left beside it.
	std::string second = pattern_data(7000, 2);
	ASSERT_TRUE(tag_file_write(&tag_index, 0, static_cast<int32_t>(second.size()), second.data()));
	struct stat after;
	ASSERT_EQ(stat(path.c_str(), &after), 0);
	// A different inode number proves that another file now has this name. Writing into the old
	// file would have kept the number, and an interruption could then have left a mix of both
	// contents.
	EXPECT_NE(before.st_ino, after.st_ino);
	EXPECT_EQ(read_whole_file(path).substr(64), second);
	int files = 0;
	for (const auto &entry : fs::directory_iterator("local/meshes")) files += entry.is_regular_file();
	EXPECT_EQ(files, 1);

	// When the new file cannot be made, the old one stays whole and the failure is reported.
	fs::create_directory("local/meshes/map.incomplete-write-of-a-local-tag");
	std::string third = pattern_data(7000, 3);
	log();
	EXPECT_FALSE(tag_file_write(&tag_index, 0, static_cast<int32_t>(third.size()), third.data()));
	EXPECT_EQ(count_in_log(error_line("File system Create", "tag_files", "couldn't create 'local/meshes/map.incomplete-write-of-a-local-tag' to write local tag 'map': File exists")), 1);
	error_consume();
	EXPECT_EQ(read_whole_file(path).substr(64), second);
	EXPECT_EQ(data_of(tag_index), second);

	// A partial write goes in place.
	ASSERT_TRUE(tag_file_write(&tag_index, 10, 3, "abc"));
	second.replace(10, 3, "abc");
	EXPECT_EQ(data_of(tag_index), second);
	fs::remove("local/meshes/map.incomplete-write-of-a-local-tag");

	// The scan never takes a file left behind by a crash for a tag.
	write_local_tag_file("local/meshes/map.incomplete-write-of-a-local-tag", local_header(mesh_group, TAG('m', 'a', 'p', ' ')), "junk");
	ASSERT_TRUE(tag_files_open(nullptr, 0, NONE));
	tag_info meshes = filter();
	meshes.group_tag = mesh_group;
	EXPECT_EQ(query(meshes).size(), 1u);
	EXPECT_EQ(data_of(tag_file_find(mesh_group, TAG('m', 'a', 'p', ' '))), second);
}

TEST_F(tag_file_local_tags, byte_swapped_writes_leave_the_buffer_as_it_was)
{
	write_foundation();
	ASSERT_TRUE(start_store());
	int32_t tag_index = tag_file_new(unit_group, "numbers", 1);
	struct record { int16_t a; int32_t b; };
	// The 2 steps over the padding that the compiler puts between a and b to align b at offset 4.
	// One record thus takes 2 + 2 + 4 = 8 bytes, and the two records make 16 bytes of data.
	static const byte_swap_code codes[] = {_begin_bs_array, 1, _2byte, 2, _4byte, _end_bs_array};
	record records[2] = {{0x0102, 0x03040506}, {0x0708, 0x090A0B0C}};
	record copy[2];
	memcpy(copy, records, sizeof(records));
	ASSERT_TRUE(tag_file_write_byte_swapped(&tag_index, 0, sizeof(record), 2, records, codes));
	// The caller may go on using its records, so they have to be in the machine's own order again
	// when the write returns.
	EXPECT_EQ(memcmp(copy, records, sizeof(records)), 0);
	std::string data = data_of(tag_index);
	ASSERT_EQ(data.size(), 16u);
	EXPECT_EQ(data.substr(0, 2), "\x01\x02");
	EXPECT_EQ(data.substr(4, 4), "\x03\x04\x05\x06");
	EXPECT_EQ(data.substr(8, 2), "\x07\x08");

	// Without codes the bytes go out as they are. Offset 16 is the end of the two records, so this
	// appends.
	ASSERT_TRUE(tag_file_write_byte_swapped(&tag_index, 16, 4, 1, const_cast<char *>("abcd"), nullptr));
	EXPECT_EQ(data_of(tag_index).substr(16), "abcd");
}

TEST_F(tag_file_local_tags, copy_on_write_leaves_the_archive_untouched)
{
	std::string archived = pattern_data(30000, 9);
	write_foundation({{}, {{mesh_group, TAG('g', 'o', 'r', 'g'), "gorge", archived, 0x1234, 9, 0, "The Gorge"}}});
	const std::string archive_path = "tags/medium install";
	std::string archive_before = read_whole_file(archive_path);
	ASSERT_TRUE(start_store());

	int32_t tag_index = tag_file_find(mesh_group, TAG('g', 'o', 'r', 'g'));
	int32_t original = tag_index;
	// An archive is never written to. The store first copies all 30000 bytes to a local tag, then
	// changes four of them there, and puts the copy's index into tag_index. A caller that kept
	// using the old index would be naming a shadowed tag.
	ASSERT_TRUE(tag_file_write(&tag_index, 100, 4, "EDIT"));
	EXPECT_NE(tag_index, original) << "the caller's index names the local copy";
	EXPECT_EQ(tag_file_find(mesh_group, TAG('g', 'o', 'r', 'g')), tag_index);
	std::string expected = archived;
	expected.replace(100, 4, "EDIT");
	EXPECT_EQ(data_of(tag_index), expected);
	EXPECT_EQ(read_whole_file(local_path(mesh_group, "gorge")).substr(64), expected);
	EXPECT_EQ(read_whole_file(archive_path), archive_before);

	tag_info info;
	ASSERT_TRUE(tag_file_get_info(tag_index, &info));
	// User data and version come from the archive's header, while the type changes to local.
	EXPECT_EQ(info.user_data, 0x1234u);
	EXPECT_EQ(info.version, 9);
	EXPECT_EQ(info.type, _tag_file_type_local);
	EXPECT_FALSE(tag_file_get_info(original, &info)) << "the archive's copy is shadowed now";

	// After a remount the local copy still wins, with its header on disk.
	ASSERT_TRUE(tag_files_open(nullptr, 0, NONE));
	tag_index = tag_file_find(mesh_group, TAG('g', 'o', 'r', 'g'));
	ASSERT_TRUE(tag_file_get_info(tag_index, &info));
	EXPECT_EQ(info.type, _tag_file_type_local);
	EXPECT_EQ(info.user_data, 0x1234u);
	EXPECT_EQ(data_of(tag_index), expected);
	EXPECT_EQ(read_whole_file(archive_path), archive_before);
}

TEST_F(tag_file_local_tags, copy_on_write_refuses_when_a_local_tag_has_the_name)
{
	write_foundation({{{unit_group, TAG('k', 'n', 'i', 'g'), "knight", "archived"}}});
	// The two tags share a name but not a subgroup tag, so neither shadows the other and the
	// archive's can still be found. A local copy of it would need the file name that the local tag
	// already has, so the write is refused, and the caller's index and the local file stay as they
	// were.
	write_local_tag_file(local_path(unit_group, "knight"), local_header(unit_group, TAG('o', 't', 'h', 'r')), "local");
	ASSERT_TRUE(start_store());
	int32_t tag_index = tag_file_find(unit_group, TAG('k', 'n', 'i', 'g'));
	int32_t original = tag_index;
	log();
	EXPECT_FALSE(tag_file_write(&tag_index, 0, 1, "x"));
	EXPECT_EQ(tag_index, original);
	EXPECT_EQ(count_in_log(error_line("Warning", "tag_files",
		"can't copy monolithic tag 'knight' to local folder because a local tag already has the same name.")), 1);
	EXPECT_EQ(read_whole_file(local_path(unit_group, "knight")).substr(64), "local");
}

TEST_F(tag_file_local_tags, set_info_renames_and_writes_the_header)
{
	write_foundation();
	ASSERT_TRUE(start_store());
	int32_t knight = tag_file_new(unit_group, "knight", 1);
	int32_t archer = tag_file_new(unit_group, "archer", 1);
	ASSERT_TRUE(tag_file_write(&knight, 0, 3, "abc"));

	struct row { const char *label; const char *name; bool renamed; const char *file; };
	// All rows rename the same tag in turn, and the file column is its name after the row. Names
	// are compared without case: "KNIGHT" is the tag's own name and "Archer" belongs to the other
	// tag, so both are refused. In the last row the colon becomes "_" and the closing periods are
	// dropped.
	const row rows[] = {
		{"same name in other case", "KNIGHT", false, "knight"},
		{"another tag's name", "Archer", false, "knight"},
		{"a new name", "paladin", true, "paladin"},
		{"a name that needs the rule", "holy:paladin..", true, "holy_paladin"},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.label);
		EXPECT_EQ(tag_file_set_name(&knight, r.name), r.renamed);
		EXPECT_STREQ(tag_file_get_name(knight), r.file);
		EXPECT_TRUE(fs::exists(local_path(unit_group, r.file)));
		// A rename must bring the data along, and a refused one must leave it readable under the
		// old name.
		EXPECT_EQ(data_of(knight), "abc");
	}
	EXPECT_TRUE(fs::exists(local_path(unit_group, "archer")));
	EXPECT_FALSE(fs::exists(local_path(unit_group, "knight")));

	ASSERT_TRUE(tag_file_set_user_data(&knight, 0xCAFEF00D));
	ASSERT_TRUE(tag_file_set_version(&knight, 42));
	ASSERT_TRUE(tag_file_set_install_level(&knight, 4));
	EXPECT_FALSE(tag_file_set_install_level(&knight, 5)) << "the scan would refuse the file";
	tag_header header;
	// Read from the disk without closing or remounting first: each setter has to write the header
	// at once. The data behind it must not move.
	std::string bytes = read_whole_file(local_path(unit_group, "holy_paladin"));
	memcpy(&header, bytes.data(), sizeof(header));
	byte_swap_structures(&tag_header_definition, &header, 1);
	EXPECT_EQ(header.user_data, 0xCAFEF00Du);
	EXPECT_EQ(header.version, 42);
	EXPECT_EQ(header.install_level, 4);
	EXPECT_EQ(bytes.substr(64), "abc");

	// The changes survive a remount, found by the same identity.
	tag subgroup_tag = tag_file_get_subgroup_tag(knight);
	ASSERT_TRUE(tag_files_open(nullptr, 0, NONE));
	tag_info info;
	ASSERT_TRUE(tag_file_get_info(tag_file_find(unit_group, subgroup_tag), &info));
	EXPECT_STREQ(info.name, "holy_paladin");
	EXPECT_EQ(info.version, 42);
	EXPECT_EQ(info.size, 3);
	(void)archer;

	// The group cannot change.
	int32_t tag_index = tag_file_find(unit_group, subgroup_tag);
	// The info was just read from this tag and differs only in the group, so nothing else can be
	// the reason for the refusal.
	info.group_tag = sound_group;
	EXPECT_FALSE(tag_file_set_info(&tag_index, &info));
}

TEST_F(tag_file_local_tags, delete_refusals)
{
	write_foundation({{{unit_group, TAG('a', 'r', 'c', 'h'), "archived", "a"}}});
	ASSERT_TRUE(start_store());
	int32_t archived = tag_file_find(unit_group, TAG('a', 'r', 'c', 'h'));
	log();
	EXPECT_FALSE(tag_file_delete(archived));
	EXPECT_EQ(count_in_log(error_line("Warning", "tag_files", "can't delete 'archived' because it is not a local tag.")), 1);
	error_consume();

	// The new tag has the archived tag's name and so takes over its identity. That shadows the
	// archived one, and deleting it is now refused for that reason too. Its header keeps its slot
	// and identifier meanwhile, so the old index is good again once the local tag is gone.
	int32_t local = tag_file_new(unit_group, "archived", 1);
	EXPECT_FALSE(tag_file_delete(archived)) << "shadowed";
	EXPECT_TRUE(tag_file_delete(local));
	EXPECT_EQ(tag_file_find(unit_group, TAG('a', 'r', 'c', 'h')), archived);
}

// The scan of the local folders ---------------------------------------------------------

TEST_F(tag_file_local_tags, scan_skips_what_is_not_a_local_tag)
{
	write_foundation();
	struct row
	{
		const char *label;
		const char *name;
		// Changes one thing in a header that is otherwise valid, so a refused row shows which rule
		// refused it. It runs before the swap and can use plain numbers.
		void (*damage)(tag_header *header);
		size_t header_bytes;
		bool taken;
	};
	const row rows[] = {
		{"valid", "valid", [](tag_header *) {}, 64, true},
		{"exactly 31 characters", "1234567890123456789012345678901", [](tag_header *) {}, 64, true},
		{"no data", "empty", [](tag_header *) {}, 64, true},
		{"63 bytes", "short", [](tag_header *) {}, 63, false},
		{"offset 63", "offset low", [](tag_header *h) { h->offset = 63; }, 64, false},
		{"offset 65", "offset high", [](tag_header *h) { h->offset = 65; }, 64, false},
		{"owner 0", "owned", [](tag_header *h) { h->owner_index = 0; }, 64, false},
		{"install level 5", "level five", [](tag_header *h) { h->install_level = 5; }, 64, false},
		{"install level -1", "level none", [](tag_header *h) { h->install_level = -1; }, 64, true},
		{"install level -2", "level minus two", [](tag_header *h) { h->install_level = -2; }, 64, false},
		{"type 3", "typed", [](tag_header *h) { h->type = 3; }, 64, false},
		{"other group", "sound", [](tag_header *h) { h->group_tag = sound_group; }, 64, false},
		{"signature", "signed", [](tag_header *h) { h->signature = TAG('v', 'a', 'e', '1'); }, 64, false},
		{"32 characters", "12345678901234567890123456789012", [](tag_header *) {}, 64, false},
		{"trailing period", "dotted.", [](tag_header *) {}, 64, false},
		{"vertical bar", "a|b", [](tag_header *) {}, 64, false},
	};
	// Counts up from "scaa", so each file has an identity of its own and none can shadow another.
	// The second loop starts at the same value and goes through the rows in the same order, which
	// leads it to the same tags.
	tag subgroup = TAG('s', 'c', 'a', 'a');
	fs::create_directories("local/units");
	for (const row &r : rows)
	{
		tag_header header = local_header(unit_group, subgroup++);
		// The stored name differs from every file name, which shows below that the scan names a
		// tag after its file.
		strcpy(header.name, "ignored");
		r.damage(&header);
		byte_swap_structures(&tag_header_definition, &header, 1);
		std::string bytes(reinterpret_cast<const char *>(&header), r.header_bytes);
		// The 63-byte file must get no data, or it would be long enough to hold a header and would
		// no longer test the length. The file "empty" stays a bare header, which is a valid tag of
		// size 0.
		if (r.header_bytes == 64 && strcmp(r.name, "empty") != 0) bytes += "data";
		write_whole_file(local_path(unit_group, r.name), bytes);
	}
	fs::create_directory("local/units/a folder");
	ASSERT_TRUE(start_store());
	log();

	subgroup = TAG('s', 'c', 'a', 'a');
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.label);
		int32_t tag_index = tag_file_find(unit_group, subgroup++);
		EXPECT_EQ(tag_index != NONE, r.taken);
		if (tag_index == NONE) continue;
		EXPECT_STREQ(tag_file_get_name(tag_index), r.name) << "the file's name, not the stored one";
		// strcmp gives 0 only for "empty", so that row expects no data and the others expect
		// "data".
		EXPECT_EQ(data_of(tag_index), strcmp(r.name, "empty") ? "data" : "");
	}
	for (const std::string &line : log()) ADD_FAILURE() << "nothing is reported: " << line;
}

TEST_F(tag_file_local_tags, scan_gives_groups_kept_beside_the_program_their_own_folder)
{
	write_foundation();
	write_local_tag_file("preferences/drevlund", local_header(preferences_group, TAG('d', 'r', 'e', 'v')), "prefs");
	// All three files have valid headers, so the folder alone decides. Preferences are looked for
	// beside "local", so one inside it is passed over, and the folder of saved games is not
	// scanned at all.
	write_local_tag_file("local/preferences/misplaced", local_header(preferences_group, TAG('m', 'i', 's', 'p')), "no");
	write_local_tag_file("saved games/game", local_header(TAG('s', 'a', 'v', 'e'), TAG('g', 'a', 'm', 'e')), "not scanned");
	ASSERT_TRUE(start_store());
	EXPECT_EQ(data_of(tag_file_find(preferences_group, TAG('d', 'r', 'e', 'v'))), "prefs");
	EXPECT_EQ(tag_file_find(preferences_group, TAG('m', 'i', 's', 'p')), NONE);
	EXPECT_EQ(tag_file_find(TAG('s', 'a', 'v', 'e'), TAG('g', 'a', 'm', 'e')), NONE);
}

TEST_F(tag_file_local_tags, only_one_local_file_is_open_at_a_time)
{
	write_foundation();
	ASSERT_TRUE(start_store());
	int32_t a = tag_file_new(unit_group, "a", 1);
	int32_t b = tag_file_new(unit_group, "b", 1);
	ASSERT_TRUE(tag_file_write(&a, 0, 1, "a"));
	// The second write starts at offset 1 and leaves the tag's file open, which
	// single_file_tag_index records. Writing to b then has to close it and take over the one
	// handle.
	ASSERT_TRUE(tag_file_write(&a, 1, 1, "A"));
	EXPECT_EQ(tag_file_globals.single_file_tag_index, a);
	ASSERT_TRUE(tag_file_write(&b, 0, 1, "b"));
	ASSERT_TRUE(tag_file_write(&b, 1, 1, "B"));
	EXPECT_EQ(tag_file_globals.single_file_tag_index, b);
	tag_file_close_local();
	EXPECT_EQ(tag_file_globals.single_file_tag_index, NONE);
	// Reading after the close opens each file again by itself, and both writes to each tag are
	// there.
	EXPECT_EQ(data_of(a), "aA");
	EXPECT_EQ(data_of(b), "bB");
}

TEST_F(tag_file_local_tags, a_full_table_refuses_further_headers)
{
	write_foundation();
	ASSERT_TRUE(start_store());
	// Fill the table by hand; only the last free slot stays.
	data_array *headers = &tag_file_globals.tag_headers;
	while (headers->total_count < MAXIMUM_TAG_HEADERS - 1) ASSERT_NE(datum_new(headers), NONE);
	// Takes the one slot left. The next create finds the table full and must fail before it makes
	// a file, or the scan would find a tag at the next mount that the caller was told did not
	// exist.
	int32_t last = tag_file_new(unit_group, "last", 1);
	EXPECT_NE(last, NONE);
	log();
	EXPECT_EQ(tag_file_new(unit_group, "one too many", 1), NONE);
	EXPECT_EQ(count_in_log(error_line("Array Full", "tag_files", "there are no more free tag_headers for 'one too many'")), 1);
	EXPECT_FALSE(fs::exists(local_path(unit_group, "one too many"))) << "no file without its tag";
}


// Failures of the file system ---------------------------------------------------------

using tag_file_failures = tag_store_test;

TEST_F(tag_file_failures, folders_that_cannot_be_created_are_reported)
{
	// A current folder that no longer exists refuses every new entry.
	fs::create_directory("gone");
	// Once the current folder is removed, relative paths can't be created any more, which makes
	// each of the store's folders fail, even for the superuser.
	ASSERT_EQ(chdir("gone"), 0);
	fs::remove(fs::current_path());
	// Failing to create the folders is reported but does not fail the start, so this is true while
	// each folder has its own line in the log.
	EXPECT_TRUE(tag_files_initialize());
	for (const char *folder : {"local", "plugins", "tags"})
	{
		SCOPED_TRACE(folder);
		EXPECT_EQ(count_in_log(error_line("File system Create", "tag_files", std::string("couldn't create tags folder '") + folder + "': No such file or directory")), 1);
	}
	error_consume();
	// Outside the loop, folder is the fixture's scratch folder again. The test has to go back
	// there, because the current folder no longer exists and the clean-up could not work from it.
	ASSERT_EQ(chdir(folder.path().c_str()), 0);
}

TEST_F(tag_file_failures, local_files_that_cannot_be_made_or_opened)
{
	write_foundation();
	ASSERT_TRUE(start_store());

	// The group folder cannot be made where "local" is a file.
	fs::remove_all("local");
	write_whole_file("local", "not a folder");
	// Here the step that makes the group folder fails. In the next case "local/units" exists,
	// though as a file, so that step passes and the failure comes when the temporary file is
	// created.
	EXPECT_EQ(tag_file_new(unit_group, "knight", 1), NONE);
	EXPECT_EQ(count_in_log(error_line("File system Create", "tag_files", "couldn't create tag subfolder 'local/units': Not a directory")), 1);
	error_consume();

	// The file cannot be made where a file stands in for the group folder.
	fs::remove("local");
	fs::create_directory("local");
	write_whole_file("local/units", "not a folder");
	EXPECT_EQ(tag_file_new(unit_group, "knight", 1), NONE);
	EXPECT_EQ(count_in_log(error_line("File system Create", "tag_files", "couldn't create 'local/units/knight.incomplete-write-of-a-local-tag' to write local tag 'knight': Not a directory")), 1);
	error_consume();
	fs::remove("local/units");

	// A file gone behind the store's back cannot be opened; the message names
	// it and says why.
	int32_t walk = tag_file_new(TAG('a', 'n', 'i', 'm'), "walk.cycle", 1);
	ASSERT_NE(walk, NONE);
	// An open descriptor would still read the file after its name is gone, so it is closed first
	// to force a new open.
	tag_file_close_local();
	fs::remove("local/model animations/walk.cycle");
	char buffer[1];
	// Even a read of no bytes opens the file, so the missing file is noticed.
	EXPECT_FALSE(tag_file_read(walk, 0, 0, buffer));
	EXPECT_EQ(count_in_log(error_line("File system Open", "tag_files", "couldn't open local tag file 'local/model animations/walk.cycle' for reading: No such file or directory.")), 1);
	error_consume();

	// A file that cannot be deleted comes back at the next mount; its header goes now.
	int32_t knight = tag_file_new(unit_group, "knight", 1);
	ASSERT_NE(knight, NONE);
	tag_file_close_local();
	fs::remove("local/units/knight");
	// A folder with something in it can't be removed as a file, so the delete fails on the disk.
	// It still returns true and only logs the failure: the header is freed and the index names
	// nothing from then on.
	fs::create_directories("local/units/knight/inside");
	EXPECT_TRUE(tag_file_delete(knight));
	EXPECT_EQ(count_in_log(error_line("File system Create", "tag_files", "couldn't delete local tag file 'local/units/knight'")), 1);
	EXPECT_STREQ(tag_file_get_name(knight), "<unknown>");
	error_consume();
}

} // namespace
