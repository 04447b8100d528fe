// Frames of the 3D view of the large sample map (16 × 16 submeshes, built in
// memory by the sample map generator), single-threaded, at 640 × 480 and
// 1024 × 768 from three cameras: low over the river, a high overview and
// close over the ground where units stand. Each run reports frames per
// second and the time of each stage of the last frame.

#include "bench_sample_map.h"

#include "error_manager.h"
#include "mesh.h"
#include "shapes.h"
#include "render/landscape.h"
#include "render/render.h"
#include "render/sprites.h"
#include "render/view.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using bench::bench_map;
using bench::degrees;

bench_map &the_map()
{
	static bench_map map;
	return map;
}

struct bench_camera
{
	world_point3d position;
	double yaw, pitch;
};

// The cameras: 0 low over the river, 1 the high overview, 2 close over the ground.
bench_camera camera_for(const bench_map &map, int which)
{
	if (which == 0)
	{
		// The river cell nearest the map's middle.
		int64_t best = INT64_MAX;
		bench_camera found = {};
		for (int32_t j = 0; j < map.source.height; j++)
		{
			for (int32_t i = 0; i < map.source.width; i++)
			{
				const mesh_cell &cell = map.terrain.cells[size_t(j) * map.source.width + i];
				int64_t distance = int64_t(i - map.source.width / 2) * (i - map.source.width / 2) + int64_t(j - map.source.height / 2) * (j - map.source.height / 2);
				if (!(cell.flags & FLAG(_cell_primary_media_bit)) || distance >= best) continue;
				best = distance;
				found = {{i * 512, j * 512, cell.media_height + 1500}, 0, -20};
			}
		}
		if (best != INT64_MAX) return found;
	}
	if (which == 1) return {{20000, 20000, 40000}, 45, -40};
	int32_t x = 60000, y = 200000;
	return {{x, y, map.ground(x, y) + 2500}, 300, -30};
}


void BM_render_frame(benchmark::State &state)
{
	bench_map &map = the_map();
	if (!map.ready)
	{
		state.SkipWithError("the sample map could not be built");
		return;
	}
	int16_t width = static_cast<int16_t>(state.range(0)), height = static_cast<int16_t>(state.range(1));
	bench_camera camera = camera_for(map, static_cast<int>(state.range(2)));
	render_initialize();
	landscape_start();
	sprites_start();
	landscape_set_source(&map.source);
	std::vector<uint16_t> pixels(size_t(width) * height);
	render_view_data view;
	render_view_new(&view, pixels.data(), width, height, width * 2, &camera.position, degrees(camera.yaw), degrees(camera.pitch));
	render_view(&view); // builds the textures in sight, as the first frame of a map does

	render_stage_times sum = {};
	for (auto _ : state)
	{
		render_view(&view);
		const render_stage_times *times = render_last_stage_times();
		sum.clear += times->clear;
		sum.collect += times->collect;
		sum.landscape += times->landscape;
		sum.media += times->media;
		benchmark::DoNotOptimize(pixels.data());
	}
	double frames = static_cast<double>(state.iterations());
	state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
	state.counters["clear_us"] = sum.clear / frames;
	state.counters["collect_us"] = sum.collect / frames;
	state.counters["landscape_us"] = sum.landscape / frames;
	state.counters["media_us"] = sum.media / frames;
	int32_t entries = 0;
	render_drawing_list(&entries);
	state.counters["triangles"] = entries;
	landscape_set_source(nullptr);
	landscape_dispose();
	sprites_dispose();
	render_dispose();
}

BENCHMARK(BM_render_frame)
	->ArgNames({"width", "height", "camera"})
	->Args({640, 480, 0})
	->Args({640, 480, 1})
	->Args({640, 480, 2})
	->Args({1024, 768, 0})
	->Args({1024, 768, 1})
	->Args({1024, 768, 2})
	->Unit(benchmark::kMillisecond)
	->UseRealTime();

} // namespace
