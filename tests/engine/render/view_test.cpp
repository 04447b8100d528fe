// view_test.cpp: whole frames of small synthetic maps: the picture against
// a stored reference, no cracks between levels of detail, the drawing list
// the picks read, the changed flag, the effects, the rasterize modes and the
// pool's end.
#include "render/landscape.h"
#include "render/render.h"
#include "render/render_frame.h"
#include "render/sprites.h"
#include "render/view.h"
#include "render/interface.h"

#include "mesh.h"
#include "shapes.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// The references live beside this file. The folder comes from the build,
// not from __FILE__, which a compiler cache may have made relative.
std::string golden_folder(void)
{
	return std::string(DREVLUND_TESTS_SOURCE_DIR) + "/engine/render/golden";
}

// A map built in memory: heights from a few waves, a pond under media where
// the ground dips, a checkered texture with a light ramp.
struct synthetic_map
{
	// Row by row, 32 cells to a submesh side: a map two submeshes wide has 64 cells per row, the
	// stride the tests below use.
	std::vector<mesh_cell> cells;
	std::vector<uint8_t> bitmaps; // texture then shading of each submesh
	color_table colors;
	// Points into this object's own cells, colours and bitmaps, with the object itself as context.
	// A copied or moved map would leave its source pointing at the old one, and the map must
	// outlive every frame drawn from it.
	render_landscape_source source;

	synthetic_map(int16_t submesh_width, int16_t submesh_height, double relief)
	{
		int32_t width = submesh_width * 32, height = submesh_height * 32;
		cells.resize(size_t(width) * height);
		for (int32_t j = 0; j < height; j++)
		{
			for (int32_t i = 0; i < width; i++)
			{
				mesh_cell &cell = cells[size_t(j) * width + i];
				cell = {};
				// The waves stay within ±1200 before relief is applied, so heights fit 16 bits at
				// the reliefs used here.
				double wave = 900 * std::sin(i * 0.21) * std::cos(j * 0.17) + 300 * std::sin((i + j) * 0.5);
				cell.height = static_cast<int16_t>(std::lround(relief * wave));
				cell.flags = MESH_NEW_CELL_TERRAIN;
				cell.object_link = cell.second_link = NONE;
				// Ground below -500 becomes pond with its surface at -400, both scaled by relief,
				// so the media lies at least about 100·relief above the ground. Elsewhere
				// media_height keeps its zero, by which the media test tells pond from dry cells.
				if (cell.height < -500 * relief)
				{
					cell.flags |= FLAG(_cell_primary_media_bit) | FLAG(_cell_secondary_media_bit) | FLAG(_cell_media_surface_bit);
					cell.media_height = static_cast<int16_t>(-400 * relief);
				}
			}
		}
		int32_t submeshes = submesh_width * submesh_height;
		// Two images of 256 by 256 bytes per submesh. The buffer must keep its size from here on,
		// as the bitmap callback hands out pointers into it.
		bitmaps.resize(size_t(submeshes) * 2 * 65536);
		for (int32_t submesh = 0; submesh < submeshes; submesh++)
		{
			uint8_t *texture = bitmaps.data() + size_t(2 * submesh) * 65536, *shading = texture + 65536;
			for (int32_t y = 0; y < 256; y++)
			{
				for (int32_t x = 0; x < 256; x++)
				{
					// Exclusive or of bit 4 of x and y gives squares of 16 texels. Dark squares
					// use colours 40 to 103 and light ones 160 to 223, so the two ranges never
					// meet; the submesh number shifts the dark ramp to tell submeshes apart.
					bool dark = ((x >> 4) ^ (y >> 4)) & 1;
					texture[y * 256 + x] = static_cast<uint8_t>(dark ? 40 + ((x * 3 + submesh * 17) & 63) : 160 + ((y * 5) & 63));
					shading[y * 256 + x] = static_cast<uint8_t>(128 + ((x * 7 + y * 3) & 127));
				}
			}
		}
		memset(&colors, 0, sizeof(colors));
		colors.count = 256;
		for (int index = 0; index < 256; index++)
		{
			// Multiplying by 257 spreads 0..255 over the full 16 bits, 255·257 being 65535. Since
			// 37 is odd, index·37 modulo 256 takes each blue value exactly once.
			colors.colors[index] = {uint16_t(index * 257), uint16_t((255 - index) * 257), uint16_t(((index * 37) & 255) * 257), 0};
		}
		source = {};
		source.width = static_cast<int16_t>(width);
		source.height = static_cast<int16_t>(height);
		source.submesh_width = submesh_width;
		source.submesh_height = submesh_height;
		source.cells = cells.data();
		source.colors = &colors;
		source.shading = {230, 25, {0, 0, 3932}, {65535, 41287, 0}, 62259};
		// A lambda without captures, so it converts to a plain function pointer; the map arrives
		// through the context instead. Submesh 1, kind 1 starts at (2·1 + 1)·65536 = 196608.
		source.bitmap = [](int32_t submesh, int16_t kind, void *context) -> const uint8_t * {
			return static_cast<synthetic_map *>(context)->bitmaps.data() + size_t(2 * submesh + kind) * 65536;
		};
		source.context = this;
		source.has_media = true;
		source.media_tint[0] = 9000;
		source.media_tint[1] = 24000;
		source.media_tint[2] = 36000;
		source.media_tint_amount = 6144;
	}
};

