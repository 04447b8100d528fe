// Tests of file references: path building and its limits, names, the CD
// location, reading and writing, folders, listings and sharing between
// processes.

#include "file_test_support.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The text has to match the log entry character for character, since the tests compare whole
// vectors of log lines. The log support replaces the line number with '?', so only the name
// remains to be filled in.
const char *const refused_file_name_line =
	"Error: Data Corrupted in tag_files/x_files, line #?: refused the file name '%s' because it could name a file outside its folder";

// Builds the one log line expected when a name is refused, with the name quoted exactly as the
// caller passed it and its slashes not converted. snprintf cuts the text at 511 characters, far
// more than the names used here need.
std::string refusal_line(const char *name)
{
	char line[512];
	snprintf(line, sizeof(line), refused_file_name_line, name);
	return line;
}

// A reference to folder\name in a location; either part may be empty or null.
file_reference reference_to(const char *folder, const char *name, int16_t location = _file_reference_application_relative)
{
	file_reference info;
	file_reference_initialize(&info, location);
	// An empty folder is skipped because adding an empty component is itself refused and would
	// mark the reference bad. A name is skipped only when it is null. The results are ignored, so
	// a caller that expects a refusal has to look at the flags, the path or the log.
	if (folder && folder[0]) file_reference_add_directory(&info, folder);
	if (name) file_reference_set_name(&info, name);
	return info;
}

// The buffer has one byte more than the longest name, for the terminator. When
// file_reference_get_name refuses the flags or the length, the result is an empty string.
std::string name_of(const file_reference &info, uint16_t flags)
{
	char text[MAXIMUM_FILENAME_LENGTH + 1];
	return file_reference_get_name(&info, flags, text);
}

// Counts the direct entries of a folder, files and folders alike, without descending. A
// default-constructed directory_iterator is the end position, so an empty folder gives 0.
int entries_in(const std::string &path)
{
	return static_cast<int>(std::distance(fs::directory_iterator(path), fs::directory_iterator()));
}

using file_reference_paths = file_test;

TEST_F(file_reference_paths, initialize_clears_everything_and_signs)
{
	file_reference info;
	// Filling the structure with a non-zero pattern first makes sure that each field checked below
	// was really set, and did not just happen to be zero.
	memset(&info, 0x5A, sizeof(info));
	file_reference_initialize(&info, _file_reference_cd_relative);
	EXPECT_EQ(info.signature, FOUR_CHARACTER_CODE('f', 'i', 'l', 'o'));
	EXPECT_EQ(info.flags, 0);
	EXPECT_EQ(info.location, _file_reference_cd_relative);
	EXPECT_STREQ(info.path, "");
	EXPECT_EQ(info.handle, PLATFORM_FILE_NONE);

	// The first value past the valid locations is refused. Only one log line is expected for both
	// calls, so the exists check on the refused reference must fail quietly.
	file_reference_initialize(&info, NUMBER_OF_FILE_REFERENCE_LOCATIONS);
	EXPECT_FALSE(file_reference_exists(&info));
	EXPECT_EQ(new_log_lines(), std::vector<std::string>{
		"tag_files/x_files, line #?: assert: location>=0 && location<NUMBER_OF_FILE_REFERENCE_LOCATIONS"});
}

TEST_F(file_reference_paths, components_join_with_single_backslashes)
{
	// Each step is either a file name or a folder, and the steps of a row are applied in order to
	// one reference. A second file name replaces the first: "tags", "small install", "large
	// install" ends as tags\large install. Forward slashes in a folder are stored as backslashes.
	struct step { bool file_name; const char *text; };
	struct row { std::vector<step> steps; const char *path; bool has_filename; };
	const row rows[] = {
		{{}, "", false},
		{{{false, "local"}, {false, "meshes"}, {true, "great gorge"}}, "local\\meshes\\great gorge", true},
		{{{false, "local\\meshes"}}, "local\\meshes", false},
		{{{false, "local/meshes"}}, "local\\meshes", false},
		{{{true, "a"}, {true, "b.txt"}}, "b.txt", true},
		{{{false, "tags"}, {true, "small install"}, {true, "large install"}}, "tags\\large install", true},
		{{{false, "..."}, {false, "a..b"}, {true, ".hidden"}}, "...\\a..b\\.hidden", true},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.path);
		file_reference info;
		file_reference_initialize(&info, _file_reference_application_relative);
		for (const step &s : r.steps)
		{
			EXPECT_TRUE(s.file_name ? file_reference_set_name(&info, s.text) : file_reference_add_directory(&info, s.text));
		}
		EXPECT_STREQ(info.path, r.path);
		EXPECT_EQ(TEST_FLAG(info.flags, has_filename_bit), r.has_filename);
		EXPECT_FALSE(TEST_FLAG(info.flags, has_bad_name_bit));
	}
	EXPECT_TRUE(new_log_lines().empty());
}

