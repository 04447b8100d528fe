// bench_tag_folder.h: a scratch data folder with an open tag store and the
// map model's modules started (map_model_support), for the benchmarks that
// load a map the way the editor does. The folder goes at exit; any failure
// aborts the benchmark.
#pragma once

#include "drevlund_mesh_utilities.h"
#include "error_manager.h"
#include "map_model_support.h"
#include "mesh.h"
#include "mesh_editing.h"
#include "sample_maps.h"
#include "tag_files/tag_files.h"
#include "tag_files/x_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

// Works in a new folder named after folder_prefix, logs as log_name.
inline void start_tag_folder(const char *folder_prefix, const char *log_name)
{
	namespace fs = std::filesystem;
	std::string pattern = (fs::temp_directory_path() / (std::string(folder_prefix) + "-XXXXXX")).string();
	if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) abort();
	static std::string folder = pattern;
	std::atexit([] { std::error_code ignored; fs::remove_all(folder, ignored); });
	for (const char *name : {"local", "plugins", "tags"}) fs::create_directory(name);
	error_manager_start(log_name);
	x_files_initialize();
	if (!tag_files_initialize() || !tag_files_open(nullptr, 0, NONE)) abort();

	map_model_start();
}

// Writes a local tag in the open store; wanted, when given, is the subgroup
// tag the new tag must get.
inline void write_tag(tag group_tag, int16_t version, const char *name, const std::vector<uint8_t> &data, tag wanted = 0, uint32_t user_data = 0)
{
	if (write_local_tag(group_tag, version, name, data, wanted, user_data) == NONE) abort();
}

// The large sample map written as local tags and loaded with its level of
// detail, as the editor's tools work on it, in a new tag folder.
inline void load_large_sample_map(const char *folder_prefix, const char *log_name)
{
	start_tag_folder(folder_prefix, log_name);
	mesh_utilities_start();
	const sample_map_description *map = &sample_large_map;
	if (!write_sample_map_local_tags(map)) abort();
	map_model_new_map();
	if (!map_model_load_map(make_subgroup_tag(map->name)) || !mesh_rebuild_lod()) abort();
}

} // namespace bench
