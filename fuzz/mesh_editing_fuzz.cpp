// Fuzz harness for the grid operations behind the mesh editing: media
// terrain, the LOD words, the LOD refresh and the local LOD forcing, on a
// small grid of cells taken from the input.
//
// Input: byte 0 and 1 give the grid's width and height in points (2 to 64,
// sometimes odd, which must be refused); byte 2 how far the word count is
// off (0: right); bytes 3..26 six 32-bit values (refresh rectangle x0, y0,
// x1, y1, then the forcing circle's centre x and radius, the centre's y
// being x0); the rest fills the cells, 12 bytes each in memory order, the
// missing ones zero. Every point's terrain is re-derived and the results
// must stay within the grid: media triangles keep a media type or become
// grass, nothing else changes.

#include "mesh_editing.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int32_t long_at(const uint8_t *data, size_t offset)
{
	return static_cast<int32_t>(static_cast<uint32_t>(data[offset]) << 24 | data[offset + 1] << 16 | data[offset + 2] << 8 | data[offset + 3]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const size_t header_size = 27;
	if (size < header_size) return 0;
	int32_t width = 2 + data[0] % 63, height = 2 + data[1] % 63;
	int32_t values[6];
	for (int index = 0; index < 6; index++) values[index] = long_at(data, 3 + 4 * static_cast<size_t>(index));

	std::vector<mesh_cell> cells(static_cast<size_t>(width) * height, mesh_cell{0, 0, 0, NONE, 0, NONE});
	size_t cell_bytes = std::min(size - header_size, cells.size() * sizeof(mesh_cell));
	memcpy(cells.data(), data + header_size, cell_bytes);
	const std::vector<mesh_cell> original = cells;

	for (int32_t j = 0; j < height; j++)
	for (int32_t i = 0; i < width; i++)
	{
		mesh_grid_rederive_terrain(cells.data(), width, height, i, j);
	}
	mesh_grid_rederive_terrain(cells.data(), width, height, values[0], values[1]);
	for (size_t index = 0; index < cells.size(); index++)
	{
		const mesh_cell &before = original[index], &after = cells[index];
		if (after.height != before.height || after.media_height != before.media_height || (after.flags & 0xFF00) != (before.flags & 0xFF00)) abort();
		for (int shift : {0, 4})
		{
			int old_type = (before.flags >> shift) & TERRAIN_TYPE_MASK, new_type = (after.flags >> shift) & TERRAIN_TYPE_MASK;
			if (old_type >= NUMBER_OF_MEDIA_TERRAIN_TYPES ? new_type != old_type : !(new_type < NUMBER_OF_MEDIA_TERRAIN_TYPES || new_type == _terrain_grass)) abort();
		}
	}

	int32_t word_count = (width / 2) * (height / 2) + (data[2] % 4 == 0 ? 0 : data[2] % 3 - 1);
	std::vector<int16_t> words(static_cast<size_t>(std::max(word_count, 1)), 0);
	mesh_grid_refresh_lod(cells.data(), width, height, words.data(), word_count, values[0], values[1], values[2], values[3]);
	mesh_grid_force_lod(words.data(), word_count, width, height, world_point2d{values[4], values[0]}, values[5]);
	for (int32_t v = -1; v <= height / 2; v++)
	for (int32_t u = -1; u <= width / 2; u++)
	{
		uint16_t word = mesh_grid_lod_word(cells.data(), width, height, u, v);
		bool inside = !(width & 1) && !(height & 1) && u >= 0 && v >= 0 && u < width / 2 && v < height / 2;
		if (!inside && word != 0) abort();
	}
	return 0;
}
