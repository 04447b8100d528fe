// Tests of the open-file table: reference numbers, reading and writing by
// position, lengths, sharing and the table's limits.

#include "../tag_files/file_test_support.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using file_table = file_test;

TEST_F(file_table, read_write_positions_and_length)
{
	// The file has to be created first, since opening does not make a missing one.
	ASSERT_EQ(create_file("image.bmp", FOUR_CHARACTER_CODE('B', 'M', 'P', ' ')), _file_error_none);
	int16_t refnum;
	ASSERT_EQ(open_file_for_reading_and_writing("image.bmp", &refnum), _file_error_none);
	EXPECT_EQ(refnum, 0);
	EXPECT_EQ(write_to_file(refnum, 10, "0123456789"), _file_error_none);
	EXPECT_EQ(get_file_position(refnum), 10);
	EXPECT_EQ(get_file_length(refnum), 10u);
	// Writing at 20 in a file of 10 bytes extends it to 20 + 3 = 23.
	EXPECT_EQ(write_to_file_at(refnum, 20, 3, "xyz"), _file_error_none);
	EXPECT_EQ(get_file_length(refnum), 23u);

	char buffer[16] = {};
	EXPECT_EQ(read_from_file_at(refnum, 4, 3, buffer), _file_error_none);
	EXPECT_STREQ(buffer, "456");
	// Reading at a given offset also moves the position, to 4 + 3 = 7.
	EXPECT_EQ(get_file_position(refnum), 7);
	EXPECT_EQ(set_file_position(refnum, 1), _file_error_none);
	EXPECT_EQ(read_from_file(refnum, 2, buffer), _file_error_none);
	// Compares two characters only, because the third is still the '6' left from the read before.
	EXPECT_EQ(std::string(buffer, 2), "12");

	EXPECT_EQ(set_file_length(refnum, 5), _file_error_none);
	EXPECT_EQ(get_file_length(refnum), 5u);
	// The last read ended at 1 + 2 = 3. Setting the length moves the position to the new end, here
	// 5.
	EXPECT_EQ(get_file_position(refnum), 5);
	EXPECT_EQ(close_file(refnum), _file_error_none);
	EXPECT_EQ(read_whole_file("image.bmp"), "01234");
	EXPECT_TRUE(new_log_lines().empty());
}

TEST_F(file_table, a_short_read_is_an_end_of_file_error)
{
	write_whole_file("short", "abc");
	int16_t refnum;
	ASSERT_EQ(open_file_for_reading("short", &refnum), _file_error_none);
	char buffer[8] = {};
	// Reading exactly up to the end is no error.
	EXPECT_EQ(read_from_file(refnum, 3, buffer), _file_error_none);
	EXPECT_EQ(read_from_file_at(refnum, 1, 3, buffer), _file_error_end_of_file);
	// From offset 1 only two of the three bytes exist. They are delivered even though the call
	// reports the end of the file.
	EXPECT_EQ(std::string(buffer, 2), "bc");
	EXPECT_EQ(write_to_file(refnum, 1, "x"), _file_error_access_denied); // opened for reading
	close_file(refnum);
}

TEST_F(file_table, entries_are_reused_lowest_first)
{
	// Each file holds its own name, so the letter read at the end tells which file the entry
	// refers to.
	for (const char *name : {"a", "b", "c", "d"}) write_whole_file(name, name);
	int16_t a, b, c, d;
	ASSERT_EQ(open_file_for_reading("a", &a), _file_error_none);
	ASSERT_EQ(open_file_for_writing("b", &b), _file_error_none);
	ASSERT_EQ(open_file_for_reading("c", &c), _file_error_none);
	EXPECT_EQ((std::vector<int16_t>{a, b, c}), (std::vector<int16_t>{0, 1, 2}));
	// Frees the middle entry. The next open takes 1 again instead of continuing with 3.
	close_file(b);
	ASSERT_EQ(open_file_for_reading("d", &d), _file_error_none);
	EXPECT_EQ(d, 1);
	char letter = 0;
	EXPECT_EQ(read_from_file(d, 1, &letter), _file_error_none);
	EXPECT_EQ(letter, 'd');
}

TEST_F(file_table, refnums_are_checked)
{
	write_whole_file("f", "f");
	char buffer[1];
	// Nothing has been opened yet, so the range of known entries in the message is the empty [0,
	// 0).
	EXPECT_EQ(close_file(0), _file_error_invalid_handle);
	int16_t refnum;
	ASSERT_EQ(open_file_for_reading("f", &refnum), _file_error_none);
	close_file(refnum);
	// Closing leaves the upper bound at 1, so 0 is in range and is refused by the valid flag
	// instead.
	EXPECT_NE(read_from_file(refnum, 1, buffer), _file_error_none);
	EXPECT_EQ(get_file_position(-1), NONE);
	// The bad number logs two lines, one for the range and one for the length of 0xffffffff that
	// results from it.
	EXPECT_EQ(get_file_length(7), 0xffffffffu);
	EXPECT_EQ(new_log_lines(), (std::vector<std::string>{
		"cseries/files_windows, line #?: vassert: refnum: 0 not in [0, 0) - refnum>=0 && refnum<maximum_file_handle",
		"cseries/files_windows, line #?: vassert: refnum: 0 not valid - file_handles[refnum].valid",
		"cseries/files_windows, line #?: vassert: refnum: -1 not in [0, 1) - refnum>=0 && refnum<maximum_file_handle",
		"cseries/files_windows, line #?: vassert: refnum: 7 not in [0, 1) - refnum>=0 && refnum<maximum_file_handle",
		"cseries/files_windows, line #?: assert: file_length != 0xffffffff",
	}));
}

