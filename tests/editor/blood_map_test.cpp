// blood_map_test.cpp: the use histogram, the blood slots, their colours and
// the remapping table.
#include "blood_map.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// An 8-bit unencoded bitmap over pixels.
struct test_bitmap
{
	std::vector<uint8_t> pixels;
	// Points into pixels, and bitmap.rows points into this vector in turn. A copy of the struct
	// would still refer to the original's buffers, so pass it by reference.
	std::vector<uint8_t *> rows;
	bitmap_data bitmap = {};

	test_bitmap(int16_t width, int16_t height, const std::vector<uint8_t> &source) : pixels(source)
	{
		bitmap.width = width;
		bitmap.height = height;
		bitmap.bytes_per_row = width;
		bitmap.pixel_depth = PIXEL8_BITS;
		for (int16_t y = 0; y < height; y++) rows.push_back(pixels.data() + y * width);
		bitmap.rows = rows.data();
	}
};

// A bitmap using index i uses[i] times.
test_bitmap bitmap_with_uses(const std::vector<int> &uses)
{
	// Uses of {0, 3} give the pixels 1, 1, 1 in a single row. The total becomes an int16_t width,
	// and there can be at most 256 indexes.
	std::vector<uint8_t> pixels;
	for (size_t index = 0; index < uses.size(); index++) pixels.insert(pixels.end(), static_cast<size_t>(uses[index]), static_cast<uint8_t>(index));
	return test_bitmap(static_cast<int16_t>(pixels.size()), 1, pixels);
}

color_table palette(int32_t count)
{
	color_table table = {};
	table.count = count;
	for (int32_t index = 0; index < count; index++)
	{
		// Large indexes wrap around in 16 bits: red at index 17 is 68000 - 65536 = 2464. The flags
		// hold the index, so same_color also notices an entry that was swapped for another.
		table.colors[index] = {static_cast<uint16_t>(index * 4000), static_cast<uint16_t>(60000 - index * 3000), static_cast<uint16_t>(index * 1000),
			static_cast<uint16_t>(index)};
	}
	return table;
}

// Averages each channel with the blood colour, rounding down: red 4000 with 40000 gives 22000. The
// sum is formed as an int, so two large channels don't overflow, and the flags stay the source
// colour's.
rgb_color tint(const rgb_color &color, uint16_t red, uint16_t green, uint16_t blue)
{
	return {static_cast<uint16_t>((color.red + red) >> 1), static_cast<uint16_t>((color.green + green) >> 1),
		static_cast<uint16_t>((color.blue + blue) >> 1), color.flags};
}

bool same_color(const rgb_color &a, const rgb_color &b)
{
	return a.red == b.red && a.green == b.green && a.blue == b.blue && a.flags == b.flags;
}

class blood_map_test : public log_capture_test
{
protected:
	void TearDown() override
	{
		// The histogram outlives a single call, so it's dropped here to keep counts out of the
		// next test. The log capture of the base class is still active at this point.
		dispose_blood_histogram();
		log_capture_test::TearDown();
	}
};

TEST_F(blood_map_test, slots_get_representative_tints_in_index_order)
{
	// Index 0 is used (5) but weighs nothing; 1, 2 and 3 are used 100, 50
	// and 10 times; 4..7 are free. total 160, step 160 / 5 = 32.
	color_table table = palette(8);
	// Kept because building the blood colours overwrites the free entries of the table, while the
	// expected tints come from the colours before that.
	const color_table original = table;
	test_bitmap bitmap = bitmap_with_uses({5, 100, 50, 10});
	start_blood_histogram();
	count_blood_histogram(&bitmap.bitmap);
	const uint16_t blood[3] = {40000, 1000, 2000};
	uint8_t *remapping = build_blood_colors(&table, blood);
	ASSERT_NE(remapping, nullptr);
	EXPECT_EQ(blood_color_count(), 4);

	// Slot 4 gets the most used colour's tint; the running sum then stays on colour 2.
	const int expected_sources[4] = {1, 2, 2, 2};
	for (int k = 0; k < 4; k++)
	{
		SCOPED_TRACE(k);
		EXPECT_TRUE(same_color(table.colors[4 + k], tint(original.colors[expected_sources[k]], 40000, 1000, 2000)));
	}
	for (int index = 0; index < 4; index++) EXPECT_TRUE(same_color(table.colors[index], original.colors[index])) << index;

	// Every entry of the table is a slot, the nearest one to the stained colour.
	color_table slots = {};
	slots.count = 4;
	// The copy starts at 0 while the real slots start at 4, hence the 4 added to the nearest index
	// below.
	for (int k = 0; k < 4; k++) slots.colors[k] = table.colors[4 + k];
	for (int j = 0; j < 8; j++)
	{
		SCOPED_TRACE(j);
		EXPECT_GE(remapping[j], 4);
		EXPECT_LE(remapping[j], 7);
		// Taken from the table after the change, so for j from 4 to 7 this stains a slot's colour
		// a second time.
		rgb_color stained = tint(table.colors[j], 40000, 1000, 2000);
		EXPECT_EQ(remapping[j], 4 + collection_nearest_color(&slots, stained.red, stained.green, stained.blue));
	}
	// Indexes beyond the 8 colours of the table map to themselves.
	for (int j = 8; j < 256; j++) EXPECT_EQ(remapping[j], j);
	// The remapping table belongs to the caller and has to be released with free.
	free(remapping);
	EXPECT_EQ(count_lines_matching(".*no room for blood colors.*"), 0);
}

