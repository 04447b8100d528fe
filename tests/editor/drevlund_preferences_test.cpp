// drevlund_preferences_test.cpp: the editor's preference record: its
// defaults, its stored bytes and the tags it refuses.
#include "drevlund_preferences.h"

#include "../engine/tag_files/tag_store_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Runs each test against a started tag store that already holds what write_foundation puts there.
// The tests load the record, save it and then read the stored bytes back through the store, so
// what they check is the file form and not only the struct in memory.
class drevlund_preferences_test : public tag_store_test
{
protected:
	void SetUp() override
	{
		tag_store_test::SetUp();
		write_foundation();
		ASSERT_TRUE(start_store());
	}
	void TearDown() override
	{
		// Undoes the set-up in reverse: the preferences go first, while the store they were loaded
		// through is still up.
		drevlund_preferences_dispose();
		tag_store_test::TearDown();
	}

	// Asks the store for the record by group and name, with room for one answer. It gives NONE
	// when nothing matches, so a test that saved first can assert on the result.
	static int32_t preferences_tag(void)
	{
		tag_info filter;
		tag_info_new_filter(&filter);
		filter.group_tag = preferences_group;
		snprintf(filter.name, sizeof(filter.name), "%s", "drevlund");
		int32_t tag_index = NONE;
		return tag_file_query(&filter, &tag_index, 1) == 1 ? tag_index : NONE;
	}
};

// Builds the value byte by byte, so the result does not depend on the host's byte order. The casts
// come before the shifts because a byte of 0x80 or more shifted by 24 would overflow an int. The
// caller must know that four bytes exist at the offset.
uint32_t big_endian_32(const std::string &data, size_t offset)
{
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(data.data()) + offset;
	return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 | static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

uint16_t big_endian_16(const std::string &data, size_t offset)
{
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(data.data()) + offset;
	return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Copies the bits instead of converting the number: 1.0f gives 0x3f800000, not 1.
uint32_t float_bits(float value)
{
	uint32_t bits;
	memcpy(&bits, &value, sizeof(bits));
	return bits;
}

TEST_F(drevlund_preferences_test, defaults_are_stored_big_endian_at_their_offsets)
{
	ASSERT_NE(drevlund_preferences_load(), nullptr);
	ASSERT_TRUE(drevlund_preferences_save());
	int32_t tag_index = preferences_tag();
	ASSERT_NE(tag_index, NONE);
	EXPECT_EQ(tag_file_get_version(tag_index), 1);
	std::string data = data_of(tag_index);
	// This has to stop the test on failure, since the reads below go up to byte 79 without a
	// bounds check.
	ASSERT_EQ(data.size(), 80u);

	struct field
	{
		size_t offset;
		int width;
		uint32_t expected;
	};
	// The rows follow each other without gaps from 0 to 80, so a field that is added, moved or
	// resized shows up here. Negative values are listed as their 32-bit pattern: -1536 is
	// 0xfffffa00.
	const field fields[] = {
		{0, 2, 7}, {2, 2, 1}, {4, 2, 1}, {6, 2, 3}, {8, 2, 3}, {10, 2, 0},
		{12, 4, 1}, {16, 2, 0}, {18, 2, 0}, {20, 2, 0}, {22, 2, 0},
		{24, 4, float_bits(2.5f)}, {28, 4, float_bits(2.5f)},
		{32, 4, float_bits(1.0f / 12.0f)}, {36, 4, float_bits(0.0f)}, {40, 4, float_bits(1.0f)},
		{44, 4, float_bits(1.0f)}, {48, 4, float_bits(0.0f)}, {52, 4, float_bits(3.01f)}, {56, 4, float_bits(0.6f)},
		{60, 4, 1}, {64, 2, 0}, {66, 2, 0}, {68, 4, float_bits(2.5f)},
		{72, 4, static_cast<uint32_t>(-1536)}, {76, 4, 1536},
	};
	for (const field &row : fields)
	{
		SCOPED_TRACE(row.offset);
		uint32_t stored = row.width == 2 ? big_endian_16(data, row.offset) : big_endian_32(data, row.offset);
		EXPECT_EQ(stored, row.expected);
	}
}

TEST_F(drevlund_preferences_test, changed_settings_come_back_and_foreign_tags_give_defaults)
{
	drevlund_preferences *preferences = drevlund_preferences_load();
	ASSERT_NE(preferences, nullptr);
	preferences->height_radius = 7.25f;
	preferences->height_map_upper = 4096;
	ASSERT_TRUE(drevlund_preferences_save());
	// The buffer is in memory order again after the write.
	EXPECT_EQ(preferences->height_radius, 7.25f);
	drevlund_preferences_dispose();

	preferences = drevlund_preferences_load();
	ASSERT_NE(preferences, nullptr);
	EXPECT_EQ(preferences->height_radius, 7.25f);
	EXPECT_EQ(preferences->height_map_upper, 4096);
	drevlund_preferences_dispose();

	// A record of another size (an older program's) is ignored.
	int32_t tag_index = preferences_tag();
	ASSERT_NE(tag_index, NONE);
	// Four bytes longer than the 80 of a real record. The fill is not zero, so bytes taken over
	// from it would show against the defaults.
	std::string longer(84, '\x11');
	ASSERT_TRUE(tag_file_write(&tag_index, 0, static_cast<int32_t>(longer.size()), longer.data()));
	preferences = drevlund_preferences_load();
	ASSERT_NE(preferences, nullptr);
	drevlund_preferences expected;
	drevlund_preferences_defaults(&expected);
	EXPECT_EQ(memcmp(preferences, &expected, sizeof(expected)), 0);
}

} // namespace
