// cli_faults_test.cpp: the batch tool never reports work that did not
// happen, never writes outside what it was asked to write, and works beside
// a running editor when it only reads.
#include "cli_test_support.h"

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace
{

class cli_faults_test : public small_sample_folder_test
{
protected:
	void write_local_map(const std::string &bytes)
	{
		std::filesystem::create_directories(data_folder + "/local/meshes");
		write_whole_file(data_folder + "/local/meshes/green hollow", bytes);
	}

	std::string local_map_bytes(const std::vector<uint8_t> &data, int16_t version = 11)
	{
		fixture_tag fixture = {"mesh", "grho", "green hollow", version, std::string(data.begin(), data.end())};
		return local_tag_bytes(fixture);
	}

	static bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
};

// The lock an editor holds on the data folder, held by this process.
class editor_lock
{
public:
	explicit editor_lock(const std::string &data_folder)
	{
		descriptor = open((data_folder + "/local/tools").c_str(), O_RDWR | O_CREAT, 0666);
		held = descriptor >= 0 && flock(descriptor, LOCK_EX | LOCK_NB) == 0;
	}
	~editor_lock()
	{
		if (descriptor >= 0) close(descriptor);
	}
	bool held = false;

private:
	int descriptor = -1;
};

TEST_F(cli_faults_test, saving_commands_save_into_the_data_folder_or_fail)
{
	// No "local": it is made, and the map saved there.
	std::filesystem::remove_all(data_folder + "/local");
	cli_result saved = run_cli({"map", "resave", data_folder, "green hollow"});
	ASSERT_EQ(saved.exit_code, 0) << saved.err;
	EXPECT_TRUE(std::filesystem::is_regular_file(data_folder + "/local/meshes/green hollow"));

	// "local" is a file: nothing can be saved, and the tool says so.
	std::filesystem::remove_all(data_folder + "/local");
	write_whole_file(data_folder + "/local", "not a folder");
	for (const std::vector<std::string> &arguments :
		{std::vector<std::string>{"map", "resave", data_folder, "green hollow"}, {"map", "edit", data_folder, "grho", "--rebuild-lod"}})
	{
		SCOPED_TRACE(arguments[1]);
		cli_result refused = run_cli(arguments);
		EXPECT_EQ(refused.exit_code, 1);
		EXPECT_FALSE(contains(refused.out, "saved as a local tag")) << refused.out;
		EXPECT_TRUE(contains(refused.err, "/local': it is not a folder")) << refused.err;
		EXPECT_EQ(read_whole_file(data_folder + "/local"), "not a folder");
	}
}

TEST_F(cli_faults_test, a_damaged_local_map_is_never_replaced)
{
	const std::string damaged = local_map_bytes(map_data).substr(0, 40);
	write_local_map(damaged);
	cli_result refused = run_cli({"map", "resave", data_folder, "green hollow"});
	EXPECT_EQ(refused.exit_code, 1);
	EXPECT_TRUE(contains(refused.err, "'" + data_folder + "/local/meshes/green hollow' is in the way")) << refused.err;
	EXPECT_EQ(read_whole_file(data_folder + "/local/meshes/green hollow"), damaged);

	cli_result checked = run_cli({"check", data_folder});
	EXPECT_EQ(checked.exit_code, 1);
	EXPECT_TRUE(contains(checked.out, data_folder + "/local/meshes/green hollow")) << checked.out;
}

// A local map that is a link to a tag elsewhere is read but never written
// through; the refusal names the file as the user knows it.
TEST_F(cli_faults_test, a_linked_local_map_is_read_but_not_written_through)
{
	const std::string elsewhere = folder.file("elsewhere");
	const std::string bytes = local_map_bytes(map_data);
	write_whole_file(elsewhere, bytes);
	std::filesystem::create_directories(data_folder + "/local/meshes");
	std::filesystem::create_symlink(elsewhere, data_folder + "/local/meshes/green hollow");

	cli_result info = run_cli({"map", "info", data_folder, "grho"});
	EXPECT_EQ(info.exit_code, 0) << info.err;
	EXPECT_TRUE(contains(info.out, "local")) << info.out;
	cli_result refused = run_cli({"map", "resave", data_folder, "grho"});
	EXPECT_EQ(refused.exit_code, 1);
	EXPECT_TRUE(contains(refused.err, "in local tag '" + data_folder + "/local/meshes/green hollow': it is a symbolic link")) << refused.err;
	// One line says the map was not saved.
	EXPECT_TRUE(contains(refused.err, "couldn't save the map 'green hollow'")) << refused.err;
	EXPECT_FALSE(contains(refused.err, "can't save the map")) << refused.err;
	EXPECT_EQ(read_whole_file(elsewhere), bytes);
	EXPECT_TRUE(std::filesystem::is_symlink(data_folder + "/local/meshes/green hollow"));
}

// check loads each map as the editor does: a sound header is not enough.
TEST_F(cli_faults_test, check_fails_maps_that_cannot_be_loaded)
{
	struct row
	{
		const char *what;
		std::string bytes;
	};
	std::vector<uint8_t> truncated(map_data.begin(), map_data.begin() + static_cast<long>(map_data.size() / 2));
	std::vector<uint8_t> bad_offset = map_data;
	for (int index = 0; index < 4; index++) bad_offset[24 + index] = 0x7F; // the header's data offset
	const row rows[] = {
		{"truncated", local_map_bytes(truncated)},
		{"a data offset outside the tag", local_map_bytes(bad_offset)},
		{"version 0", local_map_bytes(map_data, 0)},
		{"version 99", local_map_bytes(map_data, 99)},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.what);
		write_local_map(r.bytes);
		cli_result checked = run_cli({"check", data_folder});
		EXPECT_EQ(checked.exit_code, 1) << checked.out;
		EXPECT_TRUE(contains(checked.out, "the meshes tag 'green hollow' (grho) can't be loaded")) << checked.out;
	}
	std::filesystem::remove(data_folder + "/local/meshes/green hollow");
	cli_result sound = run_cli({"check", data_folder});
	EXPECT_EQ(sound.exit_code, 0) << sound.out << sound.err;
}

