// shadow_map_utils_test.cpp: the map images: placement, palettes, round
// trips of every kind, the size checks and the resize, the protected flag,
// the all-or-nothing landscape write, the media coverage region built from
// a Reflection picture, and a new map from a picture; on maps and
// collections built by our own writers.
#include "../engine/mesh_test_support.h"

#include "drevlund_mesh_utilities.h"
#include "extract.h"
#include "mesh_editing.h"
#include "reflection_map_utils.h"
#include "shadow_map_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// World units: 512 make one mesh unit, so this is -3 to 3, the same range as the dialog's default
// case at the end of the file.
const map_height_range default_range = {-1536, 1536};

class map_image_test : public mesh_test
{
protected:
	void SetUp() override
	{
		mesh_test::SetUp();
		mesh_utilities_start();
	}

	void TearDown() override
	{
		mesh_utilities_dispose();
		mesh_test::TearDown();
	}

	// Kept by load() so that a test can reopen the tag files and load the same map again.
	tag map_tag = 0;

	// A 2 × 2-submesh map with the pattern cells over a landscape of 4 submeshes.
	bool load(map_fixture map = {})
	{
		// A fixture without cells is taken as a request for the default map, and its size is then
		// overwritten. A test that wants another size has to supply the cells too.
		if (map.cells.empty())
		{
			map.submesh_width = 2;
			map.submesh_height = 2;
		}
		// The landscape needs one texture and one shading for each submesh, so its count comes
		// from the same width and height as the map's.
		write_landscape("test map", map.submesh_width * map.submesh_height);
		map_tag = write_map(build_map_data(map, landscape));
		return mesh_load_map(map_tag);
	}

	// The picture keeps its own copy of the rows, so the file may go.
	static bmp_picture read(const std::vector<uint8_t> &file)
	{
		bmp_picture picture;
		std::string error;
		if (!bmp_read(file.data(), file.size(), "t.bmp", &picture, &error))
		{
			// ASSERT macros return without a value and so cannot be used in a function that
			// returns a picture. The failure is recorded and an empty picture goes back to the
			// caller.
			ADD_FAILURE() << error;
			return bmp_picture{};
		}
		return owned(picture);
	}

	static bmp_picture owned(bmp_picture picture)
	{
		std::vector<uint8_t> rows(static_cast<size_t>(picture.width) * picture.height);
		// bmp_row finds a row by the picture's old layout, bottom-up or top-down, so the rows must
		// be copied before the fields below change. The copy has the top row first and no padding,
		// which is what row_bytes and top_down then say.
		for (int32_t v = 0; v < picture.height; v++) memcpy(&rows[static_cast<size_t>(v) * picture.width], bmp_row(&picture, v), picture.width);
		picture.decoded = std::move(rows);
		// Taken after the move into decoded. Returning the picture moves the vector along with its
		// buffer, so the pointer stays good in the caller's copy.
		picture.first_row = picture.decoded.data();
		picture.row_bytes = picture.width;
		picture.top_down = true;
		return picture;
	}

	static std::vector<uint8_t> exported(int16_t kind, int32_t column = MAP_IMAGE_WHOLE_MAP, int32_t row = MAP_IMAGE_WHOLE_MAP,
		map_height_range range = default_range)
	{
		std::vector<uint8_t> file;
		std::string error;
		EXPECT_TRUE(map_image_export(kind, column, row, range, &file, &error)) << error;
		return file;
	}

	static std::vector<mesh_cell> cells_now()
	{
		// A copy, because mesh_cells() points at the live mesh, which the next import changes.
		return std::vector<mesh_cell>(mesh_cells(), mesh_cells() + static_cast<size_t>(mesh_width()) * mesh_height());
	}
};

// A grey picture of any size whose pixel (u, v) is value(u, v).
template <typename F> std::vector<uint8_t> picture_file(int32_t width, int32_t height, F value, const bmp_color *palette = nullptr)
{
	// Without a palette of its own the picture gets a grey ramp, where index and brightness are
	// the same. Values are cut to eight bits, and row v counts from the top, as bmp_row counts
	// when the file is read back.
	bmp_color grey[256];
	bmp_grey_ramp(grey);
	std::vector<uint8_t> file;
	EXPECT_TRUE(bmp_begin(&file, width, height, palette ? palette : grey));
	for (int32_t v = 0; v < height; v++)
	{
		uint8_t *row = bmp_begin_row(&file, width, height, v);
		for (int32_t u = 0; u < width; u++) row[u] = static_cast<uint8_t>(value(u, v));
	}
	return file;
}

// Placement and palettes --------------------------------------------------------------------

TEST_F(map_image_test, color_and_shadow_export_mirror_the_submesh_bitmaps)
{
	ASSERT_TRUE(load());
	// These are the bytes the test expects load() to have stored: eight bitmaps, texture and
	// shading in turn for each of the four submeshes.
	const std::vector<uint8_t> bitmaps = landscape_bitmaps(4, 1);
	uint16_t colors[256][3];
	test_palette(colors);
	for (int16_t kind : {_map_image_color, _map_image_shadow})
	{
		SCOPED_TRACE(kind);
		bmp_picture picture = read(exported(kind));
		ASSERT_EQ(picture.width, 512);
		ASSERT_EQ(picture.height, 512);
		// Steps that share no factor with 256 move across the rows and columns of the submeshes
		// and still land in all four of them.
		for (int32_t v = 0; v < 512; v += 37)
		for (int32_t u = 0; u < 512; u += 29)
		{
			// Column u stands for texel x = 511 − u.
			int32_t x = 511 - u, y = v, submesh = x / 256 + 2 * (y / 256);
			// The kind serves as the offset within a submesh's pair of bitmaps, colour 0 and
			// shadow 1. For example, pixel (0, 300) is texel (511, 300), which lies in submesh 1 +
			// 2 * 1 = 3; its shadow is bitmap 7, row 44, column 255.
			uint8_t expected = bitmaps[(static_cast<size_t>(2 * submesh + kind)) * 65536 + (y % 256) * 256 + x % 256];
			ASSERT_EQ(bmp_row(&picture, v)[u], expected) << u << "," << v;
		}
		for (int index = 0; index < 256; index++)
		{
			const bmp_color &color = picture.palette[index];
			// The collection's colours have 16 bits a channel and the file's have 8, so the high
			// byte is what must come out. The shadow picture has no colours of its own and carries
			// the grey ramp.
			if (kind == _map_image_color) EXPECT_TRUE(color.red == colors[index][0] >> 8 && color.green == colors[index][1] >> 8 && color.blue == colors[index][2] >> 8) << index;
			else EXPECT_TRUE(color.red == index && color.green == index && color.blue == index && color.reserved == 0) << index;
		}
	}
	// One submesh: (column 1, row 0) is the same block of the whole picture.
	bmp_picture whole = read(exported(_map_image_shadow));
	bmp_picture one = read(exported(_map_image_shadow, 1, 0));
	ASSERT_EQ(one.width, 256);
	// Mirroring puts texels 256 to 511 into picture columns 255 down to 0, so submesh column 1 is
	// the left half of the whole picture, and the comparison starts at the beginning of each row.
	for (int32_t v = 0; v < 256; v++) ASSERT_EQ(memcmp(bmp_row(&one, v), bmp_row(&whole, v), 256), 0) << v;
}

