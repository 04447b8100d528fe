// Tests of the editor program as a whole: start-up in its own folder, the
// log, the window positions saved when the quit message comes, and the exit
// code when no window system can be reached.

#include "sample_fixture.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using namespace std::chrono_literals;

// Generous: the sanitizer build starts slowly on a busy machine.
constexpr auto START_UP_LIMIT = 60s;
constexpr auto EXIT_LIMIT = 60s;

class drevlund_program_test : public ::testing::Test
{
protected:
	scratch_folder folder;
	std::string data;
	std::string config;
	pid_t child = -1;

	void SetUp() override
	{
		data = folder.file("data");
		config = folder.file("config");
		std::filesystem::create_directories(config + "/Orvask");
		// The sample data folder: the editor refuses to start without the
		// five install files.
		std::string error;
		ASSERT_TRUE(sample_fixture_make_data_folder(data, &error)) << error;
		// The editor works in the folder that holds its program file.
		std::filesystem::copy_file(DREVLUND_PROGRAM_PATH, data + "/drevlund");
	}

	void TearDown() override
	{
		if (child > 0)
		{
			kill(child, SIGKILL);
			waitpid(child, nullptr, 0);
		}
	}

	// Starts the editor with the environment of the tests, less what names a
	// display or the settings' place, plus extra.
	void start(const std::map<std::string, std::string> &extra)
	{
		std::vector<std::string> variables;
		for (char **entry = environ; *entry; entry++)
		{
			std::string variable = *entry;
			std::string name = variable.substr(0, variable.find('='));
			if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" || name == "XDG_CONFIG_HOME" || name == "HOME") continue;
			variables.push_back(variable);
		}
		variables.push_back("HOME=" + folder.path());
		variables.push_back("XDG_CONFIG_HOME=" + config);
		for (const auto &[name, value] : extra) variables.push_back(name + "=" + value);

		std::string program = data + "/drevlund";
		std::string error_file = folder.file("stderr.txt");
		child = fork();
		ASSERT_GE(child, 0);
		if (child == 0)
		{
			std::vector<char *> envp;
			for (std::string &variable : variables) envp.push_back(variable.data());
			envp.push_back(nullptr);
			int error_output = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			if (error_output >= 0) dup2(error_output, 2);
			int nothing = open("/dev/null", O_RDWR);
			if (nothing >= 0) { dup2(nothing, 0); dup2(nothing, 1); }
			char *argv[] = {program.data(), nullptr};
			execve(program.c_str(), argv, envp.data());
			_exit(127);
		}
	}

	bool wait_for_log()
	{
		auto deadline = std::chrono::steady_clock::now() + START_UP_LIMIT;
		while (std::chrono::steady_clock::now() < deadline)
		{
			if (read_whole_file(data + "/vael_log.txt").find('\n') != std::string::npos) return true;
			int status = 0;
			if (waitpid(child, &status, WNOHANG) == child) { child = -1; return false; }
			std::this_thread::sleep_for(20ms);
		}
		return false;
	}

	// The exit status, or -1000 when the editor did not end in time.
	int wait_for_exit()
	{
		auto deadline = std::chrono::steady_clock::now() + EXIT_LIMIT;
		while (std::chrono::steady_clock::now() < deadline)
		{
			int status = 0;
			if (waitpid(child, &status, WNOHANG) == child)
			{
				child = -1;
				if (WIFEXITED(status)) return WEXITSTATUS(status);
				return 1000 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
			}
			std::this_thread::sleep_for(20ms);
		}
		return -1000;
	}

	std::string settings_file() const { return config + "/Orvask/WinDrevlund.conf"; }

	// The integer stored under key in the "Window Positions" section, or -99999.
	int position(const std::string &key)
	{
		std::string contents = read_whole_file(settings_file());
		size_t section = contents.find("[Window%20Positions]");
		if (section == std::string::npos) return -99999;
		std::smatch match;
		std::string rest = contents.substr(section);
		if (!std::regex_search(rest, match, std::regex("\n" + key + "=(-?\\d+)"))) return -99999;
		return std::stoi(match[1]);
	}

	std::string error_output() { return read_whole_file(folder.file("stderr.txt")); }

	int run_until_the_quit_message()
	{
		start({{"QT_QPA_PLATFORM", "offscreen"}});
		if (!wait_for_log()) return -2000;
		kill(child, SIGTERM);
		return wait_for_exit();
	}
};