TEST_F(cli_faults_test, a_leftover_of_an_interrupted_save_is_a_note)
{
	write_local_map(local_map_bytes(map_data));
	write_whole_file(data_folder + "/local/meshes/green hollow.incomplete-write-of-a-local-tag", "half");
	cli_result checked = run_cli({"check", data_folder});
	EXPECT_EQ(checked.exit_code, 0) << checked.out;
	EXPECT_TRUE(contains(checked.out, "note: '" + data_folder + "/local/meshes/green hollow.incomplete-write-of-a-local-tag' was left by an interrupted save"))
		<< checked.out;

	// A saving command takes the lock and clears it away.
	cli_result saved = run_cli({"map", "resave", data_folder, "grho"});
	ASSERT_EQ(saved.exit_code, 0) << saved.err;
	EXPECT_FALSE(std::filesystem::exists(data_folder + "/local/meshes/green hollow.incomplete-write-of-a-local-tag"));
}

TEST_F(cli_faults_test, a_failed_write_of_the_output_fails_the_command)
{
	for (const std::vector<std::string> &arguments : {std::vector<std::string>{"map", "info", data_folder, "grho"},
		 {"map", "actions", data_folder, "grho"}, {"check", data_folder}, {"tags", data_folder}})
	{
		SCOPED_TRACE(arguments[0] + " " + arguments[1]);
		cli_result result = run_cli(arguments, "", "/dev/full");
		EXPECT_EQ(result.exit_code, 1);
		EXPECT_TRUE(contains(result.err, "can't write to standard output: No space left on device")) << result.err;
	}
}

TEST_F(cli_faults_test, an_empty_or_unknown_map_name_is_a_usage_error_listing_the_maps)
{
	for (const std::string &name : {std::string(""), std::string("no such map")})
	{
		for (const char *subcommand : {"info", "resave", "actions"})
		{
			SCOPED_TRACE(std::string(subcommand) + " '" + name + "'");
			cli_result result = run_cli({"map", subcommand, data_folder, name});
			EXPECT_EQ(result.exit_code, 2);
			EXPECT_TRUE(contains(result.err, "there is no map named '" + name + "'; the maps are:")) << result.err;
			EXPECT_TRUE(contains(result.err, "  green hollow ('grho')")) << result.err;
		}
	}
	EXPECT_FALSE(std::filesystem::exists(data_folder + "/local/meshes/green hollow"));
}

