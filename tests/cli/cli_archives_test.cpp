// cli_archives_test.cpp: tags, check and cat on a data folder made by
// make-data, with archives from the engine's writer and local tag files
// added by the tests.

#include "cli_test_support.h"

#include <algorithm>
#include <sys/stat.h>
#include <functional>

namespace {

// The tag that tests put where it does not belong or damage: 100 bytes of data, version 2. Its
// group is 'scen', whose folder is local/scenery.
const fixture_tag rock = {"scen", "rock", "rock", 2, std::string(100, 'r')};

fixture_tag rock_tag()
{
	return rock;
}

// A data folder as make-data leaves it, with empty install files, then:
//   tags/small install   mesh 'barr' "barrier" (small data)
//   tags/large install   mesh 'barr' "barrier" (large data): wins over small
//   plugins/extras.plg   a patch (version 2), so the editor mounts it:
//                        mesh 'grgo' "great gorge", text 'big ' "big blob"
//                        (larger than the read-ahead window), conn 'post'
//   plugins/ordinary.plg an ordinary plugin: not mounted without a game
//   local/meshes/great gorge   mesh 'grgo': shadows the patch's
//   preferences/drevlund       pref 'drev'
class sample_folder_test : public ::testing::Test
{
protected:
	// Members are initialised in the order they are declared, so scratch has to stay above data,
	// whose initialiser calls it.
	scratch_folder scratch;
	std::string data = scratch.file("data");

	// Tags that share a group and subgroup differ in size (300 and 500 bytes for 'barr', 1000 and
	// 2000 for 'grgo'), so the size column alone tells which of them won.
	fixture_tag small_barrier = {"mesh", "barr", "barrier", 11, binary_data(300, 1), 0};
	fixture_tag large_barrier = {"mesh", "barr", "barrier", 11, binary_data(500, 2), 2};
	fixture_tag patch_gorge = {"mesh", "grgo", "great gorge", 11, binary_data(1000, 3)};
	fixture_tag big_blob = {"text", "big ", "big blob", 1, binary_data(40000, 4)};
	fixture_tag post = {"conn", "post", "post", 1, binary_data(32, 5)};
	fixture_tag ordinary = {"text", "ordi", "ordinary", 1, binary_data(10, 6)};
	fixture_tag local_gorge = {"mesh", "grgo", "great gorge", 11, binary_data(2000, 7)};
	fixture_tag preferences = {"pref", "drev", "drevlund", 1, binary_data(80, 8)};

	// googletest builds a new fixture and calls this for each test, so a test may damage or delete
	// whatever it likes in the folder.
	void SetUp() override
	{
		// This goes first because the archives below replace two of the empty install files it
		// makes, and because the plugins and preferences folders are expected to exist by then.
		ASSERT_TRUE(make_empty_data_folder(data));
		write_archive(data + "/tags/small install", _tag_file_type_install, {small_barrier});
		write_archive(data + "/tags/large install", _tag_file_type_install, {large_barrier});
		write_archive(data + "/plugins/extras.plg", _tag_file_type_plugin, {patch_gorge, big_blob, post}, 2, "example.org/extras");
		write_archive(data + "/plugins/ordinary.plg", _tag_file_type_plugin, {ordinary});
		std::filesystem::create_directories(data + "/local/meshes");
		write_whole_file(data + "/local/meshes/great gorge", local_tag_bytes(local_gorge));
		write_whole_file(data + "/preferences/drevlund", local_tag_bytes(preferences));
	}

	// The local map's data is not a map anyone can load, so check fails the
	// folder while it is there; tests of other checks take it away.
	void drop_local_map() { std::filesystem::remove(data + "/local/meshes/great gorge"); }

