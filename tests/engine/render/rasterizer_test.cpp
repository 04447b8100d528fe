// rasterizer_test.cpp: the fill rule, gaps and overdraw along shared edges,
// near-plane and guard-band clipping, perspective-correct texturing and
// sprites, on small synthetic cases.
#include "render/rasterizer.h"

#include "bitmaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

struct test_target
{
	int16_t width, height;
	std::vector<uint16_t> pixels;
	std::vector<float> depth;
	std::vector<raster_id> ids;
	render_target target;

	test_target(int16_t w, int16_t h) : width(w), height(h), pixels(size_t(w) * h), depth(size_t(w) * h), ids(size_t(w) * h)
	{
		target = {pixels.data(), depth.data(), ids.data(), w, w, h};
	}
	uint32_t id(int x, int y) const { return ids[size_t(y) * width + x]; }
	int count_id(uint32_t value) const
	{
		int count = 0;
		for (raster_id id : ids) count += id == value;
		return count;
	}
};

// Screen space at depth 1: screen (x, y) is camera (x, −y, 1).
const raster_projection screen_projection = {0, 0, 1, 1, 0.01f};

raster_vertex at_screen(float x, float y, float u = 0, float v = 0)
{
	return {x, -y, 1.0f, u, v};
}

// A 16 × 16 texture with its border, texel value = 1 + u + 16 v.
struct test_texture
{
	std::vector<uint16_t> texels;
	raster_texture texture;
	explicit test_texture(int bits)
	{
		int size = 1 << bits;
		texels.resize(size_t(size + 1) * (size + 1));
		for (int v = 0; v <= size; v++)
		{
			for (int u = 0; u <= size; u++) texels[size_t(v) * (size + 1) + u] = static_cast<uint16_t>(1 + std::min(u, size - 1) + size * std::min(v, size - 1));
		}
		texture = {};
		texture.levels[0] = texels.data();
		texture.level_count = 1;
		texture.size_bits = static_cast<int16_t>(bits);
	}
};

TEST(rasterizer_fill_rule, centres_on_left_and_top_edges_are_drawn_on_right_and_bottom_edges_are_not)
{
	test_target target(8, 8);
	test_texture texture(4);
	// A square whose edges run through pixel centres, cut along its diagonal.
	raster_vertex upper_right[3] = {at_screen(0.5f, 0.5f), at_screen(4.5f, 0.5f), at_screen(4.5f, 4.5f)};
	raster_vertex lower_left[3] = {at_screen(0.5f, 0.5f), at_screen(4.5f, 4.5f), at_screen(0.5f, 4.5f)};
	raster_reset_statistics();
	ASSERT_TRUE(raster_textured_triangle(&target.target, &screen_projection, upper_right, &texture.texture, 1));
	ASSERT_TRUE(raster_textured_triangle(&target.target, &screen_projection, lower_left, &texture.texture, 2));

	for (int y = 0; y < 8; y++)
	{
		for (int x = 0; x < 8; x++)
		{
			SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
			uint32_t expected = 0;
			if (x < 4 && y < 4) expected = x >= y ? 1 : 2; // the diagonal's centres go to the triangle on their right
			EXPECT_EQ(target.id(x, y), expected);
		}
	}
	EXPECT_EQ(raster_get_statistics()->pixels, 16); // nothing drawn twice
}

TEST(rasterizer_fill_rule, squares_side_by_side_share_their_edge_without_gap_or_overlap)
{
	test_target target(8, 4);
	test_texture texture(4);
	raster_reset_statistics();
	for (int square = 0; square < 3; square++)
	{
		float left = 0.5f + 2 * square, right = left + 2;
		raster_vertex first[3] = {at_screen(left, 0.5f), at_screen(right, 0.5f), at_screen(right, 2.5f)};
		raster_vertex second[3] = {at_screen(left, 0.5f), at_screen(right, 2.5f), at_screen(left, 2.5f)};
		raster_textured_triangle(&target.target, &screen_projection, first, &texture.texture, 10 + square);
		raster_textured_triangle(&target.target, &screen_projection, second, &texture.texture, 10 + square);
	}
	for (int square = 0; square < 3; square++) EXPECT_EQ(target.count_id(10 + square), 4) << square;
	EXPECT_EQ(raster_get_statistics()->pixels, 12);
}