TEST_F(file_reference_paths, folder_after_file_name_or_null_is_refused)
{
	// Once a file name is set the path is complete, so a further folder is refused and the path
	// stays as it was.
	file_reference info = reference_to("tags", "small install");
	EXPECT_FALSE(file_reference_add_directory(&info, "more"));
	EXPECT_STREQ(info.path, "tags\\small install");

	file_reference other = reference_to("tags", nullptr);
	EXPECT_FALSE(file_reference_add_directory(&other, nullptr));
	// The null folder has also disabled the reference. Without that, create would make the folder
	// "tags", which was added successfully before; the last check of this test looks for it on
	// disk.
	EXPECT_FALSE(file_reference_create(&other));
	EXPECT_EQ(new_log_lines(), (std::vector<std::string>{
		"tag_files/x_files, line #?: assert: !TEST_FLAG(info->flags, has_filename_bit)",
		"tag_files/x_files, line #?: assert: directory",
	}));
	EXPECT_FALSE(fs::exists("tags"));
}

// The limit of 255 counts the path, one separator and the new component. 10+1+244 is 255 and fits,
// while 10+1+245 is 256 and is cut to 255 characters. The separator is counted even when the path
// is empty: 0+1+254 fits and leaves 254 characters, but 0+1+255 is refused although the stored
// text is 255 long.
TEST_F(file_reference_paths, length_limit_cuts_and_disables_the_reference)
{
	struct row { int prefix, component; bool fits; size_t length; };
	const row rows[] = {
		{10, 244, true, 255},
		{10, 245, false, 255},
		{10, 250, false, 255},
		{0, 254, true, 254},
		{0, 255, false, 255},
	};
	for (bool as_file_name : {false, true})
	{
		for (const row &r : rows)
		{
			SCOPED_TRACE(testing::Message() << r.prefix << "+" << r.component << (as_file_name ? " file" : " folder"));
			std::string prefix(static_cast<size_t>(r.prefix), 'p');
			std::string component(static_cast<size_t>(r.component), 'c');
			file_reference info = reference_to(prefix.c_str(), nullptr);
			bool added = as_file_name ? file_reference_set_name(&info, component.c_str()) : file_reference_add_directory(&info, component.c_str());
			EXPECT_EQ(added, r.fits);
			EXPECT_EQ(strlen(info.path), r.length);
			// The bad name flag is what later calls go by, because the cut path by itself looks
			// like an ordinary one.
			EXPECT_EQ(TEST_FLAG(info.flags, has_bad_name_bit), !r.fits);
			std::vector<std::string> expected;
			if (!r.fits) expected.push_back("tag_files/x_files, line #?: assert: strlen(path)+1+strlen(name)<=MAXIMUM_FILENAME_LENGTH");
			EXPECT_EQ(new_log_lines(), expected);
			if (!r.fits)
			{
				// A cut name must never be used: it could be another file's.
				int before = entries_in(folder.path());
				EXPECT_FALSE(file_reference_create(&info));
				EXPECT_FALSE(file_reference_exists(&info));
				// Counting the entries shows that create made nothing at all, under whatever name
				// the cut left behind.
				EXPECT_EQ(entries_in(folder.path()), before);
			}
		}
	}
}

TEST_F(file_reference_paths, names_that_could_leave_the_folder_are_refused)
{
	fs::create_directory("inside");
	// Folders and file names have separate columns because "a\b" is a valid pair of nested folders
	// but not a single file name. Dots are refused only where a whole component is "." or "..", so
	// "...", ".hidden" and "a..b" pass.
	struct row { const char *name; bool folder_refused, file_refused; };
	const row rows[] = {
		{"..", true, true},
		{".", true, true},
		{"a\\..\\b", true, true},
		{"..\\escaped", true, true},
		{"a/../b", true, true},
		{"\\escaped", true, true},
		{"/escaped", true, true},
		{"C:\\escaped", true, true},
		{"c:escaped", true, true},
		{"a\\\\b", true, true},
		{"a\\", true, true},
		{"x\\.", true, true},
		{"", true, true},
		{"a\\b", false, true},
		{"a/b", false, true},
		{"...", false, false},
		{".hidden", false, false},
		{"a..b", false, false},
		{"small install", false, false},
	};
	for (bool as_file_name : {false, true})
	{
		for (const row &r : rows)
		{
			SCOPED_TRACE(testing::Message() << "'" << r.name << "'" << (as_file_name ? " file" : " folder"));
			bool refused = as_file_name ? r.file_refused : r.folder_refused;
			file_reference info = reference_to("inside", nullptr);
			bool added = as_file_name ? file_reference_set_name(&info, r.name) : file_reference_add_directory(&info, r.name);
			EXPECT_EQ(added, !refused);
			EXPECT_EQ(TEST_FLAG(info.flags, has_bad_name_bit), refused);
			if (refused)
			{
				// A refused component leaves the path untouched, unlike one that is too long,
				// which is cut and stored.
				EXPECT_STREQ(info.path, "inside");
				EXPECT_EQ(new_log_lines(), std::vector<std::string>{refusal_line(r.name)});
				EXPECT_EQ(error_consume(), 1);
				// Nothing can be done with the reference afterwards.
				file_reference_set_name(&info, "escaped");
				// "escaped" is a valid name, but setting it must not bring the reference back to
				// life. If it did, the caller would go on with a path that lacks the refused part
				// and so names something else.
				EXPECT_FALSE(file_reference_create(&info));
				EXPECT_FALSE(file_reference_exists(&info));
				EXPECT_FALSE(file_reference_open(&info, FLAG(_permission_read_bit)));
			}
			else
			{
				EXPECT_TRUE(new_log_lines().empty());
			}
		}
	}
	// A name such as "..\escaped" added to "inside" would land here in the current folder, so both
	// places are checked: nothing here and nothing within "inside".
	EXPECT_FALSE(fs::exists("escaped"));
	EXPECT_EQ(entries_in("inside"), 0);
}

