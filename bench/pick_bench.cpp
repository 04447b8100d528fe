// Point picks of vertices and ground points over a 1024 × 768 frame of the
// large sample map (16 × 16 submeshes, built in memory by the sample map
// generator), as the hover highlight asks once a frame: the first answer
// only, and the whole walk to its end. Reports ns per pick and the size of
// the drawing list walked.

#include "bench_sample_map.h"

#include "mesh.h"
#include "shapes.h"
#include "render/landscape.h"
#include "render/pick.h"
#include "render/render.h"
#include "render/sprites.h"
#include "render/view.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using bench::bench_map;
using bench::degrees;

// Picks at a spread of points of the view; range(0) 1: walk to the end.
void BM_pick_point(benchmark::State &state)
{
	static bench_map map;
	if (!map.ready)
	{
		state.SkipWithError("the sample map could not be built");
		return;
	}
	const int16_t width = 1024, height = 768;
	bool whole_walk = state.range(0) != 0;
	render_initialize();
	landscape_start();
	sprites_start();
	pick_start();
	landscape_set_source(&map.source);
	std::vector<uint16_t> pixels(size_t(width) * height);
	world_point3d position = {20000, 20000, 40000}; // the high overview: a full frame of ground
	render_view_data view;
	render_view_new(&view, pixels.data(), width, height, width * 2, &position, degrees(45), degrees(-40));
	view.flags = FLAG(_render_view_no_objects_bit);
	render_view(&view);

	const int16_t points[][2] = {{512, 600}, {100, 700}, {900, 500}, {512, 400}, {300, 300}, {700, 740}, {50, 420}, {1000, 760}};
	size_t next = 0;
	int64_t hits = 0;
	for (auto _ : state)
	{
		const int16_t *point = points[next++ % (sizeof(points) / sizeof(points[0]))];
		pick_begin_point(point[0], point[1], _pick_vertex | _pick_surface_point);
		pick_result result;
		if (whole_walk)
		{
			while (pick_next(&result)) hits++;
		}
		else
		{
			hits += pick_next(&result) != 0;
		}
		benchmark::DoNotOptimize(result);
	}
	int32_t entries = 0;
	render_drawing_list(&entries);
	state.counters["entries"] = entries;
	state.counters["hits_per_pick"] = double(hits) / double(state.iterations());
	pick_dispose();
	landscape_set_source(nullptr);
	landscape_dispose();
	sprites_dispose();
	render_dispose();
}

BENCHMARK(BM_pick_point)->ArgNames({"whole_walk"})->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

} // namespace
