// Large blocks: every size is had whole and writable, the large ones on
// large-page boundaries, and containers keep their contents through them.

#include "cseries/large_blocks.h"
#include "cseries/windows_utilities.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(large_blocks, every_size_is_whole_and_the_large_ones_start_on_a_large_page)
{
	struct row
	{
		size_t size;
		bool on_large_page;
	};
	const size_t megabyte = size_t(1) << 20;
	// The rows straddle the one-megabyte threshold: a byte below it carries no alignment demand,
	// while exactly 1 MB must already start on a 2 MB boundary. Size 0 must still give a non-null
	// block.
	const row rows[] = {{0, false}, {1, false}, {megabyte - 1, false}, {megabyte, true}, {2 * megabyte + 1, true}, {34 * megabyte, true}};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.size);
		uint8_t *block = static_cast<uint8_t *>(large_block_allocate(row.size));
		ASSERT_NE(block, nullptr);
		if (row.on_large_page && !LARGE_BLOCKS_FROM_MALLOC) EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (2 * megabyte), 0u);
		// The pattern starts at 1 and steps by 7, so byte 0 holds 1 and byte 1 holds 8, which
		// zero-filled or shifted memory would not match.
		for (size_t index = 0; index < row.size; index++) block[index] = static_cast<uint8_t>(index * 7 + 1);
		size_t wrong = 0;
		for (size_t index = 0; index < row.size; index++) wrong += block[index] != static_cast<uint8_t>(index * 7 + 1);
		EXPECT_EQ(wrong, 0u);
		large_block_free(block);
	}
	large_block_free(nullptr);
	// A size this close to SIZE_MAX wraps if rounded up to a page, so the call must return null.
	EXPECT_EQ(large_block_allocate(SIZE_MAX - 16), nullptr);
}

TEST(large_blocks, a_vector_keeps_its_contents_as_it_grows_past_a_large_block_and_is_swapped)
{
	std::vector<int32_t, large_block_allocator<int32_t>> values;
	const int32_t count = 3 << 20; // 12 MB
	// Growing from empty moves the contents through many reallocations, from small blocks to large
	// ones.
	for (int32_t value = 0; value < count; value++) values.push_back(value * 3);
	std::vector<int32_t, large_block_allocator<int32_t>> other(5, 9);
	values.swap(other);
	ASSERT_EQ(other.size(), static_cast<size_t>(count));
	EXPECT_EQ(values, (std::vector<int32_t, large_block_allocator<int32_t>>(5, 9)));
	int32_t wrong = 0;
	for (int32_t index = 0; index < count; index++) wrong += other[static_cast<size_t>(index)] != index * 3;
	EXPECT_EQ(wrong, 0);
}

} // namespace
