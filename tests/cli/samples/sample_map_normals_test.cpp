// sample_map_normals_test.cpp: on every sample map, the nearest normal the
// map model finds for each triangle is the entry a scan of the whole table
// picks.
#include "map_model_support.h"
#include "sample_maps.h"

#include "definitions.h"
#include "mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{

TEST(sample_map_normals_test, every_triangle_of_every_sample_map_gets_the_scanned_entry)
{
	definitions_reset_registry();
	mesh_start();
	const mesh_normal *table = mesh_normal_table();
	// Corners of each triangle code as (di, dj).
	static const int corners[4][3][2] = {{{0, 1}, {1, 1}, {0, 0}}, {{1, 0}, {0, 0}, {1, 1}}, {{0, 0}, {1, 0}, {0, 1}}, {{1, 1}, {0, 1}, {1, 0}}};
	const uint16_t media_bits = FLAG(_cell_primary_media_bit) | FLAG(_cell_secondary_media_bit);
	for (const sample_map_description *description : {&sample_small_map, &sample_large_map})
	{
		SCOPED_TRACE(description->name);
		sample_map_terrain terrain;
		ASSERT_TRUE(sample_map_build_terrain(description, &terrain));
		int32_t width = terrain.header.submesh_width * 32, height = terrain.header.submesh_height * 32;
		// Height of a grid point, taking the media surface where the cell has one. Only an index
		// past the end of the table gives 0; at i == width the index runs on to the first cell of
		// the next row.
		auto surface = [&](int32_t i, int32_t j) -> double {
			int64_t index = int64_t(j) * width + i;
			if (index >= int64_t(terrain.cells.size())) return 0;
			const mesh_cell &cell = terrain.cells[size_t(index)];
			return (cell.flags & media_bits) ? cell.media_height : cell.height;
		};
		int32_t mismatches = 0, sloped = 0;
		for (int32_t j = 0; j < height; j++)
		for (int32_t i = 0; i < width; i++)
		for (int primary = 0; primary < 2; primary++)
		{
			// The parity of i + j chooses the diagonal that splits the cell. At (3, 4), 3 ^ 4 is
			// 7, which is odd, so its two triangles are codes 2 and 3.
			int code = 2 * ((i ^ j) & 1) + primary;
			double p[3][3];
			for (int corner = 0; corner < 3; corner++)
			{
				int32_t ci = i + corners[code][corner][0], cj = j + corners[code][corner][1];
				p[corner][0] = 512.0 * ci;
				p[corner][1] = 512.0 * cj;
				p[corner][2] = surface(ci, cj);
			}
			double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
			double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
			double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
			// Codes 0 and 1 list their corners so that the cross product points down, codes 2 and
			// 3 up; the sign turns them all upwards. Its z part is never zero on this grid, so
			// neither is the length.
			double sign = n[2] < 0 ? -1.0 : 1.0, length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
			// Unit length becomes 16384, with fractions cut towards zero. Flat ground gives (0, 0,
			// 16384).
			int32_t x = static_cast<int32_t>(sign * n[0] / length * 16384), y = static_cast<int32_t>(sign * n[1] / length * 16384),
				z = static_cast<int32_t>(sign * n[2] / length * 16384);
			if (x || y) sloped++;
			uint8_t expected = nearest_normal_by_scan(table, x, y, z), found = mesh_nearest_normal(x, y, z);
			// Every mismatch is counted, but only the first ten are printed.
			if (found != expected && ++mismatches <= 10) ADD_FAILURE() << i << "," << j << " code " << code << ": " << int(found) << " instead of " << int(expected);
		}
		EXPECT_EQ(mismatches, 0);
		// There are two triangles to a cell, so this asks for more than a quarter of them to be
		// sloped.
		EXPECT_GT(sloped, width * height / 2) << "the relief should give many different normals";
	}
	mesh_dispose();
}

} // namespace
