// Tests of the byte-swapping walk: which bytes each description reverses,
// nested arrays, many structures, bad descriptions and byte_swap_memory.

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "log_capture.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

// A description is a flat list: _begin_bs_array, a repeat count, the codes of one element,
// _end_bs_array. In an element a positive code skips that many bytes, _2byte and _4byte are the
// negated width of a field to reverse, and a nested array may stand wherever a field may.
typedef std::vector<byte_swap_code> codes;

// An independent, deliberately plain walk: the expected result.
size_t reference_walk(const codes &description, size_t &position, unsigned char *data, bool visit)
{
	// On entry position is at the opening code, so the count is one further and the element's
	// codes start two further.
	int count = description[position + 1];
	size_t body = position + 2;
	size_t end = body;
	size_t element_size = 0;
	// The codes are walked once even for a count of 0, because that is the only way to find the
	// closing code. In that case this_visit is false and no data is touched.
	for (int element = 0; element < (count > 0 ? count : 1); element++)
	{
		// The same codes are read again for each repeat. The element's offset in the data comes
		// from element_size, which is still 0 during the first pass and is known from then on.
		size_t at = body;
		size_t offset = 0;
		bool this_visit = visit && count > 0;
		while (description[at] != _end_bs_array)
		{
			byte_swap_code code = description[at];
			if (code == _2byte || code == _4byte)
			{
				// The code is the negated width, so _4byte gives 4.
				int width = -code;
				if (this_visit) std::reverse(data + element * element_size + offset, data + element * element_size + offset + width);
				offset += width;
				at++;
			}
			else if (code == _begin_bs_array)
			{
				// The nested call moves at past its own closing code and returns the size of all
				// its repeats, so this walk goes on directly behind the nested array. Without a
				// visit data is null, and no address is formed from it.
				offset += reference_walk(description, at, this_visit ? data + element * element_size + offset : nullptr, this_visit);
			}
			else
			{
				offset += code;
				at++;
			}
		}
		element_size = offset;
		end = at + 1;
	}
	// Written only after the last repeat, as one past the closing code. The caller continues from
	// there.
	position = end;
	// Repeats times element size: a count of 3 over a _2byte and a _4byte gives 3 * 6 = 18. A
	// count of 0 or less takes no space.
	return element_size * (count > 0 ? count : 0);
}

size_t reference_size(const codes &description)
{
	size_t position = 0;
	return reference_walk(description, position, nullptr, false);
}

// Structures lie structure_size apart, which may be more than the description covers. The bytes in
// between stay as they are.
void reference_swap(const codes &description, unsigned char *data, int32_t structure_size, int32_t count)
{
	for (int32_t structure = 0; structure < count; structure++)
	{
		// The walk advances position to the end of the description, so each structure needs a
		// fresh one.
		size_t position = 0;
		reference_walk(description, position, data + structure * structure_size, true);
	}
}

// Neighbouring bytes differ by 7, and because 7 is odd a value recurs only after 256 bytes.
// Reversing a field therefore always changes it.
std::vector<unsigned char> numbered_bytes(size_t size)
{
	std::vector<unsigned char> bytes(size);
	for (size_t index = 0; index < size; index++) bytes[index] = static_cast<unsigned char>(index * 7 + 1);
	return bytes;
}

class byte_swapping_test : public log_capture_test {};

TEST_F(byte_swapping_test, tag_header_description_reverses_exactly_its_multibyte_fields)
{
	// The offsets add up as 2 bytes at 0, single bytes at 2 and 3, 32 bytes from 4 to 35, five
	// 4-byte fields from 36 to 55, 2 bytes at 56, single bytes at 58 and 59, and 4 bytes at 60,
	// for 64 in all.
	const codes description = {_begin_bs_array, 1, _2byte, 1, 1, 32, _4byte, _4byte, _4byte, _4byte, _4byte, _2byte, 1, 1, _4byte, _end_bs_array};
	std::vector<unsigned char> original = numbered_bytes(64);
	std::vector<unsigned char> bytes = original;
	byte_swap_data("tag_header", bytes.data(), 64, 1, description.data());

	// (first byte, width) of every reversed field; every other byte stays.
	const int fields[][2] = {{0, 2}, {36, 4}, {40, 4}, {44, 4}, {48, 4}, {52, 4}, {56, 2}, {60, 4}};
	std::vector<unsigned char> expected = original;
	for (const auto &field : fields) std::reverse(expected.begin() + field[0], expected.begin() + field[0] + field[1]);
	EXPECT_EQ(bytes, expected);
	for (int index : {2, 3, 58, 59}) EXPECT_EQ(bytes[index], original[index]) << index;
	for (int index = 4; index < 36; index++) EXPECT_EQ(bytes[index], original[index]) << "name byte " << index;

	byte_swap_data("tag_header", bytes.data(), 64, 1, description.data());
	EXPECT_EQ(bytes, original) << "swapping twice restores";
	EXPECT_TRUE(log_lines().empty());
}

