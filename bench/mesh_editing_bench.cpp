// The costs of editing the large sample map (16 × 16 submeshes, 512 × 512
// points): one set ground height with its point refresh (normals, objects,
// media terrain and the LOD words around the point), and a full rebuild of
// the LOD grid. The map is loaded once from a temporary data folder made
// when the program starts.

#include "collection_writer.h"
#include "connectors.h"
#include "definitions.h"
#include "drevlund_mesh_utilities.h"
#include "error_manager.h"
#include "map_actions/map_actions.h"
#include "markers.h"
#include "media.h"
#include "mesh.h"
#include "mesh_editing.h"
#include "shapes.h"
#include "tag_files/tag_files.h"
#include "tag_files/x_files.h"

#include "bench_tag_folder.h"
#include "sample_maps.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool map_loaded = false;


// The data folder, the engine's modules and the loaded map, once.
void prepare(void)
{
	if (map_loaded) return;
	bench::load_large_sample_map("drevlund-mesh-editing-bench", "mesh editing bench");
	map_loaded = true;
}

void BM_mesh_set_ground_height(benchmark::State &state)
{
	prepare();
	int32_t width = mesh_width(), height = mesh_height();
	uint32_t step = 0;
	for (auto _ : state)
	{
		// Points spread over the map, heights that change every call.
		int32_t i = static_cast<int32_t>((step * 7919u) % static_cast<uint32_t>(width));
		int32_t j = static_cast<int32_t>((step * 104729u) % static_cast<uint32_t>(height));
		if (!mesh_set_ground_height(i, j, static_cast<int32_t>(step % 2048) - 512)) abort();
		step++;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_mesh_set_ground_height)->Unit(benchmark::kNanosecond);

void BM_mesh_rebuild_lod_large_map(benchmark::State &state)
{
	prepare();
	for (auto _ : state)
	{
		if (!mesh_rebuild_lod()) abort();
		benchmark::DoNotOptimize(mesh_lod_data(nullptr));
	}
}
BENCHMARK(BM_mesh_rebuild_lod_large_map)->Unit(benchmark::kMillisecond);

} // namespace
