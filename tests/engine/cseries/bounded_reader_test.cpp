// The bounded reader: reads inside the range succeed, the first one past it
// fails and every later one with it, and counts from the data are checked
// before they size anything.
#include "cseries/bounded_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

// No two of these eight bytes are equal, so an expected value fixes both the offset it was read
// from and its byte order.
const uint8_t bytes[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};

TEST(bounded_reader, reads_in_both_byte_orders)
{
	bounded_reader reader = bounded_reader_open(bytes, 8);
	uint16_t half;
	uint32_t word;
	uint8_t byte;
	ASSERT_TRUE(bounded_reader_big16(&reader, &half));
	EXPECT_EQ(half, 0x1234);
	// The reader now stands at offset 2, where 0x56 0x78 read low byte first gives 0x7856.
	ASSERT_TRUE(bounded_reader_little16(&reader, &half));
	EXPECT_EQ(half, 0x7856);
	ASSERT_TRUE(bounded_reader_u8(&reader, &byte));
	EXPECT_EQ(byte, 0x9A);
	// Offsets are absolute: the three reads used 2 + 2 + 1 = 5 bytes, so this steps back one byte,
	// onto 0x9A.
	ASSERT_TRUE(bounded_reader_seek(&reader, 4));
	ASSERT_TRUE(bounded_reader_big32(&reader, &word));
	EXPECT_EQ(word, 0x9ABCDEF0u);
	ASSERT_TRUE(bounded_reader_seek(&reader, 0));
	ASSERT_TRUE(bounded_reader_little32(&reader, &word));
	EXPECT_EQ(word, 0x78563412u);
	EXPECT_EQ(bounded_reader_remaining(&reader), 4);
	EXPECT_FALSE(reader.failed);
}

// Each row reads from a fresh reader over the 8 bytes after skipping some.
struct boundary_row
{
	const char *name;
	// Has to lie in 0 to 8, because the test stops if the skip itself fails.
	int32_t skip;
	int32_t count; // bytes asked for
	bool reads;
};

// In the last row position plus count, 1 + INT32_MAX, does not fit an int32_t. The request is
// refused because only 8 - 1 = 7 bytes remain.
const boundary_row boundary_rows[] = {
	{"all eight", 0, 8, true},
	{"nine", 0, 9, false},
	{"the last byte", 7, 1, true},
	{"one past the last", 8, 1, false},
	{"nothing at the end", 8, 0, true},
	{"a negative count", 0, -1, false},
	{"the largest count", 1, INT32_MAX, false},
};

TEST(bounded_reader, reads_exactly_to_the_end_and_no_further)
{
	for (const boundary_row &row : boundary_rows)
	{
		SCOPED_TRACE(row.name);
		bounded_reader reader = bounded_reader_open(bytes, 8);
		ASSERT_TRUE(bounded_reader_skip(&reader, row.skip));
		// Twice the largest read that succeeds, filled with a value that does not occur in the
		// source, so a write shows.
		std::vector<uint8_t> into(16, 0xEE);
		EXPECT_EQ(bounded_reader_bytes(&reader, into.data(), row.count), row.reads);
		EXPECT_EQ(reader.failed, !row.reads);
		if (!row.reads)
		{
			// Nothing moved or written, and the reader stays failed.
			EXPECT_EQ(reader.position, row.skip);
			EXPECT_EQ(into[0], 0xEE);
			// A failed read still stores a zero in its output. Starting from 0xEE proves that the
			// zero came from the call.
			uint8_t byte = 0xEE;
			EXPECT_FALSE(bounded_reader_u8(&reader, &byte));
			EXPECT_EQ(byte, 0);
			// Offset 0 is valid, yet the seek is refused: seeking does not clear an earlier
			// failure.
			EXPECT_FALSE(bounded_reader_seek(&reader, 0));
		}
	}
}

TEST(bounded_reader, bad_ranges_read_nothing)
{
	// Size -1 is paired with a real pointer and size 4 with a null one, so each open has exactly
	// one thing wrong.
	for (int32_t size : {-1, 4})
	{
		SCOPED_TRACE(size);
		bounded_reader reader = bounded_reader_open(size < 0 ? bytes : nullptr, size);
		uint8_t byte;
		EXPECT_TRUE(reader.failed);
		EXPECT_FALSE(bounded_reader_u8(&reader, &byte));
		EXPECT_EQ(bounded_reader_remaining(&reader), 0);
	}
	// Null with size 0 is a valid empty range, not a failed one: it grants a read of 0 bytes and
	// refuses 1.
	bounded_reader empty = bounded_reader_open(nullptr, 0);
	EXPECT_FALSE(empty.failed);
	EXPECT_TRUE(bounded_reader_can_read(&empty, 0));
	EXPECT_FALSE(bounded_reader_can_read(&empty, 1));
}

