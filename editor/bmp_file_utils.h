// bmp_file_utils.h: 8-bit palette Windows bitmaps, the files map makers
// paint map layers in. The writer makes one variant: 40-byte info header,
// 256-entry palette, rows bottom-up without compression. The reader takes
// what common image editors write: 40, 108 or 124-byte info headers,
// palettes of fewer than 256 entries, rows bottom-up or top-down, and
// run-length compression (RLE8). It works on a byte range in memory, checks
// every size, count and offset before using it and never reads past the
// range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum
{
	BMP_FILE_HEADER_SIZE = 14,
	BMP_INFO_HEADER_SIZE = 40,
	BMP_V4_INFO_HEADER_SIZE = 108,
	BMP_V5_INFO_HEADER_SIZE = 124,
	BMP_PALETTE_ENTRY_SIZE = 4,
	BMP_MAXIMUM_PALETTE_ENTRIES = 256,
	BMP_WRITTEN_PIXEL_OFFSET = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + BMP_MAXIMUM_PALETTE_ENTRIES * BMP_PALETTE_ENTRY_SIZE, // 1078
	// A side longer than this is refused before anything is allocated.
	BMP_MAXIMUM_SIDE = 65536,
	// Compressed pixels are decoded into a buffer of their own, at most this big.
	BMP_MAXIMUM_DECODED_PIXELS = 16384 * 16384,
	BMP_COMPRESSION_NONE = 0,
	BMP_COMPRESSION_RLE8 = 1,
};

#define BMP_NOT_VALID_FORMAT "%s is not a valid bitmap file!"
#define BMP_ONLY_8_BIT_MESSAGE "Drevlund only supports 8-bit uncompressed Windows bitmaps"

// One palette entry as stored: blue, green, red, reserved.
struct bmp_color
{
	uint8_t blue, green, red, reserved;
};

// A decoded picture. The pixel rows lie either in the caller's byte range
// (uncompressed files: no copy) or in decoded (RLE8 files); use bmp_row.
struct bmp_picture
{
	int32_t width;
	int32_t height; // always positive; top_down says how the file stored it
	bool top_down;
	int32_t palette_count; // entries the file holds; the rest are zero
	bmp_color palette[BMP_MAXIMUM_PALETTE_ENTRIES];
	const uint8_t *first_row; // the first stored row
	int32_t row_bytes;        // distance between stored rows
	std::vector<uint8_t> decoded;
};

// Reads a whole file held in data[0, size). name is the file's name for
// the messages. False with the user's message in error.
bool bmp_read(const uint8_t *data, size_t size, const char *name, bmp_picture *picture, std::string *error);

// Row v counted from the top of the picture (v < height).
const uint8_t *bmp_row(const bmp_picture *picture, int32_t v);

// Starts a file of width × height pixels (both positive, width a multiple
// of 4 so rows need no padding) in file: headers, the palette and a zeroed
// pixel area. False (nothing built) when the size does not fit.
bool bmp_begin(std::vector<uint8_t> *file, int32_t width, int32_t height, const bmp_color palette[BMP_MAXIMUM_PALETTE_ENTRIES]);
// Row v counted from the top of a file bmp_begin built.
uint8_t *bmp_begin_row(std::vector<uint8_t> *file, int32_t width, int32_t height, int32_t v);

// The grey ramp: entry i is (i, i, i, 0).
void bmp_grey_ramp(bmp_color palette[BMP_MAXIMUM_PALETTE_ENTRIES]);

// Reads a whole file into data; false with the reason in error. Files
// larger than maximum_size are refused before they are read.
bool bmp_read_file(const char *path, size_t maximum_size, std::vector<uint8_t> *data, std::string *error);
// Writes data to path by way of a file beside it, renamed over the target
// once complete, so a failure never leaves a truncated file where an old
// one stood. False with the reason in error.
bool bmp_write_file(const char *path, const std::vector<uint8_t> &data, std::string *error);
