// Tests of the data encoding: exact bytes of a plugin list written by the
// encoder, decoding it back, the boundaries of the buffer, and corrupted or
// truncated input that must be refused without reading past the buffer.

#include "tag_files/data_encoding.h"
#include "tag_files/tag_file_definitions.h"
#include "log_capture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct plugin
{
	uint32_t checksum;
	std::string name;
	std::string url;
};

// A plugin list as the tag store writes it: a count, then per plugin its
// checksum, its name (31 characters at most) and its url (63 at most).
int32_t encode_plugins(data_encoding_state *state, const std::vector<plugin> &plugins)
{
	// The count is stored in 16 bits, ahead of the records, because the reader has no other way to
	// know where the list ends.
	encoded_plugin_header header = {static_cast<int16_t>(plugins.size())};
	// The encoders return the bytes they wrote, or 0 when a piece does not fit. A refused piece
	// therefore shows only as a total that is too small.
	int32_t written = encode_structures(state, &header, sizeof(header), 1, &encoded_plugin_header_definition);
	for (const plugin &p : plugins)
	{
		encoded_plugin_data data = {p.checksum};
		written += encode_structures(state, &data, sizeof(data), 1, &encoded_plugin_data_definition);
		// The maximum leaves out the NUL, so a name takes up to 32 bytes and a longer one is cut
		// without an error.
		written += encode_string(state, p.name.c_str(), 31);
		written += encode_string(state, p.url.c_str(), 63);
	}
	return written;
}

// False as soon as a piece cannot be decoded.
bool decode_plugins(data_encoding_state *state, std::vector<plugin> *plugins)
{
	const void *header = decode_structures(state, 1, sizeof(encoded_plugin_header), &encoded_plugin_header_definition);
	if (!header) return false;
	encoded_plugin_header count;
	memcpy(&count, header, sizeof(count));
	// The count comes from the data and is checked before the loop trusts it. Without the lower
	// bound a count of -1 would skip the loop and pass as an empty list.
	if (count.count < 0 || count.count > 16) return false;
	for (int index = 0; index < count.count; index++)
	{
		const void *data = decode_structures(state, 1, sizeof(encoded_plugin_data), &encoded_plugin_data_definition);
		if (!data) return false;
		plugin p;
		// The strings have varying lengths, so a record can start at an odd offset: the second one
		// of two_plugins starts at byte 49. Copying the bytes works at any alignment.
		memcpy(&p.checksum, data, sizeof(p.checksum));
		const char *name = decode_string(state, 31);
		if (!name) return false;
		const char *url = decode_string(state, 63);
		if (!url) return false;
		p.name = name;
		p.url = url;
		// A plugin is added once all three of its parts are read. When a later one fails, those
		// before it stay in the vector, so callers must go by the return value.
		plugins->push_back(p);
	}
	return true;
}

// The second entry covers the short end: its empty url still takes one byte, the NUL.
const std::vector<plugin> two_plugins = {
	{0x11223344, "Vael Tournament", "www.example.org/tournament"},
	{0xA0B0C0D0, "x", ""},
};

// Built by hand rather than with the encoder, so that an error made alike in encoding and decoding
// still shows. The total is 2 + (4 + 16 + 27) + (4 + 2 + 1) = 56 bytes.
std::vector<unsigned char> expected_two_plugin_bytes()
{
	std::vector<unsigned char> bytes = {0x00, 0x02, 0x11, 0x22, 0x33, 0x44};
	for (char c : std::string("Vael Tournament")) bytes.push_back(static_cast<unsigned char>(c));
	bytes.push_back(0);
	for (char c : std::string("www.example.org/tournament")) bytes.push_back(static_cast<unsigned char>(c));
	bytes.push_back(0);
	bytes.insert(bytes.end(), {0xA0, 0xB0, 0xC0, 0xD0, 'x', 0, 0});
	return bytes;
}

// Somewhere to point an empty buffer at.
char empty_buffer;

class data_encoding_test : public log_capture_test {};

