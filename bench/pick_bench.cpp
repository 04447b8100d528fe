// Point picks of vertices and ground points over a 1024 × 768 frame of the
// large sample map (16 × 16 submeshes, built in memory by the sample map
// generator), as the hover highlight asks once a frame: the first answer
// only, and the whole walk to its end. Reports ns per pick and the size of
// the drawing list walked.

#include "sample_maps.h"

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

uint32_t big_endian(const std::vector<uint8_t> &data, size_t offset)
{
	return uint32_t(data[offset]) << 24 | uint32_t(data[offset + 1]) << 16 | uint32_t(data[offset + 2]) << 8 | data[offset + 3];
}

// The large sample map as the renderer reads it.
struct bench_map
{
	sample_map_terrain terrain;
	std::vector<uint8_t> collection;
	std::vector<const uint8_t *> bitmaps;
	color_table colors;
	render_landscape_source source;
	bool ready = false;

	bench_map()
	{
		if (!sample_map_build_terrain(&sample_large_map, &terrain) || !sample_map_build_landscape(&sample_large_map, &collection)) return;
		size_t data_offset = big_endian(collection, 248);
		size_t color_offset = data_offset + big_endian(collection, 64 + 4);
		int32_t bitmap_count = static_cast<int32_t>(big_endian(collection, 96));
		size_t references = data_offset + big_endian(collection, 96 + 4);
		memset(&colors, 0, sizeof(colors));
		colors.count = static_cast<int32_t>(big_endian(collection, color_offset));
		for (int index = 0; index < 256; index++)
		{
			const uint8_t *color = &collection[color_offset + 32 + 8 * size_t(index)];
			colors.colors[index] = {uint16_t(color[0] << 8 | color[1]), uint16_t(color[2] << 8 | color[3]), uint16_t(color[4] << 8 | color[5]), 0};
		}
		for (int32_t index = 0; index < bitmap_count; index++)
		{
			size_t offset = data_offset + big_endian(collection, references + 128 * size_t(index) + 64);
			bitmaps.push_back(&collection[offset + 52]);
		}
		const mesh_header &header = terrain.header;
		source = {};
		source.width = static_cast<int16_t>(header.submesh_width * 32);
		source.height = static_cast<int16_t>(header.submesh_height * 32);
		source.submesh_width = header.submesh_width;
		source.submesh_height = header.submesh_height;
		source.cells = terrain.cells.data();
		source.colors = &colors;
		source.shading = {header.shading_dark_amount, header.shading_light_amount,
			{header.shading_dark_color[0], header.shading_dark_color[1], header.shading_dark_color[2]},
			{header.shading_light_color[0], header.shading_light_color[1], header.shading_light_color[2]}, header.shading_midpoint};
		source.bitmap = [](int32_t submesh, int16_t kind, void *context) -> const uint8_t * {
			const bench_map *map = static_cast<const bench_map *>(context);
			size_t index = size_t(2 * submesh + kind);
			return index < map->bitmaps.size() ? map->bitmaps[index] : nullptr;
		};
		source.context = this;
		ready = true;
	}
};

angle degrees(double value)
{
	return static_cast<angle>(static_cast<int32_t>(std::lround(value * 65536.0 / 360.0)) & 0xFFFF);
}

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
