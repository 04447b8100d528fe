// file_test_support.h: a fixture for the file layers' tests: a scratch
// folder as current directory, the error manager logging into it, and the
// file modules back in their start state before and after each test.
#pragma once

#include "cseries/files_windows.h"
#include "cseries/windows_utilities.h"
#include "error_manager.h"
#include "tag_files/x_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

class file_test : public ::testing::Test
{
protected:
	scratch_folder folder{true};

	void SetUp() override
	{
		system_probe();
		error_manager_start("drevlund");
		platform_set_volume_sources(nullptr, nullptr);
		x_files_initialize();
	}

	void TearDown() override
	{
		x_files_dispose();
		files_windows_dispose();
		platform_set_volume_sources(nullptr, nullptr);
		error_consume();
		error_manager_dispose();
	}

	// The log lines written since the last call, banner left out, with the
	// line numbers replaced by '?' ("tag_files/x_files, line #?: assert: buffer").
	std::vector<std::string> new_log_lines()
	{
		std::vector<std::string> lines;
		std::string contents = read_whole_file(folder.file(LOG_FILE_NAME));
		size_t start = 0;
		for (size_t end; (end = contents.find('\n', start)) != std::string::npos; start = end + 1)
		{
			lines.push_back(std::regex_replace(contents.substr(start, end - start), std::regex(R"(line #\d+)"), "line #?"));
		}
		std::vector<std::string> fresh;
		for (size_t index = 1 + lines_seen; index < lines.size(); index++) fresh.push_back(lines[index]);
		lines_seen = lines.size() > 0 ? lines.size() - 1 : 0;
		return fresh;
	}

private:
	size_t lines_seen = 0;
};