TEST_F(drevlund_program_test, starts_in_its_folder_and_saves_the_default_positions_when_told_to_quit)
{
	ASSERT_EQ(run_until_the_quit_message(), 0) << read_whole_file(folder.file("stderr.txt"));
	// A normal exit runs the exit procedures as a halt does: the lock goes.
	EXPECT_FALSE(std::filesystem::exists(data + "/local/tools"));

	std::string log = read_whole_file(data + "/vael_log.txt");
	EXPECT_TRUE(std::regex_search(log, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  drevlund running under Linux -+\n)"))) << log;

	const std::pair<const char *, int> expected[] = {
		{"screenWindowX", 200}, {"screenWindowY", 50}, {"screenWindowWidth", 640}, {"screenWindowHeight", 480},
		{"screenWindowMaximized", 0}, {"overheadWindowX", 640}, {"overheadWindowY", 50}, {"toolsWindowY", 480},
		{"mapActionsWindowX", 0}, {"mapActionsWindowY", 320}, {"mapActionsWindowMaximized", 0},
		{"sceneryWindowX", 640}, {"sceneryWindowY", 0}, {"terrainWindowX", 640}, {"terrainWindowY", 50},
	};
	for (const auto &[key, value] : expected)
	{
		SCOPED_TRACE(key);
		EXPECT_EQ(position(key), value);
	}
	// The palette is shown, and the offscreen platform keeps a shown window's
	// 2-pixel frame on the screen.
	EXPECT_GE(position("toolsWindowX"), 0);
	EXPECT_LE(position("toolsWindowX"), 2);
	EXPECT_GT(position("mapActionsWindowWidth"), 0);
	EXPECT_GT(position("mapActionsWindowHeight"), 0);
	EXPECT_EQ(position("overheadWindowWidth"), -99999);
}

TEST_F(drevlund_program_test, stored_positions_come_back_and_are_saved_again)
{
	write_whole_file(settings_file(),
		"[Window%20Positions]\n"
		"screenWindowX=150\nscreenWindowY=60\nscreenWindowWidth=700\nscreenWindowHeight=520\nscreenWindowMaximized=1\n"
		"overheadWindowX=33\noverheadWindowY=44\ntoolsWindowX=55\ntoolsWindowY=66\n"
		"mapActionsWindowX=77\nmapActionsWindowY=88\nmapActionsWindowWidth=401\nmapActionsWindowHeight=301\n"
		"sceneryWindowX=99\nsceneryWindowY=111\nterrainWindowX=122\nterrainWindowY=133\n");
	ASSERT_EQ(run_until_the_quit_message(), 0) << read_whole_file(folder.file("stderr.txt"));

	const std::pair<const char *, int> expected[] = {
		{"screenWindowX", 150}, {"screenWindowY", 60}, {"screenWindowWidth", 700}, {"screenWindowHeight", 520},
		{"screenWindowMaximized", 1}, {"overheadWindowX", 33}, {"overheadWindowY", 44}, {"toolsWindowX", 55},
		{"toolsWindowY", 66}, {"mapActionsWindowX", 77}, {"mapActionsWindowY", 88}, {"mapActionsWindowWidth", 401},
		{"mapActionsWindowHeight", 301}, {"mapActionsWindowMaximized", 0}, {"sceneryWindowX", 99},
		{"sceneryWindowY", 111}, {"terrainWindowX", 122}, {"terrainWindowY", 133},
	};
	for (const auto &[key, value] : expected)
	{
		SCOPED_TRACE(key);
		EXPECT_EQ(position(key), value);
	}
}

TEST_F(drevlund_program_test, without_a_window_system_it_stops_with_code_one_before_the_log)
{
	start({});
	ASSERT_EQ(wait_for_exit(), 1);
	EXPECT_NE(read_whole_file(folder.file("stderr.txt")).find("needs a window system"), std::string::npos)
		<< read_whole_file(folder.file("stderr.txt"));
	EXPECT_FALSE(std::filesystem::exists(data + "/vael_log.txt"));
}

TEST_F(drevlund_program_test, a_missing_install_file_stops_start_up_with_minus_one)
{
	std::filesystem::remove(data + "/tags/medium install");
	start({{"QT_QPA_PLATFORM", "offscreen"}});
	EXPECT_EQ(wait_for_exit(), 255);
	EXPECT_NE(error_output().find("Could not find all foundation tags. Please do a large install."), std::string::npos) << error_output();
	// The exit procedures ran: the lock is released.
	EXPECT_FALSE(std::filesystem::exists(data + "/local/tools"));
}

TEST_F(drevlund_program_test, a_second_editor_on_the_same_folder_is_refused_and_leaves_the_lock)
{
	start({{"QT_QPA_PLATFORM", "offscreen"}});
	ASSERT_TRUE(wait_for_log()) << error_output();
	// The first editor takes the lock during start-up, after the banner.
	auto deadline = std::chrono::steady_clock::now() + START_UP_LIMIT;
	while (!std::filesystem::exists(data + "/local/tools") && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
	ASSERT_TRUE(std::filesystem::exists(data + "/local/tools"));
	pid_t first = child;
	const std::string first_log = read_whole_file(data + "/vael_log.txt");

	std::string second_errors = folder.file("second.txt");
	std::string command = "cd / && QT_QPA_PLATFORM=offscreen HOME='" + folder.path() + "' XDG_CONFIG_HOME='" + config + "' '" +
		data + "/drevlund' > /dev/null 2> '" + second_errors + "'";
	int status = std::system(command.c_str());
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 255);
	EXPECT_NE(read_whole_file(second_errors).find(
		"Cannot set exclusive mode. Mordu or Drevlund is already running, or the Vael directory is marked read-only."), std::string::npos)
		<< read_whole_file(second_errors);
	// The refused editor must not remove the first one's lock, nor touch its log.
	EXPECT_TRUE(std::filesystem::exists(data + "/local/tools"));
	const std::string log_after = read_whole_file(data + "/vael_log.txt");
	EXPECT_EQ(log_after.substr(0, first_log.size()), first_log);
	EXPECT_EQ(log_after.find('\0'), std::string::npos);

	child = first;
	kill(child, SIGTERM);
	EXPECT_EQ(wait_for_exit(), 0) << error_output();
}

} // namespace
