// bitmaps.h: the in-memory form of a collection's bitmaps and the helpers
// that measure stored bitmaps.
//
// Stored bitmap ("bitmap data", 52 bytes; codes: 2-byte ×9, 30, 4):
//
//   offset  size  meaning
//        0     2  width (negative taken as 0)
//        2     2  height (negative taken as 0)
//        4     2  bytes_per_row (unencoded rows)
//        6     2  flags (below)
//        8     2  pixel_depth: 8 or 16
//       10     2  width_bits: log2 of a power-of-two width
//       12     2  height_bits
//       14     2  pixel_upshift: 0 for 8 bits, 1 for 16
//       16     2  encoding: 0 in collections
//       18    30  run-time (0 on disk)
//       48     4  first row address (placeholder on disk)
//
// With _bitmap_single_address_flag the pixels follow the 52 bytes; without
// it a table of height 32-bit placeholders follows the first 48 bytes and
// the pixels come after it. Span-encoded rows (_1bit_transparency_encoded_flag,
// which needs _word_aligned_encoding_flag): 16-bit span_count, 16-bit
// pixel_count, span_count × (16-bit start, 16-bit end, end exclusive), then
// pixel_count pixels, then one pad byte when the row's length is odd.
#pragma once

#include <cstdint>

enum
{
	BITMAP_HEADER_SIZE = 52,
	BITMAP_ROW_TABLE_OFFSET = 48,
	BITMAP_SPAN_HEADER_SIZE = 4,
	BITMAP_ENCODED_SPAN_SIZE = 4,
	NUMBER_OF_BITMAP_ENCODINGS = 10,
	PIXEL8_BITS = 8,
	PIXEL16_BITS = 16,
	PIXEL8_MAXIMUM_COLORS = 256,
};

// bitmap flags
enum
{
	_power_of_two_flag = 0x0001,
	_bitmap_has_transparency_flag = 0x0002,
	_1bit_transparency_encoded_flag = 0x0004,
	_bitmap_alpha_nibble_flag = 0x0008,
	_bitmap_alpha_nibble_other_flag = 0x0010,
	_bitmap_single_address_flag = 0x0020,
	_word_aligned_encoding_flag = 0x0040,
	_bitmap_landscape_texture_flag = 0x0080,
	_bitmap_protected_flag = 0x0400,
	_bitmap_brightness_from_colors_flag = 0x0800,
	_bitmap_looked_at_flag = 0x2000, // run-time
};

// A prepared bitmap. rows[r] is the start of row r: its pixels when
// unencoded, its span header when span-encoded. All pointers lie inside the
// owning collection's data block.
struct bitmap_data
{
	int16_t width;
	int16_t height;
	int16_t bytes_per_row;
	uint16_t flags;
	int16_t pixel_depth;
	int16_t width_bits;
	int16_t height_bits;
	int16_t pixel_upshift;
	int16_t encoding;
	int16_t hardware_width;
	int16_t hardware_height;
	int16_t hardware_width_bits;
	int16_t hardware_height_bits;
	int16_t collection_index;
	int16_t bitmap_index;
	uint8_t *header; // the stored header, memory order
	uint8_t **rows;  // height entries
};

// Span row helpers: read in memory order (the collection converts them).
struct bitmap_span_header
{
	int16_t span_count;
	int16_t pixel_count;
};

struct bitmap_encoded_span
{
	int16_t start;
	int16_t end; // exclusive
};

// Smallest power of two not below size (1 below 2) and its bit count.
int16_t bitmap_hardware_size(int16_t size, int16_t *bits);
// Bytes of a span-encoded row with these counts, padding included.
int32_t bitmap_encoded_row_size(int32_t span_count, int32_t pixel_count, int16_t pixel_upshift);
// Whether any pixel of an 8-bit bitmap has index 0 (span-encoded rows have
// transparency by construction: true).
bool bitmap_has_index_zero(const bitmap_data *bitmap);
// Serialises a prepared bitmap into its stored form (memory order) at
// buffer; returns the stored size, or NONE when it does not fit in
// buffer_size. A null buffer measures.
int32_t bitmap_store(const bitmap_data *bitmap, uint8_t *buffer, int32_t buffer_size);