// A full turn is 65536 units and the mask wraps negative angles: 90 degrees is 16384, and -30
// rounds to -5461, which becomes 60075.
angle degrees(double value)
{
	return static_cast<angle>(static_cast<int32_t>(std::lround(value * 65536.0 / 360.0)) & 0xFFFF);
}

// Starts the renderer, landscape and sprites anew for each test and offers one call that draws a
// whole frame. No map is set until a test draws one or sets a source itself.
class render_view_test : public log_capture_test
{
protected:
	void SetUp() override
	{
		log_capture_test::SetUp();
		render_initialize();
		landscape_start();
		sprites_start();
	}
	void TearDown() override
	{
		// The test's map is a local of the test body and is already gone when TearDown runs, so
		// the landscape must let go of the source before anything else is disposed.
		landscape_set_source(nullptr);
		landscape_dispose();
		sprites_dispose();
		render_dispose();
		log_capture_test::TearDown();
	}

	// Setting the source on every call makes the landscape start afresh, which the hook test
	// depends on. A view copied to view_out still points at the returned pixels; a caller that
	// drops them, as the changed flag test does, may read the flags but must not draw with that
	// view again.
	std::vector<uint16_t> draw(const render_landscape_source *source, int16_t width, int16_t height, world_point3d position, angle yaw, angle pitch,
		render_view_data *view_out = nullptr)
	{
		landscape_set_source(source);
		std::vector<uint16_t> pixels(size_t(width) * height);
		render_view_data view;
		// The row size is in bytes, two per 16-bit pixel.
		render_view_new(&view, pixels.data(), width, height, width * 2, &position, yaw, pitch);
		render_view(&view);
		if (view_out) *view_out = view;
		return pixels;
	}
};

// Reference pictures ---------------------------------------------------------------------

void write_bmp(const std::string &path, const std::vector<uint16_t> &pixels, int width, int height)
{
	// BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
	int row = (width * 3 + 3) & ~3;
	// The 54 header bytes are 14 of file header and 40 of info header. They start as zero, so only
	// the fields that differ from zero are written below.
	std::vector<uint8_t> file(54 + size_t(row) * height);
	// Stores the value byte by byte with the lowest first, as BMP wants, whatever the byte order
	// of the host.
	auto put = [&](size_t offset, uint32_t value, int bytes) {
		for (int index = 0; index < bytes; index++) file[offset + index] = static_cast<uint8_t>(value >> (8 * index));
	};
	file[0] = 'B';
	file[1] = 'M';
	put(2, uint32_t(file.size()), 4);
	put(10, 54, 4);
	put(14, 40, 4);
	put(18, uint32_t(width), 4);
	// A positive height means the rows are stored from the bottom up, hence height - 1 - y where
	// the pixels are written and read.
	put(22, uint32_t(height), 4);
	put(26, 1, 2);
	put(28, 24, 2);
	for (int y = 0; y < height; y++)
	{
		for (int x = 0; x < width; x++)
		{
			uint16_t pixel = pixels[size_t(y) * width + x];
			uint8_t *out = &file[54 + size_t(height - 1 - y) * row + 3 * x];
			// BMP stores blue, green, red. The low bits are left at zero instead of being filled,
			// so white becomes (248, 252, 248); the comparison in the golden test expands its
			// pixels the same way.
			out[0] = static_cast<uint8_t>((pixel & 31) << 3);
			out[1] = static_cast<uint8_t>(((pixel >> 5) & 63) << 2);
			out[2] = static_cast<uint8_t>((pixel >> 11) << 3);
		}
	}
	FILE *stream = fopen(path.c_str(), "wb");
	// A failing ASSERT returns from this helper alone, not from the test that called it, and needs
	// the function to return void.
	ASSERT_NE(stream, nullptr) << path;
	fwrite(file.data(), 1, file.size(), stream);
	fclose(stream);
}