struct description_row
{
	const char *what;
	codes description;
	int32_t structure_size; // 0: the description's own size
	int32_t count;
};

TEST_F(byte_swapping_test, descriptions_agree_with_a_plain_walk)
{
	// Sizes multiply from the inside out. For three levels the innermost array is 3 * (1 + 4) = 15
	// bytes, the middle one 2 * (2 + 15) = 34 and the outer one 2 * (34 + 3) = 74. An outer count
	// of 0 has size 0, so that row names a structure size of its own.
	const description_row rows[] = {
		{"single 4-byte", {_begin_bs_array, 1, _4byte, _end_bs_array}, 0, 1},
		{"nested array", {_begin_bs_array, 1, _2byte, _begin_bs_array, 3, _4byte, 2, _end_bs_array, 1, _end_bs_array}, 0, 1},
		{"three levels", {_begin_bs_array, 2, _begin_bs_array, 2, _2byte, _begin_bs_array, 3, 1, _4byte, _end_bs_array, _end_bs_array, 3, _end_bs_array}, 0, 3},
		{"empty nested array", {_begin_bs_array, 1, _2byte, _begin_bs_array, 0, _4byte, _4byte, _end_bs_array, _4byte, _end_bs_array}, 0, 2},
		{"outer count of 0", {_begin_bs_array, 0, _4byte, _end_bs_array}, 8, 3},
		{"outer count above 1", {_begin_bs_array, 3, _2byte, _4byte, _end_bs_array}, 0, 2},
		{"stride above the description", {_begin_bs_array, 1, _4byte, _2byte, 3, _end_bs_array}, 16, 5},
		{"uniform cells", {_begin_bs_array, 1, _4byte, _4byte, _4byte, _end_bs_array}, 0, 1000},
		{"mixed cells", {_begin_bs_array, 1, _4byte, _2byte, 6, _end_bs_array}, 0, 1000},
		{"uneven strides", {_begin_bs_array, 1, _2byte, _2byte, 3, _2byte, _4byte, 1, _4byte, _end_bs_array}, 0, 70},
		{"bytes only", {_begin_bs_array, 1, 12, _end_bs_array}, 0, 4},
		{"odd offsets", {_begin_bs_array, 1, 1, _4byte, 1, _2byte, _end_bs_array}, 0, 9},
		{"long nested run", {_begin_bs_array, 1, _begin_bs_array, 5000, _2byte, _end_bs_array, _end_bs_array}, 0, 3},
		{"more runs than the flat list holds", {_begin_bs_array, 1, _begin_bs_array, 40, _2byte, 1, _4byte, 3, _end_bs_array, _end_bs_array}, 0, 4},
	};
	for (const description_row &r : rows)
	{
		SCOPED_TRACE(r.what);
		int32_t own_size = static_cast<int32_t>(reference_size(r.description));
		EXPECT_EQ(byte_swap_description_size(r.what, r.description.data()), own_size);
		int32_t structure_size = r.structure_size ? r.structure_size : own_size;

		// The 8 bytes behind the last structure belong to none, so a swap that runs over the end
		// shows in the comparison.
		std::vector<unsigned char> original = numbered_bytes(static_cast<size_t>(structure_size) * r.count + 8);
		std::vector<unsigned char> bytes = original;
		std::vector<unsigned char> expected = original;
		byte_swap_data(r.what, bytes.data(), structure_size, r.count, r.description.data());
		reference_swap(r.description, expected.data(), structure_size, r.count);
		EXPECT_EQ(bytes, expected);

		byte_swap_data(r.what, bytes.data(), structure_size, r.count, r.description.data());
		EXPECT_EQ(bytes, original) << "swapping twice restores";
	}
	EXPECT_TRUE(log_lines().empty());
}

