// The overhead view's map image: each pixel the average of the shaded
// texels sampled under it, submeshes laid out mirrored, at every scale
// from several samples per axis down to one, with and without shading
// bitmaps.
#include "mesh.h"
#include "overhead_view.h"
#include "render/landscape.h"
#include "render/shading_tables.h"
#include "shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

enum
{
	TEST_SUBMESHES = 2,
	TEXELS = OVERHEAD_TEXELS_PER_SUBMESH,
};

// Backing store for the source's bitmap callback. The second index is the bitmap kind itself, so
// the texture and shading enumerators have to be 0 and 1 in some order. Clearing with_shading
// hides the shading bitmaps without freeing them, so one map serves both halves of the test.
struct bitmaps
{
	std::vector<uint8_t> data[TEST_SUBMESHES * TEST_SUBMESHES][2];
	bool with_shading = true;
};

// Callback given to the view and also called by expected_image, so both read the same texels.
// context must point to a bitmaps; a null result means the submesh has no shading.
const uint8_t *bitmap_of(int32_t submesh, int16_t kind, void *context)
{
	bitmaps *maps = static_cast<bitmaps *>(context);
	if (kind == _landscape_shading && !maps->with_shading) return nullptr;
	return maps->data[submesh][kind].data();
}

// The image as a plain loop works it out, pixel by pixel and sample by sample.
std::vector<uint32_t> expected_image(const render_landscape_source &source, int32_t d)
{
	std::vector<uint32_t> table(NUMBER_OF_SHADING_LEVELS * SHADING_TABLE_COLORS);
	EXPECT_TRUE(shading_table_build(source.colors, &source.shading, _pixel_format_8888, table.data()));
	// Samples per axis. Once d exceeds TEXELS the division gives 0, and the clamp raises it to 1
	// so that a pixel still gets a sample.
	const int32_t n = std::clamp(TEXELS / d, 1, 4), samples = n * n;
	const int32_t width = d * source.submesh_width;
	std::vector<uint32_t> image(static_cast<size_t>(width) * d * source.submesh_height);
	auto sample_at = [&](int32_t pixel, int32_t k) {
		// The submesh side is cut into d * n equal slices and the texel at the slice's centre is
		// taken. When d * n is half of TEXELS, slice s lands on texel 2s + 1. Doubling keeps the
		// half step in integers.
		int64_t position = ((int64_t(pixel) * n + k) * 2 + 1) * TEXELS / (2 * int64_t(d) * n);
		return static_cast<int32_t>(std::min<int64_t>(position, TEXELS - 1));
	};
	for (int32_t i = 0; i < source.submesh_height; i++)
	for (int32_t j = 0; j < source.submesh_width; j++)
	{
		// Columns run right to left: with two submeshes per row, j = 0 reads submesh 1. The texel
		// index below flips x the same way, so the picture stays continuous across the seam.
		int32_t submesh = i * source.submesh_width + (source.submesh_width - 1 - j);
		const uint8_t *texture = source.bitmap(submesh, _landscape_texture, source.context);
		const uint8_t *shading = source.bitmap(submesh, _landscape_shading, source.context);
		for (int32_t y = 0; y < d; y++)
		for (int32_t x = 0; x < d; x++)
		{
			uint32_t sum[3] = {};
			for (int32_t ky = 0; ky < n; ky++)
			for (int32_t kx = 0; kx < n; kx++)
			{
				int32_t index = sample_at(y, ky) * TEXELS + (TEXELS - 1 - sample_at(x, kx));
				// The top six bits of a shading byte pick the level, 0 to 63. Without a bitmap the
				// whole submesh takes the level derived from the midpoint.
				int32_t level = shading ? shading[index] >> 2 : shading_mid_level(source.shading.midpoint);
				uint32_t pixel = table[static_cast<size_t>(level) * SHADING_TABLE_COLORS + texture[index]];
				for (int channel = 0; channel < 3; channel++) sum[channel] += pixel >> (8 * channel) & 0xFF;
			}
			// Channels are averaged separately and the division truncates. The test compares
			// exactly, so a different rounding in the view would count as wrong pixels.
			image[static_cast<size_t>(i * d + y) * width + j * d + x] =
				0xFF000000u | (sum[2] / samples) << 16 | (sum[1] / samples) << 8 | sum[0] / samples;
		}
	}
	return image;
}

// Random texels, shading and colours on a 2 × 2-submesh map.
struct test_map
{
	bitmaps maps;
	color_table colors = {};
	render_landscape_source source = {};

	test_map()
	{
		// A fixed seed makes a failure repeatable. The top byte is used because the low bits of
		// such a generator repeat after short periods.
		uint32_t seed = 12345;
		auto next = [&seed] {
			seed = seed * 1664525u + 1013904223u;
			return static_cast<uint8_t>(seed >> 24);
		};
		for (auto &submesh : maps.data)
		{
			for (auto &bitmap : submesh)
			{
				bitmap.resize(TEXELS * TEXELS);
				for (uint8_t &texel : bitmap) texel = next();
			}
		}
		colors.count = 256;
		for (int index = 0; index < 256; index++)
		{
			// Multiplying by 257 spreads 8 bits over the full 16-bit range: 0xAB becomes 0xABAB
			// and 255 becomes 65535.
			colors.colors[index].red = static_cast<uint16_t>(next() * 257);
			colors.colors[index].green = static_cast<uint16_t>(next() * 257);
			colors.colors[index].blue = static_cast<uint16_t>(next() * 257);
		}
		source.width = source.height = TEST_SUBMESHES * 32;
		source.submesh_width = source.submesh_height = TEST_SUBMESHES;
		// The source points at this object's own members, so a copied test_map would still refer
		// to the original's colours and bitmaps.
		source.colors = &colors;
		source.shading = {64, 64, {0, 0, 0}, {65535, 65535, 65535}, 0x8000};
		source.bitmap = bitmap_of;
		source.context = &maps;
	}
};

