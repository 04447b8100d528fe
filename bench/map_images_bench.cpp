// The map pictures of the large sample map (16 × 16 submeshes, a 4096 ×
// 4096 whole-map picture): export of the Displacement and Color kinds (the
// file built in memory), and their import: Displacement into the mesh (a
// picture that changes every height, and one with a painted spot), and
// Color's placing of the pixels into the new landscape collection, apart
// from the table rewrite (palette, blood colours, blend table) and the one
// write of the collection, which are measured on their own.

#include "drevlund_mesh_utilities.h"
#include "mesh.h"
#include "mesh_editing.h"
#include "shadow_map_utils.h"
#include "shapes.h"
#include "collection_writer.h"

#include "bench_tag_folder.h"
#include "sample_maps.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool map_loaded = false;
const map_height_range range = {-1536, 1536};

void prepare(void)
{
	if (map_loaded) return;
	bench::start_tag_folder("drevlund-map-images-bench", "map images bench");
	mesh_utilities_start();
	const sample_map_description *map = &sample_large_map;
	if (!write_sample_map_local_tags(map)) abort();
	map_model_new_map();
	if (!mesh_load_map(make_subgroup_tag(map->name)) || !mesh_rebuild_lod()) abort();
	map_loaded = true;
}

// A picture of the whole map, read back from our own export.
struct picture_file
{
	std::vector<uint8_t> bytes;
	bmp_picture picture;
};

void load_picture(int16_t kind, picture_file *file)
{
	std::string error;
	if (!map_image_export(kind, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, range, &file->bytes, &error) ||
		!bmp_read(file->bytes.data(), file->bytes.size(), "bench.bmp", &file->picture, &error)) abort();
}

void BM_export(benchmark::State &state)
{
	prepare();
	int16_t kind = static_cast<int16_t>(state.range(0));
	std::vector<uint8_t> file;
	std::string error;
	for (auto _ : state)
	{
		if (!map_image_export(kind, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, range, &file, &error)) abort();
		benchmark::DoNotOptimize(file.data());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
	state.SetLabel(map_image_kind_name(kind));
}
BENCHMARK(BM_export)->Arg(_map_image_displacement)->Arg(_map_image_color)->Unit(benchmark::kMillisecond);

// Each iteration imports a picture that differs from what the mesh holds:
// the map's own picture and a changed copy of it by turns. Argument 0:
// every pixel changed (its negative); 1: a painted spot of 64 × 64 pixels.
void BM_import_displacement(benchmark::State &state)
{
	prepare();
	picture_file original, changed;
	load_picture(_map_image_displacement, &original);
	changed.bytes = original.bytes;
	std::string error;
	if (!bmp_read(changed.bytes.data(), changed.bytes.size(), "changed.bmp", &changed.picture, &error)) abort();
	bool everywhere = state.range(0) == 0;
	for (int32_t v = 0; v < changed.picture.height; v++)
	{
		uint8_t *row = const_cast<uint8_t *>(bmp_row(&changed.picture, v));
		for (int32_t u = 0; u < changed.picture.width; u++)
		{
			if (everywhere) row[u] = static_cast<uint8_t>(255 - row[u]);
			else if (u >= 1000 && u < 1064 && v >= 2000 && v < 2064) row[u] = static_cast<uint8_t>(row[u] ^ 0x40);
		}
	}
	const bmp_picture *pictures[2] = {&changed.picture, &original.picture};
	int64_t turn = 0;
	for (auto _ : state)
	{
		if (!map_image_import(_map_image_displacement, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, pictures[turn++ & 1], range, &error)) abort();
	}
	state.SetLabel(everywhere ? "every pixel changed" : "a 64 x 64 spot changed");
}
BENCHMARK(BM_import_displacement)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The new landscape collection built with the picture's pixels placed,
// mirrored, among the loaded bitmaps (the loaded tables kept).
void BM_import_color_pixels(benchmark::State &state)
{
	prepare();
	picture_file file;
	load_picture(_map_image_color, &file);
	std::string error;
	std::vector<uint8_t> tag_data;
	for (auto _ : state)
	{
		if (!map_image_build_landscape(_map_image_color, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &file.picture, nullptr, &tag_data, &error)) abort();
		benchmark::DoNotOptimize(tag_data.data());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tag_data.size()));
}
BENCHMARK(BM_import_color_pixels)->Unit(benchmark::kMillisecond);

// What the Color import adds for its tables: the palette with the blood
// colours (a count of every texel) and the blend table built afresh.
void BM_import_color_table_rewrite(benchmark::State &state)
{
	prepare();
	picture_file file;
	load_picture(_map_image_color, &file);
	std::string error;
	map_image_palette palette;
	std::vector<uint8_t> blend_table(BLEND_TABLE_SIZE);
	for (auto _ : state)
	{
		if (!map_image_take_palette(_map_image_color, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &file.picture, &palette, &error)) abort();
		collection_build_blend_table(palette.colors, blend_table.data());
		benchmark::DoNotOptimize(blend_table.data());
	}
}
BENCHMARK(BM_import_color_table_rewrite)->Unit(benchmark::kMillisecond);

// The one write of the whole collection over its tag, loaded again.
void BM_import_landscape_write(benchmark::State &state)
{
	prepare();
	picture_file file;
	load_picture(_map_image_shadow, &file);
	std::string error;
	std::vector<uint8_t> tag_data;
	if (!map_image_build_landscape(_map_image_shadow, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &file.picture, nullptr, &tag_data, &error)) abort();
	for (auto _ : state)
	{
		if (!mesh_landscape_commit(&tag_data)) abort();
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tag_data.size()));
}
BENCHMARK(BM_import_landscape_write)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
