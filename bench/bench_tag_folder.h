// bench_tag_folder.h: a scratch data folder with an open tag store and the
// map modules started, for the benchmarks that load a map the way the
// editor does. The folder goes at exit; any failure aborts the benchmark.
#pragma once

#include "connectors.h"
#include "definitions.h"
#include "error_manager.h"
#include "sample_tags.h"
#include "tag_files/tag_groups.h"
#include "map_actions/map_actions.h"
#include "markers.h"
#include "media.h"
#include "mesh.h"
#include "shapes.h"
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

inline void write_tag(tag group_tag, int16_t version, const char *name, const std::vector<uint8_t> &data, tag wanted = 0, uint32_t user_data = 0)
{
	int32_t tag_index = tag_file_new(group_tag, name, version);
	if (tag_index == NONE || !tag_file_write(&tag_index, 0, static_cast<int32_t>(data.size()), data.data())) abort();
	if (user_data && !tag_file_set_user_data(&tag_index, user_data)) abort();
	if (wanted && tag_file_get_subgroup_tag(tag_index) != wanted) abort();
}

// The sample tags of one group and name as local tags, as the install files
// hold them: what a sample map refers to beyond its own mesh, collection and
// media (its fence connector and the post collection behind it).
inline void write_sample_tag(tag group_tag, const char *name)
{
	for (const sample_tag *const *table = sample_tag_tables; *table; table++)
	for (const sample_tag *sample = *table; sample->name; sample++)
	{
		if (sample->group_tag != group_tag || strcmp(sample->name, name) != 0) continue;
		std::vector<uint8_t> data;
		if (!sample->build(&data)) abort();
		const tag_group *group = tag_group_get(group_tag);
		int16_t version = sample->version != NONE ? sample->version : group ? group->version : 1;
		tag subgroup_tag = sample->subgroup_tag == static_cast<tag>(NONE) ? make_subgroup_tag(sample->name) : sample->subgroup_tag;
		write_tag(group_tag, version, name, data, subgroup_tag, sample->user_data);
		return;
	}
	abort();
}

inline void write_sample_fence(void)
{
	write_sample_tag(FOUR_CHARACTER_CODE('.', '2', '5', '6'), "post");
	write_sample_tag(FOUR_CHARACTER_CODE('c', 'o', 'r', 'e'), "post");
	write_sample_tag(CONNECTOR_DEFINITIONS_GROUP_TAG, "fence");
}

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

	definitions_reset_registry();
	shapes_start();
	map_actions_start();
	media_start();
	connectors_start();
	mesh_start();
	markers_start();
}

} // namespace bench