TEST(overhead_view_map_image, averages_the_shaded_texels_under_each_pixel_at_every_scale)
{
	test_map map;
	bitmaps &maps = map.maps;
	const render_landscape_source &source = map.source;

	overhead_view_start();
	overhead_view_set_source(&source);
	ASSERT_TRUE(overhead_view_build(512, 1024));
	for (bool with_shading : {true, false})
	{
		maps.with_shading = with_shading;
		// 4, 3, 2 and 1 samples per axis; the last larger than the texture.
		for (int32_t d : {32, 80, 128, 300})
		{
			SCOPED_TRACE(testing::Message() << "pixels per submesh " << d << (with_shading ? "" : ", no shading bitmaps"));
			overhead_view_set_scale(static_cast<float>(d) / TEXELS);
			// The view is not otherwise told that with_shading was flipped.
			overhead_view_landscape_changed();
			int32_t width = 0, height = 0;
			const uint32_t *image = overhead_view_image(&width, &height);
			ASSERT_NE(image, nullptr);
			ASSERT_EQ(width, d * TEST_SUBMESHES);
			ASSERT_EQ(height, d * TEST_SUBMESHES);
			std::vector<uint32_t> expected = expected_image(source, d);
			int32_t wrong = 0;
			// Mismatches are counted so that a bad image gives one failure, not up to 360000 at
			// 300 pixels per submesh.
			for (size_t index = 0; index < expected.size(); index++) wrong += image[index] != expected[index];
			EXPECT_EQ(wrong, 0);
		}
	}
	// The source is detached while map is still alive, since it points into it.
	overhead_view_set_source(nullptr);
	overhead_view_dispose();
}

// A map opened puts its image off until its first frame is drawn: until
// then there is none to show, and the one finished then is the image a
// build at once makes, also after a scale or landscape change meanwhile.
TEST(overhead_view_map_image, an_image_put_off_at_the_open_is_the_one_built_at_once)
{
	test_map map;
	overhead_view_start();
	overhead_view_set_source(&map.source);

	struct row
	{
		const char *name;
		bool zoom_in_meanwhile;
		bool landscape_changed_meanwhile;
		bool finished_by_the_crc;
	};
	const row rows[] = {
		{"finished", false, false, false},
		{"zoomed in meanwhile", true, false, false},
		{"landscape changed meanwhile", false, true, false},
		{"finished by the CRC", false, false, true},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.name);
		ASSERT_TRUE(overhead_view_build(DEFAULT_DESKTOP_WIDTH, DEFAULT_DESKTOP_HEIGHT));
		if (row.zoom_in_meanwhile) overhead_view_zoom_in();
		float scale = overhead_view_scale();
		int32_t width = 0, height = 0;
		const uint32_t *image = overhead_view_image(&width, &height);
		ASSERT_NE(image, nullptr);
		// The reference is copied out because the map is disposed before the comparison.
		std::vector<uint32_t> at_once(image, image + static_cast<size_t>(width) * height);
		uint32_t crc = overhead_view_image_crc();

		overhead_view_dispose_map();
		ASSERT_TRUE(overhead_view_open_map());
		EXPECT_TRUE(overhead_view_is_built());
		EXPECT_TRUE(overhead_view_images_pending());
		EXPECT_EQ(overhead_view_image(&width, &height), nullptr);
		overhead_view_recompose();
		// The same zoom as for the reference, so scale and image size must agree.
		if (row.zoom_in_meanwhile) overhead_view_zoom_in();
		if (row.landscape_changed_meanwhile) overhead_view_landscape_changed();
		EXPECT_TRUE(overhead_view_images_pending());
		EXPECT_EQ(overhead_view_scale(), scale);

		if (row.finished_by_the_crc)
		{
			// Asking for the CRC has to finish the pending image by itself; no finish call is made
			// on this path.
			EXPECT_EQ(overhead_view_image_crc(), crc);
		}
		else
		{
			overhead_view_finish_map_image();
		}
		EXPECT_FALSE(overhead_view_images_pending());
		image = overhead_view_image(&width, &height);
		ASSERT_NE(image, nullptr);
		// The size is checked first because std::equal reads at_once.size() pixels from image.
		ASSERT_EQ(static_cast<size_t>(width) * height, at_once.size());
		EXPECT_TRUE(std::equal(at_once.begin(), at_once.end(), image));
		EXPECT_EQ(overhead_view_image_crc(), crc);
		overhead_view_dispose_map();
	}
	overhead_view_set_source(nullptr);
	overhead_view_dispose();
}

} // namespace
