// Tests of the tag store under failures and hostile files: every failed
// step of a save (write, flush to the disk, rename) keeps the old tag, a
// local tag appears only complete, files the store does not own are never
// replaced or reached through links, and messages say which file and why.

#include "tag_store_test_support.h"

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const tag map_code = TAG('m', 'a', 'p', ' ');

class tag_file_faults : public tag_store_test
{
protected:
	std::string archived = pattern_data(6000, 1);
	std::string edited = pattern_data(6100, 2);

	void TearDown() override
	{
		for (int16_t fault = 0; fault < NUMBER_OF_PLATFORM_FAULTS; fault++) platform_fail_nth(fault, 0);
		tag_store_test::TearDown();
	}

	// A data folder with one map in the small install, the store mounted.
	void start_with_archived_map()
	{
		write_foundation({{{mesh_group, map_code, "map", archived}}});
		ASSERT_TRUE(start_store());
	}

	// Mounts afresh, as the next start of the editor would.
	void remount()
	{
		tag_files_terminate();
		ASSERT_TRUE(start_store());
	}

	int32_t map_index() { return tag_file_find(mesh_group, map_code); }

	bool log_has(const std::string &text)
	{
		for (const std::string &line : log())
		{
			if (line.find(text) != std::string::npos) return true;
		}
		return false;
	}

	// A file's size and first bytes: enough to see it untouched without
	// reading a file of gigabytes.
	static std::string fingerprint(const std::string &path)
	{
		std::ifstream in(path, std::ios::binary);
		std::string head(4096, '\0');
		in.read(head.data(), static_cast<std::streamsize>(head.size()));
		head.resize(static_cast<size_t>(in.gcount()));
		return std::to_string(fs::file_size(path)) + ":" + head;
	}

	static std::vector<std::string> files_in(const std::string &folder)
	{
		std::vector<std::string> names;
		if (!fs::exists(folder)) return names;
		for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
		std::sort(names.begin(), names.end());
		return names;
	}
};

// The first save of an archive's map copies it to a local tag. Whichever
// step fails, the map that opens afterwards is the archive's or the saved
// one, whole: never a header without data.
TEST_F(tag_file_faults, a_failed_first_save_never_leaves_a_partial_local_tag)
{
	start_with_archived_map();
	struct row
	{
		int16_t fault;
		int32_t n;
	};
	const row rows[] = {
		{_platform_fault_write, 1}, {_platform_fault_write, 2}, {_platform_fault_write, 3}, {_platform_fault_write, 4},
		{_platform_fault_sync, 1}, {_platform_fault_sync, 2}, {_platform_fault_sync, 3}, {_platform_fault_sync, 4},
		{_platform_fault_rename, 1}, {_platform_fault_rename, 2},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(testing::Message() << "fault " << r.fault << ", operation " << r.n);
		fs::remove_all("local/meshes");
		remount();
		int32_t tag_index = map_index();
		platform_fail_nth(r.fault, r.n);
		bool saved = tag_file_write_whole(&tag_index, static_cast<int32_t>(edited.size()), edited.data());
		platform_fail_nth(r.fault, 0);
		error_consume();

		remount();
		std::string data = data_of(map_index());
		EXPECT_TRUE(data == archived || data == edited) << data.size() << " bytes";
		if (saved) EXPECT_EQ(data, edited);
		for (const std::string &name : files_in("local/meshes"))
		{
			EXPECT_TRUE(name == "map" || tag_files_is_incomplete_write(name.c_str())) << name;
			if (name == "map") EXPECT_EQ(read_whole_file("local/meshes/map").size(), 64 + (data == edited ? edited.size() : archived.size()));
		}
	}
}

// A failed flush of the data to the disk, or of the folder after the
// rename, is a failed save; before the rename the old tag stays.
TEST_F(tag_file_faults, a_failed_flush_to_the_disk_fails_the_save)
{
	start_with_archived_map();
	int32_t tag_index = map_index();
	ASSERT_TRUE(tag_file_write_whole(&tag_index, static_cast<int32_t>(edited.size()), edited.data()));
	const std::string before = read_whole_file("local/meshes/map");
	std::string third = pattern_data(6200, 3);

	platform_fail_nth(_platform_fault_sync, 1);
	EXPECT_FALSE(tag_file_write_whole(&tag_index, static_cast<int32_t>(third.size()), third.data()));
	EXPECT_TRUE(log_has("in local tag 'local/meshes/map': Input/output error"));
	error_consume();
	EXPECT_EQ(read_whole_file("local/meshes/map"), before);
	EXPECT_EQ(data_of(tag_index), edited);
	EXPECT_EQ(files_in("local/meshes"), std::vector<std::string>{"map"});

	platform_fail_nth(_platform_fault_sync, 2);
	EXPECT_FALSE(tag_file_write_whole(&tag_index, static_cast<int32_t>(third.size()), third.data()));
	error_consume();
	EXPECT_EQ(files_in("local/meshes"), std::vector<std::string>{"map"});
}

