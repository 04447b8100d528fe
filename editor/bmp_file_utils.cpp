// bmp_file_utils.cpp: reading and writing 8-bit palette bitmaps.

#include "bmp_file_utils.h"

#include "message_text.h"

#include "cseries/bounded_reader.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

// The next count bytes of the range, or null (and the reader failed) when
// fewer are left.
static const uint8_t *next_bytes(bounded_reader *reader, int32_t count)
{
	bounded_reader bytes;
	// The pointer leads into the source range itself, so it is valid only as long as the caller's
	// data. The reader moves past the bytes.
	return bounded_reader_sub_range(reader, count, &bytes) ? bytes.begin : nullptr;
}

// RLE8: pairs of (count, index) runs; a zero count introduces end of row
// (0), end of picture (1), a move (2, dx, dy) or count literal pixels
// padded to an even length. Pixels never reached stay index 0.
static bool decode_rle8(bounded_reader *reader, bmp_picture *picture, const char *name, std::string *error)
{
	const int32_t width = picture->width, height = picture->height;
	int32_t x = 0, row = 0; // row counted in stored order (bottom-up)
	// Each pass either returns or consumes at least two bytes, so the loop ends on any input.
	for (;;)
	{
		const uint8_t *pair = next_bytes(reader, 2);
		if (!pair) return fail_with_message(error, message_text("%s is damaged: its compressed pixels end before the end-of-picture mark.", name));
		if (pair[0] > 0)
		{
			// The row is tested when pixels are drawn, not when a row ends, because the last row
			// may have its own end mark before the end of the picture. x never exceeds width: at
			// width 10 and x 8, a run of 2 fits and a run of 3 is refused.
			if (row >= height || pair[0] > width - x)
			{
				return fail_with_message(error, message_text("%s is damaged: a compressed run goes past the edge of the picture (row %d, column %d).", name, row, x));
			}
			memset(&picture->decoded[static_cast<size_t>(row) * width + x], pair[1], pair[0]);
			x += pair[0];
			continue;
		}
		switch (pair[1])
		{
		case 0:
			x = 0;
			row++;
			break;
		case 1:
			return true;
		case 2:
		{
			const uint8_t *delta = next_bytes(reader, 2);
			if (!delta) return fail_with_message(error, message_text("%s is damaged: its compressed pixels end inside a move.", name));
			// A move may land exactly on the right or top edge, since nothing is drawn there yet;
			// a later run is checked again. Skipped pixels keep the 0 they were allocated with.
			if (delta[0] > width - x || delta[1] > height - row)
			{
				return fail_with_message(error, message_text("%s is damaged: a compressed move goes past the edge of the picture.", name));
			}
			x += delta[0];
			row += delta[1];
			break;
		}
		default:
		{
			// Values 0 to 2 are taken by the marks above, so a literal run holds 3 to 255 pixels.
			int32_t count = pair[1];
			if (row >= height || count > width - x)
			{
				return fail_with_message(error, message_text("%s is damaged: a run of literal pixels goes past the edge of the picture (row %d, column %d).", name,
					row, x));
			}
			// Three literals occupy four bytes and four also occupy four. Only the real count is
			// copied, but a missing padding byte still fails the read.
			const uint8_t *literal = next_bytes(reader, count + (count & 1));
			if (!literal) return fail_with_message(error, message_text("%s is damaged: its compressed pixels end inside a run of literal pixels.", name));
			memcpy(&picture->decoded[static_cast<size_t>(row) * width + x], literal, static_cast<size_t>(count));
			x += count;
			break;
		}
		}
	}
}