// The flags are bits: 1 for the folder, 2 for the name and 4 for the extension. The folder ends at
// the last backslash and the extension starts after the last dot of the final component, so
// "a.b.c" splits into "a.b" and "c", and ".hidden" has an empty name. The dot is written only when
// name and extension are asked for together: 4 gives "c", 6 gives "a.b.c". For a reference without
// a file name, the last folder takes the place of the name.
TEST_F(file_reference_paths, get_name_flag_combinations)
{
	struct row { const char *folder, *name; uint16_t flags; const char *expected; };
	const row rows[] = {
		{"tags", "small install", 1, "tags"},
		{"tags", "small install", 2, "small install"},
		{"tags", "small install", 3, "tags\\small install"},
		{"tags", "small install", 4, ""},
		{"tags", "small install", 6, "small install"},
		{"tags", "small install", 7, "tags\\small install"},
		{"dir", "a.b.c", 1, "dir"},
		{"dir", "a.b.c", 2, "a.b"},
		{"dir", "a.b.c", 3, "dir\\a.b"},
		{"dir", "a.b.c", 4, "c"},
		{"dir", "a.b.c", 6, "a.b.c"},
		{"dir", "a.b.c", 7, "dir\\a.b.c"},
		{"", "a.b.c", 1, ""},
		{"", "a.b.c", 3, "a.b"},
		{"", "a.b.c", 7, "a.b.c"},
		{"a.d\\b", "name", 4, ""},
		{"a.d\\b", "name", 7, "a.d\\b\\name"},
		{"", ".hidden", 2, ""},
		{"", ".hidden", 4, "hidden"},
		{"", ".hidden", 6, ".hidden"},
		{"local\\meshes", nullptr, 1, "local"},
		{"local\\meshes", nullptr, 2, "meshes"},
		{"local\\meshes", nullptr, 7, "local\\meshes"},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(testing::Message() << r.folder << " | " << (r.name ? r.name : "(folder)") << " | " << r.flags);
		EXPECT_EQ(name_of(reference_to(r.folder, r.name), r.flags), r.expected);
	}
	EXPECT_TRUE(new_log_lines().empty());
}

TEST_F(file_reference_paths, get_name_refuses_empty_and_folder_with_extension)
{
	// 0 asks for nothing and 8 lies beyond the three known bits. 5 asks for folder and extension
	// without the name between them, which has a check of its own.
	struct row { uint16_t flags; const char *line; };
	const row rows[] = {
		{0, "tag_files/x_files, line #?: assert: flags>0 && VALID_FLAGS(flags, NUMBER_OF_NAME_FLAGS)"},
		{8, "tag_files/x_files, line #?: assert: flags>0 && VALID_FLAGS(flags, NUMBER_OF_NAME_FLAGS)"},
		{5, "tag_files/x_files, line #?: assert: flags!=(FLAG(_name_directory_bit)|FLAG(_name_extension_bit))"},
	};
	file_reference info = reference_to("dir", "a.b");
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.flags);
		EXPECT_EQ(name_of(info, r.flags), "");
		EXPECT_EQ(new_log_lines(), std::vector<std::string>{r.line});
	}
}

using file_reference_locations = file_test;

// The volume name belongs to a location, not to a single reference. The program's own location is
// number 0 and can't have one. The order of the calls matters: the name that is too long must
// leave the entry empty, or the valid one after it would be refused as a second setting.
TEST_F(file_reference_locations, volume_name_is_set_once_for_the_cd_only)
{
	std::string long_name(MAXIMUM_FILENAME_LENGTH + 1, 'v');
	EXPECT_FALSE(file_reference_set_volume_name(_file_reference_application_relative, "vael2"));
	EXPECT_FALSE(file_reference_set_volume_name(_file_reference_cd_relative, long_name.c_str()));
	EXPECT_TRUE(file_reference_set_volume_name(_file_reference_cd_relative, "vael2"));
	EXPECT_FALSE(file_reference_set_volume_name(_file_reference_cd_relative, "other"));
	EXPECT_EQ(new_log_lines(), (std::vector<std::string>{
		"tag_files/x_files, line #?: assert: location>0 && location<NUMBER_OF_FILE_REFERENCE_LOCATIONS",
		"tag_files/x_files, line #?: assert: strlen(volume_name)<=MAXIMUM_FILENAME_LENGTH",
		"tag_files/x_files, line #?: assert: strlen(file_location_volume_names[location])==0",
	}));
}