// The 8-bit channels of a stored reference; empty when it cannot be read.
std::vector<uint8_t> read_bmp(const std::string &path, int width, int height)
{
	std::string file = read_whole_file(path);
	int row = (width * 3 + 3) & ~3;
	// The size is the only thing checked; the header is not parsed. At 128 by 96 a reference must
	// have 54 + 384·96 = 36918 bytes.
	if (file.size() != 54 + size_t(row) * height) return {};
	std::vector<uint8_t> channels(size_t(width) * height * 3);
	for (int y = 0; y < height; y++)
	{
		for (int x = 0; x < width; x++)
		{
			const char *in = &file[54 + size_t(height - 1 - y) * row + 3 * x];
			// Turns the stored blue, green, red back into red, green, blue, the order the
			// comparison uses.
			for (int channel = 0; channel < 3; channel++) channels[(size_t(y) * width + x) * 3 + channel] = static_cast<uint8_t>(in[2 - channel]);
		}
	}
	return channels;
}

struct golden_case
{
	// Serves as both the reference's file name and the test's name, so it must be unique and use
	// only letters, digits and underscores.
	const char *name;
	world_point3d position;
	// In degrees; a negative pitch looks down.
	double yaw, pitch;
};

const golden_case golden_cases[] = {
	{"small_map_over_pond", {16384, 6000, 3500}, 90, -30},
	{"small_map_low_across", {2000, 30000, 1200}, 10, -8},
	{"small_map_from_above", {16384, 16384, 14000}, 45, -80},
};

class render_golden_test : public render_view_test, public ::testing::WithParamInterface<golden_case>
{
};

// A change in projection, texturing, shading or media shows up here. Set
// DREVLUND_UPDATE_GOLDEN=1 to write the references anew after a deliberate
// change, and look at them.
TEST_P(render_golden_test, frame_matches_its_reference)
{
	const golden_case &row = GetParam();
	synthetic_map map(2, 2, 1.0);
	// The stored references have this size; after a change here read_bmp would refuse them until
	// they are written anew.
	const int16_t width = 128, height = 96;
	std::vector<uint16_t> pixels = draw(&map.source, width, height, row.position, degrees(row.yaw), degrees(row.pitch));
	std::string path = golden_folder() + "/" + row.name + ".bmp";
	// The variable only has to exist: its value is not looked at, so even 0 rewrites the
	// references.
	if (getenv("DREVLUND_UPDATE_GOLDEN"))
	{
		write_bmp(path, pixels, width, height);
		// Ends the test as skipped, so a run that writes the references is not reported as a
		// match.
		GTEST_SKIP() << "wrote " << path;
	}
	std::vector<uint8_t> expected = read_bmp(path, width, height);
	ASSERT_FALSE(expected.empty()) << "no reference at " << path;
	// A pixel may differ by one step of its channels (rounding); few may differ more.
	int far_off = 0;
	for (size_t pixel = 0; pixel < pixels.size(); pixel++)
	{
		// Expanded exactly as write_bmp does, so an unchanged frame differs from its reference by
		// nothing. The tolerance of 8 below is one step of the 5-bit red and blue and two steps of
		// the 6-bit green.
		int actual[3] = {(pixels[pixel] >> 11) << 3, ((pixels[pixel] >> 5) & 63) << 2, (pixels[pixel] & 31) << 3};
		for (int channel = 0; channel < 3; channel++)
		{
			if (std::abs(actual[channel] - expected[pixel * 3 + channel]) > 8)
			{
				far_off++;
				// Leaves the channel loop, so a pixel counts once however many of its channels are
				// off.
				break;
			}
		}
	}
	// Half a percent of the picture: 12288 / 200 allows 61 pixels.
	EXPECT_LE(far_off, int(pixels.size()) / 200) << far_off << " pixels differ from " << path;
	EXPECT_TRUE(log_lines().empty());
}

