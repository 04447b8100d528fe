// The painters on the large sample map (16 × 16 submeshes, 512 × 512
// points): one height painter stroke sample of each tool and filter at
// radius 16 and radius 64 (feather 4), write-back and point refresh
// included; one undo or redo of a step that covered 128 × 128 points; one
// terrain brush sample; and a flood fill that lists its full 512 cells.
// The map is loaded once from a temporary data folder.

#include "drevlund_mesh_utilities.h"
#include "height_painter.h"
#include "terrain_painter.h"
#include "terrain_utils.h"
#include "terrain_window.h"

#include "mesh.h"
#include "mesh_editing.h"

#include "bench_tag_folder.h"
#include "sample_maps.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

bool map_loaded = false;

void prepare(void)
{
	if (map_loaded) return;
	bench::load_large_sample_map("drevlund-painters-bench", "painters bench");
	map_loaded = true;
}

// Tool and filter of each mode: the three tools, then the filter's kinds.
enum
{
	MODE_RAISE,
	MODE_FLATTEN,
	MODE_ELEVATION_ADJUSTMENT,
	MODE_ABSOLUTE_ELEVATION,
	MODE_SMOOTH,
	MODE_NOISE,
};

void BM_height_stroke_sample(benchmark::State &state)
{
	prepare();
	int mode = static_cast<int>(state.range(0));
	if (!height_painter_new()) return state.SkipWithError("no painter");
	height_painter_preferences p;
	height_painter_default_preferences(&p);
	p.radius = static_cast<float>(state.range(1));
	p.feather = 4;
	p.height_tool = mode == MODE_RAISE ? _height_tool_raise : mode == MODE_FLATTEN ? _height_tool_flatten : _height_tool_filter;
	p.filter_kind = static_cast<int16_t>(mode >= MODE_ELEVATION_ADJUSTMENT ? mode - MODE_ELEVATION_ADJUSTMENT : 0);
	p.raise_rate = 0.001f; // the ground stays well inside its range however long the run
	p.filter_effect_rate = 0.01f;
	p.elevation = 2.0f;
	height_painter_set_preferences(&p);
	int32_t time = 1;
	float x = 200;
	for (auto _ : state)
	{
		// The brush wanders a little, as a hand does.
		x += (time & 1) ? 0.5f : -0.5f;
		height_painter_stroke(false, {x, 230.25f}, time++);
	}
	height_painter_end_stroke();
	height_painter_dispose();
}
BENCHMARK(BM_height_stroke_sample)
	->ArgNames({"mode", "radius"})
	->ArgsProduct({{MODE_RAISE, MODE_FLATTEN, MODE_ELEVATION_ADJUSTMENT, MODE_ABSOLUTE_ELEVATION, MODE_SMOOTH, MODE_NOISE}, {16, 64}})
	->Unit(benchmark::kMillisecond);

void BM_height_undo_redo_128_square(benchmark::State &state)
{
	prepare();
	if (!height_painter_new()) return state.SkipWithError("no painter");
	height_painter_preferences p;
	height_painter_default_preferences(&p);
	// Rows and columns 137 .. 264: 128 × 128 points.
	p.brush_shape = _brush_square;
	p.radius = 64;
	p.feather = 0;
	p.raise_rate = 0.01f;
	height_painter_set_preferences(&p);
	height_painter_stroke(false, {200, 200}, 1);
	height_painter_end_stroke();
	for (auto _ : state)
	{
		height_painter_undo();
	}
	state.SetItemsProcessed(state.iterations());
	height_painter_dispose();
}
BENCHMARK(BM_height_undo_redo_128_square)->Unit(benchmark::kMillisecond);

void BM_terrain_stroke_sample(benchmark::State &state)
{
	prepare();
	if (!terrain_painter_new()) return state.SkipWithError("no painter");
	terrain_painter_preferences p;
	terrain_painter_default_preferences(&p);
	p.radius = static_cast<float>(state.range(0));
	terrain_painter_set_preferences(&p);
	int32_t time = 1;
	for (auto _ : state)
	{
		set_current_terrain_type((time & 1) ? 7 : 8);
		terrain_painter_stroke({300, 100}, time++);
	}
	terrain_painter_end_stroke();
	terrain_painter_dispose();
	set_current_terrain_type(DEFAULT_TERRAIN_TYPE);
}
BENCHMARK(BM_terrain_stroke_sample)->ArgNames({"radius"})->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// A block of grass far larger than 512 cells, filled with desert and laid
// back to grass between runs.
void BM_flood_fill_512_cells(benchmark::State &state)
{
	prepare();
	const int32_t first = 100, size = 64;
	auto lay_grass = [&] {
		for (int32_t j = first; j < first + size; j++)
		for (int32_t i = first; i < first + size; i++)
		{
			mesh_cell *cell = mesh_get_cell(i, j);
			cell->flags = static_cast<uint16_t>((cell->flags & ~0xFF) | _terrain_grass | _terrain_grass << 4);
		}
	};
	set_current_terrain_type(_terrain_desert);
	int32_t cells = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		lay_grass();
		state.ResumeTiming();
		cells = flood_fill_terrain(first + size / 2, first + size / 2, flood_fill_walls_for(_terrain_grass));
	}
	state.counters["cells"] = cells;
	lay_grass();
	set_current_terrain_type(DEFAULT_TERRAIN_TYPE);
}
BENCHMARK(BM_flood_fill_512_cells)->Unit(benchmark::kMillisecond);

} // namespace
