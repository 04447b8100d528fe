// Tests of replacing one file by another, on which whole writes of local
// tags and the archive writer rely: the destination is either wholly old or
// wholly new, and a file someone holds open is never replaced.

#include "file_test_support.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

file_reference reference_to(const char *name)
{
	file_reference info;
	file_reference_initialize(&info, _file_reference_application_relative);
	file_reference_add_directory(&info, "folder");
	file_reference_set_name(&info, name);
	return info;
}

using tag_file_replace = file_test;

TEST_F(tag_file_replace, moves_the_source_over_the_destination_unless_held)
{
	struct row
	{
		const char *label;
		bool destination_exists;
		const char *held; // "source", "destination" or null
		bool destination_is_folder;
		int32_t expected;
	};
	const row rows[] = {
		{"over an existing file", true, nullptr, false, _file_error_none},
		{"to a new name", false, nullptr, false, _file_error_none},
		{"destination held open", true, "destination", false, _file_error_sharing_violation},
		{"source held open", true, "source", false, _file_error_sharing_violation},
		{"destination is a folder", false, nullptr, true, _file_error_access_denied},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.label);
		fs::remove_all("folder");
		fs::create_directory("folder");
		write_whole_file("folder/new", "new contents");
		if (r.destination_exists) write_whole_file("folder/old", "old contents");
		if (r.destination_is_folder) fs::create_directory("folder/old");
		platform_file_handle held = PLATFORM_FILE_NONE;
		if (r.held)
		{
			std::string path = std::string("folder\\") + (strcmp(r.held, "source") ? "old" : "new");
			ASSERT_EQ(platform_file_open(path.c_str(), FLAG(_platform_access_read_bit), _platform_share_reading, &held), _file_error_none);
		}

		EXPECT_EQ(platform_file_replace("folder\\new", "folder\\old"), r.expected);
		if (held != PLATFORM_FILE_NONE) platform_file_close(held);
		if (r.expected == _file_error_none)
		{
			EXPECT_EQ(read_whole_file("folder/old"), "new contents");
			EXPECT_FALSE(fs::exists("folder/new"));
		}
		else
		{
			EXPECT_EQ(read_whole_file("folder/new"), "new contents");
			if (r.destination_exists)
			{
				EXPECT_EQ(read_whole_file("folder/old"), "old contents");
			}
		}
	}

	// The same through file references; a missing source fails.
	fs::remove_all("folder");
	fs::create_directory("folder");
	write_whole_file("folder/new", "x");
	file_reference source = reference_to("new");
	file_reference destination = reference_to("old");
	EXPECT_TRUE(file_reference_replace(&source, &destination));
	EXPECT_FALSE(file_reference_replace(&source, &destination));
	EXPECT_EQ(read_whole_file("folder/old"), "x");
}

} // namespace
