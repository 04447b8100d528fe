// shapes_test.cpp: collections loaded through the collections cache from
// local tags made by our own writer: versions, preparing, the lookups,
// damaged collections and bitmap replacement.
#include "collection_test_support.h"

#include <cstring>

namespace
{

// Must spell the name given to write_collection, since the lookup goes by tag.
const tag landscape_tag = TAG('l', 'a', 'n', 'd');

TEST_F(collections_test, landscape_loads_with_its_tables_and_bitmaps)
{
	// Two submeshes make four bitmaps, two for each. The second argument is a seed:
	// landscape_bitmaps with the same pair yields the pixels to compare with below.
	std::vector<uint8_t> data = landscape_collection(2, 7);
	write_collection("land", data, COLLECTION_DEFINITION_VERSION, _collection_is_color_map_flag);
	int16_t index = collection_get(landscape_tag);
	ASSERT_NE(index, NONE);
	// Asking again must give the same index.
	EXPECT_EQ(collection_get(landscape_tag), index);
	EXPECT_EQ(collection_bitmap_count(index), 4);
	EXPECT_EQ(error_pending_kind(), _error_none);

	uint16_t colors[256][3];
	test_palette(colors);
	const color_table *table = collection_get_color_table(index);
	ASSERT_NE(table, nullptr);
	EXPECT_EQ(table->count, 256);
	// A landscape keeps colour 0 as stored.
	EXPECT_EQ(table->colors[0].green, colors[0][1]);
	EXPECT_EQ(table->colors[200].blue, colors[200][2]);
	ASSERT_NE(collection_get_blend_table(index), nullptr);
	const uint8_t *remapping = collection_get_remapping_table(index);
	ASSERT_NE(remapping, nullptr);
	// A landscape's remapping table leaves each colour index as it is.
	for (int entry = 0; entry < 256; entry++) EXPECT_EQ(remapping[entry], entry);

	std::vector<uint8_t> pixels = landscape_bitmaps(2, 7);
	for (int bitmap_index = 0; bitmap_index < 4; bitmap_index++)
	{
		SCOPED_TRACE(bitmap_index);
		bitmap_data *bitmap = collection_get_bitmap(index, bitmap_index);
		ASSERT_NE(bitmap, nullptr);
		EXPECT_EQ(bitmap->width, 256);
		EXPECT_EQ(bitmap->height, 256);
		EXPECT_EQ(bitmap->width_bits, 8);
		EXPECT_EQ(bitmap->hardware_width, 256);
		// Of the three masked bits, bitmaps with an even index have all of them, while those with
		// an odd index lack 0x80.
		EXPECT_EQ(bitmap->flags & 0x00A1, bitmap_index % 2 ? 0x0021 : 0x00A1);
		EXPECT_EQ(memcmp(bitmap->rows[0], pixels.data() + bitmap_index * 65536, 256), 0);
		// Together with row 0 this checks both ends of the row table: the last row starts at
		// 255·256 = 65280 within the bitmap's 65536 bytes.
		EXPECT_EQ(memcmp(bitmap->rows[255], pixels.data() + bitmap_index * 65536 + 255 * 256, 256), 0);
		// The texture is the address of the bitmap's first row, not a copy, so it must not be used
		// after the collection is gone.
		EXPECT_EQ(collection_get_submesh_texture(index, bitmap_index), bitmap->rows[0]);
	}
	// The index equal to the count is the first one out of range.
	EXPECT_EQ(collection_get_submesh_texture(index, 4), nullptr);
}

// A collection's data block may be one made ready beforehand or one kept
// from an earlier map, larger than the collection: what loads is the
// collection's own data whatever the block was before.
TEST_F(collections_test, data_blocks_prepared_or_kept_between_maps_of_other_sizes_hold_each_collection)
{
	struct row
	{
		int32_t submeshes;
		int32_t prepared_bytes; // 0: none prepared before this map
	};
	const int32_t bitmap_bytes = 65536;
	// The order matters, as each row without a prepared block depends on what the rows before it
	// left behind. The first needs 4·2·65536 bytes of pixels and has twice that prepared.
	const row rows[] = {
		{4, 8 * 2 * bitmap_bytes},   // a prepared block larger than the collection
		{2, 0},                      // the kept block, twice the size
		{8, 0},                      // larger than anything kept
		{1, 0},                      // much smaller than the kept block
		{2, 2 * bitmap_bytes},       // a prepared block too small for it
		{3, 16 * 2 * bitmap_bytes},  // one far too large to take
	};
	// Raised before use, so the maps get seeds 4 to 9 and tags ending in e to j. Different seeds
	// give different pixels, so data left in a kept block would show up in the comparison.
	unsigned seed = 3;
	for (const row &row : rows)
	{
		SCOPED_TRACE(testing::Message() << row.submeshes << " submeshes, " << row.prepared_bytes << " bytes prepared");
		// Comes before the preparing, because the block is prepared for the map that is about to
		// load.
		next_map();
		if (row.prepared_bytes) collections_prepare_data_block(row.prepared_bytes);
		seed++;
		// A tag of its own for each map.
		const char name[] = {'l', 'n', 'd', static_cast<char>('a' + seed), 0};
		write_collection(name, landscape_collection(row.submeshes, seed), COLLECTION_DEFINITION_VERSION, _collection_is_color_map_flag);
		int16_t index = collection_get(TAG('l', 'n', 'd', static_cast<char>('a' + seed)));
		ASSERT_NE(index, NONE);
		ASSERT_EQ(collection_bitmap_count(index), 2 * row.submeshes);
		std::vector<uint8_t> pixels = landscape_bitmaps(row.submeshes, seed);
		for (int32_t bitmap_index = 0; bitmap_index < 2 * row.submeshes; bitmap_index++)
		{
			const bitmap_data *bitmap = collection_get_bitmap(index, bitmap_index);
			ASSERT_NE(bitmap, nullptr);
			// Compares each row of each bitmap through the row table, since stale data could sit
			// anywhere in a block that was used before.
			for (int32_t y = 0; y < 256; y++)
			{
				ASSERT_EQ(memcmp(bitmap->rows[y], pixels.data() + static_cast<size_t>(bitmap_index) * bitmap_bytes + y * 256, 256), 0)
					<< "bitmap " << bitmap_index << " row " << y;
			}
		}
	}
	EXPECT_EQ(error_pending_kind(), _error_none);
}

struct version_row
{
	int16_t version;
	bool color_map_flag;
	bool loads;
	// The log line expected once for a refused version, null where the collection loads.
	const char *message;
};

// Version 4 is the current one. Version 1 loads too, but 3 loads only with the colour map flag,
// which does not help version 2. Anything newer is refused with its own wording.
TEST_F(collections_test, versions)
{
	const version_row rows[] = {
		{4, false, true, nullptr},
		{1, false, true, nullptr},
		{3, true, true, nullptr},
		{3, false, false, "Error: Data Version Mismatch in definitions, line #?: collection definition for 'sold' is too old (#3<#4)."},
		{2, false, false, "Error: Data Version Mismatch in definitions, line #?: collection definition for 'sold' is too old (#2<#4)."},
		{2, true, false, "Error: Data Version Mismatch in definitions, line #?: collection definition for 'sold' is too old (#2<#4)."},
		{5, false, false, "Error: Data Version Mismatch in definitions, line #?: collection definition for 'sold' is too new (#5>#4)."},
	};
	for (const version_row &row : rows)
	{
		SCOPED_TRACE(testing::Message() << "version " << row.version << " flag " << row.color_map_flag);
		// The same tag is written again for each row; without a new map the answer from the row
		// before could be given again.
		next_map();
		clear_log_for_next_row();
		std::vector<uint8_t> data = sprite_fixture().build();
		// Sets the flag inside the collection's own data, at byte 4, where the loader looks when
		// it judges version 3.
		if (row.color_map_flag) write_be32(&data, 4, _collection_is_color_map_flag);
		// The flag word is run-time only: whatever the file says, the collection is prepared here.
		write_be32(&data, 0, 1);
		write_collection("sold", data, row.version);
		int16_t index = collection_get(TAG('s', 'o', 'l', 'd'));
		EXPECT_EQ(index != NONE, row.loads);
		if (row.message) EXPECT_EQ(count_in_log(row.message), 1);
		if (row.loads) EXPECT_NE(collection_get_bitmap(index, 0), nullptr);
		// Takes the error a refused row leaves pending, so that the next one starts without it.
		error_consume();
	}
}

// Bitmap 1 of the fixture is 5 wide and 3 high and stored as spans. The test decodes its rows as a
// drawing routine would and compares the result with the source pixels.
TEST_F(collections_test, span_encoded_rows)
{
	sprite_fixture fixture;
	write_collection("sold", fixture.build());
	int16_t index = collection_get(TAG('s', 'o', 'l', 'd'));
	ASSERT_NE(index, NONE);
	bitmap_data *bitmap = collection_get_bitmap(index, 1);
	ASSERT_NE(bitmap, nullptr);
	// The power of two flag is part of the mask but not of the expected value, so it has to be
	// clear.
	EXPECT_EQ(bitmap->flags & (_1bit_transparency_encoded_flag | _word_aligned_encoding_flag | _power_of_two_flag),
		_1bit_transparency_encoded_flag | _word_aligned_encoding_flag);
	// The span count, then a start and an end for each span, the end being one past the last
	// pixel. Row 0 covers 1 to 2 and 4, three pixels; row 1 is empty; row 2 covers 0 to 1 and 3 to
	// 4, four pixels.
	const int16_t expected_spans[3][5] = {{2, 1, 3, 4, 5}, {0}, {2, 0, 2, 3, 5}};
	for (int y = 0; y < 3; y++)
	{
		SCOPED_TRACE(y);
		// Copied out instead of read through a cast pointer, so the check relies on neither
		// alignment nor aliasing.
		bitmap_span_header header;
		memcpy(&header, bitmap->rows[y], sizeof(header));
		ASSERT_EQ(header.span_count, expected_spans[y][0]);
		// Decode the row and compare with the source pixels.
		uint8_t decoded[5] = {};
		// A row is 4 bytes of header, 4 for each span, then the opaque pixels without gaps: in row
		// 0 the pixels start at byte 12.
		const uint8_t *pixels = bitmap->rows[y] + 4 + 4 * header.span_count;
		int covered = 0;
		for (int span = 0; span < header.span_count; span++)
		{
			bitmap_encoded_span encoded;
			memcpy(&encoded, bitmap->rows[y] + 4 + 4 * span, sizeof(encoded));
			EXPECT_EQ(encoded.start, expected_spans[y][1 + 2 * span]);
			EXPECT_EQ(encoded.end, expected_spans[y][2 + 2 * span]);
			// The pixel index runs on across spans, while x jumps over the gaps. Pixels outside
			// the spans keep the zero they started with.
			for (int x = encoded.start; x < encoded.end; x++) decoded[x] = pixels[covered++];
		}
		EXPECT_EQ(header.pixel_count, covered);
		EXPECT_EQ(memcmp(decoded, fixture.encoded + 5 * y, 5), 0);
		// Rows follow one another directly, so the distance to the next is the size of this one.
		// The last row has no successor to measure against.
		if (y < 2) EXPECT_EQ(bitmap->rows[y + 1] - bitmap->rows[y], bitmap_encoded_row_size(header.span_count, header.pixel_count, 0));
	}
}

// The size is rounded up to the next power of two and its exponent returned: 257 becomes 512 with
// 9 bits. An exact power stays as it is, and 0 is treated as 1.
TEST(bitmap_sizes, hardware_sizes)
{
	const int16_t rows[][3] = {{0, 1, 0}, {1, 1, 0}, {2, 2, 1}, {3, 4, 2}, {200, 256, 8}, {256, 256, 8}, {257, 512, 9}};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row[0]);
		// Starts at a value no size gives, so a missing write shows up.
		int16_t bits = -1;
		EXPECT_EQ(bitmap_hardware_size(row[0], &bits), row[1]);
		EXPECT_EQ(bits, row[2]);
	}
}

