// test_support.h: helpers shared by the test programs.
#pragma once

#include <string>

// A fresh empty folder under the system's temporary folder, removed with the
// object; the current directory is moved into it while the object lives when
// enter is true.
class scratch_folder
{
public:
	explicit scratch_folder(bool enter = false);
	~scratch_folder();
	scratch_folder(const scratch_folder &) = delete;
	scratch_folder &operator=(const scratch_folder &) = delete;

	const std::string &path() const { return folder; }
	std::string file(const std::string &name) const { return folder + "/" + name; }

private:
	std::string folder;
	std::string previous;
};

std::string read_whole_file(const std::string &path);
void write_whole_file(const std::string &path, const std::string &contents);