TEST_F(file_table, holds_at_most_thirty_one_files)
{
	std::vector<int16_t> refnums;
	// The last pass asks for one file more than the table takes, so one entry fewer than
	// MAXIMUM_OPEN_FILES can be in use.
	for (int index = 0; index < MAXIMUM_OPEN_FILES; index++)
	{
		std::string name = "f" + std::to_string(index);
		write_whole_file(name, name);
		int16_t refnum;
		int32_t error = open_file_for_reading(name.c_str(), &refnum);
		if (index < MAXIMUM_OPEN_FILES - 1)
		{
			ASSERT_EQ(error, _file_error_none) << index;
			refnums.push_back(refnum);
		}
		else
		{
			EXPECT_EQ(error, _file_error_too_many_open_files);
			// The output is set to NONE on failure, so it does not keep a number from before.
			EXPECT_EQ(refnum, NONE);
		}
	}
	EXPECT_EQ(new_log_lines(), std::vector<std::string>{"cseries/files_windows, line #?: assert: maximum_file_handle<MAXIMUM_OPEN_FILES"});
	// The refused open left the file free for others.
	int16_t refnum;
	ASSERT_EQ(close_file(refnums[5]), _file_error_none);
	// The file refused above is opened here. Were it still held, this would be a sharing
	// violation, as files are opened for one holder at a time.
	ASSERT_EQ(open_file_for_writing("f31", &refnum), _file_error_none);
	EXPECT_EQ(refnum, 5);
}

TEST_F(file_table, every_open_shares_nothing)
{
	write_whole_file("f", "f");
	int16_t first, second;
	ASSERT_EQ(open_file_for_reading("f", &first), _file_error_none);
	// Even two readers exclude each other.
	EXPECT_EQ(open_file_for_reading("f", &second), _file_error_sharing_violation);
	EXPECT_EQ(second, NONE);
	EXPECT_EQ(open_file_for_writing("f", &second), _file_error_sharing_violation);
	EXPECT_EQ(create_file("f", 0), _file_error_sharing_violation);
	// The refused create has not emptied the file.
	EXPECT_EQ(read_whole_file("f"), "f");
	EXPECT_TRUE(file_exists("f")); // held, but there
	close_file(first);
	EXPECT_EQ(open_file_for_reading("f", &second), _file_error_none);
}

TEST_F(file_table, file_exists_and_missing_files)
{
	write_whole_file("here", "");
	// Starts as a plausible number, so finding NONE afterwards shows that the failed open wrote
	// it.
	int16_t refnum = 3;
	EXPECT_TRUE(file_exists("here"));
	EXPECT_FALSE(file_exists("gone"));
	EXPECT_EQ(open_file_for_reading("gone", &refnum), _file_error_not_found);
	EXPECT_EQ(refnum, NONE);
	// The failed open did not leave an empty file behind.
	EXPECT_FALSE(fs::exists("gone"));
	// A missing folder gives the same error as a missing file.
	EXPECT_EQ(create_file("no folder/x", 0), _file_error_not_found);
}

TEST_F(file_table, writing_makes_a_read_only_file_writable_reading_does_not)
{
	write_whole_file("kept", "k");
	write_whole_file("written", "w");
	// Mode 0444 clears the write permission for all, the owner included.
	chmod("kept", 0444);
	chmod("written", 0444);
	int16_t refnum;
	ASSERT_EQ(open_file_for_reading("kept", &refnum), _file_error_none);
	close_file(refnum);
	ASSERT_EQ(open_file_for_writing("written", &refnum), _file_error_none);
	close_file(refnum);
	EXPECT_EQ(fs::status("kept").permissions() & fs::perms::owner_write, fs::perms::none);
	// Opening for writing gave the owner write permission back, and it remains after the close.
	EXPECT_NE(fs::status("written").permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(file_table, dispose_closes_every_file)
{
	write_whole_file("f", "f");
	int16_t refnum;
	ASSERT_EQ(open_file_for_writing("f", &refnum), _file_error_none);
	// The file is still open here. Opening it again would be a sharing violation if it were still
	// held, and getting entry 0 shows that the table starts over.
	files_windows_dispose();
	ASSERT_EQ(open_file_for_writing("f", &refnum), _file_error_none);
	EXPECT_EQ(refnum, 0);
}

} // namespace