TEST_F(data_encoding_test, plugin_list_round_trip_writes_big_endian_bytes)
{
	// The filler differs from the zero bytes of the format, so a stray NUL written past the end is
	// noticed.
	std::vector<unsigned char> buffer(512, 0xEE);
	data_encoding_state state;
	encode_begin(&state, buffer.data(), 512);
	std::vector<unsigned char> expected = expected_two_plugin_bytes();
	EXPECT_EQ(encode_plugins(&state, two_plugins), static_cast<int32_t>(expected.size()));
	EXPECT_EQ(state.offset, static_cast<int16_t>(expected.size()));
	EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + static_cast<long>(expected.size())), expected);
	EXPECT_EQ(buffer[expected.size()], 0xEE) << "nothing written after the end";

	// The size given is that of the list and not the 512 bytes of the buffer, so the offset check
	// after decoding proves that the whole list was consumed.
	decode_begin(&state, buffer.data(), static_cast<int16_t>(expected.size()));
	std::vector<plugin> decoded;
	ASSERT_TRUE(decode_plugins(&state, &decoded));
	ASSERT_EQ(decoded.size(), 2u);
	for (size_t index = 0; index < 2; index++)
	{
		EXPECT_EQ(decoded[index].checksum, two_plugins[index].checksum);
		EXPECT_EQ(decoded[index].name, two_plugins[index].name);
		EXPECT_EQ(decoded[index].url, two_plugins[index].url);
	}
	EXPECT_EQ(state.offset, state.buffer_size);
	EXPECT_TRUE(log_lines().empty());
}

TEST_F(data_encoding_test, structures_are_copied_and_converted_in_the_buffer_only)
{
	tag_header header = {};
	header.group_tag = FOUR_CHARACTER_CODE('m', 'e', 's', 'h');
	header.size = 100;
	// Compared after encoding, to prove that the byte order was changed in the buffer and not in
	// the caller's structure.
	tag_header copy = header;
	unsigned char buffer[130];
	data_encoding_state state;
	encode_begin(&state, buffer, sizeof(buffer));
	EXPECT_EQ(encode_structures(&state, &header, sizeof(header), 1, &tag_header_definition), 64);
	EXPECT_EQ(memcmp(&header, &copy, sizeof(header)), 0) << "the source stays in memory order";
	// The group tag is a 32-bit number. Its letters read in order only when its high byte comes
	// first; a little-endian copy would read "hsem".
	EXPECT_EQ(memcmp(buffer + 36, "mesh", 4), 0);
	EXPECT_EQ(encode_structures(&state, &header, sizeof(header), 0, &tag_header_definition), 0) << "empty copy";
	EXPECT_EQ(state.offset, 64);

	decode_begin(&state, buffer, 64);
	const void *decoded = decode_structures(&state, 1, sizeof(tag_header), &tag_header_definition);
	ASSERT_NE(decoded, nullptr);
	EXPECT_EQ(memcmp(decoded, &header, sizeof(header)), 0);
	EXPECT_TRUE(log_lines().empty());
}

TEST_F(data_encoding_test, arrays_carry_their_count_and_are_written_whole_or_not_at_all)
{
	const encoded_plugin_data elements[3] = {{1}, {2}, {0x01020304}};
	// The count takes 2 bytes and each element 4, so three elements need 2 + 3 * 4 = 14 bytes.
	const unsigned char expected[] = {0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 1, 2, 3, 4};
	struct row { int16_t buffer_size; int32_t written; };
	// At sizes 13 and 2 the count alone would fit. It must still not be written, since a reader
	// would then expect elements that are not there.
	const row rows[] = {{14, 14}, {20, 14}, {13, 0}, {2, 0}, {0, 0}};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.buffer_size);
		clear_log();
		std::vector<unsigned char> buffer(32, 0xEE);
		data_encoding_state state;
		encode_begin(&state, buffer.data(), r.buffer_size);
		EXPECT_EQ(encode_array(&state, elements, 3, sizeof(encoded_plugin_data), &encoded_plugin_data_definition), r.written);
		EXPECT_EQ(state.offset, r.written);
		if (r.written) { EXPECT_EQ(memcmp(buffer.data(), expected, sizeof(expected)), 0); }
		// Starting at the written size, this covers the whole buffer for a refused array and so
		// catches a count left behind.
		for (size_t index = static_cast<size_t>(r.written); index < buffer.size(); index++) ASSERT_EQ(buffer[index], 0xEE) << index;
		// A refusal logs one assert and returns to the caller. The pattern accepts any line
		// number, so edits to the encoder do not break it.
		EXPECT_EQ(count_lines_matching(R"(tag_files/data_encoding, line #\d+: assert: state->offset \+ structures_size<=state->buffer_size)"), r.written ? 0 : 1);
	}
}