TEST_F(map_image_test, displacement_terrain_and_water_follow_the_mesh)
{
	ASSERT_TRUE(load());
	bmp_picture displacement = read(exported(_map_image_displacement));
	bmp_picture terrain = read(exported(_map_image_terrain));
	bmp_picture water = read(exported(_map_image_water_level));
	// Clamps to the default range and spreads it over 0 to 255, cutting the fraction: height 0
	// gives 1536 * 255 / 3072 = 127, and anything at or above 1536 gives 255.
	auto scale = [](int32_t h) { return (std::clamp(h, -1536, 1536) + 1536) * 255 / 3072; };
	for (int32_t v = 0; v < 512; v += 3)
	for (int32_t u = 0; u < 512; u += 5)
	{
		// A pixel stands for 64 world units, an eighth of a cell of 512. Column 0 is therefore x =
		// 511 * 64 = 32704, in the last cell of the row.
		world_distance x = (511 - u) * 64, y = v * 64;
		ASSERT_EQ(bmp_row(&displacement, v)[u], scale(mesh_height_at(x, y, _mesh_height_ground))) << u << "," << v;
		ASSERT_EQ(bmp_row(&terrain, v)[u], 16 * mesh_terrain_type(x, y)) << u << "," << v;
		// The water level is that of the cell holding the point, found by x >> 9, and does not
		// slope between mesh points. The ground height two lines up is asked for at the exact
		// point instead.
		ASSERT_EQ(bmp_row(&water, v)[u], scale(mesh_get_cell(x >> 9, y >> 9)->media_height)) << u << "," << v;
	}
}

// Round trips ------------------------------------------------------------------------------

TEST_F(map_image_test, color_shadow_and_terrain_come_back_unchanged)
{
	ASSERT_TRUE(load());
	for (int16_t kind : {_map_image_color, _map_image_shadow, _map_image_terrain})
	{
		SCOPED_TRACE(kind);
		std::vector<uint8_t> before = exported(kind);
		// Taken before the import, because equal terrain pixels alone would not show whether both
		// triangles of a cell kept their type.
		std::vector<mesh_cell> cells = cells_now();
		bmp_picture picture = read(before);
		std::string error;
		ASSERT_TRUE(map_image_import(kind, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &picture, default_range, &error)) << error;
		std::vector<uint8_t> after = exported(kind);
		// Pixels compare whole; the Color palette gains the blood colours in unused entries.
		EXPECT_EQ(0, memcmp(before.data() + BMP_WRITTEN_PIXEL_OFFSET, after.data() + BMP_WRITTEN_PIXEL_OFFSET, before.size() - BMP_WRITTEN_PIXEL_OFFSET));
		if (kind == _map_image_terrain)
		{
			// The low eight bits are the two terrain types, four bits for each triangle. The
			// higher flags are left out of the comparison.
			for (size_t index = 0; index < cells.size(); index++) ASSERT_EQ(cells[index].flags & 0xFF, mesh_cells()[index].flags & 0xFF) << index;
		}
	}
}

TEST_F(map_image_test, color_import_takes_the_palette_and_protects_the_bitmaps)
{
	ASSERT_TRUE(load());
	bmp_color palette[256];
	// The fields of bmp_color run blue, green, red, reserved. Blue rises and red falls with the
	// index, so a swap of the two channels on import would be caught.
	for (int index = 0; index < 256; index++) palette[index] = {static_cast<uint8_t>(index), 17, static_cast<uint8_t>(255 - index), 0};
	// Only indexes 0..99 are used, so the blood colours have room above.
	std::vector<uint8_t> file = picture_file(512, 512, [](int32_t u, int32_t v) { return (u + v) % 100; }, palette);
	bmp_picture picture = read(file);
	std::string error;
	ASSERT_TRUE(map_image_import(_map_image_color, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &picture, default_range, &error)) << error;
	int16_t collection_index = mesh_get_header()->resolved_indices[_mesh_landscape_collection_slot];
	const color_table *table = collection_get_color_table(collection_index);
	ASSERT_NE(table, nullptr);
	for (int index = 0; index < 100; index++)
	{
		// Eight bits become sixteen by a shift: index 0 has red 255, stored as 65280.
		EXPECT_EQ(table->colors[index].red, (255 - index) << 8) << index;
		EXPECT_EQ(table->colors[index].green, 17 << 8) << index;
		EXPECT_EQ(table->colors[index].blue, index << 8) << index;
	}
	ASSERT_NE(collection_get_remapping_table(collection_index), nullptr);
	for (int32_t bitmap = 0; bitmap < 8; bitmap++)
	{
		// Even bitmaps are the textures just imported, odd ones the shadings. The import must mark
		// the first and leave the second unmarked.
		EXPECT_EQ((collection_get_bitmap(collection_index, bitmap)->flags & _bitmap_protected_flag) != 0, bitmap % 2 == 0) << bitmap;
	}
	// Mirrored into collection order: texel (x, y) of the texture is pixel (511 − x, y).
	const uint8_t *texture = mesh_landscape_bitmap(0, _landscape_texture);
	// Texel (0, 0) is pixel (511, 0), so the value is 11. Below, texel (5, 3) is pixel (506, 3),
	// and 509 % 100 gives 9.
	EXPECT_EQ(texture[0], (511 + 0) % 100);
	EXPECT_EQ(texture[3 * 256 + 5], (511 - 5 + 3) % 100);
}