TEST_F(collections_test, hardware_sizes_and_transparency)
{
	write_collection("sold", sprite_fixture().build());
	int16_t index = collection_get(TAG('s', 'o', 'l', 'd'));
	ASSERT_NE(index, NONE);
	// Bitmaps 0 and 3 both get a hardware size of 4 by 2, but only 3 has that size itself and
	// counts as a power of two. Bitmap 1 is the span encoded one: 5 by 3 is rounded up to 8 by 4,
	// and the transparency flag stays clear although its spans leave gaps.
	struct
	{
		int bitmap_index;
		int16_t hardware_width, hardware_height;
		bool power_of_two, transparent;
	} rows[] = {{0, 4, 2, false, true}, {1, 8, 4, false, false}, {2, 256, 4, false, false}, {3, 4, 2, true, false}};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.bitmap_index);
		bitmap_data *bitmap = collection_get_bitmap(index, row.bitmap_index);
		ASSERT_NE(bitmap, nullptr);
		EXPECT_EQ(bitmap->hardware_width, row.hardware_width);
		EXPECT_EQ(bitmap->hardware_height, row.hardware_height);
		EXPECT_EQ((bitmap->flags & _power_of_two_flag) != 0, row.power_of_two);
		EXPECT_EQ((bitmap->flags & _bitmap_has_transparency_flag) != 0, row.transparent);
		EXPECT_NE(bitmap->flags & _bitmap_looked_at_flag, 0);
		EXPECT_EQ(bitmap->collection_index, index);
	}
	// Its exact size of 4 by 2 gives 2 and 1 as exponents.
	bitmap_data *square = collection_get_bitmap(index, 3);
	EXPECT_EQ(square->width_bits, 2);
	EXPECT_EQ(square->height_bits, 1);
	// A sprite collection's colour 0 is black.
	EXPECT_EQ(collection_get_color_table(index)->colors[0].red, 0);
}

