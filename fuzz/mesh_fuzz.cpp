// Fuzz harness for the stored map, through the engine's own load path: the
// input becomes a local 'mesh' tag that the definitions cache loads as a
// map opens (header read, version check and upgrade, references, the data
// block with every section), and a map that loads is saved back and loaded
// again.
//
// Input: one byte whose low bits give the stored version (4..12), then the
// mesh tag's data. The header's references are pointed at the sample
// landscape and water (the others cleared) so that the load reaches the
// data read; everything else is the fuzzer's.

#include "map_model_support.h"
#include "test_support.h"

#include "error_manager.h"
#include "mesh.h"
#include "mesh_file.h"
#include "sample_maps.h"
#include "tag_files/tag_files.h"
#include "tag_files/tag_groups.h"
#include "tag_files/x_files.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

const char *const map_name = "fuzzed";

// A scratch data folder with the sample map's references as local tags and
// the map model's modules started; once per process.
void prepare(void)
{
	static scratch_folder *folder = nullptr;
	if (folder) return;
	folder = new scratch_folder(true);
	for (const char *name : {"local", "plugins", "tags"}) std::filesystem::create_directory(name);
	error_manager_start("mesh fuzz");
	x_files_initialize();
	if (!tag_files_initialize() || !tag_files_open(nullptr, 0, NONE)) abort();
	map_model_start();
	if (!write_sample_map_local_tags(&sample_small_map)) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1 + MESH_HEADER_SIZE || size > (16u << 20)) return 0;
	prepare();
	int16_t version = static_cast<int16_t>(4 + (data[0] % 9));
	std::vector<uint8_t> tag_data(data + 1, data + size);

	mesh_header header;
	if (!mesh_header_decode(tag_data.data(), static_cast<int32_t>(tag_data.size()), &header)) return 0;
	header.landscape_collection = make_subgroup_tag(sample_small_map.name);
	header.media = sample_small_map.media;
	header.ambient_sound = header.secondary_collection = header.map_string_list = header.connector_definitions = header.map_string_list_2 =
		static_cast<tag>(NONE);
	mesh_header_encode(&header, tag_data.data());

	int32_t tag_index = write_local_tag(MESH_GROUP_TAG, version, map_name, tag_data);
	if (tag_index == NONE) abort();
	tag map = tag_file_get_subgroup_tag(tag_index);

	map_model_new_map();
	if (map_model_load_map(map))
	{
		// What loaded saves, and loads again.
		if (!mesh_save()) abort();
		map_model_dispose_map();
		map_model_new_map();
		if (!map_model_load_map(map)) abort();
	}
	map_model_dispose_map();
	error_consume();
	return 0;
}
