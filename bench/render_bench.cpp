// Frames of the 3D view of the large sample map (16 × 16 submeshes, built in
// memory by the sample map generator), on one thread, at 640 × 480 and
// 1024 × 768 from three cameras: low over the river, a high overview and
// close over the ground where units stand; and at 1024 × 768 on maps of
// 32 × 32 and 64 × 64 submeshes that repeat the large one, where the same
// views must cost no more than on the large map. Each run reports frames per second (of CPU time:
// the machine is shared), the time of each stage of a frame and the frame
// against the plain loop that any renderer pays: texel, shading table,
// pixel over the same 1024 × 768 buffer (BM_plain_texel_loop, also
// measured on its own).

#include "bench_sample_map.h"

#include "cseries/crc.h"
#include "error_manager.h"
#include "mesh.h"
#include "shapes.h"
#include "render/landscape.h"
#include "render/rasterizer.h"
#include "render/render.h"
#include "render/shading_tables.h"
#include "render/sprites.h"
#include "render/view.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using bench::bench_map;
using bench::degrees;

// 0: the large map; 1 and 2: 32 × 32 and 64 × 64 submeshes.
bench_map &the_map(int which = 0)
{
	static std::unique_ptr<bench_map> maps[3];
	if (!maps[which])
	{
		const int16_t sizes[3] = {sample_large_map.submesh_width, 32, 64};
		maps[which] = std::make_unique<bench_map>(sizes[which]);
	}
	return *maps[which];
}

// The plain loop: each pixel of a 1024 × 768 buffer looks up its texel and
// shading value, then the pixel in the shading table.
struct plain_loop
{
	std::vector<uint16_t> table, pixels;
	const uint8_t *texture = nullptr, *shading = nullptr;

	plain_loop()
	{
		bench_map &map = the_map();
		table.resize(NUMBER_OF_SHADING_LEVELS * SHADING_TABLE_COLORS);
		shading_table_build(&map.colors, &map.source.shading, _pixel_format_565, table.data());
		pixels.resize(1024 * 768);
		texture = map.source.bitmap(0, 0, map.source.context);
		shading = map.source.bitmap(0, 1, map.source.context);
	}
	void run()
	{
		for (int32_t y = 0; y < 768; y++)
		{
			uint16_t *row = &pixels[size_t(y) * 1024];
			const uint8_t *texels = texture + (y & 255) * 256, *levels = shading + (y & 255) * 256;
			for (int32_t x = 0; x < 1024; x++)
			{
				row[x] = table[(levels[x & 255] >> 2) * SHADING_TABLE_COLORS + texels[x & 255]];
			}
		}
		benchmark::DoNotOptimize(pixels.data());
		benchmark::ClobberMemory();
	}
};

double cpu_seconds()
{
	timespec now;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// The stages are timed in the thread's processor time, as the frames are.
int64_t thread_cpu_microseconds()
{
	timespec now;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The plain loop's CPU time, the least of a few runs.
double plain_loop_seconds()
{
	static double seconds = 0;
	if (seconds > 0) return seconds;
	plain_loop loop;
	seconds = 1e9;
	for (int run = 0; run < 50; run++)
	{
		double start = cpu_seconds();
		loop.run();
		seconds = std::min(seconds, cpu_seconds() - start);
	}
	return seconds;
}

void BM_plain_texel_loop(benchmark::State &state)
{
	plain_loop loop;
	for (auto _ : state) loop.run();
	state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_plain_texel_loop)->Unit(benchmark::kMillisecond);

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
	bench_map &map = the_map(static_cast<int>(state.range(3)));
	if (!map.ready)
	{
		state.SkipWithError("the sample map could not be built");
		return;
	}
	int16_t width = static_cast<int16_t>(state.range(0)), height = static_cast<int16_t>(state.range(1));
	bench_camera camera = camera_for(map, static_cast<int>(state.range(2)));
	render_initialize();
	render_set_stage_clock(thread_cpu_microseconds);
	landscape_start();
	sprites_start();
	landscape_set_source(&map.source);
	std::vector<uint16_t> pixels(size_t(width) * height);
	render_view_data view;
	render_view_new(&view, pixels.data(), width, height, width * 2, &camera.position, degrees(camera.yaw), degrees(camera.pitch));
	render_view(&view); // builds the textures in sight, as the first frame of a map does

	render_stage_times sum = {};
	// The plain loop also runs between the frames (every eighth, outside
	// the timing; its second run, warm as when it runs on its own), so the
	// ratio compares the two in the same minutes: on a shared machine the
	// processor's speed drifts from one to the next.
	plain_loop plain_run;
	double plain_between = 1e9, frame_total = 0;
	raster_reset_statistics();
	int64_t frame_count = 0;
	for (auto _ : state)
	{
		double frame_start = cpu_seconds();
		render_view(&view);
		frame_total += cpu_seconds() - frame_start;
		const render_stage_times *times = render_last_stage_times();
		sum.clear += times->clear;
		sum.collect += times->collect;
		sum.landscape += times->landscape;
		sum.media += times->media;
		benchmark::DoNotOptimize(pixels.data());
		if (++frame_count % 8 == 0)
		{
			state.PauseTiming();
			plain_run.run(); // the frame has put the loop's memory out of the cache
			double plain_start = cpu_seconds();
			plain_run.run();
			plain_between = std::min(plain_between, cpu_seconds() - plain_start);
			state.ResumeTiming();
		}
	}
	double frames = static_cast<double>(state.iterations());
	double frame_seconds = frame_total / frames;
	// Too short a run for a plain loop between frames: the one measured first.
	double plain = plain_between < 1e9 ? plain_between : plain_loop_seconds();
	state.counters["fps"] = 1.0 / frame_seconds;
	state.counters["vs_plain_loop"] = frame_seconds / plain;
	// Pixels filled per frame (all triangles, drawn or hidden by depth): the overdraw.
	state.counters["filled_pixels"] = double(raster_get_statistics()->pixels) / frames;
	state.counters["clear_us"] = sum.clear / frames;
	state.counters["collect_us"] = sum.collect / frames;
	state.counters["landscape_us"] = sum.landscape / frames;
	state.counters["media_us"] = sum.media / frames;
	// The picture's checksum, so two builds can be seen to draw the same.
	uint32_t picture_crc;
	crc_begin(&picture_crc);
	crc_update(&picture_crc, pixels.data(), pixels.size() * sizeof(uint16_t));
	fprintf(stderr, "%dx%d camera %d map %d: picture %08x\n", int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3)),
		static_cast<unsigned>(picture_crc));
	int32_t entries = 0;
	render_drawing_list(&entries);
	state.counters["triangles"] = entries;
	landscape_set_source(nullptr);
	landscape_dispose();
	sprites_dispose();
	render_set_stage_clock(nullptr);
	render_dispose();
}

BENCHMARK(BM_render_frame)
	->ArgNames({"width", "height", "camera", "map"})
	->Args({640, 480, 0, 0})
	->Args({640, 480, 1, 0})
	->Args({640, 480, 2, 0})
	->Args({1024, 768, 0, 0})
	->Args({1024, 768, 1, 0})
	->Args({1024, 768, 2, 0})
	->Args({1024, 768, 0, 1})
	->Args({1024, 768, 1, 1})
	->Args({1024, 768, 2, 1})
	->Args({1024, 768, 0, 2})
	->Args({1024, 768, 1, 2})
	->Args({1024, 768, 2, 2})
	->Unit(benchmark::kMillisecond);

} // namespace
