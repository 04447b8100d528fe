// cli_sample_data_test.cpp: make-data lays out a data folder the store
// accepts as a foundation, and running it again refreshes only the install
// files.

#include "cli_test_support.h"

#include <sys/file.h>

namespace {

// Runs make-data on scratch folders and examines what it leaves on disk. The tests go through
// these five names to read the install files by byte offset, checking structure and checksums with
// expect_install_file and map titles in a test of their own. Further tests run make-data on a
// folder that already has content: the user's files, damaged install files, a held editor lock, or
// a plain file where a folder belongs.
const char *const install_files[] = {"small install", "medium install", "large install", "international small install", "international large install"};

// An install file as make-data writes it, read by its layout alone.
void expect_install_file(const std::string &bytes)
{
	// Each ASSERT here ends only this helper. It protects the fixed-offset reads that follow it,
	// not the rest of the calling test.
	ASSERT_GE(bytes.size(), 128u);
	EXPECT_EQ(big_endian_16(bytes, 0), _tag_file_type_install);
	EXPECT_EQ(big_endian_16(bytes, 2), 0);
	EXPECT_EQ(big_endian_32(bytes, 112), bytes.size());
	EXPECT_EQ(bytes.substr(124, 4), "dng2");
	std::string header = bytes.substr(0, 128);
	// The stored checksum was taken with its own four bytes as zero, so they are cleared in the
	// copy first.
	put_big_endian_32(&header, 116, 0);
	EXPECT_EQ(big_endian_32(bytes, 116), reference_crc(header.data(), header.size()));

	int16_t entry_point_count = big_endian_16(bytes, 100);
	int16_t tag_count = big_endian_16(bytes, 102);
	// The counts are signed 16-bit values. A negative one would turn into a huge size_t in the
	// offset calculation below, so it is ruled out first.
	ASSERT_GE(entry_point_count, 0);
	ASSERT_GE(tag_count, 0);
	uint32_t checksum = 0xFFFFFFFFu;
	for (int index = 0; index < tag_count; index++)
	{
		size_t at = 128 + 112 * static_cast<size_t>(entry_point_count) + 64 * static_cast<size_t>(index);
		// The whole 64-byte tag header must be inside the file before its offset and size are
		// read.
		ASSERT_LE(at + 64, bytes.size());
		uint32_t offset = big_endian_32(bytes, at + 44);
		uint32_t size = big_endian_32(bytes, at + 48);
		ASSERT_LE(offset + size, bytes.size());
		// Carries the sum from tag to tag, so the result depends on the order of the tag headers.
		checksum = reference_crc(bytes.data() + offset, size, checksum);
	}
	EXPECT_EQ(big_endian_32(bytes, 104), checksum);
}

TEST(make_data, lays_out_a_folder_the_store_accepts)
{
	scratch_folder scratch;
	std::string data = scratch.file("data");
	cli_result made = run_cli({"make-data", data});
	ASSERT_EQ(made.exit_code, 0) << made.err;
	EXPECT_EQ(made.err, "");
	for (const char *folder : {"local", "plugins", "tags", "preferences"}) EXPECT_TRUE(std::filesystem::is_directory(data + "/" + folder)) << folder;
	for (const char *name : install_files)
	{
		SCOPED_TRACE(name);
		expect_install_file(read_whole_file(data + "/tags/" + name));
	}
	// Nothing else: no log, no leftovers of the writer.
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data), std::filesystem::directory_iterator()), 4);
	// The iterator isn't recursive: this counts direct children only. Five is the length of
	// install_files, so together with the loop above nothing else can be in the folder.
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data + "/tags"), std::filesystem::directory_iterator()), 5);

	// The counts above come before this run, so they show what make-data alone left behind.
	cli_result checked = run_cli({"check", data});
	EXPECT_EQ(checked.exit_code, 0) << checked.out;
	// The foundation is complete: tags has no warning to give.
	cli_result listed = run_cli({"tags", data});
	EXPECT_EQ(listed.exit_code, 0);
	EXPECT_EQ(listed.err, "");
}

