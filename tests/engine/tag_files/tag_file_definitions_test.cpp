// Tests of the tag store's byte-swapping definitions: sizes, the exact bytes
// each one reverses, and four-character codes landing in disk order.

#include "tag_files/tag_file_definitions.h"
#include "log_capture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Adds nothing to the base fixture, which supplies log_lines(). The first test uses it to check
// that swapping by these definitions logs nothing, since a description that fails to match its
// structure could otherwise go unnoticed.
class tag_file_definitions_test : public log_capture_test {};

struct definition_row
{
	const bs_definition *definition;
	const char *name;
	int32_t size;
	// Offsets count from the start of one structure. Bytes not listed must come through unchanged,
	// such as the name at 4 to 35 of a tag_header and its single-byte fields at 58 and 59.
	std::vector<std::pair<int, int>> reversed; // (first byte, width)
};

TEST_F(tag_file_definitions_test, each_definition_reverses_exactly_its_multibyte_fields)
{
	const definition_row rows[] = {
		{&tag_header_definition, "tag_header", 64, {{0, 2}, {36, 4}, {40, 4}, {44, 4}, {48, 4}, {52, 4}, {56, 2}, {60, 4}}},
		{&tag_file_header_definition, "tag_file_header", 128, {{0, 2}, {2, 2}, {100, 2}, {102, 2}, {104, 4}, {108, 4}, {112, 4}, {116, 4}, {124, 4}}},
		{&tag_file_entry_point_definition, "tag_file_entry_point", 112, {{0, 4}, {12, 4}}},
		{&encoded_array_header_definition, "encoded_array_header", 2, {{0, 2}}},
		{&encoded_plugin_header_definition, "encoded_plugin_header", 2, {{0, 2}}},
		{&encoded_plugin_data_definition, "encoded_plugin_data", 4, {{0, 4}}},
	};
	for (const definition_row &r : rows)
	{
		SCOPED_TRACE(r.name);
		EXPECT_STREQ(r.definition->name, r.name);
		EXPECT_EQ(r.definition->size, r.size);
		EXPECT_EQ(byte_swap_description_size(r.name, r.definition->codes), r.size) << "the description covers the structure exactly";

		// Two structures lie back to back, so a wrong step from one to the next shows as well as a
		// wrong field.
		std::vector<unsigned char> original(static_cast<size_t>(r.size) * 2);
		// Gives each byte its own value, so any misplaced byte is seen. The largest row has 2 *
		// 128 = 256 bytes: they run from 1 to 255 and the last wraps to 0, still without a repeat.
		for (size_t index = 0; index < original.size(); index++) original[index] = static_cast<unsigned char>(index + 1);
		std::vector<unsigned char> bytes = original;
		byte_swap_structures(r.definition, bytes.data(), 2);

		std::vector<unsigned char> expected = original;
		for (int structure = 0; structure < 2; structure++)
		{
			for (const auto &field : r.reversed)
			{
				// For the field {36, 4} of the second tag_header this is 1 * 64 + 36 = 100, so
				// bytes 100 to 103 are reversed.
				auto first = expected.begin() + structure * r.size + field.first;
				std::reverse(first, first + field.second);
			}
		}
		EXPECT_EQ(bytes, expected);
	}
	EXPECT_TRUE(log_lines().empty());
}

TEST_F(tag_file_definitions_test, fields_sit_at_their_documented_offsets)
{
	EXPECT_EQ(offsetof(tag_header, name), 4u);
	EXPECT_EQ(offsetof(tag_header, group_tag), 36u);
	EXPECT_EQ(offsetof(tag_header, user_data), 52u);
	EXPECT_EQ(offsetof(tag_header, version), 56u);
	EXPECT_EQ(offsetof(tag_header, install_level), 58u);
	EXPECT_EQ(offsetof(tag_header, owner_index), 59u);
	EXPECT_EQ(offsetof(tag_header, signature), 60u);
	EXPECT_EQ(offsetof(tag_file_header, url), 36u);
	EXPECT_EQ(offsetof(tag_file_header, entry_point_count), 100u);
	EXPECT_EQ(offsetof(tag_file_header, checksum), 104u);
	EXPECT_EQ(offsetof(tag_file_header, header_checksum), 116u);
	EXPECT_EQ(offsetof(tag_file_header, signature), 124u);
	EXPECT_EQ(offsetof(tag_file_entry_point, user_data), 12u);
	EXPECT_EQ(offsetof(tag_file_entry_point, name), 16u);
	EXPECT_EQ(offsetof(tag_file_entry_point, printable_name), 48u);
}

TEST_F(tag_file_definitions_test, a_tag_header_in_disk_order_reads_big_endian)
{
	tag_header header = {};
	header.identifier = 0x1234;
	strcpy(header.name, "gnarl");
	header.group_tag = FOUR_CHARACTER_CODE('m', 'e', 's', 'h');
	header.size = 0x00010203;
	header.version = -2;
	header.install_level = -1;
	header.owner_index = 0xFF;
	header.signature = FOUR_CHARACTER_CODE('v', 'a', 'e', '2');

	unsigned char bytes[64];
	// The copy is still in the machine's own order. The bytes expected below assume a
	// little-endian machine, where reversing a field puts its highest byte first.
	memcpy(bytes, &header, sizeof(bytes));
	byte_swap_structures(&tag_header_definition, bytes, 1);

	const unsigned char identifier[] = {0x12, 0x34};
	const unsigned char size[] = {0x00, 0x01, 0x02, 0x03};
	// -2 in 16 bits is 0xFFFE, so the high byte 0xFF comes first.
	const unsigned char version[] = {0xFF, 0xFE};
	EXPECT_EQ(memcmp(bytes + 0, identifier, 2), 0);
	// Six bytes take in the terminator, which shows that the text is neither reversed nor shifted.
	EXPECT_EQ(memcmp(bytes + 4, "gnarl", 6), 0);
	EXPECT_EQ(memcmp(bytes + 36, "mesh", 4), 0);
	EXPECT_EQ(memcmp(bytes + 48, size, 4), 0);
	EXPECT_EQ(memcmp(bytes + 56, version, 2), 0);
	EXPECT_EQ(bytes[58], 0xFF);
	EXPECT_EQ(bytes[59], 0xFF);
	EXPECT_EQ(memcmp(bytes + 60, "vae2", 4), 0);

	tag_file_header file_header = {};
	file_header.signature = FOUR_CHARACTER_CODE('d', 'n', 'g', '2');
	// Swaps the structure in place. From here on its fields are in disk order and are only looked
	// at as bytes.
	byte_swap_structures(&tag_file_header_definition, &file_header, 1);
	EXPECT_EQ(memcmp(reinterpret_cast<unsigned char *>(&file_header) + 124, "dng2", 4), 0);
}

} // namespace