TEST_F(map_image_test, displacement_comes_back_within_its_quantisation_and_clamped)
{
	ASSERT_TRUE(load());
	std::vector<mesh_cell> before = cells_now();
	// Off centre on purpose for the check: heights below -1024 must come back as the lower bound,
	// which expected allows for with the same clamp.
	const map_height_range range = {-1024, 2048};
	bmp_picture picture = read(exported(_map_image_displacement, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, range));
	std::string error;
	ASSERT_TRUE(map_image_import(_map_image_displacement, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &picture, range, &error)) << error;
	// One grey level stands for 3072 / 255, about 12 units. Cutting fractions on the way out and
	// again on the way back can lose up to one level, so 13 is the widest difference allowed.
	int32_t step = (range.upper - range.lower) / 255 + 1;
	for (size_t index = 0; index < before.size(); index++)
	{
		const mesh_cell &old_cell = before[index], &cell = mesh_cells()[index];
		int32_t expected = std::clamp<int32_t>(old_cell.height, range.lower, range.upper);
		// Ground under media stays below the media surface.
		bool media = (old_cell.flags & 0x0F) < 4 || ((old_cell.flags >> 4) & 0x0F) < 4;
		// Types below 4 are media. If either triangle of the cell is media, the import holds the
		// ground down to the media height, so the expected height is lowered in the same way.
		if (media) expected = std::min<int32_t>(expected, old_cell.media_height);
		ASSERT_LE(std::abs(cell.height - expected), step) << index;
	}
	EXPECT_TRUE(mesh_utilities_take_map_changed());
}

// Only the tiles where a height changed are brought up to date: after a
// picture with a painted spot the mesh (normals, terrain, LOD) must be what
// bringing the whole map up to date gives.
TEST_F(map_image_test, a_painted_spot_leaves_the_mesh_as_a_whole_refresh_does)
{
	auto base = [](int32_t u, int32_t v) { return (u * 7 + v * 3) % 200; };
	// The base stays below 200 and the spot is 250, so the ground changes sharply there. Mesh
	// point i reads column 511 - 8 * i, which puts the spot on points 47 to 51 across and 38 to 41
	// down.
	auto painted = [&](int32_t u, int32_t v) { return u >= 100 && u < 140 && v >= 300 && v < 330 ? 250 : base(u, v); };
	bmp_picture first = read(picture_file(512, 512, base)), second = read(picture_file(512, 512, painted));
	std::string error;
	ASSERT_TRUE(load());
	ASSERT_TRUE(mesh_rebuild_lod());
	// The first picture gives the whole map known heights. The second differs from it in the spot
	// alone, so its import takes the path that updates just a few tiles.
	ASSERT_TRUE(map_image_import(_map_image_displacement, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &first, default_range, &error)) << error;
	ASSERT_TRUE(map_image_import(_map_image_displacement, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &second, default_range, &error)) << error;
	std::vector<mesh_cell> after_spot = cells_now();
	int32_t word_count = 0;
	const int16_t *words = mesh_lod_data(&word_count);
	// The words are copied because the rebuild further down replaces the data that the pointer
	// refers to.
	std::vector<int16_t> lod_after_spot(words, words + word_count);

	int32_t width = mesh_width(), height = mesh_height();
	// The reference: from the same heights, the normals, the terrain and the LOD are worked out
	// again for the whole map. Anything the import missed around the spot, such as a normal that
	// depends on a neighbouring point, shows as a difference.
	mesh_update_normals(0, 0, width, height);
	mesh_rederive_all_terrain();
	ASSERT_TRUE(mesh_rebuild_lod());
	std::vector<mesh_cell> whole = cells_now();
	for (size_t index = 0; index < whole.size(); index++)
	{
		SCOPED_TRACE(index);
		EXPECT_EQ(after_spot[index].height, whole[index].height);
		EXPECT_EQ(after_spot[index].normals, whole[index].normals);
		EXPECT_EQ(after_spot[index].flags, whole[index].flags);
		// Stops at the first cell that differs; otherwise one mistake could fill the log with
		// thousands of lines.
		if (HasFailure()) break;
	}
	words = mesh_lod_data(&word_count);
	EXPECT_EQ(lod_after_spot, std::vector<int16_t>(words, words + word_count));
}

TEST_F(map_image_test, water_level_sets_media_heights_at_the_mesh_points)
{
	ASSERT_TRUE(load());
	std::vector<uint8_t> file = picture_file(512, 512, [](int32_t u, int32_t v) { return (u / 8 + v / 8) % 256; });
	bmp_picture picture = read(file);
	std::string error;
	ASSERT_TRUE(map_image_import(_map_image_water_level, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &picture, default_range, &error)) << error;
	for (int32_t j = 0; j < 64; j += 7)
	for (int32_t i = 0; i < 64; i += 5)
	{
		// Point i reads pixel 511 - 8 * i, whose block of eight is number 63 - i. For point (0, 0)
		// the pixel value is 63, and -1536 + 3072 * 63 / 255 makes a media height of -778.
		int32_t pixel = ((511 - 8 * i) / 8 + j) % 256;
		ASSERT_EQ(mesh_get_cell(i, j)->media_height, -1536 + 3072 * pixel / 255) << i << "," << j;
	}
}

TEST_F(map_image_test, terrain_import_leaves_media_triangles_and_can_make_new_ones)
{
	ASSERT_TRUE(load());
	std::vector<mesh_cell> before = cells_now();
	// Every pixel 16 × 2: human-depth media wherever a triangle is dry.
	bmp_picture picture = read(picture_file(512, 512, [](int32_t, int32_t) { return 32; }));
	std::string error;
	ASSERT_TRUE(map_image_import(_map_image_terrain, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &picture, default_range, &error)) << error;
	for (size_t index = 0; index < before.size(); index++)
	{
		for (int shift : {0, 4})
		{
			// A pixel holds sixteen times the terrain type, so 32 means type 2. The loop looks at
			// each triangle by itself: one that had a media type, below 4, keeps it, even when the
			// other triangle of the same cell becomes type 2.
			int old_type = (before[index].flags >> shift) & 15, type = (mesh_cells()[index].flags >> shift) & 15;
			if (old_type < 4) ASSERT_EQ(type, old_type) << index;
			else ASSERT_EQ(type, 2) << index;
		}
	}
}