// The maps' entry points carry the first lines of their description string
// lists, read here by the archive's layout alone.
TEST(make_data, entry_points_hold_the_maps_titles)
{
	scratch_folder scratch;
	std::string data = scratch.file("data");
	ASSERT_EQ(run_cli({"make-data", data}).exit_code, 0);
	// Keyed by map name, so a map found in several install files makes one entry, with the title
	// read last.
	std::map<std::string, std::string> titles;
	for (const char *name : install_files)
	{
		std::string bytes = read_whole_file(data + "/tags/" + name);
		ASSERT_GE(bytes.size(), 128u);
		int16_t entry_point_count = big_endian_16(bytes, 100);
		for (int index = 0; index < entry_point_count; index++)
		{
			size_t entry = 128 + 112 * static_cast<size_t>(index);
			ASSERT_LE(entry + 112, bytes.size());
			titles[std::string(bytes.c_str() + entry + 16)] = std::string(bytes.c_str() + entry + 48);
		}
	}
	// The whole map is compared, so an entry point for any third map in the five files fails as
	// well.
	EXPECT_EQ(titles, (std::map<std::string, std::string>{{"green hollow", "Green Hollow"}, {"broad river", "Broad River"}}));
}

TEST(make_data, again_refreshes_the_install_files_only)
{
	scratch_folder scratch;
	std::string data = scratch.file("data");
	ASSERT_EQ(run_cli({"make-data", data}).exit_code, 0);
	// Taken before anything is changed, as the state the second run has to restore.
	std::map<std::string, std::string> first = folder_snapshot(data);

	// Work of the user's, and a damaged install file.
	std::filesystem::create_directories(data + "/local/meshes");
	std::string local = local_tag_bytes({"mesh", "grgo", "great gorge", 11, binary_data(100, 1)});
	write_whole_file(data + "/local/meshes/great gorge", local);
	write_whole_file(data + "/plugins/extras.plg", "not really a plugin");
	// One install file is damaged and another removed: the second run has to replace the first and
	// create the other again.
	write_whole_file(data + "/tags/medium install", "broken");
	std::filesystem::remove(data + "/tags/large install");

	// The trailing slash is deliberate: the folder must be recognised with it too.
	cli_result again = run_cli({"make-data", data + "/"});
	ASSERT_EQ(again.exit_code, 0) << again.err;
	std::map<std::string, std::string> second = folder_snapshot(data);
	EXPECT_EQ(second["local/meshes/great gorge"], local);
	EXPECT_EQ(second["plugins/extras.plg"], "not really a plugin");
	// Once the user's additions are taken out, including the entry for the folder made for them,
	// the rest must equal the first snapshot. That requires both runs to write the same bytes into
	// the install files.
	second.erase("local/meshes/great gorge");
	second.erase("local/meshes");
	second.erase("plugins/extras.plg");
	EXPECT_EQ(second, first);
}

TEST(make_data, refuses_a_folder_an_editor_is_running_on)
{
	scratch_folder scratch;
	std::string data = scratch.file("data");
	ASSERT_EQ(run_cli({"make-data", data}).exit_code, 0);
	std::string lock = data + "/local/tools";
	int file = open(lock.c_str(), O_WRONLY | O_CREAT, 0600);
	ASSERT_GE(file, 0);
	// LOCK_NB makes this fail at once instead of waiting. A flock lock belongs to the open file,
	// so it conflicts with any other opening of local/tools for as long as this descriptor stays
	// open.
	ASSERT_EQ(flock(file, LOCK_EX | LOCK_NB), 0);
	// A marker: if it is still there after the refusal, make-data stopped before writing this
	// file.
	write_whole_file(data + "/tags/small install", "old");

	cli_result refused = run_cli({"make-data", data});
	EXPECT_EQ(refused.exit_code, 1);
	EXPECT_EQ(split_lines(refused.err).size(), 1u) << refused.err;
	EXPECT_NE(refused.err.find("an editor is running on"), std::string::npos) << refused.err;
	EXPECT_EQ(read_whole_file(data + "/tags/small install"), "old");

	// A lock file left behind by an editor that is gone is no obstacle.
	close(file);
	// Closing the descriptor released the lock but left local/tools in place, so it is the lock
	// that counts and not the file's existence.
	cli_result made = run_cli({"make-data", data});
	EXPECT_EQ(made.exit_code, 0) << made.err;
	expect_install_file(read_whole_file(data + "/tags/small install"));
}

TEST(make_data, something_in_the_way)
{
	scratch_folder scratch;
	std::string data = scratch.file("data");
	std::filesystem::create_directories(data);
	// A plain file takes the name of a folder make-data needs. The error has to name that path and
	// say what is wrong with it.
	write_whole_file(data + "/tags", "a file");
	cli_result result = run_cli({"make-data", data});
	EXPECT_EQ(result.exit_code, 1);
	EXPECT_EQ(split_lines(result.err).size(), 1u) << result.err;
	EXPECT_NE(result.err.find("make-data: '" + data + "/tags' is in the way: it is not a folder"), std::string::npos) << result.err;
}

} // namespace