// Data that shrinks makes the tag shrink.
TEST_F(tag_file_faults, a_whole_write_writes_exactly_the_data)
{
	start_with_archived_map();
	int32_t tag_index = map_index();
	ASSERT_TRUE(tag_file_write_whole(&tag_index, static_cast<int32_t>(edited.size()), edited.data()));
	std::string smaller = pattern_data(100, 4);
	ASSERT_TRUE(tag_file_write_whole(&tag_index, static_cast<int32_t>(smaller.size()), smaller.data()));
	EXPECT_EQ(read_whole_file("local/meshes/map").size(), 64 + smaller.size());
	remount();
	EXPECT_EQ(data_of(map_index()), smaller);
}

// A file at the map's path that the store did not take for a tag (damaged,
// a folder) is the user's: a save is refused and names it.
TEST_F(tag_file_faults, a_file_the_store_cannot_read_is_never_overwritten)
{
	struct row
	{
		const char *what;
		std::function<void()> make;
	};
	const row rows[] = {
		{"garbage", [] { write_whole_file("local/meshes/map", "not a tag at all"); }},
		{"a wrong header", [] { write_local_tag_file("local/meshes/map", local_header(sound_group, map_code), "data"); }},
		{"shorter than a header", [] { write_whole_file("local/meshes/map", std::string(10, 'x')); }},
		{"larger than 2 GB",
			[this] {
				// A readable map tag padded (sparsely) past what a tag can hold.
				write_local_tag_file("local/meshes/map", local_header(mesh_group, map_code), edited);
				ASSERT_EQ(truncate("local/meshes/map", 2200LL * 1024 * 1024), 0);
			}},
	};
	write_foundation({{{mesh_group, map_code, "map", archived}}});
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.what);
		fs::remove_all("local/meshes");
		fs::create_directories("local/meshes");
		r.make();
		const std::string before = fingerprint("local/meshes/map");
		remount();
		clear_log_for_next_row();
		int32_t tag_index = map_index();
		EXPECT_FALSE(tag_file_write_whole(&tag_index, static_cast<int32_t>(edited.size()), edited.data()));
		EXPECT_TRUE(log_has("'local/meshes/map' is in the way: it is not a readable local tag of group 'meshes'"));
		error_consume();
		EXPECT_EQ(fingerprint("local/meshes/map"), before);
		EXPECT_EQ(tag_file_new(mesh_group, "map", 1), NONE);
		error_consume();
		EXPECT_EQ(fingerprint("local/meshes/map"), before);
	}
}

// Links: the store creates and writes only files of its own, never through
// a link, and the lock file is never truncated.
TEST_F(tag_file_faults, links_are_never_followed_when_writing)
{
	scratch_folder outside;
	const std::string victim = outside.file("victim");
	write_whole_file(victim, "precious");
	start_with_archived_map();

	// A dangling link and a link to another file, at the map's path.
	fs::create_directories("local/meshes");
	for (const std::string &target : {outside.file("nothing here"), victim})
	{
		SCOPED_TRACE(target);
		fs::remove("local/meshes/map");
		fs::create_symlink(target, "local/meshes/map");
		remount();
		int32_t tag_index = map_index();
		EXPECT_FALSE(tag_file_write_whole(&tag_index, static_cast<int32_t>(edited.size()), edited.data()));
		error_consume();
		EXPECT_TRUE(fs::is_symlink("local/meshes/map"));
		EXPECT_EQ(read_whole_file(victim), "precious");
		EXPECT_FALSE(fs::exists(outside.file("nothing here")));
	}
	fs::remove("local/meshes/map");

	// A local tag that is a link to a tag file elsewhere is read, not written through.
	const std::string linked = outside.file("linked tag");
	write_local_tag_file(linked, local_header(mesh_group, map_code), edited);
	fs::create_symlink(linked, "local/meshes/map");
	remount();
	int32_t tag_index = map_index();
	EXPECT_EQ(data_of(tag_index), edited);
	EXPECT_FALSE(tag_file_write(&tag_index, 10, 3, "abc"));
	EXPECT_TRUE(log_has("it is a symbolic link"));
	error_consume();
	EXPECT_EQ(read_whole_file(linked).substr(64), edited);

	// The lock file.
	fs::remove("local/meshes/map");
	fs::create_symlink(victim, "local/tools");
	EXPECT_FALSE(tag_files_set_exclusive_mode());
	EXPECT_NE(tag_files_exclusive_mode_error(), _file_error_sharing_violation);
	EXPECT_EQ(read_whole_file(victim), "precious");
	EXPECT_TRUE(fs::is_symlink("local/tools"));
	fs::remove("local/tools");

	// A stale lock file is taken over without being truncated.
	write_whole_file("local/tools", "left by a killed editor");
	ASSERT_TRUE(tag_files_set_exclusive_mode());
	EXPECT_EQ(read_whole_file("local/tools"), "left by a killed editor");
}