// Random descriptions of up to three levels, with every kind of code, over
// random counts and strides.
codes random_element(std::mt19937 &random, int depth)
{
	// Holds the codes of one element only. The caller adds the opening code, the count and the
	// closing code around it.
	codes element;
	int parts = 1 + static_cast<int>(random() % 6);
	for (int part = 0; part < parts; part++)
	{
		// At depth 3 the remainder is at most 2, so the nested case cannot be chosen. This is what
		// ends the recursion.
		switch (random() % (depth < 3 ? 4 : 3))
		{
		case 0: element.push_back(_2byte); break;
		case 1: element.push_back(_4byte); break;
		case 2: element.push_back(static_cast<byte_swap_code>(1 + random() % 5)); break;
		default:
		{
			element.push_back(_begin_bs_array);
			// Counts run from 0 to 4, so empty nested arrays occur as well.
			element.push_back(static_cast<byte_swap_code>(random() % 5));
			codes nested = random_element(random, depth + 1);
			element.insert(element.end(), nested.begin(), nested.end());
			element.push_back(_end_bs_array);
		}
		}
	}
	return element;
}

TEST_F(byte_swapping_test, random_descriptions_agree_with_a_plain_walk)
{
	// The fixed seed yields the same sequence on each run, so a failing trial number can be
	// reproduced.
	std::mt19937 random(1234);
	for (int trial = 0; trial < 500; trial++)
	{
		SCOPED_TRACE(trial);
		codes description = {_begin_bs_array, static_cast<byte_swap_code>(1 + random() % 2)};
		codes element = random_element(random, 1);
		description.insert(description.end(), element.begin(), element.end());
		description.push_back(_end_bs_array);

		int32_t own_size = static_cast<int32_t>(reference_size(description));
		ASSERT_EQ(byte_swap_description_size("random", description.data()), own_size);
		// Adds 0 to 2 bytes of padding, which makes strides that are not a multiple of a field's
		// width.
		int32_t structure_size = own_size + static_cast<int32_t>(random() % 3);
		int32_t count = static_cast<int32_t>(random() % 40);
		// The extra byte keeps the buffer from being empty when count is 0, and catches a write
		// just past the last structure.
		std::vector<unsigned char> bytes = numbered_bytes(static_cast<size_t>(structure_size) * count + 1);
		std::vector<unsigned char> expected = bytes;
		byte_swap_data("random", bytes.data(), structure_size, count, description.data());
		reference_swap(description, expected.data(), structure_size, count);
		ASSERT_EQ(bytes, expected);
	}
	EXPECT_TRUE(log_lines().empty());
}

struct bad_description_row
{
	const char *what;
	codes description;
	int32_t structure_size;
	// Offsets are within one structure, and the test applies them to each structure in turn.
	std::vector<std::pair<int, int>> reversed; // (first byte, width) still converted
	std::string line; // pattern after "cseries/byte_swapping, line #n: "
	// NONE where the description cannot be measured, otherwise the size it covers.
	int32_t measured; // byte_swap_description_size
};