// Random quads cut along a diagonal: every pixel whose centre lies inside is
// drawn by exactly one of the two triangles.
TEST(rasterizer_shared_edges, random_quads_have_no_gaps_and_no_overdraw)
{
	std::mt19937 random(1234);
	std::uniform_real_distribution<float> coordinate(-10.0f, 74.0f);
	test_texture texture(4);
	int quads = 0;
	for (int round = 0; quads < 200; round++)
	{
		SCOPED_TRACE(round);
		test_target target(64, 64);
		// Four points around a centre at rising angles; only convex quads count.
		float cx = coordinate(random), cy = coordinate(random);
		float points[4][2];
		for (int corner = 0; corner < 4; corner++)
		{
			float angle = corner * 1.5707963f + std::uniform_real_distribution<float>(0.1f, 1.4f)(random);
			float radius = std::uniform_real_distribution<float>(3.0f, 40.0f)(random);
			points[corner][0] = cx + radius * std::cos(angle);
			points[corner][1] = cy + radius * std::sin(angle);
		}
		bool convex = true;
		for (int corner = 0; corner < 4; corner++)
		{
			const float *a = points[corner], *b = points[(corner + 1) % 4], *c = points[(corner + 2) % 4];
			if ((b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]) <= 0) convex = false;
		}
		if (!convex) continue;
		quads++;
		raster_vertex first[3] = {at_screen(points[0][0], points[0][1]), at_screen(points[1][0], points[1][1]), at_screen(points[2][0], points[2][1])};
		raster_vertex second[3] = {at_screen(points[0][0], points[0][1]), at_screen(points[2][0], points[2][1]), at_screen(points[3][0], points[3][1])};
		raster_reset_statistics();
		raster_textured_triangle(&target.target, &screen_projection, first, &texture.texture, 1);
		raster_textured_triangle(&target.target, &screen_projection, second, &texture.texture, 2);
		int drawn = target.count_id(1) + target.count_id(2);
		EXPECT_EQ(raster_get_statistics()->pixels, drawn);

		for (int y = 0; y < 64; y++)
		{
			for (int x = 0; x < 64; x++)
			{
				// Clearly inside all four edges (counter-clockwise on screen with y down).
				bool inside = true;
				for (int edge = 0; edge < 4 && inside; edge++)
				{
					const float *a = points[edge], *b = points[(edge + 1) % 4];
					float cross = (b[0] - a[0]) * (y + 0.5f - a[1]) - (b[1] - a[1]) * (x + 0.5f - a[0]);
					float length = std::hypot(b[0] - a[0], b[1] - a[1]);
					inside = cross / length > 0.1f; // vertices snap to 1/16 pixel
				}
				if (inside)
				{
					ASSERT_NE(target.id(x, y), 0u) << "gap at " << x << ", " << y;
				}
			}
		}
	}
}

TEST(rasterizer_clipping, a_triangle_crossing_the_near_plane_is_drawn_only_in_front_of_it)
{
	test_target target(64, 64);
	test_texture texture(4);
	raster_projection projection = {32, 32, 32, 32, 1.0f};
	// Lying on the floor below the eye, from behind the camera to far ahead.
	raster_vertex triangle[3] = {{0, -1, -4, 0, 0}, {-8, -1, 20, 0, 15}, {8, -1, 20, 15, 15}};
	ASSERT_TRUE(raster_textured_triangle(&target.target, &projection, triangle, &texture.texture, 7));
	int drawn = 0;
	for (int y = 0; y < 64; y++)
	{
		for (int x = 0; x < 64; x++)
		{
			if (target.id(x, y) != 7) continue;
			drawn++;
			float depth = target.depth[size_t(y) * 64 + x];
			EXPECT_LE(depth, 1.0f / projection.near_z + 1e-4f);
			EXPECT_GE(depth, 1.0f / 20.0f - 1e-4f);
		}
	}
	EXPECT_GT(drawn, 100);
	// At the near plane the floor is one unit below the eye: row 32 + 32 = 64,
	// the bottom of the screen, so the bottom row is reached.
	EXPECT_EQ(target.id(32, 63), 7u);
	// The horizon (row 32) is never reached by a floor.
	for (int x = 0; x < 64; x++) EXPECT_EQ(target.id(x, 31), 0u);

	test_target behind(16, 16);
	raster_vertex back[3] = {{0, -1, -4, 0, 0}, {-8, -1, -20, 0, 15}, {8, -1, -20, 15, 15}};
	EXPECT_FALSE(raster_textured_triangle(&behind.target, &projection, back, &texture.texture, 7));
	EXPECT_EQ(behind.count_id(7), 0);
}

TEST(rasterizer_clipping, a_huge_triangle_fills_the_screen_through_the_guard_band)
{
	test_target target(32, 24);
	test_texture texture(4);
	raster_vertex triangle[3] = {at_screen(-1e6f, -1e6f), at_screen(1e6f, -1e6f), at_screen(0, 1e6f)};
	ASSERT_TRUE(raster_textured_triangle(&target.target, &screen_projection, triangle, &texture.texture, 3));
	EXPECT_EQ(target.count_id(3), 32 * 24);
}