TEST(nearest_color, ties_and_weights)
{
	color_table table = {};
	table.count = 8;
	// A ramp of reds from 0 to 56000. Two of its entries are then replaced by the same colour, so
	// that an exact match exists twice and the lower index has to win.
	for (int index = 0; index < 8; index++) table.colors[index] = {static_cast<uint16_t>(index * 8000), 0, 0, 0};
	table.colors[3] = {1000, 2000, 3000, 0};
	table.colors[6] = {1000, 2000, 3000, 0};
	EXPECT_EQ(collection_nearest_color(&table, 1000, 2000, 3000), 3);
	// Differences below 16 vanish in the shift: 0 and 1 tie, the lower wins.
	table.colors[1] = {5, 0, 0, 0};
	// The differences in red are 10 and 5; shifted right by 4 both are 0, although entry 1 is
	// nearer.
	EXPECT_EQ(collection_nearest_color(&table, 10, 0, 0), 0);
	// Green weighs more than red, red more than blue.
	color_table weights = {};
	weights.count = 3;
	// Each of the three entries is off by the same 1600 in one channel, so the choice between them
	// rests on the weights alone.
	weights.colors[0] = {32000 + 1600, 32000, 32000, 0};
	weights.colors[1] = {32000, 32000 + 1600, 32000, 0};
	weights.colors[2] = {32000, 32000, 32000 + 1600, 0};
	EXPECT_EQ(collection_nearest_color(&weights, 32000, 32000, 32000), 2);
	// The shifted blue difference grows from 100 to 250, enough to outdo its smaller weight. Red
	// then wins over green at equal difference.
	weights.colors[2].blue = 32000 + 4000;
	EXPECT_EQ(collection_nearest_color(&weights, 32000, 32000, 32000), 0);
	color_table empty = {};
	// A table without colours has no nearest one and gives -1.
	EXPECT_EQ(collection_nearest_color(&empty, 1, 2, 3), -1);
}