INSTANTIATE_TEST_SUITE_P(small_map, render_golden_test, ::testing::ValuesIn(golden_cases),
	[](const ::testing::TestParamInfo<golden_case> &info) { return std::string(info.param.name); });

// Frames ----------------------------------------------------------------------------------------

TEST_F(render_view_test, wide_views_across_levels_of_detail_have_no_cracks)
{
	synthetic_map map(8, 8, 0.6);
	struct camera_case
	{
		world_point3d position;
		double yaw, pitch;
	};
	const camera_case cameras[] = {{{3000, 65536, 1600}, 0, -12}, {{65536, 3000, 2500}, 90, -15}, {{120000, 120000, 4000}, 225, -20},
		{{65536, 65536, 30000}, 30, -35}};
	for (const camera_case &camera : cameras)
	{
		SCOPED_TRACE(testing::Message() << camera.position.x << ", " << camera.position.y);
		const int16_t width = 320, height = 240;
		// The picture is dropped; what counts is the state the frame leaves behind.
		// render_unproject_pixel takes no view and answers for the frame drawn last.
		draw(&map.source, width, height, camera.position, degrees(camera.yaw), degrees(camera.pitch));
		// Every pixel from a little below the middle to the bottom is ground.
		int holes = 0;
		// Row 150 of 240 and below, which these four cameras should fill with ground. A pixel with
		// no ground point there is a gap between pieces.
		for (int16_t y = height * 5 / 8; y < height; y++)
		{
			for (int16_t x = 0; x < width; x++)
			{
				world_point3d point;
				if (!render_unproject_pixel(x, y, &point)) holes++;
			}
		}
		EXPECT_EQ(holes, 0);
	}
}

TEST_F(render_view_test, far_ground_drawn_in_whole_pieces_has_no_cracks)
{
	// Far away, nodes of up to a submesh are drawn whole at steps of up to
	// 32 cells, except where media lies; skirts close their edges against
	// finer ground.
	synthetic_map map(16, 16, 0.6);
	struct piece_case
	{
		const char *name;
		bool media;
		// In cells. Compared for equality, so the test also fails when the coarse pieces are no
		// longer used and the search for holes would prove nothing about them.
		int largest_step;
	};
	const piece_case cases[] = {{"dry", false, 32}, {"with ponds", true, 16}};
	for (const piece_case &row : cases)
	{
		SCOPED_TRACE(row.name);
		// The cells keep their pond flags in both cases; the source's flag alone decides whether
		// media counts. The draw below sets the source again after this change.
		map.source.has_media = row.media;
		const int16_t width = 320, height = 240;
		draw(&map.source, width, height, {4000, 4000, 120000}, degrees(45), degrees(-30));
		int32_t count = 0;
		const render_drawing_entry *entries = render_drawing_list(&count);
		int largest = 0;
		for (int32_t index = 0; index < count; index++)
		{
			// Entries of other kinds are passed over; the step looked for is that of mesh
			// triangles.
			if (entries[index].kind == _render_entry_mesh_triangle) largest = std::max<int>(largest, entries[index].step);
		}
		EXPECT_EQ(largest, row.largest_step);
		// The lower half of the picture is all ground.
		int holes = 0;
		// The camera looks down 30 degrees from high up, so ground is expected from the middle row
		// on, higher than in the test above.
		for (int16_t y = height / 2; y < height; y++)
		{
			for (int16_t x = 0; x < width; x++)
			{
				world_point3d point;
				if (!render_unproject_pixel(x, y, &point)) holes++;
			}
		}
		EXPECT_EQ(holes, 0);
	}
}