TEST_F(file_reference_locations, cd_not_found_uses_the_placeholder_and_nothing_opens)
{
	fs::create_directory("labels");
	write_whole_file("mounts", "");
	// Pointing the lookup at an empty label folder and an empty mount table keeps a real disc in
	// the machine from deciding the result.
	platform_set_volume_sources(folder.file("labels").c_str(), folder.file("mounts").c_str());
	EXPECT_TRUE(file_reference_location_available(_file_reference_application_relative));
	EXPECT_FALSE(file_reference_location_available(_file_reference_cd_relative)); // no volume name yet
	file_reference_set_volume_name(_file_reference_cd_relative, "vael2");
	EXPECT_FALSE(file_reference_location_available(_file_reference_cd_relative));

	// A folder named like the placeholder drive must not stand in for the CD.
	fs::create_directories("?:/tags");
	write_whole_file("?:/tags/small install", "not the cd");
	file_reference info = reference_to("tags", "small install", _file_reference_cd_relative);
	// The name can still be built without the CD, with "?:" as its drive, so a path can be shown
	// even when nothing can be opened through it.
	EXPECT_EQ(name_of(info, 7), "?:\\tags\\small install");
	EXPECT_FALSE(file_reference_exists(&info));
	EXPECT_FALSE(file_reference_open(&info, FLAG(_permission_read_bit)));
	// Creating is tried with a file that does not exist yet, because a write into the lookalike
	// folder would then show up on disk.
	file_reference new_file = reference_to("tags", "new", _file_reference_cd_relative);
	EXPECT_FALSE(file_reference_create(&new_file));
	EXPECT_FALSE(fs::exists("?:/tags/new"));
}

TEST_F(file_reference_locations, cd_is_the_mounted_volume_with_the_label)
{
	fs::create_directories("devices");
	fs::create_directories("labels");
	fs::create_directories("cd root/tags");
	// Plain empty files stand for the two drives, as the lookup only has to match their paths. One
	// label link is absolute and the other relative, so both kinds have to resolve to the device.
	write_whole_file("devices/sr0", "");
	write_whole_file("devices/sr1", "");
	write_whole_file("cd root/tags/small install", "foundation");
	fs::create_symlink(folder.file("devices/sr1"), "labels/OTHER");
	fs::create_symlink("../devices/sr0", "labels/VAEL2");
	// The mount table lists devices by their real path, so any link in the path of the scratch
	// folder has to be resolved here, or the two texts would differ.
	std::string device = fs::canonical("devices/sr0").string();
	// The lookup has to pass over a line that is no device and a mounted disc with another label
	// before it reaches the right one. The mount table writes a space as the octal escape \040, so
	// the mount point has to be decoded to "cd root" before files under it can be found.
	std::string mounts = "proc /proc proc rw 0 0\n" + fs::canonical("devices/sr1").string() + " /somewhere iso9660 ro 0 0\n" + device + " " +
		folder.path() + "/cd\\040root iso9660 ro 0 0\n";
	write_whole_file("mounts", mounts);
	platform_set_volume_sources(folder.file("labels").c_str(), folder.file("mounts").c_str());
	// The label on disk is "VAEL2", so the volume is found only if upper and lower case are
	// treated alike.
	file_reference_set_volume_name(_file_reference_cd_relative, "vael2");

	ASSERT_TRUE(file_reference_location_available(_file_reference_cd_relative));
	file_reference info = reference_to("tags", "small install", _file_reference_cd_relative);
	// A CD that was found is shown as drive D:, while the file itself is opened below the mount
	// point.
	EXPECT_EQ(name_of(info, 7), "D:\\tags\\small install");
	// Ten characters and a terminator; the array starts zeroed, so the text is terminated after a
	// read of exactly 10 bytes.
	char text[11] = {};
	ASSERT_TRUE(file_reference_open(&info, FLAG(_permission_read_bit)));
	EXPECT_TRUE(file_reference_read(&info, 10, text));
	EXPECT_STREQ(text, "foundation");
	EXPECT_TRUE(file_reference_close(&info));

	file_reference tags = reference_to("tags", nullptr, _file_reference_cd_relative);
	ASSERT_TRUE(find_files_begin(0, &tags));
	file_reference found;
	ASSERT_TRUE(find_files_next(&found));
	// A listing hands on the location of the folder it started from. Otherwise the found reference
	// would point to tags\small install in the program's folder.
	EXPECT_EQ(found.location, _file_reference_cd_relative);
	EXPECT_STREQ(found.path, "tags\\small install");
	EXPECT_FALSE(find_files_next(&found));
}

// Setting the name succeeds in both rounds, as 0+1+252 is still within 255; only building the full
// name has to make room for the drive. Four characters are set aside for it, so 4+251 is 255 and
// fits, while 4+252 is 256 and gives an empty name, not a cut one.
TEST_F(file_reference_locations, cd_path_leaves_room_for_the_drive)
{
	for (size_t length : {251u, 252u})
	{
		SCOPED_TRACE(length);
		std::string name(length, 'n');
		file_reference info = reference_to(nullptr, name.c_str(), _file_reference_cd_relative);
		bool fits = length == 251;
		EXPECT_EQ(name_of(info, 7), fits ? "?:\\" + name : "");
		std::vector<std::string> expected;
		if (!fits) expected.push_back("tag_files/x_files, line #?: assert: DRIVE_NAME_LENGTH+strlen(path)<=MAXIMUM_FILENAME_LENGTH");
		EXPECT_EQ(new_log_lines(), expected);
	}
}

using file_reference_io = file_test;

