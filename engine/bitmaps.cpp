// bitmaps.cpp: measuring and storing prepared bitmaps.

#include "bitmaps.h"

#include "cseries/cseries.h"

#include <cstring>

// Measures bitmaps and copies a prepared one into a single contiguous block. Rows are reached
// through the bitmap's row pointers, and its flags decide whether a row is read as plain pixels or
// as a span header with its spans. bitmap_store sizes everything first and writes only once the
// total is known to fit, using the same row size function in both passes so that they agree.
int16_t bitmap_hardware_size(int16_t size, int16_t *bits)
{
	int16_t count = 0;
	// 32 bits wide because the doubling can reach 32768. A size of 100 ends at 128 with a count of
	// 7.
	int32_t hardware = 1;
	while (hardware < size)
	{
		hardware <<= 1;
		count++;
	}
	if (bits) *bits = count;
	// A size above 16384 rounds to 32768, which no 16-bit field holds; such a
	// bitmap keeps its own size.
	return hardware > 32767 ? size : static_cast<int16_t>(hardware);
}

int32_t bitmap_encoded_row_size(int32_t span_count, int32_t pixel_count, int16_t pixel_upshift)
{
	// Two spans and five 8-bit pixels take 4 + 8 + 5 = 17 bytes, padded to 18 so that the next row
	// starts on an even offset.
	int32_t size = BITMAP_SPAN_HEADER_SIZE + BITMAP_ENCODED_SPAN_SIZE * span_count + (pixel_count << pixel_upshift);
	return size + (size & 1);
}

static bitmap_span_header span_header_at(const uint8_t *row)
{
	// Copied out because a byte pointer promises no alignment for 16-bit reads.
	bitmap_span_header header;
	memcpy(&header, row, sizeof(header));
	return header;
}

bool bitmap_has_index_zero(const bitmap_data *bitmap)
{
	// Has to come before the loop, since encoded rows begin with span headers instead of pixels.
	if (bitmap->flags & _1bit_transparency_encoded_flag) return true;
	const int32_t pixel_size = 1 << bitmap->pixel_upshift;
	for (int16_t y = 0; y < bitmap->height; y++)
	{
		const uint8_t *row = bitmap->rows[y];
		for (int16_t x = 0; x < bitmap->width; x++)
		{
			const uint8_t *pixel = row + x * pixel_size;
			// A 16-bit pixel counts as zero only when both of its bytes are zero.
			if (!pixel[0] && (pixel_size == 1 || !pixel[1])) return true;
		}
	}
	return false;
}

int32_t bitmap_store(const bitmap_data *bitmap, uint8_t *buffer, int32_t buffer_size)
{
	if (bitmap->width < 0 || bitmap->height < 0 || bitmap->bytes_per_row < 0 || (bitmap->height && !bitmap->rows)) return NONE;
	const bool encoded = (bitmap->flags & _1bit_transparency_encoded_flag) != 0;
	// The row table starts at 48, inside the 52-byte header, and replaces its last four bytes: a
	// height of 10 puts the first row at 48 + 40 = 88.
	const int64_t first_row = (bitmap->flags & _bitmap_single_address_flag) ? int64_t(BITMAP_HEADER_SIZE) : BITMAP_ROW_TABLE_OFFSET + 4 * int64_t(bitmap->height);
	const int64_t row_bytes = int64_t(bitmap->width) << bitmap->pixel_upshift;
	if (!encoded && row_bytes > bitmap->bytes_per_row) return NONE;

	int64_t size = first_row;
	if (encoded)
	{
		for (int16_t y = 0; y < bitmap->height; y++)
		{
			bitmap_span_header header = span_header_at(bitmap->rows[y]);
			if (header.span_count < 0 || header.pixel_count < 0 || header.pixel_count > bitmap->width) return NONE;
			size += bitmap_encoded_row_size(header.span_count, header.pixel_count, bitmap->pixel_upshift);
		}
	}
	else
	{
		size += int64_t(bitmap->height) * bitmap->bytes_per_row;
	}
	if (size > INT32_MAX) return NONE;
	// Measuring comes after the checks, so a null buffer still gets NONE for a malformed bitmap.
	if (!buffer) return static_cast<int32_t>(size);
	if (size > buffer_size) return NONE;

	// Clears the run-time part of the header and the row address placeholders, which are not
	// filled in later.
	memset(buffer, 0, static_cast<size_t>(first_row));
	int16_t fields[9] = {bitmap->width, bitmap->height, bitmap->bytes_per_row, static_cast<int16_t>(bitmap->flags & ~_bitmap_looked_at_flag),
		bitmap->pixel_depth, bitmap->width_bits, bitmap->height_bits, bitmap->pixel_upshift, bitmap->encoding};
	memcpy(buffer, fields, sizeof(fields));
	int64_t offset = first_row;
	for (int16_t y = 0; y < bitmap->height; y++)
	{
		if (encoded)
		{
			bitmap_span_header header = span_header_at(bitmap->rows[y]);
			int32_t length = bitmap_encoded_row_size(header.span_count, header.pixel_count, bitmap->pixel_upshift);
			memmove(buffer + offset, bitmap->rows[y], static_cast<size_t>(length));
			offset += length;
		}
		else
		{
			memmove(buffer + offset, bitmap->rows[y], static_cast<size_t>(row_bytes));
			// The padding is written as zeros instead of being copied from the source row.
			memset(buffer + offset + row_bytes, 0, static_cast<size_t>(bitmap->bytes_per_row - row_bytes));
			offset += bitmap->bytes_per_row;
		}
	}
	return static_cast<int32_t>(size);
}