// Goes from the picture back to the map and forth again: a pixel's entry must cover the ground
// point found for that pixel, and the entry's corners must project back near the pixel.
TEST_F(render_view_test, drawing_list_names_the_triangle_and_ground_under_a_pixel)
{
	synthetic_map map(2, 2, 1.0);
	const int16_t width = 160, height = 120;
	draw(&map.source, width, height, {16384, 4000, 4000}, degrees(90), degrees(-35));
	int32_t count = 0;
	const render_drawing_entry *entries = render_drawing_list(&count);
	ASSERT_NE(entries, nullptr);
	ASSERT_GT(count, 0);

	for (int16_t y : {60, 90, 110})
	{
		SCOPED_TRACE(y);
		// The result is an index into the drawing list fetched above, or NONE where nothing was
		// drawn. Both are checked before it is used.
		int32_t index = render_pixel_entry(80, y);
		ASSERT_NE(index, NONE);
		ASSERT_LT(index, count);
		const render_drawing_entry &entry = entries[index];
		EXPECT_EQ(entry.kind, _render_entry_mesh_triangle);
		EXPECT_FALSE(TEST_FLAG(entry.flags, _render_entry_not_drawn_bit));
		// The pixel's ground point lies in the triangle's cell, at its height.
		world_point3d point;
		ASSERT_TRUE(render_unproject_pixel(80, y, &point));
		// Starting values beyond any grid point of this map, so the first corner replaces all
		// four.
		int16_t lowest_i = 32767, lowest_j = 32767, highest_i = -1, highest_j = -1;
		for (const auto &corner : entry.corners)
		{
			lowest_i = std::min(lowest_i, corner[0]);
			highest_i = std::max(highest_i, corner[0]);
			lowest_j = std::min(lowest_j, corner[1]);
			highest_j = std::max(highest_j, corner[1]);
		}
		// The triangle spans exactly its step from one grid column to another, whatever level of
		// detail it was drawn at.
		EXPECT_EQ(highest_i - lowest_i, entry.step);
		// The slack of 16 world units on each side allows for rounding in the way from pixel to
		// ground.
		EXPECT_GE(point.x, lowest_i * WORLD_ONE - 16);
		EXPECT_LE(point.x, highest_i * WORLD_ONE + 16);
		EXPECT_GE(point.y, lowest_j * WORLD_ONE - 16);
		EXPECT_LE(point.y, highest_j * WORLD_ONE + 16);
		// Division gives the cell under the point; 64 is the row length of a map two submeshes
		// wide.
		int32_t i = point.x / WORLD_ONE, j = point.y / WORLD_ONE;
		int32_t ground = map.cells[size_t(j) * 64 + i].height;
		EXPECT_NEAR(point.z, ground, 1200); // within the cell's relief

		// The corners project near the pixel (a triangle is a few pixels wide here).
		for (const auto &corner : entry.corners)
		{
			world_point3d vertex = {corner[0] * WORLD_ONE, corner[1] * WORLD_ONE, landscape_point_height(corner[0], corner[1])};
			float sx, sy;
			ASSERT_TRUE(render_project_point(&vertex, &sx, &sy));
			EXPECT_NEAR(sx, 80, 40);
			EXPECT_NEAR(sy, y, 40);
		}
	}
	// The sky is no one's.
	draw(&map.source, width, height, {16384, 4000, 4000}, degrees(90), degrees(20));
	EXPECT_EQ(render_pixel_entry(80, 2), NONE);
	// Pixels left of the picture and, below, one row past its end must also give NONE.
	EXPECT_EQ(render_pixel_entry(-1, 2), NONE);
	EXPECT_EQ(render_pixel_entry(80, height), NONE);
}