TEST_F(file_reference_io, write_read_positions_and_length)
{
	file_reference info = reference_to(nullptr, "data.bin");
	ASSERT_TRUE(file_reference_create(&info));
	EXPECT_TRUE(file_reference_exists(&info));

	unsigned char pattern[100];
	// 7 is odd, so the 100 values stay distinct after wrapping at 256. A read from the wrong
	// position therefore can't match by chance.
	for (int index = 0; index < 100; index++) pattern[index] = static_cast<unsigned char>(index * 7);
	ASSERT_TRUE(file_reference_open(&info, FLAG(_permission_read_bit) | FLAG(_permission_write_bit)));
	EXPECT_EQ(file_reference_get_eof(&info), 0);
	EXPECT_TRUE(file_reference_write(&info, 100, pattern));
	EXPECT_EQ(file_reference_get_eof(&info), 100);
	// Writing 10 bytes at 150 moves the end to 160 and leaves a gap from 100 to 149, which is read
	// back as 50 zeros below.
	EXPECT_TRUE(file_reference_write_at(&info, 150, 10, pattern));
	EXPECT_EQ(file_reference_get_eof(&info), 160);

	unsigned char buffer[100] = {};
	EXPECT_TRUE(file_read_from_position(&info, 40, 20, buffer));
	EXPECT_EQ(memcmp(buffer, pattern + 40, 20), 0);
	// Reading at a position also moves the current one: after 20 bytes from 40, a plain read goes
	// on at 60.
	EXPECT_TRUE(file_reference_read(&info, 10, buffer));
	EXPECT_EQ(memcmp(buffer, pattern + 60, 10), 0);
	EXPECT_TRUE(file_read_from_position(&info, 100, 50, buffer));
	EXPECT_EQ(std::count(buffer, buffer + 50, 0), 50);
	EXPECT_TRUE(file_reference_read(&info, 0, buffer));
	// Exactly the bytes up to the end can be read, one more cannot.
	EXPECT_TRUE(file_read_from_position(&info, 155, 5, buffer));
	// 155+6 is 161, one past the end. A read that can't deliver the full count is a failure, not a
	// short success.
	EXPECT_FALSE(file_read_from_position(&info, 155, 6, buffer));
	EXPECT_TRUE(file_reference_close(&info));
	// Closing twice, or asking a closed reference for its length, fails without a log line, so
	// callers may close without checking first.
	EXPECT_FALSE(file_reference_close(&info));
	EXPECT_EQ(file_reference_get_eof(&info), NONE);
	EXPECT_TRUE(new_log_lines().empty());
}

TEST_F(file_reference_io, append_starts_at_the_end)
{
	write_whole_file("log.txt", "abc");
	file_reference info = reference_to(nullptr, "log.txt");
	// Opening for writing does not truncate the file. The append flag sets the start position to 3
	// here, where "xyz" follows the old text and does not overwrite it.
	ASSERT_TRUE(file_reference_open(&info, FLAG(_permission_write_bit) | FLAG(_permission_append_bit)));
	EXPECT_TRUE(file_reference_write(&info, 3, "xyz"));
	file_reference_close(&info);
	EXPECT_EQ(read_whole_file("log.txt"), "abcxyz");
}

// The bits are 1 for read, 2 for write and 4 for append. Each bad value hits exactly one check,
// which fixes their order: 8 has neither read nor write, yet is reported as an invalid flag, and 4
// alone is reported as lacking read or write. 5 gets past that check and fails because append
// needs write.
TEST_F(file_reference_io, permission_flags)
{
	write_whole_file("f", "12345");
	struct row { uint16_t flags; const char *line; };
	const row rows[] = {
		{1, nullptr},
		{2, nullptr},
		{3, nullptr},
		{6, nullptr},
		{7, nullptr},
		{0, "tag_files/x_files, line #?: assert: flags & (FLAG(_permission_read_bit)|FLAG(_permission_write_bit))"},
		{4, "tag_files/x_files, line #?: assert: flags & (FLAG(_permission_read_bit)|FLAG(_permission_write_bit))"},
		{5, "tag_files/x_files, line #?: assert: TEST_FLAG(flags, _permission_write_bit) || !TEST_FLAG(flags, _permission_append_bit)"},
		{8, "tag_files/x_files, line #?: assert: VALID_FLAGS(flags, NUMBER_OF_PERMISSION_FLAGS)"},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.flags);
		file_reference info = reference_to(nullptr, "f");
		EXPECT_EQ(file_reference_open(&info, r.flags), r.line == nullptr);
		// This runs after a failed open as well, where the close must add no log line of its own.
		file_reference_close(&info);
		std::vector<std::string> expected;
		if (r.line) expected.push_back(r.line);
		EXPECT_EQ(new_log_lines(), expected);
	}

	file_reference reader = reference_to(nullptr, "f");
	ASSERT_TRUE(file_reference_open(&reader, FLAG(_permission_read_bit)));
	EXPECT_FALSE(file_reference_write(&reader, 1, "x"));
	file_reference_close(&reader);
	// The same contents also show that none of the successful opens with the write flag emptied
	// the file.
	EXPECT_EQ(read_whole_file("f"), "12345");
}

TEST_F(file_reference_io, opens_only_existing_files)
{
	fs::create_directory("folder");
	file_reference missing = reference_to(nullptr, "missing");
	file_reference folder_as_file = reference_to(nullptr, "folder");
	file_reference folder_itself = reference_to("folder", nullptr);
	EXPECT_FALSE(file_reference_open(&missing, FLAG(_permission_read_bit)));
	// Opening for writing does not create a file; that is left to file_reference_create.
	EXPECT_FALSE(file_reference_open(&missing, FLAG(_permission_write_bit)));
	EXPECT_FALSE(fs::exists("missing"));
	// The reference says "file" but the disk holds a folder of that name. The next one is a folder
	// by its own flags. Neither may open.
	EXPECT_FALSE(file_reference_open(&folder_as_file, FLAG(_permission_read_bit)));
	EXPECT_FALSE(file_reference_open(&folder_itself, FLAG(_permission_read_bit)));
}

