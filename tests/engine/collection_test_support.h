// collection_test_support.h: collections built by our own writer, stored as
// local tags, and the fixture that loads them through the collections cache.
#pragma once

#include "collection_writer.h"
#include "shapes.h"
#include "tag_files/tag_store_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Builds collections in memory, stores them as local tags and gives tests byte-level access to
// them. The helpers make a palette, patterned pixels or a small sprite set and pass it to the
// collection builders, which fill a byte vector that starts with the header. Tests measure that
// vector through collection_layout and the big-endian readers, or hand it to write_collection. The
// fixture starts the tag store, definitions and shapes before it opens a map, and takes them down
// in the opposite order.
const tag collection_group = TAG('.', '2', '5', '6');
const tag collection_reference_group = TAG('c', 'o', 'r', 'e');

// The bytes are widened before the shift, because a byte of 0x80 or more shifted by 24 would not
// fit a signed int. Nothing checks the range: offset + 3 must lie inside data.
inline uint32_t read_be32(const std::vector<uint8_t> &data, size_t offset)
{
	return (uint32_t(data[offset]) << 24) | (uint32_t(data[offset + 1]) << 16) | (uint32_t(data[offset + 2]) << 8) | data[offset + 3];
}

inline uint16_t read_be16(const std::vector<uint8_t> &data, size_t offset)
{
	return static_cast<uint16_t>((data[offset] << 8) | data[offset + 1]);
}

inline void write_be32(std::vector<uint8_t> *data, size_t offset, uint32_t value)
{
	for (int index = 0; index < 4; index++) (*data)[offset + index] = static_cast<uint8_t>(value >> (24 - 8 * index));
}

inline void write_be16(std::vector<uint8_t> *data, size_t offset, uint16_t value)
{
	(*data)[offset] = static_cast<uint8_t>(value >> 8);
	(*data)[offset + 1] = static_cast<uint8_t>(value);
}

// A palette with no two equal colours.
inline void test_palette(uint16_t colors[256][3])
{
	// Multiplying by 257 spreads a byte over 16 bits, so 255 becomes 65535. Red rises with the
	// index and by itself keeps the entries distinct.
	for (int index = 0; index < 256; index++)
	{
		colors[index][0] = static_cast<uint16_t>(index * 257);
		colors[index][1] = static_cast<uint16_t>((255 - index) * 257);
		colors[index][2] = static_cast<uint16_t>(((index * 7) & 255) * 257);
	}
}

// Texture then shadow of every submesh, 65536 bytes each.
inline std::vector<uint8_t> landscape_bitmaps(int32_t submesh_count, unsigned seed)
{
	std::string pattern = pattern_data(static_cast<size_t>(submesh_count) * 2 * 65536, seed);
	return std::vector<uint8_t>(pattern.begin(), pattern.end());
}

inline std::vector<uint8_t> landscape_collection(int32_t submesh_count, unsigned seed = 1)
{
	uint16_t colors[256][3];
	test_palette(colors);
	std::vector<uint8_t> bitmaps = landscape_bitmaps(submesh_count, seed);
	std::vector<uint8_t> data;
	// EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
	// a value.
	EXPECT_TRUE(collection_build_landscape(submesh_count, colors, bitmaps.data(), &data));
	return data;
}