// The renderer keeps each block's height range and media state between
// frames; a change told through the mesh's hook must draw exactly what a
// renderer that starts afresh draws. The plateau, left untold, must draw
// otherwise, or this test would not see the kept state at all.
TEST_F(render_view_test, heights_changed_through_the_hook_draw_as_a_fresh_start)
{
	synthetic_map map(2, 2, 1.0);
	const int16_t width = 160, height = 120;
	const world_point3d position = {16384, 16384, 7000};
	const angle yaw = degrees(30), pitch = degrees(-60);
	// Unlike draw, this leaves the source alone, so the landscape keeps what it remembers from
	// earlier frames. That difference is what the test compares.
	auto redraw = [&]() {
		std::vector<uint16_t> pixels(size_t(width) * height);
		render_view_data view;
		render_view_new(&view, pixels.data(), width, height, width * 2, &position, yaw, pitch);
		render_view(&view);
		return pixels;
	};
	draw(&map.source, width, height, position, yaw, pitch);

	struct change
	{
		int32_t i0, j0, i1, j1, rise;
		uint16_t add_flags;
		// Set where a frame drawn before the hook is told must visibly differ from the fresh one.
		// The other rows make no claim about it.
		bool untold_shows;
	};
	const change changes[] = {
		{20, 20, 44, 44, 4000, 0, true},                                                          // a plateau under the camera
		{36, 30, 44, 38, -3000, 0, false},                                                        // a pit
		{40, 20, 48, 28, 0, FLAG(_cell_primary_media_bit) | FLAG(_cell_secondary_media_bit), false}, // new media
	};
	for (const change &row : changes)
	{
		SCOPED_TRACE(testing::Message() << row.i0 << "," << row.j0);
		for (int32_t j = row.j0; j < row.j1; j++)
		for (int32_t i = row.i0; i < row.i1; i++)
		{
			mesh_cell &cell = map.cells[size_t(j) * 64 + i];
			// The changes add up over the rows, since the same map is used throughout: the pit
			// lies inside the plateau, so its cells end 1000 above where they began.
			cell.height = static_cast<int16_t>(cell.height + row.rise);
			if (row.add_flags)
			{
				cell.flags |= row.add_flags | FLAG(_cell_media_surface_bit);
				// The new surface lies 600 above the cell's ground, so the media is not hidden
				// beneath it.
				cell.media_height = static_cast<int16_t>(cell.height + 600);
			}
		}
		// The order of the three frames matters: one before the hook is told, one after, and last
		// the one that sets the source again, which would wipe out the kept state if it came
		// sooner.
		std::vector<uint16_t> untold = redraw();
		mesh_cells_changed(row.i0, row.j0, row.i1, row.j1);
		std::vector<uint16_t> told = redraw();
		std::vector<uint16_t> fresh = draw(&map.source, width, height, position, yaw, pitch);
		EXPECT_TRUE(told == fresh);
		if (row.untold_shows) EXPECT_FALSE(untold == fresh);
	}
}

// Each draw differs from the one before in at most one thing, so the flag can be traced to it. The
// second is an exact repeat and must leave the flag clear, although draw sets the source again.
TEST_F(render_view_test, changed_flag_follows_size_position_and_angles)
{
	synthetic_map map(2, 2, 1.0);
	render_view_data view;
	draw(&map.source, 64, 48, {10000, 10000, 3000}, 0, degrees(-30), &view);
	EXPECT_TRUE(TEST_FLAG(view.flags, _render_view_changed_bit));
	draw(&map.source, 64, 48, {10000, 10000, 3000}, 0, degrees(-30), &view);
	EXPECT_FALSE(TEST_FLAG(view.flags, _render_view_changed_bit));
	// One world unit in x is enough to count as a change; below, so is one angle unit of yaw,
	// 1/65536 of a turn.
	draw(&map.source, 64, 48, {10001, 10000, 3000}, 0, degrees(-30), &view);
	EXPECT_TRUE(TEST_FLAG(view.flags, _render_view_changed_bit));
	draw(&map.source, 64, 48, {10001, 10000, 3000}, 1, degrees(-30), &view);
	EXPECT_TRUE(TEST_FLAG(view.flags, _render_view_changed_bit));
	draw(&map.source, 64, 40, {10001, 10000, 3000}, 1, degrees(-30), &view);
	EXPECT_TRUE(TEST_FLAG(view.flags, _render_view_changed_bit));
}

// Globals, since the effects are plain functions called with nothing but the view.
int pre_effect_calls = 0, post_effect_calls = 0;
void count_pre_effect(void *view)
{
	// Counts only when a view is passed, so the expected count also proves that the effect
	// received one.
	if (view) pre_effect_calls++;
}
void count_post_effect(void *view)
{
	if (view) post_effect_calls++;
}