// Commands that only read work beside a running editor and leave its lock.
TEST_F(cli_faults_test, reading_commands_take_no_lock)
{
	editor_lock lock(data_folder);
	ASSERT_TRUE(lock.held);
	cli_result actions = run_cli({"map", "actions", data_folder, "grho"});
	EXPECT_EQ(actions.exit_code, 0) << actions.err;
	cli_result rendered = run_cli({"render", data_folder, "grho", "--size", "32x24", "-o", folder.file("view.bmp")});
	EXPECT_EQ(rendered.exit_code, 0) << rendered.err;
	EXPECT_TRUE(std::filesystem::exists(folder.file("view.bmp")));

	cli_result saving = run_cli({"map", "resave", data_folder, "grho"});
	EXPECT_EQ(saving.exit_code, 1);
	EXPECT_TRUE(contains(saving.err, "is in use by an editor")) << saving.err;
	EXPECT_TRUE(std::filesystem::exists(data_folder + "/local/tools"));
}

// A lock that can't be taken for another reason than an editor says why.
TEST_F(cli_faults_test, a_lock_that_cannot_be_taken_says_why)
{
	write_whole_file(folder.file("victim"), "precious");
	std::filesystem::create_symlink(folder.file("victim"), data_folder + "/local/tools");
	cli_result refused = run_cli({"map", "resave", data_folder, "grho"});
	EXPECT_EQ(refused.exit_code, 1);
	EXPECT_TRUE(contains(refused.err, "can't take the lock '" + data_folder + "/local/tools': it is a symbolic link")) << refused.err;
	EXPECT_FALSE(contains(refused.err, "in use by an editor")) << refused.err;
	EXPECT_EQ(read_whole_file(folder.file("victim")), "precious");
}

TEST_F(cli_faults_test, render_writes_where_the_user_asked_and_removes_nothing_of_theirs)
{
	// A relative path is the user's folder's.
	cli_result relative = run_cli({"render", data_folder, "grho", "--size", "32x24", "-o", "relative.bmp"}, folder.path());
	ASSERT_EQ(relative.exit_code, 0) << relative.err;
	EXPECT_GT(read_whole_file(folder.file("relative.bmp")).size(), 54u);

	// Something that is not a regular file is never written nor removed.
	std::string pipe_path = folder.file("pipe");
	ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
	cli_result to_pipe = run_cli({"render", data_folder, "grho", "--size", "32x24", "-o", pipe_path});
	EXPECT_EQ(to_pipe.exit_code, 1);
	EXPECT_TRUE(contains(to_pipe.err, "it is not a regular file")) << to_pipe.err;
	struct stat status;
	ASSERT_EQ(lstat(pipe_path.c_str(), &status), 0);
	EXPECT_TRUE(S_ISFIFO(status.st_mode));

	// A failed write leaves the old file as it was.
	write_whole_file(folder.file("old.bmp"), "old picture");
	cli_result into_nothing = run_cli({"render", data_folder, "grho", "--size", "32x24", "-o", folder.file("no folder/new.bmp")});
	EXPECT_EQ(into_nothing.exit_code, 1);
	EXPECT_EQ(read_whole_file(folder.file("old.bmp")), "old picture");
	std::vector<std::string> names;
	for (const auto &entry : std::filesystem::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"data", "old.bmp", "pipe", "relative.bmp"}));
}