TEST_F(collections_test, lookups_and_range_checks)
{
	write_collection("sold", sprite_fixture().build());
	int16_t index = collection_get(TAG('s', 'o', 'l', 'd'));
	ASSERT_NE(index, NONE);
	ASSERT_EQ(collection_sequence_count(index), 1);
	sequence_data *sequence = collection_get_sequence(index, 0);
	ASSERT_NE(sequence, nullptr);
	EXPECT_EQ(sequence->number_of_views, 2);
	EXPECT_EQ(sequence->frames_per_view, 2);
	EXPECT_EQ(sequence->ticks_per_frame, 3);
	EXPECT_EQ(sequence->flags, uint32_t(_sequence_has_frame_data_flag));
	// Indexed by frame, then view. The values are bitmap instances, not bitmaps: the bitmap is
	// found through the instance, as instance 1 shows below. An instance may serve several frames,
	// as 0 does here.
	const int16_t expected[2][2] = {{0, 1}, {2, 0}};
	for (int frame = 0; frame < 2; frame++)
	{
		for (int view = 0; view < 2; view++) EXPECT_EQ(collection_get_frame_instance(index, 0, frame, view), expected[frame][view]);
	}
	bitmap_instance *instance = collection_get_bitmap_instance(index, 1);
	ASSERT_NE(instance, nullptr);
	EXPECT_EQ(instance->bitmap_index, 1);
	EXPECT_EQ(instance->key_x, 2);
	EXPECT_EQ(instance->key_y, 3);
	EXPECT_EQ(instance->flags, 1u);
	// NONE fits the collection, which has no shadow maps at all.
	EXPECT_EQ(instance->shadow_map_index, NONE);

	// From here on each bad lookup must log exactly one line, so earlier output is cleared first.
	clear_log_for_next_row();
	EXPECT_EQ(collection_get_bitmap(index, 4), nullptr);
	EXPECT_EQ(collection_get_bitmap(index, -1), nullptr);
	EXPECT_EQ(collection_get_bitmap_instance(index, 3), nullptr);
	// The collection has neither shadow maps nor shading tables, so even index 0 is out of range.
	EXPECT_EQ(collection_get_shadow_map(index, 0), nullptr);
	EXPECT_EQ(collection_get_shading_table(index, 0), nullptr);
	EXPECT_EQ(collection_get_sequence(index, 2), sequence); // falls back to sequence 0
	// A frame out of range gives NONE and, unlike a sequence out of range, has no fallback.
	EXPECT_EQ(collection_get_frame_instance(index, 0, 2, 0), NONE);
	// One message for each of the seven lookups above, in the same order. Ranges are half open:
	// [#0,#4) ends with 3.
	const char *messages[] = {"sold: bitmap #4 not in [#0,#4)", "sold: bitmap #-1 not in [#0,#4)", "sold: bitmap_instance #3 not in [#0,#3)",
		"sold: shadow_map #0 not in [#0,#0)", "sold: shading_table #0 not in [0,#0)", "sold: sequence #2 not in [#0,#1)",
		"sold: frame #2 of sequence #0 not in [#0,#2)"};
	for (const char *message : messages)
	{
		SCOPED_TRACE(message);
		EXPECT_EQ(count_containing(std::string("vassert: ") + message + " - "), 1);
	}
}