TEST_F(render_view_test, registered_effects_run_unless_the_view_leaves_them_out)
{
	// Static, so that repeating the test in one process does not register the effects again.
	static bool registered = false;
	if (!registered)
	{
		ASSERT_TRUE(render_register_pre_effect(count_pre_effect));
		ASSERT_TRUE(render_register_post_effect(count_post_effect));
		registered = true;
	}
	synthetic_map map(2, 2, 1.0);
	landscape_set_source(&map.source);
	std::vector<uint16_t> pixels(64 * 48);
	world_point3d position = {10000, 10000, 3000};
	render_view_data view;
	render_view_new(&view, pixels.data(), 64, 48, 128, &position, 0, degrees(-30));
	// Frames drawn earlier in the process may have run the registered effects, so the counts start
	// here.
	pre_effect_calls = post_effect_calls = 0;
	render_view(&view);
	EXPECT_EQ(pre_effect_calls, 1);
	EXPECT_EQ(post_effect_calls, 1);
	// Replaces all the flags of the view. The counts must then stay at 1 through a second frame of
	// the same view.
	view.flags = FLAG(_render_view_no_pre_effects_bit) | FLAG(_render_view_no_post_effects_bit);
	render_view(&view);
	EXPECT_EQ(pre_effect_calls, 1);
	EXPECT_EQ(post_effect_calls, 1);
}

TEST_F(render_view_test, media_is_drawn_over_the_ground_and_can_be_left_out)
{
	synthetic_map map(2, 2, 1.0);
	// Straight down over a cell of the pond.
	int32_t pond = NONE;
	// Stops at the first cell that carries media. The margin inside the loop keeps the cell away
	// from the map's edge, so the small downward view lies over the map.
	for (size_t index = 0; index < map.cells.size() && pond == NONE; index++)
	{
		int32_t i = int32_t(index % 64), j = int32_t(index / 64);
		if (i > 4 && j > 4 && i < 59 && j < 59 && map.cells[index].media_height != 0) pond = int32_t(index);
	}
	ASSERT_NE(pond, NONE);
	world_point3d above = {(pond % 64) * WORLD_ONE + 256, (pond / 64) * WORLD_ONE + 256, 2500};
	std::vector<uint16_t> with_media = draw(&map.source, 32, 32, above, 0, degrees(-89));
	// Set up by hand, because draw offers no way to set flags between making the view and
	// rendering it.
	render_view_data view;
	std::vector<uint16_t> pixels(32 * 32);
	render_view_new(&view, pixels.data(), 32, 32, 64, &above, 0, degrees(-89));
	view.flags = FLAG(_render_view_no_media_bit);
	render_view(&view);
	// Pixel (16, 16) is the middle of the 32 by 32 picture, where the camera looks almost straight
	// down at the pond.
	EXPECT_NE(with_media[16 * 32 + 16], pixels[16 * 32 + 16]);
	// The tint is blue: the blended pixel is bluer than the ground.
	EXPECT_GT(with_media[16 * 32 + 16] & 31, (pixels[16 * 32 + 16] & 31) - 1);
}

TEST_F(render_view_test, no_map_draws_only_the_sky)
{
	// Filled with a value that the sky has to overwrite; an untouched buffer would still hold it.
	std::vector<uint16_t> pixels(16 * 16, 0x1234);
	world_point3d position = {0, 0, 1000};
	render_view_data view;
	render_view_new(&view, pixels.data(), 16, 16, 32, &position, 0, 0);
	render_view(&view);
	EXPECT_NE(pixels[0], 0x1234);
	// Starts at -1, so a 0 afterwards was written by the call and not left over.
	int32_t count = -1;
	render_drawing_list(&count);
	EXPECT_EQ(count, 0);
	EXPECT_TRUE(log_lines().empty());
}

TEST_F(render_view_test, a_view_without_a_buffer_is_a_check_line_not_a_crash)
{
	world_point3d position = {0, 0, 1000};
	render_view_data view;
	render_view_new(&view, nullptr, 16, 16, 32, &position, 0, 0);
	render_view(&view);
	// The failed check is logged and control returns here, so the test can go on. The refused view
	// must not become the last view either.
	EXPECT_EQ(count_lines_matching(".*assert: .*view->buffer.*"), 1);
	EXPECT_EQ(render_last_view(), nullptr);
}