TEST_F(byte_swapping_test, bad_descriptions_are_reported_and_swap_only_what_is_safe)
{
	// Fields ahead of an invalid code are still converted and the walk stops there: in the -7 row
	// only the first nested _2byte, at offset 4, is reversed. A negative nested count is reported
	// and then takes no space, so the _2byte behind it sits at offset 2 and the size is 4. A
	// description longer than its structure, 8 bytes against 6, converts nothing but can still be
	// measured.
	const bad_description_row rows[] = {
		{"bad start", {_2byte, 1, _4byte, _end_bs_array}, 8, {},
			R"(vassert: bad start bs data @0x[0-9a-f]+\.#0 has bad start #-2 - codes\[0\]==_begin_bs_array)", NONE},
		{"negative count", {_begin_bs_array, -3, _4byte, _end_bs_array}, 8, {},
			R"(vassert: negative count bs data @0x[0-9a-f]+\.#1 has invalid array size #-3 - array_size>=0)", 0},
		{"negative nested count", {_begin_bs_array, 1, _2byte, _begin_bs_array, -1, _4byte, _end_bs_array, _2byte, _end_bs_array}, 8, {{0, 2}, {2, 2}},
			R"(vassert: negative nested count bs data @0x[0-9a-f]+\.#1 has invalid array size #-1 - array_size>=0)", 4},
		{"invalid code 0", {_begin_bs_array, 1, _2byte, 0, _4byte, _end_bs_array}, 8, {{0, 2}},
			R"(halt: bs @0x[0-9a-f]+\.#3 has invalid code #0)", NONE},
		{"invalid code -7 in a nested array", {_begin_bs_array, 1, _4byte, _begin_bs_array, 2, _2byte, -7, _end_bs_array, _4byte, _end_bs_array}, 12, {{0, 4}, {4, 2}},
			R"(halt: bs @0x[0-9a-f]+\.#6 has invalid code #-7)", NONE},
		{"longer than its structure", {_begin_bs_array, 1, _4byte, _4byte, _end_bs_array}, 6, {},
			R"(vassert: longer than its structure bs data @0x[0-9a-f]+ covers #8 bytes, more than its structure's #6 - size<=structure_size)", 8},
	};
	for (const bad_description_row &r : rows)
	{
		SCOPED_TRACE(r.what);
		// Each row logs a line, and the count below is for this row alone.
		clear_log();
		const int32_t count = 3;
		std::vector<unsigned char> original = numbered_bytes(static_cast<size_t>(r.structure_size) * count);
		std::vector<unsigned char> bytes = original;
		byte_swap_data(r.what, bytes.data(), r.structure_size, count, r.description.data());

		std::vector<unsigned char> expected = original;
		for (int structure = 0; structure < count; structure++)
		{
			for (const auto &field : r.reversed)
			{
				auto first = expected.begin() + structure * r.structure_size + field.first;
				std::reverse(first, first + field.second);
			}
		}
		EXPECT_EQ(bytes, expected);
		// Copied before the size is measured at the end of the loop, so a line logged by that call
		// is not counted here.
		std::vector<std::string> lines = log_lines();
		ASSERT_EQ(lines.size(), 1u) << "one line per call, not per structure";
		// The pattern has to match the whole line, so extra text at either end fails the test.
		EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(cseries/byte_swapping, line #\d+: )" + r.line))) << lines[0];
		EXPECT_EQ(byte_swap_description_size(r.what, r.description.data()), r.measured);
	}
}

TEST_F(byte_swapping_test, null_data_does_nothing_and_null_codes_are_reported)
{
	const codes description = {_begin_bs_array, 1, _4byte, _end_bs_array};
	// Null data is accepted silently, even with a count of 10. Null codes below are reported and
	// leave the value alone.
	byte_swap_data("nothing", nullptr, 4, 10, description.data());
	EXPECT_TRUE(log_lines().empty());

	uint32_t value = 0x01020304;
	byte_swap_data("no codes", &value, 4, 1, nullptr);
	EXPECT_EQ(value, 0x01020304u);
	EXPECT_EQ(count_lines_matching(R"(cseries/byte_swapping, line #\d+: assert: codes)"), 1);
}

TEST_F(byte_swapping_test, swap_memory_reverses_runs_of_values)
{
	struct row { byte_swap_code code; int32_t count; };
	const row rows[] = {{_2byte, 0}, {_2byte, 1}, {_2byte, 7}, {_4byte, 1}, {_4byte, 33}, {_2byte, 40000}, {_4byte, 40000}};
	for (const row &r : rows)
	{
		SCOPED_TRACE(testing::Message() << r.code << " x" << r.count);
		int width = -r.code;
		// The 3 spare bytes catch a swap past the run, and keep the buffer filled when the count
		// is 0.
		std::vector<unsigned char> original = numbered_bytes(static_cast<size_t>(width) * r.count + 3);
		std::vector<unsigned char> bytes = original;
		byte_swap_memory("run", bytes.data(), r.count, r.code);
		std::vector<unsigned char> expected = original;
		// Each value is reversed in place. The order of the values in the run does not change.
		for (int32_t value = 0; value < r.count; value++) std::reverse(expected.begin() + value * width, expected.begin() + (value + 1) * width);
		EXPECT_EQ(bytes, expected);
	}
	EXPECT_TRUE(log_lines().empty());
}

TEST_F(byte_swapping_test, swap_memory_refuses_bad_arguments)
{
	// The line is a regular expression, which is why the bars in the code check are escaped.
	struct row { const char *what; bool null; int32_t count; byte_swap_code code; const char *line; };
	const row rows[] = {
		{"null", true, 1, _2byte, "assert: memory"},
		{"negative count", false, -1, _2byte, "assert: count>=0"},
		{"8-byte code", false, 1, -8, R"(assert: code==_2byte \|\| code==_4byte)"},
		{"begin code", false, 1, _begin_bs_array, R"(assert: code==_2byte \|\| code==_4byte)"},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.what);
		clear_log();
		uint32_t value = 0x01020304;
		byte_swap_memory("bad", r.null ? nullptr : &value, r.count, r.code);
		EXPECT_EQ(value, 0x01020304u);
		EXPECT_EQ(count_lines_matching(std::string(R"(cseries/byte_swapping, line #\d+: )") + r.line), 1);
		// Together with the match above this means one refused call logs exactly one line.
		EXPECT_EQ(log_lines().size(), 1u);
	}
}

} // namespace