// What an interrupted write left goes when the lock is next taken; a
// failed create removes what it made.
TEST_F(tag_file_faults, leftovers_of_interrupted_writes_are_removed)
{
	start_with_archived_map();
	fs::create_directories("local/meshes");
	write_whole_file("local/meshes/map.incomplete-write-of-a-local-tag", "half");
	ASSERT_TRUE(tag_files_set_exclusive_mode());
	EXPECT_TRUE(files_in("local/meshes").empty());

	// A save still goes through when a leftover stands in its way.
	write_whole_file("local/meshes/map.incomplete-write-of-a-local-tag", "half");
	int32_t tag_index = map_index();
	ASSERT_TRUE(tag_file_write_whole(&tag_index, static_cast<int32_t>(edited.size()), edited.data()));
	EXPECT_EQ(files_in("local/meshes"), std::vector<std::string>{"map"});

	// A create whose truncation fails leaves no empty file.
	platform_fail_nth(_platform_fault_truncate, 1);
	EXPECT_NE(platform_file_create("new file"), _file_error_none);
	EXPECT_FALSE(fs::exists("new file"));
}

// Reading opens for reading only, so a read-only tag can be read; a write
// then opens the file for writing.
TEST_F(tag_file_faults, local_tags_are_opened_for_reading_when_read)
{
	start_with_archived_map();
	int32_t tag_index = map_index();
	ASSERT_TRUE(tag_file_write_whole(&tag_index, static_cast<int32_t>(edited.size()), edited.data()));
	remount();
	tag_index = map_index();
	char byte;
	ASSERT_TRUE(tag_file_read(tag_index, 0, 1, &byte));
	int descriptor = tag_file_globals.single_file.handle - 1;
	EXPECT_EQ(fcntl(descriptor, F_GETFL) & O_ACCMODE, O_RDONLY);
	ASSERT_TRUE(tag_file_write(&tag_index, 1, 1, "z"));
	descriptor = tag_file_globals.single_file.handle - 1;
	EXPECT_EQ(fcntl(descriptor, F_GETFL) & O_ACCMODE, O_RDWR);

	if (geteuid() != 0)
	{
		// Permissions mean nothing to the superuser.
		tag_file_close_local();
		chmod("local/meshes/map", 0444);
		ASSERT_TRUE(tag_file_read(tag_index, 0, 1, &byte));
		chmod("local/meshes/map", 0644);
	}

	// A whole write to a read-only tag fails with the reason and keeps it.
	tag_file_close_local();
	const std::string before = read_whole_file("local/meshes/map");
	chmod("local/meshes/map", 0444);
	EXPECT_FALSE(tag_file_write_whole(&tag_index, static_cast<int32_t>(archived.size()), archived.data()));
	EXPECT_TRUE(log_has("in local tag 'local/meshes/map': it is read-only")) << testing::PrintToString(log());
	error_consume();
	chmod("local/meshes/map", 0644);
	EXPECT_EQ(read_whole_file("local/meshes/map"), before);
	EXPECT_EQ(files_in("local/meshes"), std::vector<std::string>{"map"});
}

// A failed write says which file and why, with "/" between folders.
TEST_F(tag_file_faults, failures_name_the_file_and_the_reason)
{
	// Our writer refuses such a name; another tool's archive may hold one.
	write_foundation({{{mesh_group, map_code, "map", archived}, {mesh_group, TAG('d', 'o', 't', 's'), "xyz", archived}}});
	std::string archive = read_whole_file("tags/small install");
	ASSERT_NE(archive.find("xyz"), std::string::npos);
	for (size_t name; (name = archive.find("xyz")) != std::string::npos;) archive.replace(name, 3, "...");
	write_whole_file("tags/small install", archive);
	ASSERT_TRUE(start_store());
	int32_t tag_index = map_index();
	platform_fail_nth(_platform_fault_write, 2);
	EXPECT_FALSE(tag_file_write_whole(&tag_index, static_cast<int32_t>(edited.size()), edited.data()));
	EXPECT_TRUE(log_has("in local tag 'local/meshes/map': No space left on device")) << testing::PrintToString(log());
	error_consume();

	// A tag whose name could not be a local file's is refused with a reason.
	int32_t dots = tag_file_find(mesh_group, TAG('d', 'o', 't', 's'));
	ASSERT_NE(dots, NONE);
	EXPECT_FALSE(tag_file_write_whole(&dots, 4, "data")) << tag_file_get_name(dots);
	EXPECT_TRUE(log_has("as a local tag: its name can't be a local tag file's name")) << testing::PrintToString(log());
	error_consume();
}

} // namespace