TEST_F(collections_test, missing_collection)
{
	EXPECT_EQ(collection_get(TAG('n', 'o', 'n', 'e')), NONE);
	// The failure is logged once, even though the name never belonged to a collection that loaded.
	EXPECT_EQ(count_in_log("Error: File system Open in definitions, line #?: couldn't read header for collection definition 'none'."), 1);
}

// One field of a valid collection patched per row.
struct corruption_row
{
	// Becomes the test's name once other characters are replaced by underscores, so labels must
	// still differ after that.
	const char *label;
	// A plain function pointer, which the lambdas of PATCH convert to because they capture
	// nothing.
	void (*patch)(std::vector<uint8_t> *data);
	const char *message; // a text the log must contain
};

// The layout is taken before the body changes anything, so its offsets are those of the valid
// collection. The cast to void quiets the warning in rows that do not use it. Commas in a body are
// fine only inside parentheses, as the macro has one parameter.
#define PATCH(body) [](std::vector<uint8_t> *data) { collection_layout at{*data}; (void)at; body; }

// Many values sit just past a limit: 257 colours, 47 bytes for a 48-byte header, one byte short of
// three 64-byte instances. In bitmap 1, byte 48 + 12, after the header and a table of three row
// offsets, starts row 0: span count, pixel count at +2, first span's start at +4 and end at +6.
// Moving that end from 3 to 2 leaves the spans covering 2 pixels where the row claims 3.
const corruption_row corruption_rows[] = {
	{"color table count", PATCH(write_be32(data, 64, 2)), "looks bad - header->color_table_count==1 && !header->data_delta"},
	{"data delta", PATCH(write_be32(data, 256, 4)), "looks bad - header->color_table_count==1 && !header->data_delta"},
	{"color table offset past the block", PATCH(write_be32(data, 68, read_be32(*data, 252) - 2079)), "color table block"},
	{"color table misaligned", PATCH(write_be32(data, 68, 2)), "color table block"},
	{"bitmap reference count huge", PATCH(write_be32(data, 96, 0x7FFFFFFF)), "bitmap reference block"},
	{"bitmap reference count negative", PATCH(write_be32(data, 96, 0xFFFFFFFF)), "bitmap reference block"},
	{"instance block size short", PATCH(write_be32(data, 120, 3 * 64 - 1)), "bitmap instance block"},
	{"sequence reference offset negative", PATCH(write_be32(data, 132, 0xFFFFFFFC)), "sequence reference block"},
	{"blend table count without room", PATCH(write_be32(data, 160, 1); write_be32(data, 164, 0); write_be32(data, 168, 65536)),
		"blend table block"},
	{"data block larger than the tag", PATCH(write_be32(data, 252, read_be32(*data, 252) + 1)), "is not inside its"},
	{"data offset negative", PATCH(write_be32(data, 248, 0xFFFFFFFF)), "is not inside its"},
	{"color count", PATCH(write_be32(data, COLLECTION_HEADER_SIZE, 257)), "color table of #257 colors"},
	{"bitmap offset outside", PATCH(write_be32(data, at.bitmap_reference(0) + 64, read_be32(*data, 252))), "bitmap #0 ("},
	{"bitmap offset odd", PATCH(write_be32(data, at.bitmap_reference(0) + 64, read_be32(*data, at.bitmap_reference(0) + 64) + 1)), "bitmap #0 ("},
	{"last bitmap one byte too long",
		PATCH(write_be32(data, at.bitmap_reference(3) + 68, read_be32(*data, 252) + 1 - read_be32(*data, at.bitmap_reference(3) + 64))),
		"bitmap #3 ("},
	{"bitmaps overlap", PATCH(write_be32(data, at.bitmap_reference(1) + 64, read_be32(*data, at.bitmap_reference(0) + 64) + 2)), "structures overlap"},
	{"bitmap size below its header", PATCH(write_be32(data, at.bitmap_reference(0) + 68, 47)), "bitmap #0 is damaged (header outside the bitmap)"},
	{"height past the pixels", PATCH(write_be16(data, at.bitmap(0) + 2, 3)), "bitmap #0 is damaged (pixels outside the bitmap)"},
	{"bytes per row below the width", PATCH(write_be16(data, at.bitmap(0) + 4, 2)), "bitmap #0 is damaged (bytes per row out of range)"},
	{"pixel depth", PATCH(write_be16(data, at.bitmap(0) + 8, 12)), "bitmap #0 is damaged (pixel depth)"},
	{"encoding", PATCH(write_be16(data, at.bitmap(0) + 16, 3)), "bitmap #0 is damaged (encoding)"},
	{"rows more than the data", PATCH(write_be16(data, at.bitmap(2) + 2, 0x7FFF)), "bitmap rows in a"},
	{"encoded without word alignment", PATCH(write_be16(data, at.bitmap(1) + 6, _1bit_transparency_encoded_flag)),
		"bitmap #1 is damaged (encoded rows not word aligned)"},
	{"span count negative", PATCH(write_be16(data, at.bitmap(1) + 48 + 12, 0xFFFF)), "bitmap #1 is damaged (span or pixel count out of range)"},
	{"pixel count above the width", PATCH(write_be16(data, at.bitmap(1) + 48 + 12 + 2, 6)), "bitmap #1 is damaged (span or pixel count out of range)"},
	{"pixel count negative", PATCH(write_be16(data, at.bitmap(1) + 48 + 12 + 2, 0x8000)), "bitmap #1 is damaged (span or pixel count out of range)"},
	{"span count past the bitmap", PATCH(write_be16(data, at.bitmap(1) + 48 + 12, 0x7FFF)), "bitmap #1 is damaged (row outside the bitmap)"},
	{"span end past the width", PATCH(write_be16(data, at.bitmap(1) + 48 + 12 + 4 + 2, 6)), "bitmap #1 is damaged (span out of range)"},
	{"spans not matching the pixel count", PATCH(write_be16(data, at.bitmap(1) + 48 + 12 + 4 + 2, 2)), "bitmap #1 is damaged (spans do not match"},
	{"height past the row table", PATCH(write_be16(data, at.bitmap(1) + 2, 30)), "bitmap #1 is damaged (row table outside the bitmap)"},
	{"sequence outside", PATCH(write_be32(data, at.sequence_reference(0) + 68, read_be32(*data, 252))), "sequence #0 ("},
	{"sequence frames past its size", PATCH(write_be16(data, at.sequence(0) + 10, 3)), "sequence #0 is damaged (frames outside the sequence)"},
	{"sequence views negative", PATCH(write_be16(data, at.sequence(0) + 8, 0xFFFF)), "sequence #0 is damaged (frames outside the sequence)"},
};

