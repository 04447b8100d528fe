// Lighting the large sample map (16 × 16 submeshes, 4096 × 4096 shading
// pixels) under the sample light, on a copy of its landscape: standard
// light, mesh shaders and model shaders, each on one core and on all, the
// smoothing included; the whole command with its one write of the
// landscape collection; and the eight frames of shadow maps of the sample
// model animation (the hut) under the same light.

#include "drevlund_mesh_utilities.h"
#include "mesh_lighting.h"
#include "model_animation_shadows.h"
#include "shadow_editor.h"

#include "mesh.h"
#include "mesh_editing.h"
#include "tag_files/tag_groups.h"
#include "world/world_definitions.h"

#include "bench_tag_folder.h"
#include "sample_maps.h"
#include "sample_tags.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

bool map_loaded = false;

void prepare(void)
{
	if (map_loaded) return;
	bench::start_tag_folder("drevlund-shadow-editor-bench", "shadow editor bench");
	mesh_utilities_start();
	mesh_lighting_definitions_start();
	mesh_lighting_start();
	const sample_map_description *map = &sample_large_map;
	if (!write_sample_map_local_tags(map) || !write_sample_local_tag(MESH_LIGHTING_DEFINITION_GROUP_TAG, "grassland")) abort();
	map_model_new_map();
	mesh_lighting_definitions_new_map();
	if (!mesh_load_map(make_subgroup_tag(map->name)) || !load_mesh_lighting()) abort();
	map_loaded = true;
}

// range(0): the mode; range(1): threads (0 for every core).
void BM_light_large_map(benchmark::State &state)
{
	prepare();
	int16_t mode = static_cast<int16_t>(state.range(0));
	int32_t threads = static_cast<int32_t>(state.range(1));
	const mesh_lighting *lighting = mesh_lighting_get(nullptr);
	std::vector<shadow_caster> casters;
	if (mode == _shadow_mode_model_shaders) shadow_gather_model_casters(&casters);
	mesh_landscape landscape;
	if (!mesh_landscape_read(&landscape)) abort();
	shadow_request request = {mode, SHADOW_WHOLE_MAP, SHADOW_WHOLE_MAP, false, threads, nullptr};
	shadow_result result;
	std::string error;
	for (auto _ : state)
	{
		if (!shadow_apply(lighting, &request, casters, &landscape, &result, &error)) abort();
		benchmark::DoNotOptimize(landscape.bitmaps.data());
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4096 * 4096);
	std::string label = std::string(shadow_mode_word(mode)) + ", " +
		(threads == 0 ? std::to_string(std::max(1u, std::thread::hardware_concurrency())) + " threads (all cores)" : std::to_string(threads) + " thread");
	state.SetLabel(label);
}
BENCHMARK(BM_light_large_map)
	->Args({_shadow_mode_standard_light, 1})
	->Args({_shadow_mode_standard_light, 0})
	->Args({_shadow_mode_mesh_shaders, 1})
	->Args({_shadow_mode_mesh_shaders, 0})
	->Args({_shadow_mode_model_shaders, 1})
	->Args({_shadow_mode_model_shaders, 0})
	->Unit(benchmark::kMillisecond)
	->MeasureProcessCPUTime()
	->UseRealTime();

// The whole command: read the landscape, light it on every core, write the
// collection in one write.
void BM_light_command_large_map(benchmark::State &state)
{
	prepare();
	shadow_request request = {_shadow_mode_mesh_shaders, SHADOW_WHOLE_MAP, SHADOW_WHOLE_MAP, false, SHADOW_ALL_CORES, nullptr};
	shadow_result result;
	std::string error;
	for (auto _ : state)
	{
		if (!shadow_apply_to_map(&request, &result, &error)) abort();
	}
}
BENCHMARK(BM_light_command_large_map)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hut's shadow maps over its eight frames: the extent, the segments
// toward the light, the smoothing and the crop (the write excluded).
void BM_model_animation_shadows(benchmark::State &state)
{
	prepare();
	const mesh_lighting *lighting = mesh_lighting_get(nullptr);
	std::vector<unsigned char> geometry;
	for (const sample_tag *sample = sample_definition_tags; sample->name && geometry.empty(); sample++)
	{
		if (sample->group_tag == GEOMETRY_DEFINITION_GROUP_TAG && !sample->build(&geometry)) abort();
	}
	shadow_caster hut;
	if (!shadow_geometry_triangles(geometry.data(), static_cast<int32_t>(geometry.size()), &hut.triangles)) abort();
	const world_point3d position = {40000, 40000, 600};
	for (int axis = 0; axis < 3; axis++)
	{
		hut.minimum[axis] = INFINITY;
		hut.maximum[axis] = -INFINITY;
	}
	for (size_t index = 0; index < hut.triangles.size(); index++)
	{
		float &value = hut.triangles[index];
		value += index % 3 == 0 ? position.x : index % 3 == 1 ? position.y : position.z;
		hut.minimum[index % 3] = std::min(hut.minimum[index % 3], value);
		hut.maximum[index % 3] = std::max(hut.maximum[index % 3], value);
	}
	auto pose = [&hut](int16_t, shadow_caster *caster) {
		*caster = hut;
		return true;
	};
	model_animation_shadow_maps maps;
	std::string error;
	for (auto _ : state)
	{
		if (!model_animation_shadows_build(lighting, position, 8, pose, &maps, &error) || maps.texels.empty()) abort();
		benchmark::DoNotOptimize(maps.texels.data());
	}
	state.SetLabel(std::to_string(maps.width) + " x " + std::to_string(maps.height) + " texels, 8 frames");
}
BENCHMARK(BM_model_animation_shadows)->Unit(benchmark::kMillisecond);

} // namespace