bool bmp_read(const uint8_t *data, size_t size, const char *name, bmp_picture *picture, std::string *error)
{
	// The reader's positions are 32-bit; no map picture comes near that size.
	if (size > INT32_MAX) return fail_with_message(error, message_text("%s is %zu bytes long, too large for a picture.", name, size));
	// Null data is opened as an empty range, which then fails at the signature like any file that
	// is too short.
	bounded_reader reader = bounded_reader_open(data, data ? static_cast<int32_t>(size) : 0);
	uint16_t signature;
	uint32_t file_size, reserved, pixel_offset;
	bounded_reader_little16(&reader, &signature);
	bounded_reader_little32(&reader, &file_size);
	bounded_reader_little32(&reader, &reserved);
	bounded_reader_little32(&reader, &pixel_offset);
	// One test of the failed flag covers the four reads above, and it comes first so that the
	// signature is looked at only when it was read. Low byte first, the letters B and M make
	// 0x4D42.
	if (reader.failed || signature != ('B' | 'M' << 8)) return fail_with_message(error, message_text(BMP_NOT_VALID_FORMAT, name));

	uint32_t header_size;
	if (!bounded_reader_little32(&reader, &header_size)) return fail_with_message(error, message_text("%s is damaged: it ends inside its headers.", name));
	if (header_size != BMP_INFO_HEADER_SIZE && header_size != BMP_V4_INFO_HEADER_SIZE && header_size != BMP_V5_INFO_HEADER_SIZE)
	{
		if (header_size < BMP_INFO_HEADER_SIZE) return fail_with_message(error, BMP_ONLY_8_BIT_MESSAGE);
		return fail_with_message(error, message_text("%s has an info header of %u bytes; only 40, 108 and 124 are known.", name, header_size));
	}
	uint32_t raw_width, raw_height, compression, image_size, x_resolution, y_resolution, colors_used;
	uint16_t planes, depth;
	bounded_reader_little32(&reader, &raw_width);
	bounded_reader_little32(&reader, &raw_height);
	bounded_reader_little16(&reader, &planes);
	bounded_reader_little16(&reader, &depth);
	bounded_reader_little32(&reader, &compression);
	bounded_reader_little32(&reader, &image_size);
	bounded_reader_little32(&reader, &x_resolution);
	bounded_reader_little32(&reader, &y_resolution);
	bounded_reader_little32(&reader, &colors_used);
	// The palette follows the info header, whichever size it has.
	if (!bounded_reader_seek(&reader, BMP_FILE_HEADER_SIZE + static_cast<int32_t>(header_size)))
	{
		return fail_with_message(error, message_text("%s is damaged: it ends inside its headers.", name));
	}
	if (planes != 1 || depth != 8 || (compression != BMP_COMPRESSION_NONE && compression != BMP_COMPRESSION_RLE8)) return fail_with_message(error, BMP_ONLY_8_BIT_MESSAGE);

	// Height is signed in the file: a raw 4294967232 is -64, meaning 64 rows stored top-down.
	int32_t width = static_cast<int32_t>(raw_width), stored_height = static_cast<int32_t>(raw_height);
	// These limits must hold before the height is negated, as INT32_MIN has no positive
	// counterpart in 32 bits.
	if (width <= 0 || stored_height == 0 || stored_height == INT32_MIN || width > BMP_MAXIMUM_SIDE || stored_height > BMP_MAXIMUM_SIDE ||
		stored_height < -BMP_MAXIMUM_SIDE)
	{
		return fail_with_message(error, message_text("%s has dimensions %dx%d, which no picture can have (each side from 1 to %d).", name, width, stored_height,
			BMP_MAXIMUM_SIDE));
	}
	bool top_down = stored_height < 0;
	int32_t height = top_down ? -stored_height : stored_height;
	if (top_down && compression == BMP_COMPRESSION_RLE8)
	{
		return fail_with_message(error, message_text("%s is damaged: a compressed picture can't store its rows top-down.", name));
	}

	// Entries the palette holds: colors used, or 256 when that is 0.
	if (colors_used > BMP_MAXIMUM_PALETTE_ENTRIES)
	{
		return fail_with_message(error, message_text("%s is damaged: its palette claims %u colors; an 8-bit palette has at most 256.", name, colors_used));
	}
	int32_t palette_count = colors_used ? static_cast<int32_t>(colors_used) : BMP_MAXIMUM_PALETTE_ENTRIES;
	const uint8_t *palette_bytes = next_bytes(&reader, palette_count * BMP_PALETTE_ENTRY_SIZE);
	if (!palette_bytes) return fail_with_message(error, message_text("%s is damaged: it ends inside its palette of %d colors.", name, palette_count));
	int32_t palette_end = reader.position;
	// A gap between palette and pixels is allowed, an overlap is not. With a 40-byte header and
	// 256 colours the pixels can begin at byte 1078 at the earliest. The upper bound also makes
	// the cast to a signed position below lossless.
	if (pixel_offset < static_cast<uint32_t>(palette_end) || pixel_offset > static_cast<uint32_t>(reader.size))
	{
		return fail_with_message(error, message_text("%s is damaged: its pixels are said to begin at byte %u, outside bytes %d to %d of the file.", name,
			pixel_offset, palette_end, reader.size));
	}

	// The picture is first written here, once the headers have passed. Later checks can still
	// fail, so its rows may be used only after a true return.
	memset(picture->palette, 0, sizeof(picture->palette));
	memcpy(picture->palette, palette_bytes, static_cast<size_t>(palette_count) * BMP_PALETTE_ENTRY_SIZE);
	picture->palette_count = palette_count;
	picture->width = width;
	picture->height = height;
	picture->top_down = top_down;
	picture->decoded.clear();
	bounded_reader_seek(&reader, static_cast<int32_t>(pixel_offset));

	if (compression == BMP_COMPRESSION_NONE)
	{
		// Rows are padded to four bytes.
		int64_t row_bytes = (static_cast<int64_t>(width) + 3) & ~static_cast<int64_t>(3);
		int64_t needed = row_bytes * height - (row_bytes - width); // the last row's padding may be missing
		int32_t remaining = bounded_reader_remaining(&reader);
		if (needed > remaining)
		{
			return fail_with_message(error, message_text("%s is damaged: it holds %d bytes of pixels where a %dx%d picture needs %lld.", name, remaining, width,
				height, static_cast<long long>(needed)));
		}
		// No pixels are copied, so the caller must keep the file's bytes for as long as the
		// picture is used. The cast fits because needed is at most remaining.
		picture->first_row = next_bytes(&reader, static_cast<int32_t>(needed));
		picture->row_bytes = static_cast<int32_t>(row_bytes);
		return true;
	}

	int64_t pixel_count = static_cast<int64_t>(width) * height;
	// A compressed file's length says little about its picture's size, so the claimed size is
	// limited before allocating. At width 65536, 4096 rows just pass.
	if (pixel_count > BMP_MAXIMUM_DECODED_PIXELS)
	{
		return fail_with_message(error, message_text("%s is a compressed %dx%d picture; at most %d pixels can be decompressed.", name, width, height,
			BMP_MAXIMUM_DECODED_PIXELS));
	}
	try
	{
		picture->decoded.assign(static_cast<size_t>(pixel_count), 0);
	}
	catch (const std::bad_alloc &)
	{
		return fail_with_message(error, message_text("There is not enough memory to read the %dx%d picture %s.", width, height, name));
	}
	if (!decode_rle8(&reader, picture, name, error)) return false;
	// Decoded rows are packed without padding, so they lie width bytes apart. A copy of the
	// picture would still point into this one's buffer.
	picture->first_row = picture->decoded.data();
	picture->row_bytes = width;
	return true;
}