TEST_F(data_encoding_test, writes_fit_exactly_or_write_nothing)
{
	// The lambdas below capture nothing, which lets them convert to this plain function pointer. A
	// null line means that the log must stay empty.
	struct row { const char *what; int16_t buffer_size; int16_t start; int32_t (*write)(data_encoding_state *); int32_t written; const char *line; };
	const char *structures_line = R"(assert: state->offset \+ structures_size<=state->buffer_size)";
	const char *string_line = R"(assert: state->offset\+string_length\+1<=state->buffer_size)";
	auto four_bytes = [](data_encoding_state *state) {
		encoded_plugin_data data = {7};
		return encode_structures(state, &data, sizeof(data), 1, &encoded_plugin_data_definition);
	};
	auto text = [](data_encoding_state *state) { return encode_string(state, "abcdef", 31); };
	// The text is cut before its size is checked: "abc" and a NUL need 4 bytes, though the full
	// text would need 9.
	auto cut_text = [](data_encoding_state *state) { return encode_string(state, "abcdefgh", 3); };
	auto empty_text = [](data_encoding_state *state) { return encode_string(state, "", 31); };
	// The end of a write may equal the buffer size but not pass it: 6 + 4 = 10 fits in 10, 7 + 4 =
	// 11 does not. Empty text needs room for its NUL, so it fits at offset 4 of 5 and fails at
	// offset 5.
	const row rows[] = {
		{"structure exactly fits", 4, 0, four_bytes, 4, nullptr},
		{"structure one byte short", 3, 0, four_bytes, 0, structures_line},
		{"structure at the end", 10, 6, four_bytes, 4, nullptr},
		{"structure one past the end", 10, 7, four_bytes, 0, structures_line},
		{"text exactly fits", 7, 0, text, 7, nullptr},
		{"text one byte short", 6, 0, text, 0, string_line},
		{"text cut to its maximum", 4, 0, cut_text, 4, nullptr},
		{"empty text in the last byte", 5, 4, empty_text, 1, nullptr},
		{"empty text in a full buffer", 5, 5, empty_text, 0, string_line},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.what);
		clear_log();
		std::vector<unsigned char> buffer(16, 0xEE);
		data_encoding_state state;
		encode_begin(&state, buffer.data(), r.buffer_size);
		// Set directly to start in the middle of the buffer without encoding anything first.
		state.offset = r.start;
		EXPECT_EQ(r.write(&state), r.written);
		EXPECT_EQ(state.offset, r.start + r.written);
		for (size_t index = static_cast<size_t>(r.start + r.written); index < buffer.size(); index++) ASSERT_EQ(buffer[index], 0xEE) << index;
		if (r.line)
		{
			EXPECT_EQ(count_lines_matching(std::string(R"(tag_files/data_encoding, line #\d+: )") + r.line), 1);
		}
		else
		{
			EXPECT_TRUE(log_lines().empty());
		}
	}
}

TEST_F(data_encoding_test, begin_checks_its_buffer)
{
	data_encoding_state state;
	encode_begin(&state, nullptr, 8);
	// After a begin without a buffer, a write must be refused and not go through the null pointer.
	EXPECT_EQ(encode_string(&state, "a", 31), 0);
	unsigned char buffer[4];
	encode_begin(&state, buffer, -1);
	EXPECT_EQ(count_lines_matching(R"(tag_files/data_encoding, line #\d+: assert: buffer)"), 1);
	EXPECT_EQ(count_lines_matching(R"(tag_files/data_encoding, line #\d+: assert: buffer_size>=0)"), 1);
}

TEST_F(data_encoding_test, decode_string_needs_a_nul_within_its_maximum_and_the_buffer)
{
	// The rows keep a pointer into this string, so it must outlive them and stay unchanged.
	const std::string thirty_one(31, 'n');
	struct row { const char *what; std::string bytes; int32_t maximum; const char *text; };
	// The maximum counts characters without the NUL: 31 characters may have their NUL at index 31,
	// but one at index 32 comes too late. The NULs are appended as std::string(1, '\0') because a
	// "\0" literal would add nothing.
	const row rows[] = {
		{"31 characters and a NUL", thirty_one + std::string(1, '\0'), 31, thirty_one.c_str()},
		{"no NUL within 31 characters", thirty_one + "n" + std::string(1, '\0'), 31, nullptr},
		{"no NUL at all", "abc", 31, nullptr},
		{"NUL in the last byte", std::string("abc") + std::string(1, '\0'), 31, "abc"},
		{"empty text", std::string(1, '\0') + "zz", 31, ""},
		{"empty buffer", "", 31, nullptr},
		{"maximum 0", std::string(1, '\0'), 0, ""},
		{"maximum 0 with text", std::string("a") + std::string(1, '\0'), 0, nullptr},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.what);
		// Exactly the bytes of the row in a buffer of their own, so reading
		// one byte too far shows up under the sanitizers.
		std::vector<char> bytes(r.bytes.begin(), r.bytes.end());
		data_encoding_state state;
		// data() of an empty vector may be null, so the empty row points at a real byte and gives
		// a size of 0.
		decode_begin(&state, bytes.empty() ? static_cast<void *>(&empty_buffer) : bytes.data(), static_cast<int16_t>(bytes.size()));
		const char *text = decode_string(&state, r.maximum);
		if (!r.text)
		{
			EXPECT_EQ(text, nullptr);
			EXPECT_EQ(state.offset, 0) << "a failed read leaves the offset alone";
			continue;
		}
		ASSERT_NE(text, nullptr);
		EXPECT_STREQ(text, r.text);
		// The offset moves just past the NUL and no further: for the empty text followed by "zz"
		// it becomes 1.
		EXPECT_EQ(state.offset, static_cast<int16_t>(strlen(r.text) + 1));
	}
}

