// data_encoding.cpp: the bounded sequential writer and reader.

#include "data_encoding.h"

#include "cseries/cseries.h"
#include "tag_file_definitions.h"

#include <cstring>

// Packs structures and strings one after another into a caller's buffer and reads them back,
// converting byte order in place. A begin call binds the buffer and sets the offset to 0; each
// later call checks its size against the bytes left, works at the offset and moves it on. Reads
// must follow the order and sizes of the writes, since apart from an array's count nothing in the
// buffer describes its contents. The buffer stays the caller's, and decoded pointers point into
// it.
void encode_begin(data_encoding_state *state, void *buffer, int16_t buffer_size)
{
	if (!VCHECK(state)) return;
	*state = {};
	VCHECK(buffer);
	VCHECK(buffer_size>=0);
	// A state that failed its checks holds an empty buffer, so every write
	// fails cleanly.
	if (!buffer || buffer_size < 0) return;
	state->buffer = static_cast<unsigned char *>(buffer);
	state->buffer_size = buffer_size;
}

// The bytes left after the offset; 0 for a state out of its invariant.
static int32_t bytes_left(const data_encoding_state *state)
{
	if (!state->buffer || state->offset < 0 || state->offset > state->buffer_size) return 0;
	return state->buffer_size - state->offset;
}

int32_t encode_structures(data_encoding_state *state, const void *source, int32_t structure_size, int32_t count, const bs_definition *definition)
{
	if (!VCHECK(state && definition)) return 0;
	if (!VCHECK(structure_size>=0 && count>=0)) return 0;
	// The product is taken in 64 bits, because two large int32_t values could overflow and slip
	// past the bounds check.
	int64_t structures_size = static_cast<int64_t>(structure_size) * count;
	// Nothing to write is not an error, so source may be null when count or structure_size is 0.
	if (!structures_size) return 0;
	if (!VCHECK(source)) return 0;
	// The second test also catches a state without a buffer or with an offset out of range, for
	// which bytes_left gives 0.
	if (!VCHECK(state->offset + structures_size<=state->buffer_size) || structures_size > bytes_left(state)) return 0;

	unsigned char *destination = state->buffer + state->offset;
	memcpy(destination, source, static_cast<size_t>(structures_size));
	// The swap runs on the copy, so the caller's source stays in memory order.
	byte_swap_data(definition->name, destination, structure_size, count, definition->codes);
	// The narrowing is sound because the new offset is at most buffer_size, itself an int16_t.
	state->offset = static_cast<int16_t>(state->offset + structures_size);
	return static_cast<int32_t>(structures_size);
}

int32_t encode_array(data_encoding_state *state, const void *source, int16_t count, int32_t size, const bs_definition *definition)
{
	if (!VCHECK(state && definition)) return 0;
	if (!VCHECK(size>=0 && count>=0)) return 0;
	// Check the whole array first, so a header is never left without its
	// elements.
	int64_t structures_size = static_cast<int64_t>(sizeof(encoded_array_header)) + static_cast<int64_t>(size) * count;
	if (!VCHECK(state->offset + structures_size<=state->buffer_size) || structures_size > bytes_left(state)) return 0;

	encoded_array_header header = {count};
	int32_t written = encode_structures(state, &header, sizeof(header), 1, &encoded_array_header_definition);
	return written + encode_structures(state, source, size, count, definition);
}

int32_t encode_string(data_encoding_state *state, const char *text, int32_t maximum_length)
{
	if (!VCHECK(state && text)) return 0;
	if (!VCHECK(maximum_length>=0)) return 0;
	// strnlen stops at maximum_length, so text need not be terminated within that range; longer
	// text is cut, not refused.
	int64_t string_length = static_cast<int64_t>(strnlen(text, static_cast<size_t>(maximum_length)));
	if (!VCHECK(state->offset+string_length+1<=state->buffer_size) || string_length + 1 > bytes_left(state)) return 0;

	unsigned char *destination = state->buffer + state->offset;
	memcpy(destination, text, static_cast<size_t>(string_length));
	destination[string_length] = 0;
	state->offset = static_cast<int16_t>(state->offset + string_length + 1);
	return static_cast<int32_t>(string_length + 1);
}

void decode_begin(data_encoding_state *state, void *buffer, int16_t size)
{
	encode_begin(state, buffer, size);
}

void *decode_structures(data_encoding_state *state, int32_t count, int32_t structure_size, const bs_definition *definition)
{
	if (!VCHECK(state && definition)) return nullptr;
	// Counts come from the data being read: a bad one is no programming error.
	if (count < 0 || structure_size < 0) return nullptr;
	int64_t structures_size = static_cast<int64_t>(structure_size) * count;
	// A count of 0 passes and returns the current position, so null always means failure.
	if (structures_size > bytes_left(state) || !state->buffer) return nullptr;

	unsigned char *structures = state->buffer + state->offset;
	// Each structure must be decoded only once: the swap changes the buffer itself, and a second
	// pass over the same bytes would swap them back.
	byte_swap_data(definition->name, structures, structure_size, count, definition->codes);
	state->offset = static_cast<int16_t>(state->offset + structures_size);
	return structures;
}

const char *decode_string(data_encoding_state *state, int32_t maximum_length)
{
	if (!VCHECK(state)) return nullptr;
	if (maximum_length < 0 || !state->buffer) return nullptr;
	int64_t available = bytes_left(state);
	// One byte beyond maximum_length is searched to leave room for the NUL. With a maximum of 5,
	// "hello" is found by searching 6 bytes and moves the offset by 6; with only 4 bytes left,
	// just those 4 are searched.
	int64_t searched = static_cast<int64_t>(maximum_length) + 1 < available ? static_cast<int64_t>(maximum_length) + 1 : available;
	const char *text = reinterpret_cast<const char *>(state->buffer + state->offset);
	const void *end = memchr(text, 0, static_cast<size_t>(searched));
	if (!end) return nullptr;

	state->offset = static_cast<int16_t>(state->offset + (static_cast<const char *>(end) - text) + 1);
	return text;
}