TEST(rasterizer_texturing, texture_coordinates_are_perspective_correct_at_the_midpoint)
{
	// A floor from depth 1 to 3 with u running along the depth: its middle in
	// the world (depth 2, u = 8) is a third of the way up its screen height,
	// where an affine fill would read u = 4 or so.
	test_target target(200, 200);
	test_texture texture(4);
	raster_projection projection = {100, 100, 100, 100, 0.5f};
	raster_vertex near_left = {-1, -1, 1, 0, 0}, near_right = {1, -1, 1, 0, 16}, far_right = {1, -1, 3, 16, 16}, far_left = {-1, -1, 3, 16, 0};
	raster_vertex first[3] = {near_left, near_right, far_right}, second[3] = {near_left, far_right, far_left};
	raster_textured_triangle(&target.target, &projection, first, &texture.texture, 1);
	raster_textured_triangle(&target.target, &projection, second, &texture.texture, 2);
	// Depth 2 projects to row 100 + 100 / 2 = 150; take the pixel just below.
	for (int x : {60, 100, 140})
	{
		SCOPED_TRACE(x);
		uint16_t texel = target.pixels[size_t(150) * 200 + x];
		ASSERT_NE(texel, 0);
		int u = (texel - 1) % 16;
		EXPECT_NEAR(u, 7.9, 1.0); // 150.5 is a little nearer than depth 2
	}
	// Rows near the bottom (depth near 1) read u near 0, near the far edge 15.
	EXPECT_EQ((target.pixels[size_t(198) * 200 + 100] - 1) % 16, 0);
	EXPECT_EQ((target.pixels[size_t(134) * 200 + 100] - 1) % 16, 15);
}

TEST(rasterizer_depth, the_nearer_triangle_wins_whatever_the_order)
{
	test_texture texture(4);
	for (bool near_first : {false, true})
	{
		SCOPED_TRACE(near_first);
		test_target target(16, 16);
		raster_projection projection = {8, 8, 8, 8, 0.1f};
		raster_vertex near_triangle[3] = {{-4, -4, 2, 0, 0}, {4, -4, 2, 0, 0}, {0, 4, 2, 0, 0}};
		raster_vertex far_triangle[3] = {{-40, -40, 4, 0, 0}, {40, -40, 4, 0, 0}, {0, 40, 4, 0, 0}};
		if (near_first) raster_textured_triangle(&target.target, &projection, near_triangle, &texture.texture, 1);
		raster_textured_triangle(&target.target, &projection, far_triangle, &texture.texture, 2);
		if (!near_first) raster_textured_triangle(&target.target, &projection, near_triangle, &texture.texture, 1);
		EXPECT_EQ(target.id(8, 8), 1u);
		EXPECT_EQ(target.id(0, 0), 2u);
	}
}

TEST(rasterizer_sprites, transparent_pixels_stay_and_depth_hides_what_is_behind)
{
	// 3 × 2 bitmap: 1 0 2 / 0 3 1, drawn at 2 screen pixels per pixel.
	uint8_t pixels[6] = {1, 0, 2, 0, 3, 1};
	uint8_t *rows[2] = {pixels, pixels + 3};
	bitmap_data bitmap = {};
	bitmap.width = 3;
	bitmap.height = 2;
	bitmap.bytes_per_row = 3;
	bitmap.pixel_depth = 8;
	bitmap.rows = rows;
	uint16_t palette[256] = {};
	palette[1] = 0x1111;
	palette[2] = 0x2222;
	palette[3] = 0x3333;

	test_target target(10, 6);
	// The right half is already covered by something nearer.
	for (int y = 0; y < 6; y++)
	{
		for (int x = 5; x < 10; x++) target.depth[size_t(y) * 10 + x] = 1.0f;
	}
	raster_rectangle covered = raster_sprite(&target.target, &bitmap, palette, 1.0f, 1.0f, 2.0f, false, 0.5f, 9);
	EXPECT_EQ(covered.left, 1);
	EXPECT_EQ(covered.top, 1);
	EXPECT_EQ(covered.right, 7);
	EXPECT_EQ(covered.bottom, 5);
	EXPECT_EQ(target.pixels[1 * 10 + 1], 0x1111);
	EXPECT_EQ(target.pixels[1 * 10 + 3], 0);      // transparent
	EXPECT_EQ(target.pixels[3 * 10 + 3], 0x3333);
	EXPECT_EQ(target.pixels[1 * 10 + 5], 0);      // hidden
	EXPECT_EQ(target.id(1, 1), 9u);

	test_target mirrored(10, 6);
	raster_sprite(&mirrored.target, &bitmap, palette, 1.0f, 1.0f, 2.0f, true, 0.5f, 9);
	EXPECT_EQ(mirrored.pixels[1 * 10 + 1], 0x2222);
}

TEST(rasterizer_blending, the_565_blend_hits_its_ends_and_middle)
{
	EXPECT_EQ(raster_blend_565(0x0000, 0xFFFF, 0), 0x0000);
	EXPECT_EQ(raster_blend_565(0x0000, 0xFFFF, 256), 0xFFFF);
	uint16_t half = raster_blend_565(0x0000, 0xF800, 128);
	EXPECT_EQ(half >> 11, 15);
	EXPECT_EQ(raster_pack_565(255, 255, 255), 0xFFFF);
	EXPECT_EQ(raster_pack_565(-5, 300, 0), 0x07E0);
}

} // namespace