// A link, a pipe or a device at an output path is the user's: every command
// that writes a picture refuses it and leaves it in place.
TEST_F(cli_faults_test, picture_outputs_never_replace_what_is_not_a_regular_file)
{
	write_whole_file(folder.file("victim"), "precious");
	const std::string pipe_path = folder.file("pipe"), link_path = folder.file("link.bmp");
	ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
	std::filesystem::create_symlink(folder.file("victim"), link_path);
	for (const std::string &output : {pipe_path, link_path})
	{
		for (const std::vector<std::string> &command : {std::vector<std::string>{"render", data_folder, "grho", "--size", "32x24", "-o", output},
				 {"map", "export", data_folder, "grho", "color", "-o", output}})
		{
			SCOPED_TRACE(command[0] + " " + command[1] + " -o " + output);
			cli_result refused = run_cli(command);
			EXPECT_EQ(refused.exit_code, 1);
			EXPECT_TRUE(contains(refused.err, "not a regular file")) << refused.err;
			struct stat status;
			ASSERT_EQ(lstat(output.c_str(), &status), 0);
			EXPECT_TRUE(output == pipe_path ? S_ISFIFO(status.st_mode) : S_ISLNK(status.st_mode));
		}
	}
	EXPECT_EQ(read_whole_file(folder.file("victim")), "precious");
}

// The workspace of a killed run goes at the next run.
TEST_F(cli_faults_test, workspaces_of_killed_runs_are_removed)
{
	scratch_folder temporary;
	pid_t gone = fork();
	if (gone == 0) _exit(0);
	waitpid(gone, nullptr, 0);
	std::string abandoned = temporary.file("drevlund-cli-" + std::to_string(gone) + "-abcdef");
	std::filesystem::create_directories(abandoned + "/files");
	std::filesystem::create_symlink(data_folder, abandoned + "/local");

	const char *previous = getenv("TMPDIR");
	std::string saved = previous ? previous : "";
	setenv("TMPDIR", temporary.path().c_str(), 1);
	cli_result result = run_cli({"map", "info", data_folder, "grho"});
	if (previous) setenv("TMPDIR", saved.c_str(), 1);
	else unsetenv("TMPDIR");
	EXPECT_EQ(result.exit_code, 0) << result.err;
	EXPECT_FALSE(std::filesystem::exists(abandoned));
	EXPECT_TRUE(std::filesystem::is_directory(data_folder + "/tags"));
	EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

TEST_F(cli_faults_test, pack_refuses_what_it_cannot_pack_before_reading_it)
{
	// Larger than a tag can be: refused at once, from its size.
	std::string large = folder.file("local/meshes/huge");
	std::filesystem::create_directories(folder.file("local/meshes"));
	write_whole_file(large, local_map_bytes(map_data));
	ASSERT_EQ(truncate(large.c_str(), 3LL * 1024 * 1024 * 1024), 0);
	cli_result huge = run_cli({"pack", folder.file("out"), "--type", "plugin", large});
	EXPECT_EQ(huge.exit_code, 1);
	EXPECT_TRUE(contains(huge.err, "larger than")) << huge.err;
	EXPECT_FALSE(std::filesystem::exists(folder.file("out")));

	// An output that is a link is never written through, and the refusal says why.
	write_whole_file(folder.file("victim"), "precious");
	std::filesystem::create_symlink(folder.file("victim"), folder.file("linked.plugin"));
	std::string map_file = folder.file("local/meshes/small");
	write_whole_file(map_file, local_map_bytes(map_data));
	cli_result linked = run_cli({"pack", folder.file("linked.plugin"), "--type", "plugin", map_file});
	EXPECT_EQ(linked.exit_code, 1);
	EXPECT_TRUE(contains(linked.err, "couldn't write the monolithic file '" + folder.file("linked.plugin") + "': it is a symbolic link")) << linked.err;
	EXPECT_EQ(read_whole_file(folder.file("victim")), "precious");

	// Devices and pipes are named for what they are.
	std::string pipe_path = folder.file("pipe");
	ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
	for (const std::string &input : {std::string("/dev/zero"), pipe_path})
	{
		SCOPED_TRACE(input);
		cli_result refused = run_cli({"pack", folder.file("out"), "--type", "plugin", input});
		EXPECT_EQ(refused.exit_code, 1);
		EXPECT_TRUE(contains(refused.err, "not a regular file")) << refused.err;
		EXPECT_FALSE(contains(refused.err, "No such file")) << refused.err;
	}
}

} // namespace