class collection_corruption_test : public collections_test, public testing::WithParamInterface<corruption_row>
{
};

// Starts from a collection that loads and damages one field, so a refusal can only come from that
// field. The message shows that the intended check caught it and not another one.
TEST_P(collection_corruption_test, refused_cleanly)
{
	const corruption_row &row = GetParam();
	std::vector<uint8_t> data = sprite_fixture().build();
	row.patch(&data);
	write_collection("sold", data);
	EXPECT_EQ(collection_get(TAG('s', 'o', 'l', 'd')), NONE);
	// At least one, since some texts are only part of a line and may occur in more than one; a
	// failure prints the whole log.
	EXPECT_GE(count_containing(row.message), 1) << testing::PrintToString(log());
	// Asked again, the damaged collection is not read a second time.
	clear_log_for_next_row();
	EXPECT_EQ(collection_get(TAG('s', 'o', 'l', 'd')), NONE);
	// The refusal is remembered for the rest of the map: the second request gives NONE again
	// without repeating the message.
	EXPECT_EQ(count_containing(row.message), 0);
	error_consume();
}

INSTANTIATE_TEST_SUITE_P(rows, collection_corruption_test, testing::ValuesIn(corruption_rows),
	[](const testing::TestParamInfo<corruption_row> &info) {
		std::string name = info.param.label;
		// Test names may hold only letters, digits and underscores. The cast matters because
		// isalnum is undefined for negative char values.
		for (char &c : name) c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
		return name;
	});

// The counterpart of the corruption row whose last bitmap is one byte too long: here offset plus
// size equals the size of the data block exactly, which is still allowed.
TEST_F(collections_test, boundary_last_bitmap_reaching_the_end_loads)
{
	std::vector<uint8_t> data = sprite_fixture().build();
	collection_layout at{data};
	// The last bitmap may run to the last byte of the block.
	write_be32(&data, at.bitmap_reference(3) + 68, read_be32(data, 252) - read_be32(data, at.bitmap_reference(3) + 64));
	write_collection("sold", data);
	EXPECT_NE(collection_get(TAG('s', 'o', 'l', 'd')), NONE);
}

