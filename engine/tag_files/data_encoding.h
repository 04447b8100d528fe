// data_encoding.h: a sequential writer and reader of structures (in disk
// order) and strings in a bounded buffer of at most 32767 bytes.
//
// Writing never goes past the buffer: a write that does not fit writes
// nothing, logs the failed check and returns 0. Reading never reads past the
// buffer: a read that does not fit returns null and leaves the offset alone.
#pragma once

#include "cseries/byte_swapping.h"

#include <cstdint>

struct data_encoding_state
{
	unsigned char *buffer;
	int16_t offset; // next byte to write or read; 0 <= offset <= buffer_size
	int16_t buffer_size;
};

void encode_begin(data_encoding_state *state, void *buffer, int16_t buffer_size);
// Copies count structures of structure_size bytes to the buffer and converts
// them to disk order there. Returns the bytes written (0 when none or when
// they do not fit).
int32_t encode_structures(data_encoding_state *state, const void *source, int32_t structure_size, int32_t count, const bs_definition *definition);
// The count as an encoded_array_header, then the elements; all or nothing.
int32_t encode_array(data_encoding_state *state, const void *source, int16_t count, int32_t size, const bs_definition *definition);
// At most maximum_length characters of text, then a NUL. Returns the bytes
// written, 0 when they do not fit.
int32_t encode_string(data_encoding_state *state, const char *text, int32_t maximum_length);

// Decoding converts the buffer in place, so it must be writable.
void decode_begin(data_encoding_state *state, void *buffer, int16_t size);
// The next count structures, converted to memory order inside the buffer
// (not necessarily aligned: copy fields out with memcpy), or null when fewer
// bytes remain.
void *decode_structures(data_encoding_state *state, int32_t count, int32_t structure_size, const bs_definition *definition);
// The next text inside the buffer, or null unless a NUL follows within
// maximum_length characters and within the buffer.
const char *decode_string(data_encoding_state *state, int32_t maximum_length);
