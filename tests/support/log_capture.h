// log_capture.h: a test fixture base that starts the error manager in a
// scratch folder and reads back the lines written after the banner.
#pragma once

#include "error_manager.h"
#include "cseries/windows_utilities.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

class log_capture_test : public ::testing::Test
{
protected:
	scratch_folder folder{true};

	void SetUp() override
	{
		system_probe();
		error_manager_start("drevlund");
	}
	void TearDown() override { error_manager_dispose(); }

	// Every line of the log, the banner first.
	std::vector<std::string> all_log_lines()
	{
		std::vector<std::string> lines;
		std::string contents = read_whole_file(folder.file(LOG_FILE_NAME));
		size_t start = 0;
		for (size_t end; (end = contents.find('\n', start)) != std::string::npos; start = end + 1)
		{
			lines.push_back(contents.substr(start, end - start));
		}
		return lines;
	}

	// The lines after the banner.
	std::vector<std::string> log_lines()
	{
		std::vector<std::string> lines = all_log_lines();
		if (!lines.empty()) lines.erase(lines.begin());
		return lines;
	}

	// Starts a fresh log so a test can look at the lines of one step.
	void clear_log()
	{
		error_manager_dispose();
		error_manager_start("drevlund");
	}

	// How many lines match pattern completely.
	int count_lines_matching(const std::string &pattern)
	{
		std::regex expression(pattern);
		int count = 0;
		for (const std::string &line : log_lines()) count += std::regex_match(line, expression);
		return count;
	}
};

// Escapes a text for use inside a regular expression.
inline std::string regex_escape(const std::string &text)
{
	static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
	return std::regex_replace(text, special, R"(\$&)");
}
