// Fuzz harness for the data-encoding reader, which reads plugin lists from
// saved games and plugins.
//
// Input: byte 0 picks the mode.
//   even: the rest is a plugin list (a 16-bit count, then per plugin a 32-bit
//         checksum, a name of at most 31 characters and a url of at most 63,
//         each with its NUL). Whatever decodes is written again with our
//         writer and must give back exactly the bytes it was read from.
//   odd:  byte 1 is n (up to 32), the next n bytes are reads to perform, the
//         rest is the buffer. A read byte with bit 0 set reads a string of
//         at most (byte >> 1) characters; otherwise bits 1-3 pick one of
//         the six definitions and bits 4-7 the count of structures. Every
//         result is touched in full so a read past the buffer shows up
//         under AddressSanitizer.

#include "tag_files/data_encoding.h"
#include "tag_files/tag_file_definitions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const size_t MAXIMUM_BUFFER_SIZE = 32767;

const bs_definition *const definitions[] = {
	&tag_header_definition,
	&tag_file_header_definition,
	&tag_file_entry_point_definition,
	&encoded_array_header_definition,
	&encoded_plugin_header_definition,
	&encoded_plugin_data_definition,
};

volatile unsigned char sink;

void touch(const void *bytes, size_t size)
{
	const unsigned char *p = static_cast<const unsigned char *>(bytes);
	unsigned char sum = 0;
	for (size_t index = 0; index < size; index++) sum = static_cast<unsigned char>(sum + p[index]);
	sink = sum;
}

void fuzz_plugin_list(const uint8_t *data, size_t size)
{
	// The buffer is exactly the input, on the heap, so any overread is caught.
	std::vector<unsigned char> buffer(data, data + size);

	data_encoding_state reader;
	decode_begin(&reader, buffer.data(), static_cast<int16_t>(size));
	const void *header = decode_structures(&reader, 1, sizeof(encoded_plugin_header), &encoded_plugin_header_definition);
	if (!header) return;
	encoded_plugin_header count;
	memcpy(&count, header, sizeof(count));
	if (count.count < 0 || count.count > 16) return;

	unsigned char rewritten[MAXIMUM_BUFFER_SIZE];
	data_encoding_state writer;
	encode_begin(&writer, rewritten, sizeof(rewritten));
	encode_structures(&writer, &count, sizeof(count), 1, &encoded_plugin_header_definition);
	for (int plugin = 0; plugin < count.count; plugin++)
	{
		const void *checksum = decode_structures(&reader, 1, sizeof(encoded_plugin_data), &encoded_plugin_data_definition);
		if (!checksum) return;
		const char *name = decode_string(&reader, 31);
		if (!name) return;
		const char *url = decode_string(&reader, 63);
		if (!url) return;
		if (strlen(name) > 31 || strlen(url) > 63) abort();

		encoded_plugin_data plugin_data;
		memcpy(&plugin_data, checksum, sizeof(plugin_data));
		encode_structures(&writer, &plugin_data, sizeof(plugin_data), 1, &encoded_plugin_data_definition);
		encode_string(&writer, name, 31);
		encode_string(&writer, url, 63);
	}
	if (writer.offset != reader.offset || memcmp(rewritten, data, static_cast<size_t>(reader.offset)) != 0) abort();
}

void fuzz_reads(const uint8_t *data, size_t size)
{
	if (size < 2) return;
	size_t read_count = data[1] % 33;
	if (size < 2 + read_count) return;
	const uint8_t *reads = data + 2;
	size_t buffer_size = size - 2 - read_count;
	std::vector<unsigned char> buffer(reads + read_count, reads + read_count + buffer_size);

	data_encoding_state state;
	decode_begin(&state, buffer.data(), static_cast<int16_t>(buffer_size));
	for (size_t index = 0; index < read_count; index++)
	{
		uint8_t read = reads[index];
		int16_t before = state.offset;
		if (read & 1)
		{
			int32_t maximum = read >> 1;
			const char *text = decode_string(&state, maximum);
			if (text)
			{
				size_t length = strlen(text);
				if (static_cast<int32_t>(length) > maximum || state.offset != before + static_cast<int32_t>(length) + 1) abort();
			}
		}
		else
		{
			const bs_definition *definition = definitions[((read >> 1) & 7) % 6];
			int32_t count = read >> 4;
			void *structures = decode_structures(&state, count, definition->size, definition);
			if (structures) touch(structures, static_cast<size_t>(count) * static_cast<size_t>(definition->size));
		}
		if (state.offset < before || state.offset > state.buffer_size) abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1 || size - 1 > MAXIMUM_BUFFER_SIZE) return 0;
	if (data[0] & 1) fuzz_reads(data, size);
	else fuzz_plugin_list(data + 1, size - 1);
	return 0;
}