	// The listing of tags, one row of fields per tag.
	std::vector<std::vector<std::string>> listing(const std::vector<std::string> &extra = {})
	{
		std::vector<std::string> arguments = {"tags", data};
		arguments.insert(arguments.end(), extra.begin(), extra.end());
		cli_result result = run_cli(arguments);
		// EXPECT and not ASSERT: googletest's ASSERT macros return without a value, so they can't
		// be used in a function that returns the rows.
		EXPECT_EQ(result.exit_code, 0) << result.err;
		std::vector<std::vector<std::string>> rows;
		for (const std::string &line : split_lines(result.out)) rows.push_back(split_tabs(line));
		return rows;
	}
};

// Compares the listing with the five tags that should win out of the eight in the folder. The rows
// are looked up by group and subgroup, so their order is not checked.
TEST_F(sample_folder_test, tags_lists_the_winning_tags_with_their_source)
{
	struct expected_row
	{
		const fixture_tag *tag;
		std::string source;
	};
	std::vector<expected_row> expected = {
		{&post, "plugins/extras.plg"},
		{&local_gorge, "local"},
		{&large_barrier, "tags/large install"},
		{&preferences, "local"},
		{&big_blob, "plugins/extras.plg"},
	};
	std::vector<std::vector<std::string>> rows = listing();
	// The exact count is what proves the losers absent: the small 'barr', the patch's 'grgo' and
	// the unmounted 'ordi' would each add a row.
	ASSERT_EQ(rows.size(), expected.size());
	for (const expected_row &row : expected)
	{
		SCOPED_TRACE(row.tag->name);
		auto found = std::find_if(rows.begin(), rows.end(), [&](const std::vector<std::string> &fields) {
			// A row has six fields: group, subgroup, name, version, data size and source. The
			// count is tested first so that a shorter row is never indexed.
			return fields.size() == 6 && fields[0] == row.tag->group && fields[1] == row.tag->subgroup;
		});
		ASSERT_NE(found, rows.end());
		EXPECT_EQ((*found)[2], row.tag->name);
		EXPECT_EQ((*found)[3], std::to_string(row.tag->version));
		EXPECT_EQ((*found)[4], std::to_string(row.tag->data.size()));
		EXPECT_EQ((*found)[5], row.source);
	}
}

// A group can be given by its code or by its folder's name. Both forms must list the same two
// meshes, 'barr' and 'grgo'.
TEST_F(sample_folder_test, tags_of_one_group)
{
	for (const char *group : {"mesh", "meshes"})
	{
		SCOPED_TRACE(group);
		std::vector<std::vector<std::string>> rows = listing({"--group", group});
		ASSERT_EQ(rows.size(), 2u);
		for (const std::vector<std::string> &row : rows) EXPECT_EQ(row[0], "mesh");
	}
	// The value may also follow an equals sign. A known group without tags gives an empty listing
	// and exit code 0, whereas an unknown one such as 'nope' is refused with 2 (see
	// bad_arguments).
	std::vector<std::vector<std::string>> rows = listing({"--group=.256"});
	EXPECT_TRUE(rows.empty());
}

// A tab inside a name has to come out escaped as \x09. Printed raw it would split the name in two,
// and the row would have seven fields instead of six.
TEST_F(sample_folder_test, names_cannot_break_the_listing)
{
	fixture_tag odd = {"scen", "odd ", "tab\there", 2, "x"};
	std::filesystem::create_directories(data + "/local/scenery");
	write_whole_file(data + "/local/scenery/tab\there", local_tag_bytes(odd));
	std::vector<std::vector<std::string>> rows = listing({"--group", "scen"});
	ASSERT_EQ(rows.size(), 1u);
	EXPECT_EQ(rows[0], (std::vector<std::string>{"scen", "odd ", "tab\\x09here", "2", "1", "local"}));
}

// Shadowing is decided by what is on disk when the command runs: once the 2000-byte local map is
// gone, the listing falls back to the patch's 1000-byte copy.
TEST_F(sample_folder_test, a_deleted_local_tag_uncovers_the_archive_tag)
{
	std::filesystem::remove(data + "/local/meshes/great gorge");
	std::vector<std::vector<std::string>> rows = listing({"--group", "mesh"});
	auto gorge = std::find_if(rows.begin(), rows.end(), [](const std::vector<std::string> &row) { return row[1] == "grgo"; });
	ASSERT_NE(gorge, rows.end());
	EXPECT_EQ((*gorge)[4], std::to_string(patch_gorge.data.size()));
	EXPECT_EQ((*gorge)[5], "plugins/extras.plg");
}

TEST_F(sample_folder_test, tags_and_cat_leave_the_folder_as_it_was)
{
	// A folder without "plugins" must not get one either.
	std::filesystem::remove_all(data + "/plugins");
	// Taken once, after the plugins folder is removed, and compared after each command, so a
	// change made by one command can't become the baseline for the next.
	std::map<std::string, std::string> before = folder_snapshot(data);
	std::vector<std::vector<std::string>> commands = {
		{"tags", data},
		{"tags", data, "--group", "pref"},
		{"cat", data, "mesh", "grgo"},
		{"cat", data, "mesh", "barr"},
		{"check", data},
	};
	for (const std::vector<std::string> &command : commands)
	{
		SCOPED_TRACE(command[0]);
		cli_result result = run_cli(command);
		// The local map's data loads as no map; check says so.
		EXPECT_EQ(result.exit_code, command[0] == "check" ? 1 : 0) << result.err;
		EXPECT_EQ(folder_snapshot(data), before);
	}
	// Names the things that must not appear as a side effect: the engine's log, a local/tools
	// folder and the plugins folder removed above.
	EXPECT_FALSE(std::filesystem::exists(data + "/" LOG_FILE_NAME));
	EXPECT_FALSE(std::filesystem::exists(data + "/local/tools"));
	EXPECT_FALSE(std::filesystem::exists(data + "/plugins"));
}

// cat must write the data alone, without the tag header, and from the same winner that the listing
// shows. The rows also cover the ways to spell a group and a subgroup.
TEST_F(sample_folder_test, cat_writes_the_winning_tags_bytes)
{
	struct row
	{
		std::vector<std::string> arguments;
		const fixture_tag *tag;
	};
	// 'big' is padded with a space to four characters, and \x62 is the escape for 'b', so all
	// three spellings name the subgroup 'big '.
	std::vector<row> rows = {
		{{"mesh", "grgo"}, &local_gorge},
		{{"meshes", "grgo"}, &local_gorge},
		{{"mesh", "barr"}, &large_barrier},
		{{"text", "big "}, &big_blob},
		{{"text", "big"}, &big_blob},
		{{"text", "\\x62ig "}, &big_blob},
		{{"conn", "post"}, &post},
		{{"pref", "drev"}, &preferences},
	};
	for (const row &one : rows)
	{
		SCOPED_TRACE(one.arguments[0] + " " + one.arguments[1]);
		cli_result result = run_cli({"cat", data, one.arguments[0], one.arguments[1]});
		EXPECT_EQ(result.exit_code, 0) << result.err;
		EXPECT_EQ(result.out.size(), one.tag->data.size());
		// Compared through EXPECT_TRUE so that a mismatch doesn't print up to 40000 bytes of
		// binary data; the size check above gives a readable hint instead.
		EXPECT_TRUE(result.out == one.tag->data);
		EXPECT_EQ(result.err, "");
	}
}

TEST_F(sample_folder_test, check_passes_a_sound_folder)
{
	drop_local_map();
	cli_result result = run_cli({"check", data});
	EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
	// The two plugins include ordinary.plg, which is checked though the editor doesn't mount it.
	// The one local tag is the preferences tag, as the map has just been dropped.
	EXPECT_EQ(result.out, "'" + data + "': no problems found (5 install files, 2 plugins, 1 local tag)\n");
	EXPECT_EQ(result.err, "");
}

// The local map is a well-formed tag whose data is no map, so this failure comes from loading it
// and not from checking its header. check_one_file accepts the very same file.
TEST_F(sample_folder_test, check_fails_a_local_map_the_editor_cannot_load)
{
	cli_result result = run_cli({"check", data});
	EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
	std::vector<std::string> lines = split_lines(result.out);
	ASSERT_EQ(lines.size(), 2u) << result.out;
	// rfind with position 0 only matches at the start of the line, so this is a prefix test. The
	// reason after the colon is left open.
	EXPECT_EQ(lines[0].rfind("the meshes tag 'great gorge' (grgo) can't be loaded as the editor loads it: ", 0), 0u) << lines[0];
	EXPECT_EQ(lines[1], "'" + data + "': 1 problem found");
}

// Things the editor ignores give warnings but no problems: the exit code stays 0, and the counts
// in the last line are those of the untouched folder.
TEST_F(sample_folder_test, check_warns_of_what_the_editor_ignores)
{
	drop_local_map();
	std::filesystem::create_directories(data + "/local/stuff");
	write_archive(data + "/tags/spare install", _tag_file_type_install, {rock_tag()});
	write_archive(data + "/plugins/cache", _tag_file_type_cache, {rock_tag()});
	cli_result result = run_cli({"check", data});
	EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
	EXPECT_EQ(split_lines(result.out), (std::vector<std::string>{
		"warning: '" + data + "/tags/spare install' is not one of the five install files; the editor does not read it",
		"warning: '" + data + "/plugins/cache' has type 4, so the editor ignores it (plugins have type 2 or 6)",
		"warning: '" + data + "/local/stuff' is not the folder of any tag group; the editor ignores it",
		"'" + data + "': no problems found (5 install files, 2 plugins, 1 local tag)",
	}));
}

// One damage per row, done to the sample folder; check must name it and
// fail, and a damaged local tag must be missing from the listing too, as
// the store skips it.
struct damage_row
{
	// Shown when a row fails, and also the key by which check_names_every_damage_at_once picks its
	// rows, so renaming a row means changing it there too.
	const char *name;
	std::function<void(const std::string &data)> damage;
	std::string expected; // in check's report; $ stands for the data folder
	// Left null for the archive rows, which skips the listing. For a bad file name it is the name
	// the tag might otherwise be listed under: 'rock_2' for 'rock:2', 'rock' for 'rock.', and 31
	// letters out of 32.
	const char *hidden_tag = nullptr; // a name tags must not list
};

static std::string read_file(const std::string &path)
{
	return read_whole_file(path);
}

// Rewrites the whole file with the patched bytes, so a patch may change the length as well as the
// contents; several rows cut off the last byte.
static void patch_file(const std::string &path, const std::function<void(std::string *bytes)> &patch)
{
	std::string bytes = read_file(path);
	patch(&bytes);
	write_whole_file(path, bytes);
}

// Where the n-th tag header of an archive starts.
static size_t archive_tag_header(const std::string &bytes, int index)
{
	// An archive starts with a 128-byte header, followed by 112-byte records, as many as the
	// 16-bit number at offset 100 says, and then the 64-byte tag headers. With one record, tag
	// header 2 starts at 128 + 112 + 2 * 64 = 368.
	return 128 + 112 * static_cast<size_t>(big_endian_16(bytes, 100)) + 64 * static_cast<size_t>(index);
}

// Writes a local tag at any path, making its folders first. The patch works on the finished bytes,
// header included, so it can spoil a field that local_tag_bytes fills in correctly. Without a
// patch only the path can be wrong.
static void write_local(const std::string &path, const fixture_tag &fixture, const std::function<void(std::string *bytes)> &patch = nullptr)
{
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	std::string bytes = local_tag_bytes(fixture);
	if (patch) patch(&bytes);
	write_whole_file(path, bytes);
}


// Each row must cause exactly one problem, since check_names_each_damage looks for "1 problem
// found". A new row that trips two checks would fail there even if its own message appears.
static std::vector<damage_row> damage_rows()
{
	// The rows capture this by value with [=], because their lambdas run after this function has
	// returned.
	const std::string extras = "/plugins/extras.plg";
	// The rows for local tags patch fixed offsets in the 64-byte tag header, as their messages
	// confirm: byte 3 ends the type, 44 starts the data offset, 58 is the install level, 59 the
	// owner index and 60 to 63 the signature. A valid file has type 0, offset 64, owner 255 and
	// signature 'vae2'.
	return {
		{"plugin one byte short", [=](const std::string &data) { patch_file(data + extras, [](std::string *bytes) { bytes->pop_back(); }); },
			"the monolithic file '$/plugins/extras.plg' had a bad header"},
		{"plugin signature", [=](const std::string &data) { patch_file(data + extras, [](std::string *bytes) { (*bytes)[127] = '3'; }); },
			"the monolithic file '$/plugins/extras.plg' had a bad header"},
		{"plugin tag one byte past the end",
			[=](const std::string &data) {
				patch_file(data + extras, [](std::string *bytes) {
					// The 16-bit number at offset 102 is the tag count, so with the three tags of
					// extras.plg this finds the header of index 2. The last tag is chosen because
					// its data ends where the file ends.
					size_t last = archive_tag_header(*bytes, big_endian_16(*bytes, 102) - 1);
					// One more in this field is enough to make the tag's data reach a byte beyond
					// the file, which tests the exact boundary.
					put_big_endian_32(bytes, last + 48, big_endian_32(*bytes, last + 48) + 1);
				});
			},
			"found an invalid tag in the monolithic file '$/plugins/extras.plg'"},
		{"plugin tag signature",
			[=](const std::string &data) { patch_file(data + extras, [](std::string *bytes) { (*bytes)[archive_tag_header(*bytes, 0) + 60] = 'x'; }); },
			"found an invalid tag in the monolithic file '$/plugins/extras.plg'"},
		{"plugin data byte", [=](const std::string &data) { patch_file(data + extras, [](std::string *bytes) { bytes->back() ^= 0x01; }); },
			"the monolithic file '$/plugins/extras.plg' has a bad checksum of its tags' data"},
		{"plugin header checksum", [=](const std::string &data) { patch_file(data + extras, [](std::string *bytes) { (*bytes)[119] ^= 0x80; }); },
			"the monolithic file '$/plugins/extras.plg' has a bad header checksum"},
		{"plugin with a bad name",
			[=](const std::string &data) { std::filesystem::copy_file(data + extras, data + "/plugins/what?.plg"); },
			"the monolithic file '$/plugins/what?.plg' has a bad name"},
		{"install file one byte short",
			[](const std::string &data) { patch_file(data + "/tags/large install", [](std::string *bytes) { bytes->pop_back(); }); },
			"the monolithic file '$/tags/large install' had a bad header"},
		{"install file too short for a header",
			[](const std::string &data) { write_whole_file(data + "/tags/medium install", "dng2"); },
			"the monolithic file '$/tags/medium install' has no header"},
		{"install file missing", [](const std::string &data) { std::filesystem::remove(data + "/tags/international large install"); },
			"the install file '$/tags/international large install' is missing"},
		{"install file of plugin type",
			[](const std::string &data) { write_archive(data + "/tags/small install", _tag_file_type_plugin, {rock}); },
			"the install file '$/tags/small install' has type 2"},
		{"local tag shorter than its header",
			[](const std::string &data) {
				std::filesystem::create_directories(data + "/local/scenery");
				// 63 bytes is the longest file that still can't hold a 64-byte tag header.
				write_whole_file(data + "/local/scenery/rock", std::string(63, 'x'));
			},
			"the local tag file '$/local/scenery/rock' is not a valid tag: it is shorter (63 bytes) than a tag header (64 bytes)", "rock"},
		{"local tag offset", [](const std::string &data) { write_local(data + "/local/scenery/rock", rock, [](std::string *b) { put_big_endian_32(b, 44, 128); }); },
			"the local tag file '$/local/scenery/rock' is not a valid tag: its header's data offset is 128, not 64", "rock"},
		{"local tag in another group's folder", [](const std::string &data) { write_local(data + "/local/units/rock", rock); },
			"the local tag file '$/local/units/rock' is not a valid tag: its header's group is 'scen' but it lies in the folder of group 'unit'", "rock"},
		{"local tag signature", [](const std::string &data) { write_local(data + "/local/scenery/rock", rock, [](std::string *b) { (*b)[63] = '3'; }); },
			"the local tag file '$/local/scenery/rock' is not a valid tag: its header's signature is 'vae3', not 'vae2'", "rock"},
		{"local tag owner", [](const std::string &data) { write_local(data + "/local/scenery/rock", rock, [](std::string *b) { (*b)[59] = 3; }); },
			"the local tag file '$/local/scenery/rock' is not a valid tag: its header's owner index is 3, not 255", "rock"},
		{"local tag install level", [](const std::string &data) { write_local(data + "/local/scenery/rock", rock, [](std::string *b) { (*b)[58] = 5; }); },
			"the local tag file '$/local/scenery/rock' is not a valid tag: its header's install level is 5, not -1 to 4", "rock"},
		{"local tag type", [](const std::string &data) { write_local(data + "/local/scenery/rock", rock, [](std::string *b) { (*b)[3] = 3; }); },
			"the local tag file '$/local/scenery/rock' is not a valid tag: its header's type is 3, not 0", "rock"},
		{"local tag name with a colon", [](const std::string &data) { write_local(data + "/local/scenery/rock:2", rock); },
			"the local tag file '$/local/scenery/rock:2' is not a valid tag: its file name is not a valid tag name", "rock_2"},
		{"local tag name ending in a period", [](const std::string &data) { write_local(data + "/local/scenery/rock.", rock); },
			"the local tag file '$/local/scenery/rock.' is not a valid tag: its file name is not a valid tag name", "rock"},
		{"local tag name of 32 characters", [](const std::string &data) { write_local(data + "/local/scenery/" + std::string(32, 'r'), rock); },
			"the local tag file '$/local/scenery/" + std::string(32, 'r') + "' is not a valid tag: its file name is not a valid tag name",
			"rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr"},
		{"preference tag of another group", [](const std::string &data) { write_local(data + "/preferences/rock", rock); },
			"the local tag file '$/preferences/rock' is not a valid tag: its header's group is 'scen' but it lies in the folder of group 'pref'", "rock"},
	};
}

static std::string with_folder(std::string text, const std::string &data)
{
	// The search starts again from the beginning after each replacement, so data itself must not
	// contain '$', or the loop would not end.
	for (size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, data);
	return text;
}

TEST_F(sample_folder_test, check_names_each_damage)
{
	// The local map would add a problem of its own and break the "1 problem found" below.
	drop_local_map();
	const std::vector<damage_row> rows = damage_rows();
	for (const damage_row &row : rows)
	{
		SCOPED_TRACE(row.name);
		// Each row damages its own copy of the folder, which goes away at the end of the turn, so
		// damages never add up and the fixture's folder stays whole for the next copy.
		scratch_folder copy;
		std::string damaged = copy.file("data");
		std::filesystem::copy(data, damaged, std::filesystem::copy_options::recursive);
		row.damage(damaged);

		cli_result result = run_cli({"check", damaged});
		EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
		EXPECT_NE(result.out.find(with_folder(row.expected, damaged)), std::string::npos) << result.out;
		// The singular form matters: "11 problems found" does not contain this text, so it matches
		// a count of exactly one.
		EXPECT_NE(result.out.find("1 problem found"), std::string::npos) << result.out;

		if (row.hidden_tag)
		{
			cli_result tags = run_cli({"tags", damaged});
			// A damaged local tag is left out of the listing without failing the command, unlike a
			// damaged install file, which makes tags exit with 1 (see
			// tags_reports_a_damaged_install_file).
			EXPECT_EQ(tags.exit_code, 0) << tags.err;
			// The tabs on both sides match the whole name column, so a longer name that merely
			// contains the hidden one doesn't count.
			EXPECT_EQ(tags.out.find(std::string("\t") + row.hidden_tag + "\t"), std::string::npos) << tags.out;
		}
	}
}

// One damaged file must not stop check from looking at the others. Here the damages pile up in the
// fixture's own folder and all have to be reported in one run.
TEST_F(sample_folder_test, check_names_every_damage_at_once)
{
	drop_local_map();
	const std::vector<damage_row> rows = damage_rows();
	std::vector<std::string> expected;
	// Rows that damage the same file are left to the test above.
	for (const char *name : {"plugin data byte", "install file one byte short", "install file missing", "local tag offset", "preference tag of another group"})
	{
		auto row = std::find_if(rows.begin(), rows.end(), [&](const damage_row &one) { return !strcmp(one.name, name); });
		// Stops the test if a row was renamed or removed; the next line would otherwise
		// dereference the end iterator.
		ASSERT_NE(row, rows.end());
		row->damage(data);
		expected.push_back(with_folder(row->expected, data));
	}
	cli_result result = run_cli({"check", data});
	EXPECT_EQ(result.exit_code, 1);
	for (const std::string &line : expected) EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
	// One problem for each of the five rows, which works because they touch five different files.
	EXPECT_NE(result.out.find("5 problems found"), std::string::npos) << result.out;
}

// An install file that can't be used is reported on standard error and fails the command, yet the
// tags of the other archives are still listed on standard output.
TEST_F(sample_folder_test, tags_reports_a_damaged_install_file)
{
	patch_file(data + "/tags/large install", [](std::string *bytes) { bytes->pop_back(); });
	cli_result result = run_cli({"tags", data, "--group", "mesh"});
	EXPECT_EQ(result.exit_code, 1);
	EXPECT_NE(result.err.find("the monolithic file '" + data + "/tags/large install' had a bad header"), std::string::npos) << result.err;
	// The small install's tag is all that is left of 'barr'.
	EXPECT_NE(result.out.find("mesh\tbarr\tbarrier\t11\t300\ttags/small install\n"), std::string::npos) << result.out;
}

// Given a file instead of a folder, check has to tell by itself whether it is an archive or a
// local tag, and describes it in one line. The data of a tag is not loaded as a map here, so
// 'great gorge' passes.
TEST_F(sample_folder_test, check_one_file)
{
	// This file lies outside a data folder, so there is no group folder for its header to disagree
	// with.
	write_local(scratch.file("loose rock"), rock);
	write_whole_file(scratch.file("empty"), "");
	// Named as the engine's log, which must not be written over.
	std::filesystem::copy_file(data + "/plugins/extras.plg", scratch.file(LOG_FILE_NAME));
	struct row
	{
		std::string path;
		int exit_code;
		std::string expected;
	};
	std::vector<row> rows = {
		{data + "/plugins/extras.plg", 0, "'$/plugins/extras.plg': a valid monolithic file (type 2, 3 tags)"},
		{data + "/tags/small install", 0, "'$/tags/small install': a valid monolithic file (type 3, 1 tag)"},
		{data + "/local/meshes/great gorge", 0, "'$/local/meshes/great gorge': a valid local tag ('mesh' 'grgo', version 11, 2000 bytes of data)"},
		{data + "/preferences/drevlund", 0, "'$/preferences/drevlund': a valid local tag ('pref' 'drev', version 1, 80 bytes of data)"},
		{scratch.file("loose rock"), 0, "a valid local tag ('scen' 'rock', version 2, 100 bytes of data)"},
		{scratch.file("empty"), 1, "the monolithic file '" + scratch.file("empty") + "' has no header"},
		{scratch.file(LOG_FILE_NAME), 0, "a valid monolithic file (type 2, 3 tags)"},
	};
	for (const row &one : rows)
	{
		SCOPED_TRACE(one.path);
		cli_result result = run_cli({"check", one.path});
		EXPECT_EQ(result.exit_code, one.exit_code) << result.out << result.err;
		// Only paths under the data folder are written with '$'; the rows for loose files spell
		// out their path or leave it out.
		EXPECT_NE(result.out.find(with_folder(one.expected, data)), std::string::npos) << result.out;
	}
	// The copy bears the name of the engine's log. Equal bytes show that running check beside it
	// neither truncated it nor appended to it.
	EXPECT_EQ(read_whole_file(scratch.file(LOG_FILE_NAME)), read_whole_file(data + "/plugins/extras.plg"));

	// Damaged, one file at a time.
	patch_file(data + "/plugins/extras.plg", [](std::string *bytes) { bytes->pop_back(); });
	// Byte 59 is the owner index, which must be 255; the rest of the file is left valid.
	write_local(data + "/local/meshes/great gorge", local_gorge, [](std::string *b) { (*b)[59] = 0; });
	for (const std::string &path : {data + "/plugins/extras.plg", data + "/local/meshes/great gorge"})
	{
		SCOPED_TRACE(path);
		cli_result result = run_cli({"check", path});
		EXPECT_EQ(result.exit_code, 1);
		// The report must quote the path just as it was given on the command line.
		EXPECT_NE(result.out.find("'" + path + "'"), std::string::npos) << result.out;
		EXPECT_NE(result.out.find("1 problem found"), std::string::npos) << result.out;
	}
}

// Relative paths mean what they meant where the command was started, though
// the engine runs elsewhere.
TEST_F(sample_folder_test, relative_paths)
{
	struct row
	{
		std::vector<std::string> arguments;
		int exit_code;
		std::string expected_out;
	};
	// The rows run in order and later ones use what earlier ones made: out.plg is packed before it
	// is checked, and 'more data' is created before it is checked. Moving a row can break another.
	std::vector<row> rows = {
		{{"tags", "data", "--group", "conn"}, 0, "conn\tpost\tpost\t1\t32\tplugins/extras.plg\n"},
		{{"tags", "./data/"}, 0, "mesh\tbarr\tbarrier\t11\t500\ttags/large install\n"},
		{{"cat", "data", "conn", "post"}, 0, post.data},
		{{"check", "data"}, 1, "the meshes tag 'great gorge' (grgo) can't be loaded as the editor loads it"},
		{{"check", "data/plugins/extras.plg"}, 0, "'data/plugins/extras.plg': a valid monolithic file (type 2, 3 tags)\n"},
		{{"check", "data/local/meshes/great gorge"}, 0, "'data/local/meshes/great gorge': a valid local tag"},
		{{"pack", "out.plg", "--type", "plugin", "data/local/meshes/great gorge"}, 0, "'out.plg': plugin, 1 tag, 1 entry point\n"},
		{{"check", "out.plg"}, 0, "'out.plg': a valid monolithic file (type 2, 1 tag)\n"},
		{{"make-data", "more data"}, 0, "'more data': folders local, plugins, tags and preferences"},
		{{"check", "more data"}, 0, "'more data': no problems found (5 install files, 0 plugins, 0 local tags)\n"},
	};
	for (const row &one : rows)
	{
		SCOPED_TRACE(one.arguments[0] + " " + one.arguments[1]);
		// The second argument is the folder the command starts in, so 'data' here means the
		// fixture's data folder inside scratch.
		cli_result result = run_cli(one.arguments, scratch.path());
		EXPECT_EQ(result.exit_code, one.exit_code) << result.err;
		EXPECT_NE(result.out.find(one.expected_out), std::string::npos) << result.out;
	}

	// Done after the rows, which need both the local map and an undamaged plugin.
	drop_local_map();
	patch_file(data + "/plugins/extras.plg", [](std::string *bytes) { bytes->pop_back(); });
	cli_result result = run_cli({"check", "data"}, scratch.path());
	EXPECT_EQ(result.exit_code, 1);
	// The whole output is compared, which shows that reports name files by the relative path given
	// and not by an absolute one.
	EXPECT_EQ(result.out, "the monolithic file 'data/plugins/extras.plg' had a bad header\n'data': 1 problem found\n");
}

// Bad arguments: one line on standard error, nothing on standard output,
// and the exit code that says whose fault it was.
TEST_F(sample_folder_test, bad_arguments)
{
	write_whole_file(scratch.file("a file"), "x");
	// Opening a FIFO for reading normally blocks until a writer appears, so check has to look at
	// the kind of file before it opens it; otherwise the test would hang.
	ASSERT_EQ(mkfifo(scratch.file("pipe").c_str(), 0600), 0);
	struct row
	{
		std::vector<std::string> arguments;
		int exit_code;
		std::string expected;
	};
	// Exit code 2 stands for a command line that is wrong in itself, 1 for a well-formed one whose
	// folder, file or tag is missing or unsuitable. So 'nope' gives 2 as a group, which must be a
	// known one, but 1 as a subgroup, where any four characters are a valid code.
	std::vector<row> rows = {
		{{"tags"}, 2, "tags: expected one data folder"},
		{{"tags", data, data}, 2, "tags: expected one data folder"},
		{{"tags", data, "--group"}, 2, "tags: the option '--group' needs a value"},
		{{"tags", data, "--group", "nope"}, 2, "tags: unknown group 'nope'"},
		{{"tags", data, "--colour", "red"}, 2, "tags: unknown option '--colour'"},
		{{"tags", scratch.file("nowhere")}, 1, "'" + scratch.file("nowhere") + "' is not a folder"},
		{{"tags", scratch.file("a file")}, 1, "is not a folder"},
		{{"cat", data, "mesh"}, 2, "cat: expected a data folder, a group and a subgroup"},
		{{"cat", data, "mesh", "toolong"}, 2, "cat: 'toolong' is not a four-character code"},
		{{"cat", data, "mesh", "\\x4"}, 2, "cat: '\\x4' is not a four-character code"},
		{{"cat", data, "mesh", ""}, 2, "cat: '' is not a four-character code"},
		{{"cat", data, "no group", "grgo"}, 2, "cat: 'no group' is neither a group's name nor a four-character code"},
		{{"cat", data, "mesh", "nope"}, 1, "cat: '" + data + "' has no tag 'mesh' 'nope'"},
		{{"cat", scratch.file("nowhere"), "mesh", "grgo"}, 1, "is not a folder"},
		{{"check"}, 2, "check: expected one data folder or file"},
		{{"check", scratch.file("pipe")}, 1, "check: '" + scratch.file("pipe") + "' is neither a folder nor a regular file"},
		{{"check", scratch.file("nowhere")}, 1, "check: can't read '" + scratch.file("nowhere") + "': No such file or directory"},
		{{"make-data"}, 2, "make-data: expected one data folder"},
		{{"make-data", scratch.file("a file")}, 1, "make-data: '" + scratch.file("a file") + "' is in the way: it is not a folder"},
		{{"make-data", scratch.file("no/such/parent")}, 1, "make-data: can't create the folder"},
		{{"frobnicate"}, 2, "unknown command 'frobnicate'"},
	};
	for (const row &one : rows)
	{
		// The brackets make an empty argument visible in the trace. All arguments are joined
		// because some rows have just one, so indexing the second as the other tests do would read
		// past the end.
		std::string joined;
		for (const std::string &argument : one.arguments) joined += "[" + argument + "]";
		SCOPED_TRACE(joined);
		cli_result result = run_cli(one.arguments);
		EXPECT_EQ(result.exit_code, one.exit_code);
		// Exactly one line, so neither a usage text nor a second report from the engine may follow
		// the message.
		EXPECT_EQ(split_lines(result.err).size(), 1u) << result.err;
		EXPECT_NE(result.err.find(one.expected), std::string::npos) << result.err;
		EXPECT_EQ(result.out, "");
	}
}

} // namespace