TEST_F(render_view_test, rasterize_modes_other_than_the_two_are_refused_by_the_assertion)
{
	render_frame frame = {};
	// The two known modes run on an empty frame and log nothing, so the single line counted below
	// comes from mode 2.
	landscape_rasterize_maps(&frame, _rasterize_shadow_maps);
	landscape_rasterize_maps(&frame, _rasterize_light_maps);
	EXPECT_TRUE(log_lines().empty());
	landscape_rasterize_maps(&frame, 2);
	// The bars are escaped because the pattern is a regular expression, in which a plain bar
	// separates alternatives.
	EXPECT_EQ(count_lines_matching(".*mode==_rasterize_shadow_maps \\|\\| mode==_rasterize_light_maps.*"), 1);
}

TEST(sprite_views, the_view_follows_the_facing_seen_from_the_camera)
{
	struct view_case
	{
		// Sixteen bits hold exactly one turn, so sums and differences of angles wrap by
		// themselves.
		uint16_t facing, yaw;
		int16_t views, expected;
	};
	// The view is facing - yaw - 0x8000, rounded to the nearest of the evenly spaced views. With 8
	// views a step is 0x2000, so 0x0FFF past the front still rounds to 0 and 0x1000 rounds up to
	// 1. With 5 views, half a turn is 2.5 steps and gives 3. One view or none gives 0.
	const view_case cases[] = {
		{0x8000, 0, 8, 0},      // facing the camera: its front
		{0x0000, 0, 8, 4},      // facing away: its back
		{0xC000, 0x4000, 8, 0}, // the same turned together
		{0x8000 + 0x2000, 0, 8, 1},
		{0x8000 - 0x2000, 0, 8, 7},
		{0x8000 + 0x0FFF, 0, 8, 0}, // just short of halfway to the next view
		{0x8000 + 0x1000, 0, 8, 1},
		{0x1234, 0x5678, 1, 0},
		{0x1234, 0x5678, 0, 0},
		{0x0000, 0, 5, 3},
	};
	for (const view_case &row : cases)
	{
		SCOPED_TRACE(testing::Message() << row.facing << " " << row.yaw << " " << row.views);
		EXPECT_EQ(sprite_view_index(row.facing, row.yaw, row.views), row.expected);
	}
}

// Does not start the renderer, as the tests below do so themselves, one of them inside child
// processes.
class render_pool_test : public log_capture_test
{
};

TEST_F(render_pool_test, allocations_are_aligned_and_reset_each_frame)
{
	render_initialize();
	render_reset_pool();
	uint8_t *first = static_cast<uint8_t *>(render_allocate(3));
	uint8_t *second = static_cast<uint8_t *>(render_allocate(16));
	// Requests are rounded up to 8 bytes: 3 takes 8, and with the 16 after it 24 are in use.
	EXPECT_EQ(second - first, 8);
	EXPECT_EQ(render_pool_used(), 24);
	render_reset_pool();
	// A reset starts again at the beginning of the pool, so pointers from before it must no longer
	// be used. This one byte takes 8, which is why the next request can have all but 8.
	EXPECT_EQ(render_allocate(1), first);
	EXPECT_NE(render_allocate(RENDER_MEMORY_POOL_SIZE - 8), nullptr); // exactly the rest
	render_dispose();
}

TEST_F(render_pool_test, running_out_of_the_pool_halts)
{
	// This style runs the test binary again for each death test instead of only forking, which
	// holds up when other threads are running.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// After the first allocation 8 bytes are left, so a request for 9 is the smallest that fails.
	// The empty pattern accepts whatever is written to stderr; the exit code is what is tested.
	EXPECT_EXIT(
		{
			render_initialize();
			render_reset_pool();
			render_allocate(RENDER_MEMORY_POOL_SIZE - 8);
			render_allocate(9);
		},
		::testing::ExitedWithCode(255), "");
	// A single request one byte larger than the whole pool must halt as well, even when nothing
	// has been allocated.
	EXPECT_EXIT(
		{
			render_initialize();
			render_reset_pool();
			render_allocate(RENDER_MEMORY_POOL_SIZE + 1);
		},
		::testing::ExitedWithCode(255), "");
}

} // namespace