TEST_F(file_reference_io, null_buffer_is_a_check)
{
	write_whole_file("f", "1");
	file_reference info = reference_to(nullptr, "f");
	ASSERT_TRUE(file_reference_open(&info, FLAG(_permission_read_bit)));
	EXPECT_FALSE(file_reference_read(&info, 1, nullptr));
	// The file is open for reading only, yet the missing buffer is what gets logged, so the buffer
	// is checked before a write is tried.
	EXPECT_FALSE(file_reference_write(&info, 1, nullptr));
	EXPECT_EQ(new_log_lines(), (std::vector<std::string>{
		"tag_files/x_files, line #?: assert: buffer",
		"tag_files/x_files, line #?: assert: buffer",
	}));
}

using file_reference_folders = file_test;

TEST_F(file_reference_folders, exists_create_and_delete)
{
	fs::create_directories("full/inner");
	write_whole_file("old", "contents");

	struct row { const char *folder, *name; bool exists_before, created, deleted; };
	const row rows[] = {
		{"made", nullptr, false, true, true},     // folder
		{nullptr, "new", false, true, true},      // file
		{nullptr, "old", true, true, true},       // truncated, then deleted
		{"full", nullptr, true, false, false},    // folder exists and is not empty
		{"nowhere", "file", false, false, false}, // folder missing
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(testing::Message() << (r.folder ? r.folder : "") << "\\" << (r.name ? r.name : ""));
		file_reference info = reference_to(r.folder, r.name);
		EXPECT_EQ(file_reference_exists(&info), r.exists_before);
		EXPECT_EQ(file_reference_create(&info), r.created);
		if (r.created && r.name)
		{
			// Creating an existing file empties it, which matters for "old". The rows that get
			// here have no folder, so the name alone is the path on disk.
			EXPECT_EQ(fs::file_size(r.name), 0u);
		}
		EXPECT_EQ(file_reference_delete(&info), r.deleted);
		// Something remains if it was there before or was created, and was not deleted. For "full"
		// that is (true || false) && !false, so it still exists; for "nowhere" nothing was ever
		// there.
		EXPECT_EQ(file_reference_exists(&info), (r.exists_before || r.created) && !r.deleted);
	}
	EXPECT_TRUE(fs::exists("full/inner"));
	EXPECT_TRUE(new_log_lines().empty());
}

TEST_F(file_reference_folders, read_only_file_is_made_writable_to_delete)
{
	write_whole_file("locked", "read only");
	chmod("locked", 0444);
	// POSIX itself would let a read-only file be removed from a writable folder, so the platform
	// layer has to refuse this on its own. That refusal is what file_reference_delete has to
	// overcome by making the file writable.
	EXPECT_EQ(platform_file_delete("locked"), _file_error_access_denied);
	file_reference info = reference_to(nullptr, "locked");
	EXPECT_TRUE(file_reference_delete(&info));
	EXPECT_FALSE(fs::exists("locked"));
}

TEST_F(file_reference_folders, rename_within_the_folder)
{
	fs::create_directory("sub");
	write_whole_file("sub/old.txt", "one");
	write_whole_file("sub/other.txt", "two");

	file_reference info = reference_to("sub", "old.txt");
	EXPECT_TRUE(file_reference_rename(&info, "new.txt"));
	// A successful rename also changes the reference, so it can be used on under the new name.
	// After a failed one it still has to name the old file.
	EXPECT_STREQ(info.path, "sub\\new.txt");
	EXPECT_EQ(read_whole_file("sub/new.txt"), "one");
	EXPECT_FALSE(fs::exists("sub/old.txt"));

	// Never over another file, never out of the folder.
	EXPECT_FALSE(file_reference_rename(&info, "other.txt"));
	EXPECT_FALSE(file_reference_rename(&info, "..\\escaped"));
	EXPECT_FALSE(file_reference_rename(&info, "a\\b"));
	EXPECT_STREQ(info.path, "sub\\new.txt");
	EXPECT_EQ(read_whole_file("sub/other.txt"), "two");
	EXPECT_EQ(read_whole_file("sub/new.txt"), "one");
	EXPECT_FALSE(fs::exists("escaped"));
	// Only the two names with a path in them are logged. A target that already exists is an
	// ordinary failure and leaves no line.
	EXPECT_EQ(new_log_lines(), (std::vector<std::string>{refusal_line("..\\escaped"), refusal_line("a\\b")}));

	file_reference missing = reference_to("sub", "missing");
	EXPECT_FALSE(file_reference_rename(&missing, "found"));
	EXPECT_STREQ(missing.path, "sub\\missing");
}

using file_find_files = file_test;

// Collects a whole listing in a set, so the tests don't depend on the order in which the file
// system returns entries. A listing that can't begin gives an empty set, the same as an empty
// folder.
std::set<std::string> list_all(uint16_t flags, const file_reference &directory)
{
	std::set<std::string> found;
	if (!find_files_begin(flags, &directory)) return found;
	file_reference file;
	while (find_files_next(&file))
	{
		EXPECT_TRUE(TEST_FLAG(file.flags, has_filename_bit));
		EXPECT_EQ(file.location, directory.location);
		found.insert(file.path);
	}
	return found;
}