const uint8_t *bmp_row(const bmp_picture *picture, int32_t v)
{
	// In a bottom-up picture of 100 rows, row 0 from the top is stored row 99.
	int32_t stored = picture->top_down ? v : picture->height - 1 - v;
	return picture->first_row + static_cast<size_t>(stored) * picture->row_bytes;
}

static void put_u16(uint8_t *bytes, uint32_t value)
{
	bytes[0] = static_cast<uint8_t>(value);
	bytes[1] = static_cast<uint8_t>(value >> 8);
}

static void put_u32(uint8_t *bytes, uint32_t value)
{
	// Low half first, low byte first, whatever the machine's byte order: 1078 is stored as 36 04
	// 00 00 in hexadecimal.
	put_u16(bytes, value & 0xFFFF);
	put_u16(bytes + 2, value >> 16);
}

bool bmp_begin(std::vector<uint8_t> *file, int32_t width, int32_t height, const bmp_color palette[BMP_MAXIMUM_PALETTE_ENTRIES])
{
	if (width <= 0 || height <= 0 || width % 4 || width > BMP_MAXIMUM_SIDE || height > BMP_MAXIMUM_SIDE) return false;
	size_t pixel_bytes = static_cast<size_t>(width) * height;
	// The header keeps the file size in 32 bits, so a 65536 x 65536 picture is refused although
	// each side is within its limit.
	if (pixel_bytes > UINT32_MAX - BMP_WRITTEN_PIXEL_OFFSET) return false;
	try
	{
		// The zero fill also sets the header fields not written below: compression 0 means none,
		// and colours used 0 means a full palette of 256.
		file->assign(BMP_WRITTEN_PIXEL_OFFSET + pixel_bytes, 0);
	}
	catch (const std::bad_alloc &)
	{
		return false;
	}
	uint8_t *bytes = file->data();
	bytes[0] = 'B';
	bytes[1] = 'M';
	put_u32(bytes + 2, static_cast<uint32_t>(file->size()));
	put_u32(bytes + 10, BMP_WRITTEN_PIXEL_OFFSET);
	uint8_t *info = bytes + BMP_FILE_HEADER_SIZE;
	put_u32(info, BMP_INFO_HEADER_SIZE);
	put_u32(info + 4, static_cast<uint32_t>(width));
	put_u32(info + 8, static_cast<uint32_t>(height));
	put_u16(info + 12, 1);
	put_u16(info + 14, 8);
	memcpy(info + BMP_INFO_HEADER_SIZE, palette, BMP_MAXIMUM_PALETTE_ENTRIES * BMP_PALETTE_ENTRY_SIZE);
	return true;
}