TEST_F(collections_test, shared_bitmap_is_prepared_once)
{
	std::vector<uint8_t> data = sprite_fixture().build();
	collection_layout at{data};
	// Fields 64 and 68 of a bitmap reference are the offset and size of its data. Copying both
	// makes reference 3 name exactly the bytes of bitmap 1, which is allowed, while a partial
	// overlap is refused as a corruption row shows.
	for (size_t field : {size_t(64), size_t(68)}) write_be32(&data, at.bitmap_reference(3) + field, read_be32(data, at.bitmap_reference(1) + field));
	write_collection("sold", data);
	int16_t index = collection_get(TAG('s', 'o', 'l', 'd'));
	ASSERT_NE(index, NONE);
	bitmap_data *first = collection_get_bitmap(index, 1), *second = collection_get_bitmap(index, 3);
	// The row tables lead to the same memory, so the data is shared and not duplicated.
	EXPECT_EQ(first->rows[2], second->rows[2]);
	bitmap_span_header header;
	memcpy(&header, second->rows[0], sizeof(header));
	// Swapping the bytes a second time would turn the count of 2 into 512.
	EXPECT_EQ(header.span_count, 2); // converted once, not swapped back
}

TEST_F(collections_test, replace_bitmap_round_trip)
{
	write_collection("land", landscape_collection(2, 3), COLLECTION_DEFINITION_VERSION, _collection_is_color_map_flag);
	int16_t index = collection_get(landscape_tag);
	ASSERT_NE(index, NONE);
	bitmap_data *bitmap = collection_get_bitmap(index, 2);
	ASSERT_NE(bitmap, nullptr);
	// Changes one pixel in each row, a column further each time, so a row written to the wrong
	// place or left out would show.
	for (int y = 0; y < 256; y++) bitmap->rows[y][y] = static_cast<uint8_t>(y ^ 0x5A);
	ASSERT_TRUE(collection_replace_bitmap(index, 2, bitmap));

	// The tag now equals what the writer makes from the changed pixels.
	std::vector<uint8_t> pixels = landscape_bitmaps(2, 3);
	// The same diagonal in the flat pixels: bitmap 2 starts at 2·65536, and each step down and
	// right adds 257.
	for (int y = 0; y < 256; y++) pixels[2 * 65536 + y * 256 + y] = static_cast<uint8_t>(y ^ 0x5A);
	uint16_t colors[256][3];
	test_palette(colors);
	std::vector<uint8_t> expected;
	ASSERT_TRUE(collection_build_landscape(2, colors, pixels.data(), &expected));
	// Compares the whole tag, not just the one bitmap, so a replacement that touched a header or a
	// neighbour would fail.
	EXPECT_TRUE(tag_data(landscape_tag) == expected);

	// A new map makes the collection load again from the tag, so the check below sees what was
	// written and not what was kept in memory.
	next_map();
	index = collection_get(landscape_tag);
	ASSERT_NE(index, NONE);
	EXPECT_EQ(collection_get_bitmap(index, 2)->rows[17][17], 17 ^ 0x5A);
}

// Writes an encoded bitmap back unchanged. Loading put it into memory form, so only a correct
// conversion back to the stored form leaves the tag identical byte for byte.
TEST_F(collections_test, replace_encoded_bitmap_round_trip)
{
	sprite_fixture fixture;
	std::vector<uint8_t> original = fixture.build();
	write_collection("sold", original);
	int16_t index = collection_get(TAG('s', 'o', 'l', 'd'));
	ASSERT_NE(index, NONE);
	bitmap_data *bitmap = collection_get_bitmap(index, 1);
	ASSERT_TRUE(collection_replace_bitmap(index, 1, bitmap));
	EXPECT_TRUE(tag_data(TAG('s', 'o', 'l', 'd')) == original);
}

