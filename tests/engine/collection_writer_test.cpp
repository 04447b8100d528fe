// collection_writer_test.cpp: the landscape and sprite layouts our writer
// produces, field by field on disk.
#include "collection_test_support.h"
#include "log_capture.h"

#include <cstring>

namespace
{

// Checks the bytes that the landscape and sprite builders produce against offsets worked out by
// hand, and the errors they log for input they refuse. Landscape tests rebuild the palette and
// pixels with the same seed and compare them with the stored copy; sprite tests compare with the
// fixture's own arrays. Positions are found by following the stored offsets through
// collection_layout. A stored landscape bitmap is a 52-byte head followed by 65536 pixels.
const int32_t STORED_LANDSCAPE_BITMAP = 52 + 65536;

TEST(collection_writer, landscape_layout_of_two_submeshes)
{
	std::vector<uint8_t> data = landscape_collection(2, 5);
	// The data block comes to 67872 + 512 + 4 * 65588 = 330736 bytes: shared tables, four
	// references of 128 bytes, then four bitmaps, two for each submesh.
	const uint32_t data_size = 67872 + 4 * 128 + 4 * STORED_LANDSCAPE_BITMAP;
	ASSERT_EQ(data.size(), COLLECTION_HEADER_SIZE + data_size);

	// Pairs of header offset and expected word. The tables follow one another in the data block:
	// colours take 32 + 256 * 8 = 2080 bytes, the blend table runs from there to 67616, and 256
	// remapping bytes end at 67872, where the bitmap references start.
	const uint32_t header_fields[][2] = {{0, 0}, {4, 0x100}, {64, 1}, {68, 0}, {72, 2080}, {76, 0}, {80, 0}, {96, 4}, {100, 67872}, {104, 512},
		{112, 0}, {128, 0}, {144, 0}, {160, 1}, {164, 2080}, {168, 65536}, {176, 1}, {180, 67616}, {184, 256}, {192, 0}, {248, 320},
		{252, data_size}, {256, 0}, {260, 0}};
	for (const auto &field : header_fields)
	{
		SCOPED_TRACE(field[0]);
		EXPECT_EQ(read_be32(data, field[0]), field[1]);
	}
	EXPECT_EQ(read_be32(data, COLLECTION_HEADER_SIZE), 256u); // colour count
	uint16_t colors[256][3];
	test_palette(colors);
	// Colour entries are 8 bytes long after a 32-byte head, so this is the second channel of entry
	// 9: (255 - 9) * 257 = 63222.
	EXPECT_EQ(read_be16(data, COLLECTION_HEADER_SIZE + 32 + 8 * 9 + 2), colors[9][1]);

	std::vector<uint8_t> pixels = landscape_bitmaps(2, 5);
	collection_layout at{data};
	for (int index = 0; index < 4; index++)
	{
		SCOPED_TRACE(index);
		size_t reference = at.bitmap_reference(index);
		// Bitmaps lie back to back behind the references: bitmap 0 at 68384, bitmap 1 at 68384 +
		// 65588 = 133972.
		EXPECT_EQ(read_be32(data, reference + 64), 67872u + 512 + index * STORED_LANDSCAPE_BITMAP);
		EXPECT_EQ(read_be32(data, reference + 68), uint32_t(STORED_LANDSCAPE_BITMAP));
		size_t bitmap = at.bitmap(index);
		// Even indexes are textures and odd ones shadows. Their expected flags differ in bit 0x80
		// alone.
		const uint16_t fields[9] = {256, 256, 256, static_cast<uint16_t>(index % 2 ? 0x0021 : 0x00A1), 8, 8, 8, 0, 0};
		for (int field = 0; field < 9; field++) EXPECT_EQ(read_be16(data, bitmap + 2 * field), fields[field]) << "field " << field;
		EXPECT_EQ(memcmp(data.data() + bitmap + 52, pixels.data() + index * 65536, 65536), 0);
	}
	const uint8_t *remapping = data.data() + COLLECTION_HEADER_SIZE + 67616;
	// Without a table from the caller, the remapping is the identity.
	for (int index = 0; index < 256; index++) EXPECT_EQ(remapping[index], index);
}

TEST(collection_writer, blend_table_follows_the_mixing_rule)
{
	uint16_t colors[256][3];
	test_palette(colors);
	// Equal colours make the nearest-colour ties matter.
	for (int channel = 0; channel < 3; channel++) colors[40][channel] = colors[20][channel];
	std::vector<uint8_t> blend(65536);
	collection_build_blend_table(colors, blend.data());
	color_table table = {};
	table.count = 256;
	for (int index = 0; index < 256; index++) table.colors[index] = {colors[index][0], colors[index][1], colors[index][2], 0};
	for (int j = 0; j < 256; j++)
	{
		for (int i = 0; i < 256; i++)
		{
			// Index 0 on either side yields the other index; otherwise the channels are averaged
			// and the nearest palette entry is taken. Entries 10 and 20 average to exactly entry
			// 15. The sums are done in int, so two channels of 65535 do not wrap before the
			// division.
			int expected = i == 0 ? j : j == 0 ? i
				: collection_nearest_color(&table, static_cast<uint16_t>((colors[i][0] + colors[j][0]) / 2),
					static_cast<uint16_t>((colors[i][1] + colors[j][1]) / 2), static_cast<uint16_t>((colors[i][2] + colors[j][2]) / 2));
			ASSERT_EQ(blend[i + 256 * j], expected) << i << ", " << j;
		}
	}
	EXPECT_EQ(blend[20 + 256 * 20], 20);
	EXPECT_EQ(blend[40 + 256 * 40], 20); // the lower of two equal colours
}

TEST(collection_writer, landscape_with_a_remapping_table)
{
	uint16_t colors[256][3];
	test_palette(colors);
	std::vector<uint8_t> bitmaps = landscape_bitmaps(1, 2);
	uint8_t remapping[256];
	// Reversed, so that the default identity table could not pass for it.
	for (int index = 0; index < 256; index++) remapping[index] = static_cast<uint8_t>(255 - index);
	std::vector<uint8_t> data;
	ASSERT_TRUE(collection_build_landscape(1, colors, bitmaps.data(), &data, remapping));
	EXPECT_EQ(memcmp(data.data() + COLLECTION_HEADER_SIZE + 67616, remapping, 256), 0);
}

class collection_writer_log_test : public log_capture_test
{
};

TEST_F(collection_writer_log_test, refuses_bad_input)
{
	uint16_t colors[256][3];
	test_palette(colors);
	// One byte is enough, because the count has to be refused before a pixel is read.
	uint8_t pixels[1] = {};
	std::vector<uint8_t> data;
	for (int32_t count : {0, -1, 8193})
	{
		SCOPED_TRACE(count);
		EXPECT_FALSE(collection_build_landscape(count, colors, pixels, &data));
	}
	EXPECT_EQ(count_lines_matching(".*a landscape collection of (0|-1|8193) submeshes is out of range\\."), 3);

	sprite_fixture fixture;
	collection_sprite_source source = fixture.source();
	// The source already points at the fixture's arrays, so this edit reaches it. Each bad value
	// is put back before the next one is tried, to give every refusal a single cause.
	fixture.instances[1].bitmap_index = 9;
	EXPECT_FALSE(collection_build_sprites(&source, &data));
	fixture.instances[1].bitmap_index = 1;
	fixture.instance_indexes[3] = 3;
	EXPECT_FALSE(collection_build_sprites(&source, &data));
	fixture.instance_indexes[3] = 0;
	// The count was copied into the source, so it has to be changed there and not in the fixture.
	source.color_count = 257;
	EXPECT_FALSE(collection_build_sprites(&source, &data));
	EXPECT_EQ(count_lines_matching(".*bitmap instance #1 names bitmap #9, not in \\[#0,#4\\)\\."), 1);
	EXPECT_EQ(count_lines_matching(".*sequence #0 names bitmap instance #3, not in \\[#0,#3\\)\\."), 1);
	EXPECT_EQ(count_lines_matching(".*a sprite collection needs 1 to 256 colours.*"), 1);
	error_consume();
}

TEST(collection_writer, sprite_layout)
{
	sprite_fixture fixture;
	std::vector<uint8_t> data = fixture.build();
	collection_layout at{data};
	EXPECT_EQ(read_be32(data, 96), 4u);
	EXPECT_EQ(read_be32(data, 112), 3u);
	EXPECT_EQ(read_be32(data, 128), 1u);
	EXPECT_EQ(read_be32(data, 4), 0u);
	EXPECT_EQ(read_be32(data, 252) + COLLECTION_HEADER_SIZE, data.size());
	// Bitmap 0 records a size of 58 bytes, which is no multiple of 4, so padding has to come
	// before the next bitmap.
	for (int index = 0; index < 4; index++) EXPECT_EQ(read_be32(data, at.bitmap_reference(index) + 64) % 4, 0u) << index;
	// The unencoded bitmap: single-address header, then the rows.
	EXPECT_EQ(read_be16(data, at.bitmap(0) + 6), 0x0020);
	EXPECT_EQ(read_be32(data, at.bitmap_reference(0) + 68), 52u + 6);
	EXPECT_EQ(memcmp(data.data() + at.bitmap(0) + 52, fixture.small, 6), 0);
	// The encoded one: row table form; row 0 has spans [1,3) and [4,5).
	EXPECT_EQ(read_be16(data, at.bitmap(1) + 6), 0x0044);
	EXPECT_EQ(read_be32(data, at.bitmap_reference(1) + 68), 96u);
	// Span count, pixel count, then start and end of both spans: 2 + 1 = 3 pixels. They follow
	// these 12 bytes, the first at 12 and the last at 14.
	const uint16_t row0[] = {2, 3, 1, 3, 4, 5};
	for (int field = 0; field < 6; field++) EXPECT_EQ(read_be16(data, at.bitmap(1) + 60 + 2 * field), row0[field]) << field;
	EXPECT_EQ(data[at.bitmap(1) + 60 + 12], 1);
	EXPECT_EQ(data[at.bitmap(1) + 60 + 14], 2);
	// The sequence: flags, views, frames, then frame 1's two instance indexes.
	EXPECT_EQ(read_be32(data, at.sequence(0)), uint32_t(_sequence_has_frame_data_flag));
	EXPECT_EQ(read_be16(data, at.sequence(0) + 8), 2);
	EXPECT_EQ(read_be16(data, at.sequence(0) + 10), 2);
	// A frame takes 46 bytes plus a 2-byte index for each of its two views, so two frames after
	// the 64-byte head make 164.
	EXPECT_EQ(read_be32(data, at.sequence_reference(0) + 68), 64u + 2 * (46 + 4));
	EXPECT_EQ(read_be16(data, at.sequence(0) + 64 + 50 + 46), 2);
	EXPECT_EQ(read_be16(data, at.sequence(0) + 64 + 50 + 48), 0);
}

} // namespace
