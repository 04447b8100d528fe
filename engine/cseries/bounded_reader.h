// bounded_reader.h: a cursor over one byte range that cannot read past it.
// Every reader of outside data (archives, BMP files, action texts) takes
// its bytes through one: each read checks the bytes left first, and a
// count or size taken from the data is checked against what remains before
// it sizes an allocation or an index. The first failed read marks the
// reader failed and every later read fails too, so a reader may read a
// whole record and test once at the end. A failed read of a value leaves
// it 0, a failed read of bytes leaves its destination alone (a count from
// bad data must not decide how much is written), and the cursor stays
// where it was.
#pragma once

#include <cstdint>

struct bounded_reader
{
	const uint8_t *begin;
	int32_t size;
	int32_t position; // 0..size
	bool failed;
};

// A reader over size bytes at data (a null or negative range reads nothing
// and fails).
bounded_reader bounded_reader_open(const void *data, int32_t size);

int32_t bounded_reader_remaining(const bounded_reader *reader);
// Whether count more bytes can be read (false for a negative count).
bool bounded_reader_can_read(const bounded_reader *reader, int32_t count);

// Moves the cursor to position in [0, size]; false (failed) outside it.
bool bounded_reader_seek(bounded_reader *reader, int32_t position);
bool bounded_reader_skip(bounded_reader *reader, int32_t count);

bool bounded_reader_bytes(bounded_reader *reader, void *destination, int32_t count);
bool bounded_reader_u8(bounded_reader *reader, uint8_t *value);
bool bounded_reader_big16(bounded_reader *reader, uint16_t *value);
bool bounded_reader_big32(bounded_reader *reader, uint32_t *value);
bool bounded_reader_little16(bounded_reader *reader, uint16_t *value);
bool bounded_reader_little32(bounded_reader *reader, uint32_t *value);

// A reader over the next count bytes, which this one then skips: the range
// of a nested chunk. On failure sub reads nothing.
bool bounded_reader_sub_range(bounded_reader *reader, int32_t count, bounded_reader *sub);
// A reader over [offset, offset + count) of the whole range, the cursor
// left alone: a block that a table names by offset and size.
bool bounded_reader_range_at(const bounded_reader *reader, int32_t offset, int32_t count, bounded_reader *sub);

// The next line: its text (not NUL-ended) and length without the LF, CR LF
// or lone CR that ends it; the last line may lack its end. False at the end
// of the range (not a failure).
bool bounded_reader_line(bounded_reader *reader, const char **text, int32_t *length);

// Whether count elements of element_size bytes lie in the bytes left and
// count is in [0, maximum]: the check of a count read from the data before
// it sizes anything. A false answer marks the reader failed.
bool bounded_reader_check_count(bounded_reader *reader, int32_t count, int32_t element_size, int32_t maximum);