TEST_F(file_find_files, lists_files_never_folders)
{
	fs::create_directories("root/sub1/sub2");
	fs::create_directories("root/empty");
	write_whole_file("root/a", "");
	write_whole_file("root/b.txt", "");
	write_whole_file("root/sub1/c", "");
	write_whole_file("root/sub1/sub2/d", "");
	write_whole_file("root/back\\slash", ""); // no path of ours can name it
	// A link to a folder is neither listed nor entered, so "c" turns up only under sub1. A link to
	// a file counts as a file.
	fs::create_symlink(folder.file("root/sub1"), "root/link to folder");
	fs::create_symlink(folder.file("root/a"), "root/link to file");

	struct row { uint16_t flags; const char *start; std::set<std::string> expected; };
	const row rows[] = {
		{0, "root", {"root\\a", "root\\b.txt", "root\\link to file"}},
		{FLAG(_find_files_recursive_bit), "root", {"root\\a", "root\\b.txt", "root\\link to file", "root\\sub1\\c", "root\\sub1\\sub2\\d"}},
		{FLAG(_find_files_recursive_bit), "root\\sub1", {"root\\sub1\\c", "root\\sub1\\sub2\\d"}},
		{FLAG(_find_files_recursive_bit), "root\\empty", {}},
		{0, "missing", {}},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(testing::Message() << r.start << " " << r.flags);
		EXPECT_EQ(list_all(r.flags, reference_to(r.start, nullptr)), r.expected);
	}
	EXPECT_TRUE(new_log_lines().empty());
}

TEST_F(file_find_files, program_folder_is_the_empty_path)
{
	write_whole_file("top", "");
	fs::create_directory("below");
	write_whole_file("below/under", "");
	// The log file lies in the same folder and so belongs to the result. With an empty start path
	// the found paths have no leading backslash.
	EXPECT_EQ(list_all(FLAG(_find_files_recursive_bit), reference_to(nullptr, nullptr)),
		(std::set<std::string>{LOG_FILE_NAME, "top", "below\\under"}));
}

// The start folder counts as the first level, so with a limit of eight the files f0 to f7 are
// found. f8 to f10 exist further down and have to be left out, without the rest of the listing
// failing.
TEST_F(file_find_files, descends_at_most_eight_levels)
{
	std::string path = "deep";
	std::string reference_path = "deep";
	std::set<std::string> expected;
	for (int level = 0; level < 11; level++)
	{
		fs::create_directories(path);
		write_whole_file(path + "/f" + std::to_string(level), "");
		if (level < MAXIMUM_FIND_FILES_DEPTH) expected.insert(reference_path + "\\f" + std::to_string(level));
		path += "/d" + std::to_string(level + 1);
		reference_path += "\\d" + std::to_string(level + 1);
	}
	EXPECT_EQ(list_all(FLAG(_find_files_recursive_bit), reference_to("deep", nullptr)), expected);
	EXPECT_EQ(expected.size(), static_cast<size_t>(MAXIMUM_FIND_FILES_DEPTH));
}

TEST_F(file_find_files, empty_folder_ends_at_once)
{
	fs::create_directory("empty");
	file_reference empty = reference_to("empty", nullptr);
	ASSERT_TRUE(find_files_begin(0, &empty));
	file_reference file;
	EXPECT_FALSE(find_files_next(&file));
	// Asking again after the end has to give the same answer and must not start over.
	EXPECT_FALSE(find_files_next(&file));
}

TEST_F(file_find_files, a_file_reference_is_no_folder)
{
	write_whole_file("f", "");
	file_reference file_itself = reference_to(nullptr, "f");
	EXPECT_FALSE(find_files_begin(0, &file_itself));
	EXPECT_EQ(new_log_lines(), std::vector<std::string>{"tag_files/x_files, line #?: assert: !TEST_FLAG(directory->flags, has_filename_bit)"});
	file_reference file;
	// The refused begin leaves no listing open, so there is nothing to step through.
	EXPECT_FALSE(find_files_next(&file));
}

TEST_F(file_find_files, a_new_listing_ends_the_unfinished_one)
{
	fs::create_directories("one/inner");
	fs::create_directory("two");
	for (const char *name : {"one/a", "one/b", "one/inner/c", "two/x"}) write_whole_file(name, "");
	file_reference one = reference_to("one", nullptr);
	ASSERT_TRUE(find_files_begin(FLAG(_find_files_recursive_bit), &one));
	file_reference file;
	ASSERT_TRUE(find_files_next(&file));
	// There is one listing state for all callers, and beginning a second listing replaces the
	// first. "one" still has two unseen files at this point, but the next call must return false
	// and not go on with either folder.
	EXPECT_EQ(list_all(0, reference_to("two", nullptr)), std::set<std::string>{"two\\x"});
	EXPECT_FALSE(find_files_next(&file));
}

// Sharing between processes: a child holds the file open until told to let go.
class file_sharing : public file_test
{
protected:
	// A value of 0 or less means that no child is waiting. to_child is the writing end of the
	// release pipe and is open while the child holds the file.
	pid_t child = -1;
	int to_child = -1;

