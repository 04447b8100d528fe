// bounded_reader.cpp: one position check in front of every read.
#include "bounded_reader.h"

#include <cstring>

// Reads bytes, integers, lines and nested ranges from a block of memory through a cursor. Reads of
// fixed size go through take, which checks the count against the bytes left, advances the cursor,
// or sets the failed flag that blocks later reads. Lines and ranges by offset do their own checks.
// The reader doesn't own or copy the data, so the block must outlive it, its sub-readers and the
// line pointers it gives out.
bounded_reader bounded_reader_open(const void *data, int32_t size)
{
	bounded_reader reader = {static_cast<const uint8_t *>(data), size, 0, false};
	if (size < 0 || (size > 0 && !data))
	{
		reader.begin = nullptr;
		reader.size = 0;
		reader.failed = true;
	}
	return reader;
}

int32_t bounded_reader_remaining(const bounded_reader *reader)
{
	return reader->size - reader->position;
}

bool bounded_reader_can_read(const bounded_reader *reader, int32_t count)
{
	return !reader->failed && count >= 0 && count <= bounded_reader_remaining(reader);
}

// The one check: count more bytes, or the reader fails.
static const uint8_t *take(bounded_reader *reader, int32_t count)
{
	if (!bounded_reader_can_read(reader, count))
	{
		reader->failed = true;
		return nullptr;
	}
	const uint8_t *bytes = reader->begin + reader->position;
	reader->position += count;
	return bytes;
}

// Can go backwards as well as forwards. Position size is allowed and leaves 0 bytes to read. A
// seek can't revive a reader that has already failed.
bool bounded_reader_seek(bounded_reader *reader, int32_t position)
{
	if (reader->failed || position < 0 || position > reader->size)
	{
		reader->failed = true;
		return false;
	}
	reader->position = position;
	return true;
}

bool bounded_reader_skip(bounded_reader *reader, int32_t count)
{
	return take(reader, count) != nullptr;
}

bool bounded_reader_bytes(bounded_reader *reader, void *destination, int32_t count)
{
	const uint8_t *bytes = take(reader, count);
	if (!bytes) return false;
	if (count > 0) memcpy(destination, bytes, static_cast<size_t>(count));
	return true;
}

bool bounded_reader_u8(bounded_reader *reader, uint8_t *value)
{
	const uint8_t *bytes = take(reader, 1);
	*value = bytes ? bytes[0] : 0;
	return bytes != nullptr;
}

bool bounded_reader_big16(bounded_reader *reader, uint16_t *value)
{
	const uint8_t *bytes = take(reader, 2);
	*value = bytes ? static_cast<uint16_t>(bytes[0] << 8 | bytes[1]) : 0;
	return bytes != nullptr;
}

bool bounded_reader_big32(bounded_reader *reader, uint32_t *value)
{
	// Bytes are widened to 32 bits unsigned before the shift, as a byte promoted to int could
	// overflow at 24. Bytes 12 34 56 78 (hex) give 0x12345678.
	const uint8_t *bytes = take(reader, 4);
	*value = bytes ? static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 | static_cast<uint32_t>(bytes[2]) << 8 | bytes[3] : 0;
	return bytes != nullptr;
}

bool bounded_reader_little16(bounded_reader *reader, uint16_t *value)
{
	const uint8_t *bytes = take(reader, 2);
	*value = bytes ? static_cast<uint16_t>(bytes[1] << 8 | bytes[0]) : 0;
	return bytes != nullptr;
}

bool bounded_reader_little32(bounded_reader *reader, uint32_t *value)
{
	const uint8_t *bytes = take(reader, 4);
	*value = bytes ? static_cast<uint32_t>(bytes[3]) << 24 | static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[1]) << 8 | bytes[0] : 0;
	return bytes != nullptr;
}

bool bounded_reader_sub_range(bounded_reader *reader, int32_t count, bounded_reader *sub)
{
	// On failure sub is opened on a negative size, so it starts out failed and its own reads fail
	// too.
	const uint8_t *bytes = take(reader, count);
	*sub = bytes ? bounded_reader_open(bytes, count) : bounded_reader_open(nullptr, -1);
	return bytes != nullptr;
}

// A bad range fails only sub; this reader is const and stays usable, so a caller must test the
// result. An offset equal to size is accepted with count 0.
bool bounded_reader_range_at(const bounded_reader *reader, int32_t offset, int32_t count, bounded_reader *sub)
{
	// Compared as a difference so that offset + count cannot overflow.
	bool inside = !reader->failed && offset >= 0 && count >= 0 && offset <= reader->size && count <= reader->size - offset;
	*sub = inside ? bounded_reader_open(reader->begin + offset, count) : bounded_reader_open(nullptr, -1);
	return inside;
}

bool bounded_reader_line(bounded_reader *reader, const char **text, int32_t *length)
{
	*text = nullptr;
	*length = 0;
	// An empty line before this point still returns true with length 0, so only the result tells
	// the end of the range.
	if (reader->failed || reader->position >= reader->size) return false;
	const char *start = reinterpret_cast<const char *>(reader->begin + reader->position);
	int32_t remaining = bounded_reader_remaining(reader);
	// line counts the text and used adds its line break: for "ab", CR, LF, "cd", line is 2 and
	// used is 4, so the next call starts at "cd".
	int32_t line = 0;
	while (line < remaining && start[line] != '\n' && start[line] != '\r') line++;
	int32_t used = line;
	// CR LF is one line break; a lone CR or LF is one too, as a text editor shows it.
	if (used < remaining && start[used++] == '\r' && used < remaining && start[used] == '\n') used++;
	reader->position += used;
	*text = start;
	*length = line;
	return true;
}

// With 20 bytes left and elements of 8, a count of 2 fits and 3 fails. For element size 0 only
// maximum limits the count. The cursor doesn't move.
bool bounded_reader_check_count(bounded_reader *reader, int32_t count, int32_t element_size, int32_t maximum)
{
	// Divided rather than multiplied: count × element_size may not fit.
	bool fits = !reader->failed && count >= 0 && count <= maximum && element_size >= 0 &&
		(element_size == 0 || count <= bounded_reader_remaining(reader) / element_size);
	if (!fits) reader->failed = true;
	return fits;
}