uint8_t *bmp_begin_row(std::vector<uint8_t> *file, int32_t width, int32_t height, int32_t v)
{
	// Width and height must be those given to bmp_begin. At 64 x 100, row 0 begins at 1078 + 99 *
	// 64 = 7414. Resizing the vector invalidates the pointer.
	return file->data() + BMP_WRITTEN_PIXEL_OFFSET + static_cast<size_t>(height - 1 - v) * width;
}

void bmp_grey_ramp(bmp_color palette[BMP_MAXIMUM_PALETTE_ENTRIES])
{
	for (int index = 0; index < BMP_MAXIMUM_PALETTE_ENTRIES; index++)
	{
		uint8_t level = static_cast<uint8_t>(index);
		palette[index] = {level, level, level, 0};
	}
}

bool bmp_read_file(const char *path, size_t maximum_size, std::vector<uint8_t> *data, std::string *error)
{
	FILE *stream = fopen(path, "rb");
	if (!stream) return fail_with_message(error, message_text("Couldn't open %s: %s.", path, strerror(errno)));
	bool read = false;
	// Stays -1 unless both the seek and ftell succeed, so either failure reaches the same message.
	long size = -1;
	if (fseek(stream, 0, SEEK_END) == 0) size = ftell(stream);
	if (size < 0 || fseek(stream, 0, SEEK_SET) != 0) fail_with_message(error, message_text("Couldn't read %s: %s.", path, strerror(errno)));
	else if (static_cast<unsigned long>(size) > maximum_size) fail_with_message(error, message_text("%s is %ld bytes long, more than a map picture can be (%zu).", path, size, maximum_size));
	else
	{
		// Caught here so that a failed allocation still reaches the fclose below.
		try
		{
			data->resize(static_cast<size_t>(size));
			// An empty file counts as read, since 0 bytes are asked for and 0 arrive. A short read
			// without a stream error is reported as ending early.
			read = fread(data->data(), 1, data->size(), stream) == data->size();
			if (!read) fail_with_message(error, message_text("Couldn't read %s: %s.", path, ferror(stream) ? strerror(errno) : "it ended early"));
		}
		catch (const std::bad_alloc &)
		{
			fail_with_message(error, message_text("There is not enough memory to read %s (%ld bytes).", path, size));
		}
	}
	fclose(stream);
	return read;
}

bool bmp_write_file(const char *path, const std::vector<uint8_t> &data, std::string *error)
{
	// The picture replaces a picture: a link, a pipe or a device at the path
	// is the user's, and the rename below would remove it.
	std::error_code status_error;
	// symlink_status examines a link itself rather than its target, so a link to a regular file is
	// refused too.
	std::filesystem::file_type type = std::filesystem::symlink_status(path, status_error).type();
	if (type != std::filesystem::file_type::none && type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular)
	{
		return fail_with_message(error, message_text("Won't write %s: it is not a regular file.", path));
	}
	// A fresh name beside the target, never one that already exists.
	std::string partial;
	FILE *stream = nullptr;
	for (int attempt = 0; attempt < 100 && !stream; attempt++)
	{
		partial = message_text("%s.%d.partial", path, attempt);
		// The x mode makes fopen fail if the name exists; only that error moves on to the next
		// number, as from map.bmp.0.partial to map.bmp.1.partial. Being in the target's folder,
		// the file can be renamed without crossing file systems.
		stream = fopen(partial.c_str(), "wbx");
		if (!stream && errno != EEXIST) break;
	}
	if (!stream) return fail_with_message(error, message_text("Couldn't create a file beside %s: %s.", path, strerror(errno)));
	bool written = fwrite(data.data(), 1, data.size(), stream) == data.size();
	// Buffered bytes may fail only at the flush or the close, so both are checked. The first
	// failure's errno is kept, since later calls can overwrite it.
	int write_errno = errno;
	if (fflush(stream) != 0 && written)
	{
		written = false;
		write_errno = errno;
	}
	if (fclose(stream) != 0 && written)
	{
		written = false;
		write_errno = errno;
	}
	if (!written)
	{
		remove(partial.c_str());
		return fail_with_message(error, message_text("Couldn't write %s: %s.", path, strerror(write_errno)));
	}
	if (rename(partial.c_str(), path) != 0)
	{
		// Saved first because remove may change errno before the message is made.
		int rename_errno = errno;
		remove(partial.c_str());
		return fail_with_message(error, message_text("Couldn't write %s: %s.", path, strerror(rename_errno)));
	}
	return true;
}