TEST_F(map_image_test, a_submesh_import_changes_only_its_submesh)
{
	ASSERT_TRUE(load());
	std::vector<mesh_cell> before = cells_now();
	bmp_picture picture = read(picture_file(256, 256, [](int32_t, int32_t) { return 255; }));
	std::string error;
	ASSERT_TRUE(map_image_import(_map_image_displacement, 1, 0, &picture, default_range, &error)) << error;
	for (int32_t j = 0; j < 64; j++)
	for (int32_t i = 0; i < 64; i++)
	{
		const mesh_cell &old_cell = before[static_cast<size_t>(j) * 64 + i], *cell = mesh_get_cell(i, j);
		// Submesh (1, 0) is cells 32 to 63 across and 0 to 31 down. White stands for the upper
		// bound, so dry cells inside rise to 1536 and cells with media stop at their media height.
		bool inside = i >= 32 && j < 32;
		bool media = (old_cell.flags & 0x0F) < 4 || ((old_cell.flags >> 4) & 0x0F) < 4;
		if (!inside) ASSERT_EQ(cell->height, old_cell.height) << i << "," << j;
		else ASSERT_EQ(cell->height, media ? std::min<int32_t>(1536, old_cell.media_height) : 1536) << i << "," << j;
	}
}

// Size checks ------------------------------------------------------------------------------

struct size_case
{
	const char *name;
	int32_t width, height;
	bool top_down;
	int32_t column; // MAP_IMAGE_WHOLE_MAP or a submesh
	map_image_fit fit;
	const char *message;
};

class map_image_size_test : public map_image_test, public testing::WithParamInterface<size_case>
{
};

TEST_P(map_image_size_test, checks_the_picture_against_the_map)
{
	const size_case &c = GetParam();
	ASSERT_TRUE(load());
	std::vector<uint8_t> file = picture_file(c.width, c.height, [](int32_t, int32_t) { return 0; });
	if (c.top_down)
	{
		// A top-down file: negative height.
		uint32_t height = static_cast<uint32_t>(-c.height);
		// In a BMP file the height is the four bytes at offset 22, after the 14-byte file header
		// and the size and width fields. The copy writes them in the byte order of the machine,
		// which has to be little-endian like the format.
		memcpy(&file[22], &height, 4);
	}
	bmp_picture picture = read(file);
	std::string message;
	// The column serves as the row too, so the submesh cases lie on the diagonal: 1 means submesh
	// (1, 1), and 2 is outside and reported as 2,2.
	EXPECT_EQ(map_image_check_size(_map_image_displacement, c.column, c.column, &picture, &message), c.fit);
	EXPECT_EQ(message, c.message);
}

// Three outcomes are covered: the picture fits, it is refused, or it fits a map of another size
// and the user has to be asked. The multiple of 256 is checked before any question, and a top-down
// file must report its height without the sign. The last argument turns each name into part of the
// test's name, so names keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, map_image_size_test,
	testing::Values(size_case{"fits", 512, 512, false, MAP_IMAGE_WHOLE_MAP, _map_image_fits, ""},
		size_case{"top_down_fits", 512, 512, true, MAP_IMAGE_WHOLE_MAP, _map_image_fits, ""},
		size_case{"not_a_multiple", 512, 300, false, MAP_IMAGE_WHOLE_MAP, _map_image_refused,
			"This bitmap has dimensions 512x300.\nBitmap dimensions must be an even multiple of 256."},
		size_case{"other_size_asks", 1024, 512, false, MAP_IMAGE_WHOLE_MAP, _map_image_needs_resize,
			"This bitmap has dimensions 1024x512. The current mesh has dimensions 512x512.\nDo you want to resize the current mesh?"},
		size_case{"top_down_other_size_asks_with_its_real_height", 512, 256, true, MAP_IMAGE_WHOLE_MAP, _map_image_needs_resize,
			"This bitmap has dimensions 512x256. The current mesh has dimensions 512x512.\nDo you want to resize the current mesh?"},
		size_case{"submesh_fits", 256, 256, false, 1, _map_image_fits, ""},
		size_case{"submesh_top_down_fits", 256, 256, true, 0, _map_image_fits, ""},
		size_case{"submesh_wrong_size", 512, 512, false, 1, _map_image_refused,
			"This bitmap has dimensions 512x512.\nA submesh must have dimensions 256x256."},
		size_case{"submesh_outside_the_map", 256, 256, false, 2, _map_image_refused, "The map has no submesh 2,2: it has 2 x 2 submeshes."}),
	[](const testing::TestParamInfo<size_case> &info) { return std::string(info.param.name); });

TEST_F(map_image_test, a_resize_to_the_picture_then_the_import)
{
	ASSERT_TRUE(load());
	// 1024 columns divided by 4 use the full range from 0 to 255 once.
	bmp_picture picture = read(picture_file(1024, 512, [](int32_t u, int32_t) { return u / 4; }));
	std::string message;
	ASSERT_EQ(map_image_check_size(_map_image_displacement, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &picture, &message), _map_image_needs_resize);
	// A cell is 8 pixels wide, so the picture asks for 128 by 64 cells, or 4 by 2 submeshes. The
	// resize comes before the import because the import expects a picture of the map's size.
	ASSERT_TRUE(mesh_resize(picture.width / 8, picture.height / 8));
	EXPECT_EQ(mesh_submesh_width(), 4);
	EXPECT_EQ(mesh_submesh_height(), 2);
	ASSERT_TRUE(map_image_import(_map_image_displacement, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &picture, default_range, &message)) << message;
	// Mirrored, cell 0 reads column 1023, value 255 and height 1536. Cell 127 reads column 7,
	// value 1, and 3072 / 255 = 12 makes it -1524.
	EXPECT_EQ(mesh_get_cell(0, 10)->height, -1536 + 3072 * (1023 / 4) / 255);
	EXPECT_EQ(mesh_get_cell(127, 10)->height, -1536 + 3072 * ((1023 - 1016) / 4) / 255);
	int16_t collection_index = mesh_get_header()->resolved_indices[_mesh_landscape_collection_slot];
	// Eight submeshes with two bitmaps each: the resize has to enlarge the landscape collection
	// along with the mesh.
	EXPECT_EQ(collection_bitmap_count(collection_index), 16);
}

