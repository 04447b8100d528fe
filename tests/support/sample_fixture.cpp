/*
 * Copies prebuilt sample tag files out of the fixture folder compiled in as
 * DREVLUND_SAMPLE_FIXTURE_DIR. A data folder is made by creating its subfolders first and then
 * copying the full set into tags. File system failures are collected in error codes and turned
 * into a message for the caller, and whatever was copied before a failure stays in place.
 */
#include "sample_fixture.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

bool sample_fixture_copy(sample_fixture_kind kind, const std::string &tags_folder, std::string *error, std::vector<uint8_t> *map_data)
{
	const fs::path fixture = DREVLUND_SAMPLE_FIXTURE_DIR;
	fs::path source = fixture / (kind == _sample_fixture_small ? "small" : "full");
	std::error_code failure;
	for (const fs::directory_entry &entry : fs::directory_iterator(source, failure))
	{
		fs::copy_file(entry.path(), fs::path(tags_folder) / entry.path().filename(), fs::copy_options::overwrite_existing, failure);
		// Stopping here keeps the error; the next successful copy would clear it. A source folder
		// that cannot be opened skips the loop and also ends in the check below.
		if (failure) break;
	}
	if (failure)
	{
		*error = "can't copy the sample fixture '" + source.string() + "' to '" + tags_folder + "': " + failure.message();
		return false;
	}
	if (kind == _sample_fixture_small && map_data)
	{
		fs::path path = fixture / "small-map.data";
		uintmax_t size = fs::file_size(path, failure);
		std::ifstream in(path, std::ios::binary);
		// A failed file_size returns a huge value, so the buffer is only sized without an error.
		if (!failure) map_data->resize(static_cast<size_t>(size));
		if (failure || size == 0 || !in.read(reinterpret_cast<char *>(map_data->data()), static_cast<std::streamsize>(size)))
		{
			*error = "can't read the small map's data in '" + fixture.string() + "'";
			return false;
		}
	}
	return true;
}

bool sample_fixture_make_data_folder(const std::string &data_folder, std::string *error)
{
	for (const char *name : {"local", "plugins", "tags", "preferences"})
	{
		std::error_code failure;
		fs::create_directories(fs::path(data_folder) / name, failure);
		if (failure)
		{
			*error = "can't create '" + data_folder + "/" + name + "': " + failure.message();
			return false;
		}
	}
	return sample_fixture_copy(_sample_fixture_full, data_folder + "/tags", error);
}
