// Tests of the CRC-32 register: known values, both conventions, and a large
// random buffer fed in uneven pieces against a plain bitwise reference.

#include "cseries/crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Bit by bit, no table: the reflected polynomial of IEEE 802.3.
uint32_t bitwise_register(uint32_t r, const unsigned char *bytes, size_t length)
{
	for (size_t index = 0; index < length; index++)
	{
		r ^= bytes[index];
		for (int bit = 0; bit < 8; bit++) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1)));
	}
	return r;
}

uint32_t register_of(const std::string &text)
{
	uint32_t crc;
	crc_begin(&crc);
	crc_update(&crc, text.data(), text.size());
	return crc;
}

TEST(crc, known_values_as_the_register_and_as_the_standard_crc)
{
	struct row { std::string text; uint32_t register_value; uint32_t standard; };
	const row rows[] = {
		{"", 0xFFFFFFFF, 0x00000000},
		{"a", 0x174841BC, 0xE8B7BE43},
		{"abc", 0xCADBBE3D, 0x352441C2},
		{"123456789", 0x340BC6D9, 0xCBF43926},
		{"The quick brown fox jumps over the lazy dog", 0xBEB05CC6, 0x414FA339},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.text);
		uint32_t crc = register_of(r.text);
		EXPECT_EQ(crc, r.register_value) << "register, not inverted";
		EXPECT_EQ(~crc, r.standard) << "inverted";
	}
}

TEST(crc, large_random_buffer_in_uneven_pieces_matches_the_bitwise_reference)
{
	std::mt19937 random(99);
	std::vector<unsigned char> bytes(1 << 20);
	for (unsigned char &byte : bytes) byte = static_cast<unsigned char>(random());
	const uint32_t expected = bitwise_register(0xFFFFFFFF, bytes.data(), bytes.size());

	// Pieces that start and end at every alignment, and the whole at once.
	// 79 to 161 cross the lengths where the interleaved lanes take over.
	const size_t piece_sizes[] = {bytes.size(), 1, 3, 7, 8, 9, 15, 64, 79, 80, 81, 119, 120, 121, 159, 160, 161, 4093};
	for (size_t piece_size : piece_sizes)
	{
		SCOPED_TRACE(piece_size);
		uint32_t crc;
		crc_begin(&crc);
		size_t offset = 0;
		for (size_t size = piece_size; offset < bytes.size(); size = size % 13 + piece_size)
		{
			size_t length = std::min(size, bytes.size() - offset);
			crc_update(&crc, bytes.data() + offset, length);
			offset += length;
		}
		EXPECT_EQ(crc, expected);
	}
}

TEST(crc, every_short_length_and_alignment_matches_the_bitwise_reference)
{
	std::mt19937 random(5);
	// Up to 300 bytes: across where the folding of long buffers takes over
	// (64 bytes) and its 64- and 16-byte steps.
	std::vector<unsigned char> bytes(300);
	for (unsigned char &byte : bytes) byte = static_cast<unsigned char>(random());
	for (size_t start = 0; start < 8; start++)
	{
		for (size_t length = 0; start + length <= bytes.size(); length++)
		{
			uint32_t crc;
			crc_begin(&crc);
			crc_update(&crc, bytes.data() + start, length);
			ASSERT_EQ(crc, bitwise_register(0xFFFFFFFF, bytes.data() + start, length)) << start << "+" << length;
		}
	}
}

} // namespace