TEST_F(map_image_test, an_empty_height_range_is_refused_without_dividing)
{
	ASSERT_TRUE(load());
	std::vector<uint8_t> file;
	std::string error;
	for (int16_t kind : {_map_image_displacement, _map_image_water_level})
	{
		// Equal bounds are the case that would divide by zero, as heights are scaled by upper
		// minus lower. The import below gets inverted bounds, which would turn the scale upside
		// down.
		EXPECT_FALSE(map_image_export(kind, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, {512, 512}, &file, &error));
		EXPECT_NE(error.find("the lower bound must be below the upper bound"), std::string::npos) << error;
		bmp_picture picture = read(picture_file(512, 512, [](int32_t, int32_t) { return 9; }));
		EXPECT_FALSE(map_image_import(kind, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &picture, {700, 600}, &error));
	}
	// Terrain and Color need no range.
	EXPECT_TRUE(map_image_export(_map_image_terrain, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, {0, 0}, &file, &error)) << error;
}

// The import builds the new collection from the loaded one and writes it
// in one write: a write that fails partway leaves the stored collection,
// its bitmaps, protection and colour table, as it was.
struct failed_write_case
{
	const char *name;
	int16_t kind;
	int32_t column, row;
};

class map_image_failed_write_test : public map_image_test, public testing::WithParamInterface<failed_write_case>
{
};

// The landscape collection's tag as stored.
std::vector<uint8_t> stored_landscape()
{
	int32_t tag_index = tag_file_find(COLLECTION_GROUP_TAG, mesh_get_header()->landscape_collection);
	tag_info info;
	// An empty result stands for a tag that cannot be read. The test asserts that its first
	// reading is not empty, since two failed readings would otherwise compare as equal.
	if (tag_index == NONE || !tag_file_get_info(tag_index, &info)) return {};
	std::vector<uint8_t> data(static_cast<size_t>(info.size));
	if (!tag_file_read(tag_index, 0, info.size, data.data())) return {};
	return data;
}

TEST_P(map_image_failed_write_test, leaves_the_collection_as_it_was)
{
	const failed_write_case &row = GetParam();
	ASSERT_TRUE(load());
	// Exports colour and shadow together, so a failed import of one layer is also caught if it
	// touched the other, or the palette in the colour file.
	auto both_layers = [] { return std::make_pair(exported(_map_image_color), exported(_map_image_shadow)); };
	auto before = both_layers();
	std::vector<uint8_t> stored_before = stored_landscape();
	ASSERT_FALSE(stored_before.empty());
	int32_t side = row.column == MAP_IMAGE_WHOLE_MAP ? 512 : 256;
	bmp_color palette[256];
	for (int index = 0; index < 256; index++) palette[index] = {static_cast<uint8_t>(index), 7, static_cast<uint8_t>(255 - index), 0};
	// Values stop at 250, which leaves entries 251 to 255 unused for the blood colours. The colour
	// import can then get as far as the write that is meant to fail.
	bmp_picture picture = read(picture_file(side, side, [](int32_t u, int32_t v) { return (u + v) % 251; }, palette));
	std::string error;
	platform_fail_writes_after(100000);
	EXPECT_FALSE(map_image_import(row.kind, row.column, row.row, &picture, default_range, &error));
	// Lifted at once, ahead of the checks, so that reopening and loading below run without the
	// limit.
	platform_fail_writes_after(NONE);
	EXPECT_NE(error.find("it is as it was"), std::string::npos) << error;
	EXPECT_EQ(both_layers(), before);
	// A plain comparison inside EXPECT_TRUE keeps a failure from printing two whole collections.
	EXPECT_TRUE(stored_landscape() == stored_before);
	// And after a fresh load of the stored tag.
	reopen();
	// The checks above could pass on bitmaps held in memory. Loading again proves that the stored
	// tag also gives the old pictures.
	ASSERT_TRUE(mesh_load_map(map_tag));
	EXPECT_EQ(both_layers(), before);
}

INSTANTIATE_TEST_SUITE_P(Imports, map_image_failed_write_test,
	testing::Values(failed_write_case{"shadow", _map_image_shadow, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP},
		failed_write_case{"color", _map_image_color, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP},
		failed_write_case{"shadow_of_one_submesh", _map_image_shadow, 1, 0},
		failed_write_case{"color_of_one_submesh", _map_image_color, 0, 1}),
	[](const testing::TestParamInfo<failed_write_case> &info) { return std::string(info.param.name); });

// Media coverage -----------------------------------------------------------------------------

TEST(media_coverage, rows_and_the_query)
{
	// Texels: covered at 0..2 and 5; dry elsewhere.
	const uint8_t texels[8] = {0, 0, 0, 1, 1, 0, 1, 1};
	std::vector<int16_t> region;
	// A texel of 0 is covered. The row is stored as pairs of start and end, closed by the width: 0
	// to 3, 5 to 6, then 8.
	media_coverage_append_row(texels, 8, &region);
	EXPECT_EQ(region, (std::vector<int16_t>{0, 3, 5, 6, 8}));
	// A run covers its first texel and stops before its end.
	const bool covered[8] = {true, true, true, false, false, true, false, false};
	for (int32_t x = 0; x < 8; x++) EXPECT_EQ(media_coverage_row_covers(region.data(), 8, x), covered[x]) << x;

	const uint8_t dry[8] = {1, 1, 1, 1, 1, 1, 1, 1};
	region.clear();
	// Appending adds to what is there, so the list was cleared first. A row with nothing covered
	// is the width alone.
	media_coverage_append_row(dry, 8, &region);
	EXPECT_EQ(region, (std::vector<int16_t>{8}));
}

struct region_case
{
	const char *name;
	std::vector<int16_t> region;
	bool valid;
	// A piece of the expected message. For a valid region it is empty, and an empty string is
	// found in any text, so the result of the call decides that case.
	const char *fault;
};

class media_coverage_rules : public testing::TestWithParam<region_case>
{
};

TEST_P(media_coverage_rules, checks_the_region)
{
	std::vector<int32_t> starts;
	std::string error;
	const region_case &c = GetParam();
	// Width 8 and two rows. An entry equal to the width closes a row, so {0, 3, 8, 8} is one row
	// covered from 0 to 3 and one dry row.
	EXPECT_EQ(media_coverage_row_starts(c.region.data(), static_cast<int32_t>(c.region.size()), 8, 2, &starts, &error), c.valid);
	EXPECT_NE(error.find(c.fault), std::string::npos) << error;
}

