// Tests of the platform layer's Win32 semantics that the file layers rely on.

#include "file_test_support.h"

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using file_platform = file_test;

// These tests pin down the error codes and side effects that callers see from renames, deletes,
// opens, attribute queries and volume lookups. Apart from the table of error names, they build
// real files, folders, pipes or links with the standard library and POSIX calls, then ask the
// platform layer about the same names. Both sides use relative names, so both must resolve them
// against the same current folder. Failures are told apart by their exact code, since callers can
// branch on it.
TEST_F(file_platform, rename_never_replaces)
{
	write_whole_file("a", "a");
	write_whole_file("b", "b");
	fs::create_directory("folder");
	// POSIX rename silently replaces an existing file, so the platform layer cannot simply pass
	// the call through.
	EXPECT_EQ(platform_rename("a", "b"), _file_error_already_exists);
	EXPECT_EQ(platform_rename("a", "folder"), _file_error_already_exists);
	EXPECT_EQ(platform_rename("missing", "c"), _file_error_not_found);
	// The backslash has to act as a separator. If it were kept as part of a file name, the read
	// through the forward slash below would find nothing.
	EXPECT_EQ(platform_rename("a", "folder\\a"), _file_error_none);
	EXPECT_EQ(read_whole_file("folder/a"), "a");
	EXPECT_EQ(read_whole_file("b"), "b");
}

TEST_F(file_platform, delete_is_for_writable_files_only)
{
	fs::create_directory("folder");
	write_whole_file("locked", "");
	// On POSIX, the right to delete depends on the folder and not on the file's own mode, so the
	// refusal below needs a check of the file itself.
	chmod("locked", 0444);
	EXPECT_EQ(platform_file_delete("folder"), _file_error_access_denied);
	EXPECT_EQ(platform_file_delete("locked"), _file_error_access_denied);
	EXPECT_EQ(platform_file_delete("missing"), _file_error_not_found);
	EXPECT_EQ(platform_set_normal_attributes("locked"), _file_error_none);
	EXPECT_EQ(platform_file_delete("locked"), _file_error_none);
	EXPECT_EQ(platform_folder_delete("folder"), _file_error_none);
	EXPECT_EQ(platform_folder_delete("folder"), _file_error_not_found);
}

TEST_F(file_platform, special_files_are_refused_without_waiting)
{
	// An ordinary read-only open of a pipe without a writer blocks, so the refusal has to come
	// without waiting for one.
	ASSERT_EQ(mkfifo("pipe", 0600), 0);
	platform_file_handle handle;
	EXPECT_EQ(platform_file_open("pipe", FLAG(_platform_access_read_bit), _platform_share_reading, &handle), _file_error_access_denied);
	EXPECT_EQ(handle, PLATFORM_FILE_NONE);
	EXPECT_EQ(platform_file_create("pipe"), _file_error_access_denied);
	EXPECT_EQ(platform_file_open("/dev/null", FLAG(_platform_access_read_bit), _platform_share_reading, &handle), _file_error_access_denied);
}

TEST_F(file_platform, paths_with_drives_and_backslashes)
{
	fs::create_directories("one/two");
	write_whole_file("one/two/three", "3");
	struct row { const char *path; int32_t error; };
	const row rows[] = {
		{"one\\two\\three", _file_error_none},
		{"one/two/three", _file_error_none},
		{"C:\\one\\two\\three", _file_error_not_found}, // no such drive here
		{"?:\\one\\two\\three", _file_error_not_found},
		{"one\\two", _file_error_access_denied},         // a folder is no file
		{"one\\missing", _file_error_not_found},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.path);
		platform_file_handle handle;
		EXPECT_EQ(platform_file_open(r.path, FLAG(_platform_access_read_bit), _platform_share_reading, &handle), r.error);
		// The handle is declared without a value, so this test relies on a failed open storing
		// PLATFORM_FILE_NONE.
		if (handle != PLATFORM_FILE_NONE)
		{
			EXPECT_EQ(platform_file_close(handle), _file_error_none);
		}
	}
	platform_attributes attributes = {};
	EXPECT_EQ(platform_get_attributes("one\\two", &attributes), _file_error_none);
	EXPECT_TRUE(attributes.folder);
	EXPECT_EQ(platform_get_attributes("", &attributes), _file_error_none); // the current folder
	EXPECT_TRUE(attributes.folder);
}

TEST_F(file_platform, error_names)
{
	struct row { int32_t error; const char *name; };
	const row rows[] = {
		{_file_error_none, "no error"},
		{_file_error_sharing_violation, "sharing violation"},
		{_file_error_general, "general failure"},
		{NUMBER_OF_FILE_ERRORS, "unknown error"},
		{-1, "unknown error"},
	};
	// The last two rows lie just outside the range at either end, and both must still give a
	// printable name.
	for (const row &r : rows) EXPECT_STREQ(file_error_name(r.error), r.name) << r.error;
}

TEST_F(file_platform, volume_labels_are_decoded_and_matched_without_case)
{
	fs::create_directories("labels");
	fs::create_directories("devices");
	fs::create_directories("volume");
	fs::create_directories("unmounted volume");
	write_whole_file("devices/a", "");
	write_whole_file("devices/b", "");
	// The link's name holds the four characters \x20 rather than a space. It must be decoded
	// before it can match "GAME DISC".
	fs::create_symlink(folder.file("devices/b"), "labels/Game\\x20Disc");
	fs::create_symlink(folder.file("devices/a"), "labels/Lonely");
	// The line starts with the device and its mount point. Only devices/b is listed, so the label
	// "Lonely" exists but leads to no mounted volume.
	write_whole_file("mounts", fs::canonical("devices/b").string() + " " + folder.file("volume") + " udf ro 0 0\n");
	write_whole_file("volume/inside", "v");
	platform_set_volume_sources(folder.file("labels").c_str(), folder.file("mounts").c_str());

	char drive[PLATFORM_DRIVE_NAME_LENGTH] = {};
	EXPECT_FALSE(platform_find_volume("lonely", drive)); // not mounted
	// Part of a label is not enough: "game" must not match "Game Disc".
	EXPECT_FALSE(platform_find_volume("game", drive));
	ASSERT_TRUE(platform_find_volume("GAME DISC", drive));
	EXPECT_STREQ(drive, "D:\\");
	ASSERT_TRUE(platform_find_volume("game disc", drive));
	EXPECT_STREQ(drive, "D:\\"); // the same volume keeps its drive
	platform_file_handle handle;
	ASSERT_EQ(platform_file_open("d:\\inside", FLAG(_platform_access_read_bit), _platform_share_reading, &handle), _file_error_none);
	platform_file_close(handle);
}

} // namespace