TEST_F(blood_map_test, black_blood_is_pure_red_and_unused_index_zero_is_a_slot)
{
	color_table table = palette(4);
	const color_table original = table;
	test_bitmap bitmap = bitmap_with_uses({0, 7, 3, 2});
	start_blood_histogram();
	count_blood_histogram(&bitmap.bitmap);
	const uint16_t black[3] = {0, 0, 0};
	uint8_t *remapping = build_blood_colors(&table, black);
	ASSERT_NE(remapping, nullptr);
	EXPECT_EQ(blood_color_count(), 1);
	// An all-zero blood colour is replaced by full red. Colour 1 is (4000, 57000, 1000), so its
	// tint is (34767, 28500, 500).
	EXPECT_TRUE(same_color(table.colors[0], tint(original.colors[1], 65535, 0, 0)));
	// With a single slot, it is the nearest one for all four colours.
	for (int j = 0; j < 4; j++) EXPECT_EQ(remapping[j], 0) << j;
	free(remapping);
}

TEST_F(blood_map_test, no_room_warns_and_maps_every_colour_to_itself)
{
	color_table table = palette(256);
	const color_table original = table;
	// One use for each index leaves no free entry to turn into a slot.
	std::vector<int> uses(256, 1);
	test_bitmap bitmap = bitmap_with_uses(uses);
	start_blood_histogram();
	count_blood_histogram(&bitmap.bitmap);
	const uint16_t blood[3] = {65535, 0, 0};
	uint8_t *remapping = build_blood_colors(&table, blood);
	// Having no room isn't a failure: the caller still gets a table, in this case one that changes
	// nothing.
	ASSERT_NE(remapping, nullptr);
	EXPECT_EQ(blood_color_count(), 0);
	EXPECT_EQ(count_lines_matching(".*vwarn: no room for blood colors in this clut\\. - number_of_blood_colors"), 1);
	for (int j = 0; j < 256; j++) EXPECT_EQ(remapping[j], j);
	for (int index = 0; index < 256; index++) EXPECT_TRUE(same_color(table.colors[index], original.colors[index])) << index;
	free(remapping);
}

TEST_F(blood_map_test, counting_needs_a_histogram_and_8_bit_pixels)
{
	test_bitmap bitmap = bitmap_with_uses({0, 3});
	count_blood_histogram(&bitmap.bitmap); // no histogram: nothing happens
	start_blood_histogram();
	bitmap.bitmap.pixel_depth = PIXEL16_BITS;
	count_blood_histogram(&bitmap.bitmap);
	// The failed assertion is logged and the call returns, so the test can go on to check that
	// nothing was counted.
	EXPECT_EQ(count_lines_matching(".*assert: bitmap->pixel_depth == PIXEL8_BITS"), 1);
	// Nothing was counted, so every entry of a 3-colour table is a slot.
	color_table table = palette(3);
	const uint16_t blood[3] = {1, 2, 3};
	uint8_t *remapping = build_blood_colors(&table, blood);
	ASSERT_NE(remapping, nullptr);
	// Index 0 is free here too, because it has no uses.
	EXPECT_EQ(blood_color_count(), 3);
	free(remapping);
}

} // namespace