TEST_F(collections_test, replace_bitmap_refuses_a_mismatch)
{
	sprite_fixture fixture;
	std::vector<uint8_t> original = fixture.build();
	write_collection("sold", original);
	int16_t index = collection_get(TAG('s', 'o', 'l', 'd'));
	ASSERT_NE(index, NONE);

	// Same width, height and flags, one more opaque pixel: the stored size differs.
	sprite_fixture other;
	// Makes the first pixel of row 1 opaque, a row that was empty before.
	other.encoded[5] = 2;
	// A second tag gives a loaded bitmap from another collection, while 'sold' stays as it was
	// written.
	write_collection("arch", other.build());
	int16_t other_index = collection_get(TAG('a', 'r', 'c', 'h'));
	ASSERT_NE(other_index, NONE);
	clear_log_for_next_row();
	EXPECT_FALSE(collection_replace_bitmap(index, 1, collection_get_bitmap(other_index, 1)));
	// The stored 96 bytes are 48 of header, 12 of row table and rows of 16, 4 and 16. The new
	// pixel gives row 1 a span and a pixel, 4 + 4 + 1 bytes rounded up to 10, hence 102.
	EXPECT_EQ(count_containing("sold: the replacement for bitmap #1 (#102 bytes) does not match the stored one (#96 bytes); not written."), 1);

	// Another width is caught by its check.
	EXPECT_FALSE(collection_replace_bitmap(index, 0, collection_get_bitmap(other_index, 3)));
	// Bitmap 3 is 4 pixels wide and bitmap 0 only 3, so this check stops the call before the sizes
	// are compared.
	EXPECT_EQ(count_containing("assert: bitmap->width==reference->bitmap->width"), 1);
	// Checked after both refusals: neither may have written part of its data.
	EXPECT_TRUE(tag_data(TAG('s', 'o', 'l', 'd')) == original);
	error_consume();
}

TEST_F(collections_test, collection_references)
{
	write_collection("sold", sprite_fixture().build());
	struct
	{
		const char *name;
		tag collection_tag;
		bool resolves;
	} rows[] = {{"sold", TAG('s', 'o', 'l', 'd'), true}, {"gone", TAG('g', 'o', 'n', 'e'), false}};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.name);
		collection_reference reference = {};
		reference.collection_tag = row.collection_tag;
		reference.flags = FLAG(_collection_reference_uses_map_tint_bit);
		reference.scale = 0x10000;
		reference.collection_index = 77; // never trusted
		// Each sequence starts as unused and only idle gets a value, so the dead sequence read
		// back below must still be NONE.
		for (int16_t &sequence : reference.sequence_indexes) sequence = NONE;
		reference.sequence_indexes[_collection_sequence_idle] = 0;
		int32_t tag_index = tag_file_new(collection_reference_group, row.name, 1);
		// Stored byte swapped by the same codes the definition uses for loading, so the values
		// have to survive the way out and back.
		ASSERT_TRUE(tag_file_write_byte_swapped(&tag_index, 0, sizeof(reference), 1, &reference, collection_reference_definition.codes));

		// A reference whose collection cannot be found is refused as a whole, so the caller gets
		// NONE and no half usable definition.
		int16_t index = collection_reference_get(tag_file_get_subgroup_tag(tag_index));
		EXPECT_EQ(index != NONE, row.resolves);
		if (row.resolves)
		{
			const collection_reference *loaded = collection_reference_get_definition(index);
			// The 77 stored above must have been replaced by the index of the collection the tag
			// names.
			EXPECT_EQ(loaded->collection_index, collection_get(row.collection_tag));
			EXPECT_EQ(loaded->scale, 0x10000);
			EXPECT_EQ(loaded->sequence_indexes[_collection_sequence_idle], 0);
			EXPECT_EQ(loaded->sequence_indexes[_collection_sequence_dead], NONE);
		}
		else
		{
			EXPECT_EQ(count_containing("collection reference 'gone' names no usable collection."), 1);
		}
		error_consume();
	}

	// Static, because the callback is a plain function and its lambda can capture no local;
	// clearing it keeps a repeated run from counting old entries.
	static std::vector<std::pair<tag, tag>> added;
	added.clear();
	collection_reference reference = {};
	reference.collection_tag = TAG('s', 'o', 'l', 'd');
	collection_reference_definitions.dependencies(&collection_reference_definitions, NONE, &reference,
		[](tag group_tag, tag subgroup_tag) { added.push_back({group_tag, subgroup_tag}); });
	// The collection is the one tag a reference depends on, reported as its group followed by its
	// tag.
	ASSERT_EQ(added.size(), 1u);
	EXPECT_EQ(added[0].first, collection_group);
	EXPECT_EQ(added[0].second, TAG('s', 'o', 'l', 'd'));
}

TEST(collection_layouts, descriptions_cover_their_structures)
{
	// The codes describe each field for byte swapping, and the sizes they add up to must equal the
	// structure's size. A field added to a structure without its code, or the other way round,
	// fails here instead of shifting the fields after it when a tag is loaded.
	for (const bs_definition *definition : {&collection_header_definition, &color_table_definition, &bitmap_reference_definition,
			 &bitmap_header_definition, &hue_change_definition, &sequence_reference_definition, &sequence_data_definition,
			 &sequence_frame_data_definition, &bitmap_instance_definition, &shadow_map_definition, &collection_reference_definition})
	{
		SCOPED_TRACE(definition->name);
		EXPECT_EQ(byte_swap_description_size(definition->name, definition->codes), definition->size);
	}
}

} // namespace