	void hold_in_child(uint16_t permission_flags)
	{
		// The child reports through "ready" once it has tried to open the file, so the parent
		// never tests the sharing too early. Through "release" no byte is ever sent: the child
		// waits in read until the parent closes its end, and the end of the file is the signal.
		int ready[2], release[2];
		ASSERT_EQ(pipe(ready), 0);
		ASSERT_EQ(pipe(release), 0);
		child = fork();
		ASSERT_NE(child, -1);
		if (child == 0)
		{
			// Only the parent may keep the release pipe open, or the child never hears it close.
			close(ready[0]);
			close(release[1]);
			file_reference info = reference_to(nullptr, "shared");
			char answer = file_reference_open(&info, permission_flags) ? 'y' : 'n';
			char ignored;
			// A read result of 0 is the expected end, so only a negative one is an error. _exit
			// leaves without running the test framework's own shutdown or flushing output buffers
			// copied from the parent. The file is let go when the process ends.
			if (write(ready[1], &answer, 1) != 1 || read(release[0], &ignored, 1) < 0) _exit(2);
			_exit(0);
		}
		// With the parent's copy of the writing end closed, a child that dies without answering
		// makes the read below return 0; otherwise it would wait for ever.
		close(ready[1]);
		close(release[0]);
		char answer = 0;
		ASSERT_EQ(read(ready[0], &answer, 1), 1);
		close(ready[0]);
		// Stored before the answer is checked, so that TearDown can still release the child when
		// it could not open the file.
		to_child = release[1];
		ASSERT_EQ(answer, 'y');
	}

	void release_child()
	{
		// The test calls this after each row and TearDown calls it again, so the second call has
		// to do nothing.
		if (child <= 0) return;
		// The pipe has to be closed before waiting, or parent and child would wait for each other.
		// Once waitpid returns, the child's hold on the file is certainly gone.
		close(to_child);
		int status = 0;
		waitpid(child, &status, 0);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
		child = -1;
	}

	void TearDown() override
	{
		// Covers a test that ended early on a failed assertion, which would otherwise leave the
		// child blocked in its read.
		release_child();
		file_test::TearDown();
	}
};

TEST_F(file_sharing, readers_share_writers_do_not)
{
	const uint16_t read = FLAG(_permission_read_bit);
	const uint16_t write = FLAG(_permission_write_bit);
	// Only two readers get along. A writer shuts out everyone, and a reader shuts out anyone who
	// wants to write, even if they want to read as well.
	struct row { uint16_t held, wanted; bool shared; };
	const row rows[] = {
		{read, read, true},
		{read, write, false},
		{read, read | write, false},
		{write, read, false},
		{write, write, false},
		{read | write, read, false},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(testing::Message() << "held " << r.held << " wanted " << r.wanted);
		write_whole_file("shared", "contents");
		hold_in_child(r.held);
		file_reference info = reference_to(nullptr, "shared");
		EXPECT_EQ(file_reference_open(&info, r.wanted), r.shared);
		// From here on only the child has the file open, so the refusals below come from its hold
		// alone, in the row with two readers too.
		file_reference_close(&info);
		if (!r.shared)
		{
			// The reference only reports failure, so the same open is repeated on the platform
			// layer to make sure that the reason is the sharing and not, say, a missing file. The
			// share mode follows the access: a writer shares nothing, a reader shares reading.
			platform_file_handle handle;
			uint16_t access = TEST_FLAG(r.wanted, _permission_write_bit) ? FLAG(_platform_access_write_bit) : FLAG(_platform_access_read_bit);
			int32_t error = platform_file_open("shared", access, TEST_FLAG(r.wanted, _permission_write_bit) ? _platform_share_nothing : _platform_share_reading, &handle);
			EXPECT_STREQ(file_error_name(error), "sharing violation");
		}
		// A file someone holds open is neither truncated, deleted nor renamed.
		EXPECT_FALSE(file_reference_create(&info));
		EXPECT_FALSE(file_reference_delete(&info));
		EXPECT_FALSE(file_reference_rename(&info, "moved"));
		EXPECT_EQ(read_whole_file("shared"), "contents");
		release_child();
		// The same reference works as soon as the child is gone, so the refused create, delete and
		// rename have not disabled it.
		EXPECT_TRUE(file_reference_open(&info, r.wanted));
		EXPECT_TRUE(file_reference_close(&info));
	}
}

// The hold has to belong to each open, not to the process as a whole: POSIX record locks, for
// example, never conflict within one process and are dropped when any of its handles to the file
// is closed.
TEST_F(file_sharing, holds_between_references_of_one_process)
{
	write_whole_file("shared", "x");
	file_reference first = reference_to(nullptr, "shared");
	// Copied before the open, so the two references have the same path but each gets a handle of
	// its own.
	file_reference second = first;
	ASSERT_TRUE(file_reference_open(&first, FLAG(_permission_read_bit)));
	EXPECT_TRUE(file_reference_open(&second, FLAG(_permission_read_bit)));
	file_reference_close(&second);
	// Closing the second reader must not end the hold of the first, so a writer is still refused.
	// It gets in only after the first is closed, and then keeps readers out in turn.
	EXPECT_FALSE(file_reference_open(&second, FLAG(_permission_write_bit)));
	file_reference_close(&first);
	EXPECT_TRUE(file_reference_open(&second, FLAG(_permission_write_bit)));
	EXPECT_FALSE(file_reference_open(&first, FLAG(_permission_read_bit)));
	file_reference_close(&second);
}

} // namespace
