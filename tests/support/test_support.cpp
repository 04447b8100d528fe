// test_support.cpp: helpers shared by the test programs.

#include "test_support.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

scratch_folder::scratch_folder(bool enter)
{
	// mkdtemp replaces the six X characters in place, so pattern holds the real folder name
	// afterwards.
	std::string pattern = (std::filesystem::temp_directory_path() / "drevlund-test-XXXXXX").string();
	if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
	folder = pattern;
	if (enter)
	{
		char current[PATH_MAX];
		// previous stays empty when the folder is not entered, which tells the destructor not to
		// change back.
		if (getcwd(current, sizeof(current))) previous = current;
		if (chdir(folder.c_str()) != 0) throw std::runtime_error("chdir failed");
	}
}

scratch_folder::~scratch_folder()
{
	// Leaves the folder before deleting it, so the process is not left in a removed directory.
	if (!previous.empty() && chdir(previous.c_str()) != 0) {}
	std::error_code ignored;
	std::filesystem::remove_all(folder, ignored);
}

std::string read_whole_file(const std::string &path)
{
	std::ifstream stream(path, std::ios::binary);
	std::ostringstream contents;
	contents << stream.rdbuf();
	// A file that cannot be opened reads as an empty string, the same as an empty file.
	return contents.str();
}

void write_whole_file(const std::string &path, const std::string &contents)
{
	std::ofstream stream(path, std::ios::binary | std::ios::trunc);
	stream << contents;
}