// Within a row the entries must rise and may not pass the width. The last entry counts as -1 at
// the start of a row, which allows 0 as a first entry and explains "9 after -1". Two rows need two
// closing entries: {8, 2} opens row 1 and stops, while {8, 8, 4} has one word too many.
INSTANTIATE_TEST_SUITE_P(Regions, media_coverage_rules,
	testing::Values(region_case{"two_rows", {0, 3, 8, 8}, true, ""}, region_case{"falling_entry", {3, 1, 8, 8}, false, "entry 1 after 3"},
		region_case{"repeated_entry", {3, 3, 8, 8}, false, "entry 3 after 3"}, region_case{"past_the_width", {9, 8, 8}, false, "entry 9 after -1"},
		region_case{"negative_entry", {-1, 8, 8}, false, "entry -1 after -1"}, region_case{"ends_inside_a_row", {8, 2}, false, "ends inside texel row 1"},
		region_case{"words_left_over", {8, 8, 4}, false, "1 words after its last row"}, region_case{"empty", {}, false, "ends inside texel row 0"}),
	[](const testing::TestParamInfo<region_case> &info) { return std::string(info.param.name); });

// A one-submesh map for the reflection cases.
map_fixture reflection_map()
{
	map_fixture map;
	map.carried_patterns = false;
	// Both triangles are grass, the first in the low four bits and the second in the next four,
	// and the media height is 100. With no media anywhere at the start, each media bit found later
	// comes from the import.
	map.cells.assign(32 * 32, mesh_cell{0, 0, static_cast<uint16_t>(_terrain_grass | _terrain_grass << 4), NONE, 100, NONE});
	return map;
}

// A reflection picture of a 32 × 32 map: covered where covered(x, y) for texel (x, y).
template <typename F> bmp_picture reflection_picture(F covered, std::vector<uint8_t> *file)
{
	*file = picture_file(256, 256, [&](int32_t u, int32_t v) { return covered(255 - u, v) ? 0 : 255; });
	// This picture is not copied, unlike the one read() returns. The caller passes in the file and
	// must keep it alive and unchanged while the picture is used. Covered texels are black, 0, and
	// the picture is mirrored, so texel x is column 255 - x.
	bmp_picture picture;
	std::string error;
	EXPECT_TRUE(bmp_read(file->data(), file->size(), "r.bmp", &picture, &error)) << error;
	return picture;
}

const uint16_t primary_bit = FLAG(_cell_primary_media_bit), secondary_bit = FLAG(_cell_secondary_media_bit),
	surface_bit = FLAG(_cell_media_surface_bit);

TEST_F(map_image_test, an_all_white_reflection_uncovers_everything)
{
	map_fixture map = reflection_map();
	for (mesh_cell &cell : map.cells) cell.flags = static_cast<uint16_t>(_terrain_deep_media | _terrain_rocky << 4 | primary_bit | surface_bit);
	ASSERT_TRUE(load(map));
	std::vector<uint8_t> file;
	bmp_picture picture = reflection_picture([](int32_t, int32_t) { return false; }, &file);
	std::string error;
	ASSERT_TRUE(map_image_import(_map_image_reflection, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &picture, default_range, &error)) << error;
	int32_t count = 0;
	const int16_t *region = mesh_media_coverage_region(&count);
	// One word for each of the 256 texel rows, each equal to the width, is the form of a region
	// with nothing covered.
	ASSERT_EQ(count, 256);
	for (int32_t index = 0; index < count; index++) ASSERT_EQ(region[index], 256);
	for (int32_t j = 0; j < 31; j++)
	for (int32_t i = 0; i < 31; i++)
	{
		const mesh_cell *cell = mesh_get_cell(i, j);
		ASSERT_EQ(cell->flags & (primary_bit | secondary_bit | surface_bit), 0) << i << "," << j;
		// The first triangle was deep media and dries to grass, while the second was rocky before
		// and must stay so: uncovering replaces media types and leaves dry ones alone.
		ASSERT_EQ(cell->flags & 0xFF, _terrain_grass | _terrain_rocky << 4) << i << "," << j;
	}
	// The last row and column keep their flags.
	EXPECT_EQ(mesh_get_cell(31, 5)->flags & (primary_bit | surface_bit), primary_bit | surface_bit);
	EXPECT_EQ(mesh_get_cell(5, 31)->flags & (primary_bit | surface_bit), primary_bit | surface_bit);
}

TEST_F(map_image_test, an_all_black_reflection_covers_every_processed_cell)
{
	ASSERT_TRUE(load(reflection_map()));
	std::vector<uint8_t> file;
	bmp_picture picture = reflection_picture([](int32_t, int32_t) { return true; }, &file);
	std::string error;
	ASSERT_TRUE(map_image_import(_map_image_reflection, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &picture, default_range, &error)) << error;
	int32_t count = 0;
	const int16_t *region = mesh_media_coverage_region(&count);
	// A run that reaches the right edge ends at the width and closes its row with the same word,
	// so a fully covered row is 0, 256 and takes two words, not three.
	ASSERT_EQ(count, 2 * 256);
	EXPECT_EQ(region[0], 0);
	EXPECT_EQ(region[1], 256);
	// Stops at 30 because the import leaves the last row and column of cells alone, as the test
	// before this one shows.
	for (int32_t j = 0; j < 31; j++)
	for (int32_t i = 0; i < 31; i++)
	{
		const mesh_cell *cell = mesh_get_cell(i, j);
		ASSERT_EQ(cell->flags & (primary_bit | secondary_bit | surface_bit), primary_bit | secondary_bit | surface_bit) << i << "," << j;
		ASSERT_LT(cell->flags & 0x0F, 4);
		ASSERT_LT((cell->flags >> 4) & 0x0F, 4);
	}
	int32_t lod_count = 0;
	EXPECT_NE(mesh_lod_data(&lod_count), nullptr);
	// The map had no media until now, so the import has to leave LOD data that suits the new
	// terrain: 16 by 16 words for 32 by 32 cells.
	EXPECT_EQ(lod_count, 16 * 16);
}

struct corner_case
{
	const char *name;
	int32_t cell_x; // in row 2: even cells have an even x
	bool tl, tr, bl, br;
	bool primary, secondary;
};

class reflection_corner_test : public map_image_test, public testing::WithParamInterface<corner_case>
{
};

