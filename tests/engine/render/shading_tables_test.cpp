// shading_tables_test.cpp: the landscape shading table for the default
// shading fields of a new map, row by row in every pixel format, against
// colours worked out by hand.
#include "render/shading_tables.h"

#include "shapes.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// The defaults of a new map's header.
shading_parameters default_shading(void)
{
	// Zeroes the fields left unset, so the dark colour has no red or green and the light colour no
	// blue.
	shading_parameters parameters = {};
	parameters.dark_amount = 230;
	parameters.light_amount = 25;
	parameters.dark_color[2] = 3932;
	parameters.light_color[0] = 65535;
	parameters.light_color[1] = 41287;
	parameters.midpoint = 62259;
	return parameters;
}

color_table test_colors(void)
{
	// Each colour shows one side of the blend: black takes only what the shading colour adds,
	// white shows what is lost of the colour itself, and colour 0 mixes full, half and no channel.
	color_table table;
	memset(&table, 0, sizeof(table));
	table.count = 256;
	table.colors[0] = {65535, 32768, 0, 0};
	table.colors[1] = {0, 0, 0, 0};
	table.colors[2] = {65535, 65535, 65535, 0};
	return table;
}

struct shading_case
{
	int level;
	int color;
	// The test narrows these to each format's bits, so one row serves all three: a green of 131 is
	// 16 in 555 and 32 in 565.
	uint32_t red, green, blue; // 8-bit, worked out from the blend
};

// Level 0: 230/256 toward (0, 0, 3932); level 59 (the mid level for
// 62259): the colours themselves; level 63: 25/256 toward (65535, 41287, 0).
const shading_case shading_cases[] = {
	{0, 0, 25, 13, 13},     // (26·65535 >> 8, 26·32768 >> 8, 230·3932 >> 8) >> 8
	{0, 1, 0, 0, 13},
	{0, 2, 25, 25, 39},
	{59, 0, 255, 128, 0},
	{59, 2, 255, 255, 255},
	{63, 0, 255, 131, 0},   // green (25·41287 + 231·32768) >> 8 = 33599
	{63, 1, 24, 15, 0},     // 25·65535 >> 8, 25·41287 >> 8
	{63, 2, 255, 246, 230},
};

class shading_table_test : public log_capture_test, public ::testing::WithParamInterface<shading_case>
{
};

// The expected levels fit m·63/65536 rounded down: 62259 gives 59.85, so 59, and 65535 still falls
// short of 63. The largest int would overflow 32 bits when multiplied by 63, yet must come out as
// 63.
TEST(shading_mid_level, default_midpoint_is_level_59_and_extremes_clamp)
{
	EXPECT_EQ(shading_mid_level(62259), 59);
	EXPECT_EQ(shading_mid_level(0), 0);
	EXPECT_EQ(shading_mid_level(65535), 62);
	EXPECT_EQ(shading_mid_level(65536), 63);
	EXPECT_EQ(shading_mid_level(-5000000), 0);
	EXPECT_EQ(shading_mid_level(0x7FFFFFFF), 63);
}

TEST_P(shading_table_test, row_holds_the_blended_colour_in_every_format)
{
	const shading_case &row = GetParam();
	color_table colors = test_colors();
	shading_parameters parameters = default_shading();
	// The build call is given no buffer size, so the caller must provide 256 entries per level, 16
	// bits wide for 555 and 565 and 32 bits wide for 8888.
	std::vector<uint16_t> table555(NUMBER_OF_SHADING_LEVELS * 256), table565(NUMBER_OF_SHADING_LEVELS * 256);
	std::vector<uint32_t> table8888(NUMBER_OF_SHADING_LEVELS * 256);
	ASSERT_TRUE(shading_table_build(&colors, &parameters, _pixel_format_555, table555.data()));
	ASSERT_TRUE(shading_table_build(&colors, &parameters, _pixel_format_565, table565.data()));
	ASSERT_TRUE(shading_table_build(&colors, &parameters, _pixel_format_8888, table8888.data()));

	// Levels are rows of 256 colours: level 63, colour 2 is entry 63·256 + 2 = 16130.
	size_t entry = static_cast<size_t>(row.level) * 256 + row.color;
	// Shifts bind tighter than the bitwise or. Level 0, colour 0 is (25, 13, 13), which gives 3 <<
	// 10 | 1 << 5 | 1 = 0x0C21 here and 0x1861 in 565.
	EXPECT_EQ(table555[entry], (row.red >> 3) << 10 | (row.green >> 3) << 5 | row.blue >> 3);
	EXPECT_EQ(table565[entry], (row.red >> 3) << 11 | (row.green >> 2) << 5 | row.blue >> 3);
	EXPECT_EQ(table8888[entry], 0xFF000000u | row.red << 16 | row.green << 8 | row.blue);
	EXPECT_TRUE(log_lines().empty());
}

INSTANTIATE_TEST_SUITE_P(default_fields, shading_table_test, ::testing::ValuesIn(shading_cases));

TEST(shading_table, colours_past_the_tables_count_are_black_and_the_mid_row_is_the_table)
{
	color_table colors = test_colors();
	colors.count = 3;
	colors.colors[3] = {65535, 65535, 65535, 0}; // beyond the count
	shading_parameters parameters = default_shading();
	std::vector<uint16_t> table(NUMBER_OF_SHADING_LEVELS * 256);
	ASSERT_TRUE(shading_table_build(&colors, &parameters, _pixel_format_565, table.data()));
	EXPECT_EQ(table[59 * 256 + 3], 0);
	// Black inside the count is lifted to (24, 15, 0) at level 63; an entry past the count stays
	// 0, so it is not blended either.
	EXPECT_EQ(table[63 * 256 + 3], 0);
	EXPECT_EQ(table[59 * 256 + 2], 0xFFFF);
}

TEST(shading_table, midpoint_zero_keeps_level_zero_unblended)
{
	// m = 0: no dark levels; the light ramp spans all 63 levels above.
	color_table colors = test_colors();
	shading_parameters parameters = default_shading();
	parameters.midpoint = 0;
	std::vector<uint32_t> table(NUMBER_OF_SHADING_LEVELS * 256);
	ASSERT_TRUE(shading_table_build(&colors, &parameters, _pixel_format_8888, table.data()));
	// With the default midpoint, level 0 would have a red of 25; here the colour comes through
	// unchanged.
	EXPECT_EQ(table[0 * 256 + 0], 0xFFFF8000u);
	EXPECT_EQ(table[63 * 256 + 0], 0xFFFF8300u);
}

class shading_table_depth_test : public log_capture_test
{
};

TEST_F(shading_table_depth_test, other_depths_are_refused_with_the_line_and_leave_the_table)
{
	color_table colors = test_colors();
	shading_parameters parameters = default_shading();
	// The fill value reveals a write by a refused build.
	std::vector<uint16_t> table(NUMBER_OF_SHADING_LEVELS * 256, 0x1234);
	for (int16_t depth : {0, 8, 24, -1})
	{
		SCOPED_TRACE(depth);
		// The count below must be 1 for each depth, so lines of earlier depths have to go.
		clear_log();
		EXPECT_FALSE(shading_table_build(&colors, &parameters, depth, table.data()));
		EXPECT_EQ(count_lines_matching(".*bit depth #" + std::to_string(depth) + " is invalid"), 1);
	}
	EXPECT_EQ(table[0], 0x1234);
}

} // namespace