// A small sprite collection: bitmap 0 is 3 × 2 unencoded with transparent
// pixels, bitmap 1 is 5 × 3 span-encoded, bitmap 2 is 200 × 4 unencoded
// without index 0 and bitmap 3 is 4 × 2 unencoded; three instances, one
// sequence of 2 views × 2 frames.
struct sprite_fixture
{
	uint16_t colors[4][3] = {{0, 0, 0}, {65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}};
	uint8_t small[6] = {1, 0, 2, 0, 3, 1};
	uint8_t encoded[15] = {0, 1, 1, 0, 2, /**/ 0, 0, 0, 0, 0, /**/ 3, 3, 0, 3, 3};
	// Must be declared before bitmaps, which takes wide.data() while the members are initialised
	// in order. The bitmaps point into this object, so a copied fixture would still refer to the
	// pixels of the first one.
	std::vector<uint8_t> wide = std::vector<uint8_t>(800, 2);
	uint8_t square[8] = {1, 2, 3, 1, 2, 3, 1, 2};
	collection_sprite_bitmap bitmaps[4] = {{"Small", 3, 2, small, false}, {"Encoded", 5, 3, encoded, true}, {"Wide", 200, 4, wide.data(), false},
		{"Square", 4, 2, square, false}};
	collection_sprite_instance instances[3] = {{0, 1, 2, false}, {1, 2, 3, true}, {2, 100, 4, false}};
	// Two views per frame: frame 0 uses instances 0 and 1, frame 1 uses 2 and 0.
	int16_t instance_indexes[4] = {0, 1, 2, 0};
	collection_sprite_sequence sequences[1] = {{"Walking", 2, 2, 3, instance_indexes}};

	// The result points at the fixture's arrays, so it must not outlive the fixture, and later
	// edits to them show through it.
	collection_sprite_source source() const
	{
		return collection_sprite_source{4, colors, 4, bitmaps, 3, instances, 1, sequences};
	}

	std::vector<uint8_t> build() const
	{
		collection_sprite_source input = source();
		std::vector<uint8_t> data;
		EXPECT_TRUE(collection_build_sprites(&input, &data));
		return data;
	}
};

// Offsets in the tag data of a built collection (header at 0, data block at 320).
struct collection_layout
{
	const std::vector<uint8_t> &data;
	// Stored offsets count from the end of the header. With two landscape submeshes, block(96)
	// gives 320 + 67872 = 68192.
	size_t block(size_t header_offset) const { return COLLECTION_HEADER_SIZE + read_be32(data, header_offset + 4); }
	size_t bitmap_reference(int index) const { return block(96) + static_cast<size_t>(index) * BITMAP_REFERENCE_SIZE; }
	size_t bitmap(int index) const { return COLLECTION_HEADER_SIZE + read_be32(data, bitmap_reference(index) + 64); }
	size_t sequence_reference(int index) const { return block(128) + static_cast<size_t>(index) * SEQUENCE_REFERENCE_SIZE; }
	size_t sequence(int index) const { return COLLECTION_HEADER_SIZE + read_be32(data, sequence_reference(index) + 64); }
};

class collections_test : public tag_store_test
{
protected:
	void SetUp() override
	{
		tag_store_test::SetUp();
		write_foundation();
		ASSERT_TRUE(start_store());
		definitions_reset_registry();
		shapes_start();
		collections_new_map();
	}

	void TearDown() override
	{
		collections_dispose_map();
		shapes_dispose();
		definitions_reset_registry();
		tag_store_test::TearDown();
	}

	// Starts the next map, so that collections are read again.
	void next_map()
	{
		collections_dispose_map();
		collections_new_map();
	}

	// The index goes by address to the later calls and is read again for the return value. A
	// user_data of 0 skips the call that sets it.
	static int32_t write_collection(const char *name, const std::vector<uint8_t> &data, int16_t version = COLLECTION_DEFINITION_VERSION,
		uint32_t user_data = 0)
	{
		int32_t tag_index = tag_file_new(collection_group, name, version);
		EXPECT_NE(tag_index, NONE);
		EXPECT_TRUE(tag_file_write(&tag_index, 0, static_cast<int32_t>(data.size()), data.data()));
		if (user_data) EXPECT_TRUE(tag_file_set_user_data(&tag_index, user_data));
		return tag_index;
	}

	static std::vector<uint8_t> tag_data(tag subgroup_tag)
	{
		std::string data = data_of(tag_file_find(collection_group, subgroup_tag));
		return std::vector<uint8_t>(data.begin(), data.end());
	}

	int count_containing(const std::string &text)
	{
		int count = 0;
		for (const std::string &line : log()) count += line.find(text) != std::string::npos;
		return count;
	}
};