TEST_P(reflection_corner_test, the_four_corners_decide_the_triangles)
{
	const corner_case &c = GetParam();
	ASSERT_TRUE(load(reflection_map()));
	// Row 2 is even, so an even column makes an even cell and an odd column an odd one. The kind
	// of cell decides which way its diagonal runs.
	const int32_t cx = c.cell_x, cy = 2;
	std::vector<uint8_t> file;
	bmp_picture picture = reflection_picture(
		[&](int32_t x, int32_t y) {
			// Just the four corner texels of the cell can be covered; for cell 4 these are x 32
			// and 39, y 16 and 23. If the import looked at texels inside the cell, the cases would
			// come out dry.
			if (x == 8 * cx && y == 8 * cy) return c.tl;
			if (x == 8 * cx + 7 && y == 8 * cy) return c.tr;
			if (x == 8 * cx && y == 8 * cy + 7) return c.bl;
			if (x == 8 * cx + 7 && y == 8 * cy + 7) return c.br;
			return false;
		},
		&file);
	std::string error;
	ASSERT_TRUE(map_image_import(_map_image_reflection, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &picture, default_range, &error)) << error;
	const mesh_cell *cell = mesh_get_cell(cx, cy);
	EXPECT_EQ((cell->flags & primary_bit) != 0, c.primary);
	EXPECT_EQ((cell->flags & secondary_bit) != 0, c.secondary);
	EXPECT_EQ((cell->flags & surface_bit) != 0, c.primary || c.secondary);
	EXPECT_EQ((cell->flags & 0x0F) < 4, c.primary);
	EXPECT_EQ(((cell->flags >> 4) & 0x0F) < 4, c.secondary);
}

// In an even cell the diagonal runs from top left to bottom right, in an odd one from top right to
// bottom left. A triangle becomes media when both ends of the diagonal and its own third corner
// are covered. In the even cell, top right adds the primary and bottom left the secondary; in the
// odd cell, bottom right adds the primary and top left the secondary.
INSTANTIATE_TEST_SUITE_P(Corners, reflection_corner_test,
	testing::Values(corner_case{"all_four", 4, true, true, true, true, true, true},
		corner_case{"even_diagonal_only", 4, true, false, false, true, false, false},
		corner_case{"even_diagonal_and_top_right", 4, true, true, false, true, true, false},
		corner_case{"even_diagonal_and_bottom_left", 4, true, false, true, true, false, true},
		corner_case{"even_other_diagonal_is_not_enough", 4, false, true, true, false, false, false},
		corner_case{"odd_diagonal_and_bottom_right", 5, false, true, true, true, true, false},
		corner_case{"odd_diagonal_and_top_left", 5, true, true, true, false, false, true},
		corner_case{"odd_diagonal_only", 5, false, true, true, false, false, false}),
	[](const testing::TestParamInfo<corner_case> &info) { return std::string(info.param.name); });

TEST_F(map_image_test, media_heights_spread_three_points_from_covered_ones)
{
	map_fixture map = reflection_map();
	for (size_t index = 0; index < map.cells.size(); index++) map.cells[index].media_height = 0;
	// The one height that differs from 0, placed at the cell about to be covered, so that each 77
	// found afterwards must have come from here.
	map.cells[static_cast<size_t>(10) * 32 + 10].media_height = 77;
	ASSERT_TRUE(load(map));
	std::vector<uint8_t> file;
	// Only cell (10, 10) is covered.
	bmp_picture picture = reflection_picture([](int32_t x, int32_t y) { return x >= 80 && x < 88 && y >= 80 && y < 88; }, &file);
	std::string error;
	ASSERT_TRUE(map_image_import(_map_image_reflection, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &picture, default_range, &error)) << error;
	for (int32_t j = 0; j < 32; j++)
	for (int32_t i = 0; i < 32; i++)
	{
		// Three points each way around (10, 10) make a square of 7 by 7, from 7 to 13. Within it
		// the surface bit and the height are set although one cell alone is covered, and outside
		// it the bit stays clear.
		bool near = std::abs(i - 10) <= 3 && std::abs(j - 10) <= 3;
		const mesh_cell *cell = mesh_get_cell(i, j);
		ASSERT_EQ((cell->flags & surface_bit) != 0, near) << i << "," << j;
		if (near) ASSERT_EQ(cell->media_height, 77) << i << "," << j;
	}
}

TEST_F(map_image_test, a_reflection_round_trip_keeps_the_region)
{
	ASSERT_TRUE(load(reflection_map()));
	std::vector<uint8_t> file;
	// A pattern without regularity along the rows gives many short runs of different lengths, a
	// harder test for the run format than solid areas.
	bmp_picture picture = reflection_picture([](int32_t x, int32_t y) { return (x * x + y * 3) % 17 < 6; }, &file);
	std::string error;
	ASSERT_TRUE(map_image_import(_map_image_reflection, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &picture, default_range, &error)) << error;
	int32_t count = 0;
	const int16_t *words = mesh_media_coverage_region(&count);
	// Copied, since the second import replaces the region that the pointer refers to.
	std::vector<int16_t> region(words, words + count);
	std::vector<uint8_t> again = exported(_map_image_reflection);
	// The comparison starts after the headers and the palette, so it is the pixels that must match
	// the picture that went in.
	EXPECT_EQ(0, memcmp(again.data() + BMP_WRITTEN_PIXEL_OFFSET, file.data() + BMP_WRITTEN_PIXEL_OFFSET, file.size() - BMP_WRITTEN_PIXEL_OFFSET));
	bmp_picture second = read(again);
	ASSERT_TRUE(map_image_import(_map_image_reflection, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &second, default_range, &error)) << error;
	words = mesh_media_coverage_region(&count);
	EXPECT_EQ(std::vector<int16_t>(words, words + count), region);
	// Saved and loaded, the region is the same again.
	ASSERT_TRUE(mesh_save());
	// Closing and reopening the tag files makes the next load read what mesh_save wrote, not what
	// is still in memory.
	reopen();
	ASSERT_TRUE(mesh_load_map(map_tag));
	words = mesh_media_coverage_region(&count);
	EXPECT_EQ(std::vector<int16_t>(words, words + count), region);
}

TEST_F(map_image_test, a_damaged_region_is_not_exported)
{
	map_fixture map = reflection_map();
	// The 3 after the 5 falls within a row, which the rules above forbid. The map still loads with
	// it; it is the export that notices.
	map.media_coverage_region = {5, 3, 256};
	ASSERT_TRUE(load(map));
	std::vector<uint8_t> file;
	std::string error;
	EXPECT_FALSE(map_image_export(_map_image_reflection, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, default_range, &file, &error));
	EXPECT_NE(error.find("media coverage is damaged"), std::string::npos) << error;
	// A single submesh is refused for a reason of its own, and its message must take the place of
	// the damage message in the same string.
	EXPECT_FALSE(map_image_export(_map_image_reflection, 0, 0, default_range, &file, &error));
	EXPECT_NE(error.find("no form for one submesh"), std::string::npos) << error;
}

