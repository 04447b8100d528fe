// bench_sample_map.h: the large sample map (16 × 16 submeshes, built in
// memory by the sample map generator) as the renderer reads it, shared by
// the benchmarks that draw it: the generator's cells and the bitmaps and
// colours of the landscape collection it writes, found by the collection's
// block table. Larger maps repeat the large map's terrain and bitmaps
// (tiled_terrain), so a camera over the first tile sees the same ground
// whatever the map's size.
#pragma once

#include "sample_maps.h"

#include "mesh.h"
#include "mesh_file.h"
#include "shapes.h"
#include "render/landscape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

inline uint32_t big_endian(const std::vector<uint8_t> &data, size_t offset)
{
	return uint32_t(data[offset]) << 24 | uint32_t(data[offset + 1]) << 16 | uint32_t(data[offset + 2]) << 8 | data[offset + 3];
}

// The large map's terrain repeated to submeshes × submeshes, without its
// media coverage region (false when the large map cannot be built).
inline bool tiled_terrain(int16_t submeshes, sample_map_terrain *terrain)
{
	sample_map_terrain large;
	if (!sample_map_build_terrain(&sample_large_map, &large)) return false;
	int32_t large_width = large.header.submesh_width * 32, large_height = large.header.submesh_height * 32, width = submeshes * 32;
	terrain->header = large.header;
	terrain->header.submesh_width = terrain->header.submesh_height = submeshes;
	terrain->cells.resize(size_t(width) * width);
	for (int32_t j = 0; j < width; j++)
	for (int32_t i = 0; i < width; i++)
	{
		terrain->cells[size_t(j) * width + i] = large.cells[size_t(j % large_height) * large_width + i % large_width];
	}
	terrain->media_coverage_region.clear();
	return true;
}

// A mesh tag of the large map repeated to submeshes × submeshes, without
// markers, actions or connectors, in disk order; it refers to the given
// landscape collection (0: the large map's) and the large map's media.
inline bool tiled_mesh(int16_t submeshes, const char *name, std::vector<uint8_t> *tag_data, tag landscape = 0)
{
	sample_map_terrain terrain;
	if (!tiled_terrain(submeshes, &terrain)) return false;
	terrain.header.connector_definitions = static_cast<tag>(NONE);
	if (landscape) terrain.header.landscape_collection = landscape;
	const std::vector<uint8_t> none;
	mesh_data_source source = {terrain.cells.data(), static_cast<int32_t>(terrain.cells.size()), &none, 0, &none, 0, &none, 0,
		&terrain.media_coverage_region, nullptr, &none, 0};
	return mesh_data_assemble(&terrain.header, &source, tag_data, name);
}

struct bench_map
{
	sample_map_terrain terrain;
	std::vector<uint8_t> collection;
	std::vector<const uint8_t *> bitmaps;
	color_table colors;
	render_landscape_source source;
	bool ready = false;

	explicit bench_map(int16_t submeshes = sample_large_map.submesh_width)
	{
		bool built = submeshes == sample_large_map.submesh_width ? sample_map_build_terrain(&sample_large_map, &terrain) : tiled_terrain(submeshes, &terrain);
		if (!built || !sample_map_build_landscape(&sample_large_map, &collection)) return;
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
			bitmaps.push_back(&collection[offset + 52]); // the single-address header, then the pixels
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
			// A larger map's submesh takes the bitmaps of the large map's submesh its tile repeats.
			int32_t columns = map->source.submesh_width, large_columns = sample_large_map.submesh_width;
			int32_t column = submesh % columns % large_columns, row = submesh / columns % large_columns;
			size_t index = size_t(2 * (row * large_columns + column) + kind);
			return index < map->bitmaps.size() ? map->bitmaps[index] : nullptr;
		};
		source.context = this;
		source.has_media = true;
		source.media_tint[0] = 9000;
		source.media_tint[1] = 24000;
		source.media_tint[2] = 36000;
		source.media_tint_amount = 6144;
		ready = true;
	}

	int32_t ground(int32_t x, int32_t y) const
	{
		int32_t i = std::clamp(x / 512, 0, source.width - 1), j = std::clamp(y / 512, 0, source.height - 1);
		return terrain.cells[size_t(j) * source.width + i].height;
	}
};

inline angle degrees(double value)
{
	return static_cast<angle>(static_cast<int32_t>(std::lround(value * 65536.0 / 360.0)) & 0xFFFF);
}

} // namespace bench
