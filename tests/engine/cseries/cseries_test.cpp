// Tests of the shared text helpers.

#include "cseries/cseries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(guarded_format, formats_below_255_characters_only)
{
	struct row { int length; bool fits; };
	// 254 characters is the longest text that is kept. From 255 on the result is a fixed message,
	// not a shortened copy of the text.
	const row rows[] = {{0, true}, {1, true}, {254, true}, {255, false}, {256, false}, {1000, false}};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.length);
		std::string text(static_cast<size_t>(r.length), 'x');
		char buffer[GUARDED_FORMAT_BUFFER_SIZE];
		guarded_format(buffer, "%s", text.c_str());
		EXPECT_EQ(std::string(buffer), r.fits ? text : std::string("string too long"));
	}
}

TEST(compare_names, equal_exactly_or_ignoring_case_else_ordered)
{
	// The expected value is exactly -1, 0 or 1, not merely a sign: "ab" against "abc" gives -1.
	struct row { const char *a, *b; int expected; };
	const row rows[] = {
		{"mesh", "mesh", 0},
		{"Mesh", "mESH", 0},
		{"abc", "abd", -1},
		{"abd", "ABC", 1},
		{"ab", "abc", -1},
		{"abc", "ab", 1},
		{"", "", 0},
		{"Z", "a", 1}, // lower-cased before comparing: 'z' > 'a'
		// Differences beyond the 63rd character do not count.
		{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaax",
		 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaay", 0},
		{"\xe9t\xe9", "\xe9t\xe8", 1}, // bytes compared unsigned
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(std::string(r.a) + " vs " + r.b);
		EXPECT_EQ(compare_names(r.a, r.b), r.expected);
	}
}

static int compare_ints(const void *a, const void *b)
{
	int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
	// Gives -1, 0 or 1 from two comparisons. Returning x - y instead could overflow for values far
	// apart.
	return (x > y) - (x < y);
}

TEST(heap_sort, sorts_like_the_standard_library)
{
	std::mt19937 random(1234);
	for (int count : {0, 1, 2, 3, 7, 64, 1000})
	{
		SCOPED_TRACE(count);
		std::vector<int> values(static_cast<size_t>(count));
		// Only 50 different values, so the larger counts are full of duplicates. Equal ints cannot
		// be told apart, so their order does not matter here.
		for (int &value : values) value = static_cast<int>(random() % 50);
		std::vector<int> expected = values;
		std::sort(expected.begin(), expected.end());
		heap_sort(values.data(), count, sizeof(int), compare_ints);
		EXPECT_EQ(values, expected);
	}
}

TEST(heap_sort, moves_whole_records)
{
	struct record { char name[5]; int16_t key; };
	record records[] = {{"c", 3}, {"a", 1}, {"b", 2}};
	// Subtracting is fine for these keys: both int16_t values are promoted to int, which holds any
	// difference between them.
	heap_sort(records, 3, sizeof(record), [](const void *a, const void *b) {
		return static_cast<const record *>(a)->key - static_cast<const record *>(b)->key;
	});
	// The names have to travel with their keys, which shows that the whole record is moved and not
	// just the part being compared.
	EXPECT_STREQ(records[0].name, "a");
	EXPECT_STREQ(records[1].name, "b");
	EXPECT_STREQ(records[2].name, "c");
}

TEST(four_character_code, first_character_in_the_high_byte)
{
	// 'm' is 0x6D and lands in bits 24 to 31, and 'h', 0x68, in the lowest eight.
	EXPECT_EQ(FOUR_CHARACTER_CODE('m', 'e', 's', 'h'), 0x6D657368u);
	EXPECT_EQ(FOUR_CHARACTER_CODE('.', '2', '5', '6'), 0x2E323536u);
}

} // namespace