TEST(bounded_reader, sub_ranges_stay_inside_their_chunk)
{
	// The offset is bounded even when nothing is asked for: 8 with count 0 is inside, 9 with count
	// 0 is not.
	struct
	{
		const char *name;
		int32_t offset;
		int32_t count;
		bool inside;
	} rows[] = {
		{"the whole range", 0, 8, true},
		{"the last two", 6, 2, true},
		{"empty at the end", 8, 0, true},
		{"one past the end", 7, 2, false},
		{"offset past the end", 9, 0, false},
		{"negative offset", -1, 2, false},
		{"offset and count that wrap", 4, INT32_MAX, false},
	};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.name);
		bounded_reader reader = bounded_reader_open(bytes, 8);
		bounded_reader at;
		EXPECT_EQ(bounded_reader_range_at(&reader, row.offset, row.count, &at), row.inside);
		EXPECT_EQ(reader.position, 0);
		EXPECT_FALSE(reader.failed); // asking is no read
		// A refused request still fills in the output reader, as a failed one, so reads through it
		// fail too.
		EXPECT_EQ(at.failed, !row.inside);
		if (row.inside)
		{
			EXPECT_EQ(bounded_reader_remaining(&at), row.count);
		}
	}

	bounded_reader reader = bounded_reader_open(bytes, 8);
	bounded_reader chunk;
	ASSERT_TRUE(bounded_reader_skip(&reader, 2));
	// Taking a chunk moves the outer reader past it, from 2 to 2 + 3 = 5. That leaves 3 bytes,
	// which is why the later request for 4 is refused.
	ASSERT_TRUE(bounded_reader_sub_range(&reader, 3, &chunk));
	EXPECT_EQ(reader.position, 5);
	uint32_t word;
	EXPECT_FALSE(bounded_reader_big32(&chunk, &word)); // 3 bytes hold no word
	EXPECT_TRUE(chunk.failed);
	EXPECT_FALSE(reader.failed); // the outer reader goes on
	EXPECT_FALSE(bounded_reader_sub_range(&reader, 4, &chunk));
	EXPECT_TRUE(chunk.failed);
}

TEST(bounded_reader, counts_from_the_data_are_checked_before_use)
{
	// The overflowing product is 1073741823 * 16, which wraps to -16 in 32 bits and would then
	// look smaller than the 8 bytes left. The last row has a count equal to its maximum, so the
	// maximum is inclusive, and elements of size 0 need no bytes.
	struct
	{
		const char *name;
		int32_t count;
		int32_t element_size;
		int32_t maximum;
		bool fits;
	} rows[] = {
		{"two words in eight bytes", 2, 4, 100, true},
		{"three words", 3, 4, 100, false},
		{"past the maximum", 2, 4, 1, false},
		{"negative", -1, 4, 100, false},
		{"a product that overflows", INT32_MAX / 2, 16, INT32_MAX, false},
		{"empty elements", 1000, 0, 1000, true},
	};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.name);
		bounded_reader reader = bounded_reader_open(bytes, 8);
		EXPECT_EQ(bounded_reader_check_count(&reader, row.count, row.element_size, row.maximum), row.fits);
		// Unlike asking for a range by offset, a refused count fails the reader itself.
		EXPECT_EQ(reader.failed, !row.fits);
	}
}

TEST(bounded_reader, lines_end_at_lf_cr_lf_or_a_lone_cr)
{
	// The pair \r\n ends one line, while \n\n and \r\r each enclose an empty one. The last line
	// has no terminator and is still returned.
	const std::string text = "first\r\nsecond\n\nthird\rfourth\r\rlast";
	bounded_reader reader = bounded_reader_open(text.data(), static_cast<int32_t>(text.size()));
	std::vector<std::string> lines;
	const char *line;
	int32_t length;
	while (bounded_reader_line(&reader, &line, &length)) lines.emplace_back(line, static_cast<size_t>(length));
	EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "third", "fourth", "", "last"}));
	// Running out of lines ends the loop without counting as a failed read.
	EXPECT_FALSE(reader.failed);
	EXPECT_EQ(bounded_reader_remaining(&reader), 0);
}

} // namespace