TEST_F(data_encoding_test, decode_structures_refuses_what_the_buffer_does_not_hold)
{
	struct row { const char *what; int16_t size; int16_t start; int32_t count; bool found; };
	// Each structure takes 4 bytes, so two of them from offset 4 end at exactly 12. The huge count
	// times 4 would wrap to -4 in 32 bits and seem to fit, so the check must not rely on such a
	// product.
	const row rows[] = {
		{"exactly the rest", 12, 4, 2, true},
		{"one byte short", 11, 4, 2, false},
		{"nothing left", 8, 8, 1, false},
		{"zero structures at the end", 8, 8, 0, true},
		{"negative count from the data", 8, 0, -1, false},
		{"huge count from the data", 8, 0, 0x7FFFFFFF, false},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.what);
		std::vector<unsigned char> bytes(static_cast<size_t>(r.size), 0x5A);
		data_encoding_state state;
		decode_begin(&state, bytes.data(), r.size);
		state.offset = r.start;
		void *structures = decode_structures(&state, r.count, sizeof(encoded_plugin_data), &encoded_plugin_data_definition);
		// Zero structures at the very end still give a pointer, which keeps null as the sign of a
		// refusal.
		EXPECT_EQ(structures != nullptr, r.found);
		// The product is formed only for rows that succeed, so the huge count does not overflow
		// here.
		EXPECT_EQ(state.offset, r.found ? r.start + r.count * 4 : r.start);
	}
	// Refused decoding logs nothing, unlike refused encoding, which logs an assert.
	EXPECT_TRUE(log_lines().empty());
}

TEST_F(data_encoding_test, corrupted_plugin_lists_are_refused_cleanly)
{
	const std::vector<unsigned char> valid = expected_two_plugin_bytes();
	// The count and the first checksum take 6 bytes, so the NUL of the name is at 6 + 15 = 21 and
	// that of the url at 22 + 26 = 48.
	const size_t first_name_end = 6 + strlen("Vael Tournament");
	const size_t first_url_end = first_name_end + 1 + strlen("www.example.org/tournament");
	struct row { const char *what; size_t at; std::vector<unsigned char> patch; bool decodes; };
	// Without its NUL the first name runs on into the url, past 31 characters. The first url
	// instead runs on to the NUL after "x", 32 characters that are within its maximum; the list
	// fails because one byte is left for the next checksum. A count of 0 decodes although bytes
	// remain, since decode_plugins does not ask for the buffer to be used up.
	const row rows[] = {
		{"valid", 0, {}, true},
		{"count of 3 with data for 2", 0, {0x00, 0x03}, false},
		{"count of 17", 0, {0x00, 0x11}, false},
		{"negative count", 0, {0xFF, 0xFF}, false},
		{"count of 0", 0, {0x00, 0x00}, true},
		{"name without its NUL", first_name_end, {'!'}, false},
		{"url without its NUL", first_url_end, {'!'}, false},
		{"last url without its NUL", valid.size() - 1, {'!'}, false},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.what);
		std::vector<unsigned char> bytes = valid;
		std::copy(r.patch.begin(), r.patch.end(), bytes.begin() + static_cast<long>(r.at));
		data_encoding_state state;
		decode_begin(&state, bytes.data(), static_cast<int16_t>(bytes.size()));
		std::vector<plugin> decoded;
		EXPECT_EQ(decode_plugins(&state, &decoded), r.decodes);
	}

	// Every truncation fails; only the whole list decodes.
	for (size_t length = 0; length <= valid.size(); length++)
	{
		SCOPED_TRACE(length);
		// A copy of exactly this length, so that a read past the cut leaves the allocation instead
		// of finding the rest of the list. Even the longest cut fails, as it lacks the NUL of the
		// last url.
		std::vector<unsigned char> bytes(valid.begin(), valid.begin() + static_cast<long>(length));
		data_encoding_state state;
		decode_begin(&state, bytes.empty() ? static_cast<void *>(&empty_buffer) : bytes.data(), static_cast<int16_t>(length));
		std::vector<plugin> decoded;
		EXPECT_EQ(decode_plugins(&state, &decoded), length == valid.size());
	}
	EXPECT_TRUE(log_lines().empty());
}

} // namespace
