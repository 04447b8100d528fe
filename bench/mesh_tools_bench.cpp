// The mesh tools' per-frame work over a 1024 × 768 frame of the large
// sample map: the hover pick (an object pick that walks the whole drawing
// list when nothing is under the cursor), one pass of a rectangle selection
// of vertices over the whole view, and the frame with the overlays of each
// wireframe mode drawn over it (range 0: the mode, -1 none), with the share
// the overlays add to the frame's own time.

#include "bench_sample_map.h"

#include "drevlund_mesh_drawing.h"
#include "drevlund_mesh_selection.h"
#include "drevlund_tools.h"

#include "render/landscape.h"
#include "render/pick.h"
#include "render/render.h"
#include "render/sprites.h"
#include "render/view.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

namespace {

int64_t thread_cpu_nanoseconds()
{
	timespec now;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

using bench::bench_map;
using bench::degrees;

const int16_t frame_width = 1024, frame_height = 768;

bench_map &the_map()
{
	static bench_map map;
	return map;
}

// The renderer with one frame of the high overview drawn.
struct bench_frame
{
	std::vector<uint16_t> pixels = std::vector<uint16_t>(size_t(frame_width) * frame_height);
	render_view_data view;

	explicit bench_frame(bench_map &map)
	{
		render_initialize();
		landscape_start();
		sprites_start();
		pick_start();
		landscape_set_source(&map.source);
		world_point3d position = {20000, 20000, 40000};
		render_view_new(&view, pixels.data(), frame_width, frame_height, frame_width * 2, &position, degrees(45), degrees(-40));
		view.flags = FLAG(_render_view_no_objects_bit);
		render_view(&view);
	}
	~bench_frame()
	{
		pick_dispose();
		landscape_set_source(nullptr);
		landscape_dispose();
		sprites_dispose();
		render_dispose();
	}
};

void BM_hover_pick(benchmark::State &state)
{
	bench_map &map = the_map();
	if (!map.ready) return state.SkipWithError("the sample map could not be built");
	bench_frame frame(map);
	for (auto _ : state)
	{
		pick_begin_point(512, 600, _pick_object);
		pick_result result;
		benchmark::DoNotOptimize(pick_next(&result));
	}
}
BENCHMARK(BM_hover_pick)->Unit(benchmark::kMillisecond);

void BM_rectangle_selection_pass(benchmark::State &state)
{
	bench_map &map = the_map();
	if (!map.ready) return state.SkipWithError("the sample map could not be built");
	bench_frame frame(map);
	mesh_selection_new_grid(map.source.width, map.source.height);
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(mesh_selection_rectangle(0, 0, frame_width - 1, frame_height - 1, 0));
	}
	state.counters["selected"] = mesh_selection_count();
	mesh_selection_dispose_map();
}
BENCHMARK(BM_rectangle_selection_pass)->Unit(benchmark::kMillisecond);

void BM_frame_with_overlays(benchmark::State &state)
{
	bench_map &map = the_map();
	if (!map.ready) return state.SkipWithError("the sample map could not be built");
	bench_frame frame(map);
	int16_t mode = static_cast<int16_t>(state.range(0));
	// The frame and its overlays are timed apart in every iteration, so that
	// their ratio holds on a machine whose speed drifts between one mode's
	// run and the next.
	int64_t frame_nanoseconds = 0, overlay_nanoseconds = 0;
	for (auto _ : state)
	{
		int64_t start = thread_cpu_nanoseconds();
		render_view(&frame.view);
		int64_t drawn = thread_cpu_nanoseconds();
		drevlund_draw_mesh_overlay(mode, map.terrain.cells.data(), map.source.width, map.source.height);
		benchmark::DoNotOptimize(frame.pixels.data());
		int64_t overlaid = thread_cpu_nanoseconds();
		frame_nanoseconds += drawn - start;
		overlay_nanoseconds += overlaid - drawn;
	}
	if (frame_nanoseconds > 0) state.counters["overlay_added_percent"] = 100.0 * double(overlay_nanoseconds) / double(frame_nanoseconds);
}
BENCHMARK(BM_frame_with_overlays)
	->ArgNames({"wireframe"})
	->Arg(_wireframe_none)
	->Arg(_wireframe_triangles)
	->Arg(_wireframe_cells)
	->Arg(_wireframe_submeshes)
	->Arg(_wireframe_terrain_filled)
	->Arg(_wireframe_reflection_filled)
	->Unit(benchmark::kMillisecond);

} // namespace
