// Writes the sample tags once at build time, so that the tests copy them
// instead of generating the sample maps again in every test process.
//
//   sample_fixture_writer FOLDER
//
// FOLDER/full holds the five install files as make-data writes them;
// FOLDER/small holds every sample tag but the large map, all in the small
// install, and FOLDER/small-map.data the small map's tag data. The folders
// are built beside FOLDER and renamed into place, so a build that stops
// midway never leaves a fixture that looks complete.

#include "sample_maps.h"
#include "sample_tags.h"
#include "tag_files/tag_groups.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static bool write_install(const fs::path &tags, const sample_install_options *options)
{
	std::error_code error;
	fs::create_directories(tags, error);
	if (error)
	{
		fprintf(stderr, "sample_fixture_writer: can't create '%s': %s\n", tags.c_str(), error.message().c_str());
		return false;
	}
	int tag_count = 0;
	std::string text;
	if (!sample_install_files_write(tags.c_str(), &tag_count, &text, options))
	{
		fprintf(stderr, "sample_fixture_writer: %s\n", text.c_str());
		return false;
	}
	return true;
}

int main(int argc, char **argv)
{
	if (argc != 2)
	{
		fprintf(stderr, "usage: sample_fixture_writer FOLDER\n");
		return 2;
	}
	fs::path target = fs::absolute(argv[1]);
	fs::path building = target;
	building += ".building";
	std::error_code error;
	fs::remove_all(building, error);
	fs::create_directories(building, error);
	if (error)
	{
		fprintf(stderr, "sample_fixture_writer: can't create '%s': %s\n", building.c_str(), error.message().c_str());
		return 1;
	}
	// The writer's log lands in the folder it runs in.
	fs::current_path(building, error);

	std::vector<unsigned char> map_data;
	sample_install_options small;
	small.all_in_small_install = true;
	small.edit = [&map_data](const sample_tag *sample, std::vector<unsigned char> *data) {
		if (std::string(sample->name) == sample_large_map.name) return false;
		if (sample->group_tag == MESH_GROUP_TAG) map_data = *data;
		return true;
	};
	if (!write_install(building / "full", nullptr) || !write_install(building / "small", &small)) return 1;
	{
		std::ofstream out(building / "small-map.data", std::ios::binary);
		out.write(reinterpret_cast<const char *>(map_data.data()), static_cast<std::streamsize>(map_data.size()));
		if (!out.good())
		{
			fprintf(stderr, "sample_fixture_writer: can't write the small map's data\n");
			return 1;
		}
	}
	fs::remove_all(target, error);
	fs::rename(building, target, error);
	if (error)
	{
		fprintf(stderr, "sample_fixture_writer: can't rename '%s': %s\n", building.c_str(), error.message().c_str());
		return 1;
	}
	return 0;
}
