// The map's costs: loading the large sample map (16 × 16 submeshes, 512 ×
// 512 points) through the definitions cache, cells, derived data and all,
// and saving it as a local tag in one whole write; and loading maps of 32 ×
// 32 and 64 × 64 submeshes that repeat its terrain. The tags go into a
// temporary data folder when the program starts; the landscape collection
// there has one submesh, so the figures are the maps' own.

#include "collection_writer.h"
#include "connectors.h"
#include "definitions.h"
#include "error_manager.h"
#include "map_actions/map_actions.h"
#include "markers.h"
#include "media.h"
#include "mesh.h"
#include "shapes.h"
#include "tag_files/tag_files.h"
#include "tag_files/x_files.h"

#include "bench_sample_map.h"
#include "bench_tag_folder.h"
#include "sample_maps.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

tag map_tag = 0;
tag tiled_map_tags[2] = {}; // 32 × 32 and 64 × 64 submeshes


// The data folder and the engine's modules, once.
void prepare(void)
{
	if (map_tag) return;
	bench::start_tag_folder("drevlund-mesh-bench", "mesh bench");

	const sample_map_description *map = &sample_large_map;
	if (!write_sample_map_local_tags(map)) abort();
	// A landscape of one submesh instead of the map's own, so that the
	// figures are the map's.
	std::vector<uint8_t> data;
	uint16_t colors[256][3] = {};
	std::vector<uint8_t> bitmaps(2 * 65536, 7);
	if (!collection_build_landscape(1, colors, bitmaps.data(), &data)) abort();
	if (write_local_tag(COLLECTION_GROUP_TAG, COLLECTION_DEFINITION_VERSION, map->name, data, make_subgroup_tag(map->name), 0x100) == NONE) abort();
	map_tag = make_subgroup_tag(map->name);
	const char *tiled_names[2] = {"tiled river 32", "tiled river 64"};
	const int16_t tiled_sizes[2] = {32, 64};
	for (int index = 0; index < 2; index++)
	{
		if (!bench::tiled_mesh(tiled_sizes[index], tiled_names[index], &data)) abort();
		bench::write_tag(MESH_GROUP_TAG, MESH_DEFINITION_VERSION, tiled_names[index], data);
		tiled_map_tags[index] = make_subgroup_tag(tiled_names[index]);
	}
}

void BM_mesh_load_large_map(benchmark::State &state)
{
	prepare();
	for (auto _ : state)
	{
		map_model_new_map();
		if (!mesh_load_map(map_tag)) abort();
		benchmark::DoNotOptimize(mesh_cells());
		state.PauseTiming();
		map_model_dispose_map();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_mesh_load_large_map)->Unit(benchmark::kMillisecond);

void BM_mesh_load_tiled_map(benchmark::State &state)
{
	prepare();
	tag wanted = tiled_map_tags[state.range(0) == 32 ? 0 : 1];
	for (auto _ : state)
	{
		map_model_new_map();
		if (!mesh_load_map(wanted)) abort();
		benchmark::DoNotOptimize(mesh_cells());
		state.PauseTiming();
		map_model_dispose_map();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_mesh_load_tiled_map)->ArgName("submeshes")->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_mesh_save_large_map(benchmark::State &state)
{
	prepare();
	map_model_new_map();
	if (!mesh_load_map(map_tag)) abort();
	for (auto _ : state)
	{
		if (!mesh_save()) abort();
	}
	map_model_dispose_map();
}
BENCHMARK(BM_mesh_save_large_map)->Unit(benchmark::kMillisecond);

} // namespace