// New map from a picture ------------------------------------------------------------------------

TEST_F(map_image_test, a_new_map_from_a_picture_opens_with_it_as_its_ground)
{
	bmp_color palette[256];
	// Blue is the index, green half of it and red a constant 9. The values used stay below 120, so
	// there are free entries above them.
	for (int index = 0; index < 256; index++) palette[index] = {static_cast<uint8_t>(index), static_cast<uint8_t>(index / 2), 9, 0};
	std::vector<uint8_t> file = picture_file(512, 768, [](int32_t u, int32_t v) { return (u * 3 + v) % 120; }, palette);
	bmp_picture picture = read(file);
	int32_t mesh_index = tag_file_new(mesh_group, "painted vale", MESH_DEFINITION_VERSION);
	ASSERT_NE(mesh_index, NONE);
	std::string error;
	// Fills the new mesh tag and makes its landscape from the picture's size. It has to succeed
	// before the map is loaded, since the loader reads what is written here.
	ASSERT_TRUE(new_map_create_tags(mesh_index, water_media, &picture, &error)) << error;
	tag subgroup_tag = tag_file_get_subgroup_tag(mesh_index);
	ASSERT_TRUE(mesh_load_map(subgroup_tag)) << (log().empty() ? "" : log().back());
	EXPECT_EQ(mesh_submesh_width(), 2);
	// 512 by 768 pixels are 2 by 3 submeshes, which need the 12 bitmaps checked below. Height and
	// width differ so that a swap of the two would be noticed.
	EXPECT_EQ(mesh_submesh_height(), 3);
	EXPECT_EQ(mesh_get_cell(7, 9)->flags & 0xFF, 0x66);
	int16_t collection_index = mesh_get_header()->resolved_indices[_mesh_landscape_collection_slot];
	EXPECT_EQ(collection_bitmap_count(collection_index), 12);

	ASSERT_TRUE(map_image_import(_map_image_color, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP, &picture, default_range, &error)) << error;
	for (int32_t submesh = 0; submesh < 6; submesh++)
	{
		const uint8_t *shading = mesh_landscape_bitmap(submesh, _landscape_shading);
		// The colour import must leave the shading alone, so a new map stays fully lit, at 255.
		ASSERT_TRUE(std::all_of(shading, shading + 65536, [](uint8_t value) { return value == 255; })) << submesh;
	}
	for (int32_t y = 0; y < 768; y += 13)
	for (int32_t x = 0; x < 512; x += 11)
	{
		// Texel (x, y) is pixel (511 − x, y).
		const uint8_t *texture = mesh_landscape_bitmap(x / 256 + 2 * (y / 256), _landscape_texture);
		// For texel (0, 260) the submesh is 0 + 2 * 1 = 2 and the row in it is 4. It is pixel
		// (511, 260), and (1533 + 260) % 120 gives 113.
		ASSERT_EQ(texture[(y % 256) * 256 + x % 256], ((511 - x) * 3 + y) % 120) << x << "," << y;
	}
	const color_table *table = collection_get_color_table(mesh_get_header()->resolved_indices[_mesh_landscape_collection_slot]);
	EXPECT_EQ(table->colors[100].blue, 100 << 8);
	EXPECT_EQ(table->colors[100].green, 50 << 8);
}

TEST_F(map_image_test, a_new_map_refuses_a_picture_of_the_wrong_size_before_writing)
{
	bmp_picture picture = read(picture_file(300, 256, [](int32_t, int32_t) { return 0; }));
	int32_t mesh_index = tag_file_new(mesh_group, "crooked", MESH_DEFINITION_VERSION);
	std::string error;
	EXPECT_FALSE(new_map_create_tags(mesh_index, water_media, &picture, &error));
	EXPECT_EQ(error, "This bitmap has dimensions 300x256.\nBitmap dimensions must be an even multiple of 256.");
	// The search uses the mesh's own subgroup tag, under which the new map's collection would be
	// found. Finding none shows that the size is checked before a tag is made.
	EXPECT_EQ(tag_file_find(collection_group, tag_file_get_subgroup_tag(mesh_index)), NONE);
}

} // namespace

namespace
{

// The height range dialog ---------------------------------------------------------------------

struct range_case
{
	const char *name;
	double lower, upper;
	bool valid;
	int32_t world_lower, world_upper;
	const char *message;
};

class height_range_units : public testing::TestWithParam<range_case>
{
};

TEST_P(height_range_units, takes_mesh_units_truncated_toward_zero)
{
	const range_case &c = GetParam();
	// Marks that differ from each expected result. After a refusal the lower bound must still be
	// 1, so the caller's old range survives a bad entry.
	map_height_range range = {1, 2};
	std::string error;
	EXPECT_EQ(map_height_range_from_mesh_units(c.lower, c.upper, &range, &error), c.valid);
	if (c.valid)
	{
		EXPECT_EQ(range.lower, c.world_lower);
		EXPECT_EQ(range.upper, c.world_upper);
	}
	else
	{
		EXPECT_NE(error.find(c.message), std::string::npos) << error;
		EXPECT_EQ(range.lower, 1);
	}
}

INSTANTIATE_TEST_SUITE_P(Ranges, height_range_units,
	testing::Values(range_case{"default", -3.0, 3.0, true, -1536, 1536, ""},
		range_case{"truncated", -1.0019, 2.9999, true, -512, 1535, ""},
		range_case{"equal", 2.0, 2.0, false, 0, 0, "the lower bound must be below the upper bound"},
		range_case{"equal_after_truncation", 1.0001, 1.0009, false, 0, 0, "the lower bound must be below the upper bound"},
		range_case{"inverted", 3.0, -3.0, false, 0, 0, "the lower bound must be below the upper bound"},
		range_case{"too_high", 0.0, 65.0, false, 0, 0, "Each bound must be a number from -64 to 64."},
		range_case{"not_a_number", std::nan(""), 1.0, false, 0, 0, "Each bound must be a number"}),
	[](const testing::TestParamInfo<range_case> &info) { return std::string(info.param.name); });

} // namespace
