// map_actions_test.cpp: the map action store: the stored form, the limits,
// the parameter operations, link searches, shifting and the listing.
#include "map_actions/map_actions.h"
#include "data.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int32_t INTEGER_FIELD = static_cast<int32_t>(FOUR_CHARACTER_CODE('i', 'n', 't', 'e'));
const int32_t POINT_FIELD = static_cast<int32_t>(FOUR_CHARACTER_CODE('p', 'o', 'i', 'n'));
const int32_t FLAG_FIELD = static_cast<int32_t>(FOUR_CHARACTER_CODE('f', 'l', 'a', 'g'));
const int32_t NAME_FIELD = static_cast<int32_t>(MAP_ACTION_NAME_FIELD);
const int32_t LINK_FIELD = static_cast<int32_t>(MAP_ACTION_LINK_FIELD);

// The stored form keeps the high byte first, whatever the machine's own order is. The offset isn't
// checked, so the caller must leave two bytes behind it, and four for big32.
uint16_t big16(const std::vector<uint8_t> &bytes, size_t offset)
{
	return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

uint32_t big32(const std::vector<uint8_t> &bytes, size_t offset)
{
	return static_cast<uint32_t>(bytes[offset]) << 24 | static_cast<uint32_t>(bytes[offset + 1]) << 16 |
		static_cast<uint32_t>(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

// Just the low 16 bits are kept, so -1 becomes FF FF and 1204 becomes 04 B4. The bytes must
// already exist; nothing is resized.
void put16(std::vector<uint8_t> *bytes, size_t offset, int32_t value)
{
	(*bytes)[offset] = static_cast<uint8_t>(value >> 8);
	(*bytes)[offset + 1] = static_cast<uint8_t>(value);
}

void put32(std::vector<uint8_t> *bytes, size_t offset, int32_t value)
{
	// The shifts are 24, 16, 8 and 0, high byte first. The value is made unsigned before shifting
	// so that negative test values give their plain bit pattern.
	for (int index = 0; index < 4; index++) (*bytes)[offset + static_cast<size_t>(index)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (24 - 8 * index));
}

class map_actions_test : public log_capture_test
{
protected:
	// The base class's SetUp must be called by hand because this one overrides it, and it comes
	// first so that the log can catch what the later steps write. TearDown goes through the parts
	// in the opposite order.
	void SetUp() override
	{
		log_capture_test::SetUp();
		data_start();
		map_actions_start();
		map_actions_new_map();
	}
	void TearDown() override
	{
		map_actions_dispose();
		data_dispose();
		log_capture_test::TearDown();
	}

	std::vector<uint8_t> serialize(int32_t *count = nullptr)
	{
		std::vector<uint8_t> section;
		// Starting at -1 makes it visible when the count isn't written, as an empty store must
		// report 0.
		int32_t action_count = -1;
		EXPECT_TRUE(map_actions_serialize(&section, &action_count));
		if (count) *count = action_count;
		return section;
	}

	int16_t new_named_action(const char *name)
	{
		int16_t index = map_action_new(NONE);
		EXPECT_NE(index, NONE);
		EXPECT_TRUE(map_action_set_name(index, name));
		return index;
	}

	// The element count comes from the vector and the type is always integer. The result is the
	// parameter's position in the action, or NONE when it was refused. An existing parameter of
	// that name and type gets the new values instead of a second one being added.
	int16_t add_integers(int16_t index, int32_t field_name, std::vector<int32_t> values)
	{
		return map_action_find_or_add_parameter(index, field_name, _parameter_integer, static_cast<int16_t>(values.size()), values.data());
	}

	// The action holding the link is given by its index, but the targets are given by identifier,
	// since an index changes when actions are moved or deleted. An identifier that no action has
	// is accepted too.
	void add_link(int16_t index, std::vector<int16_t> identifiers)
	{
		EXPECT_NE(map_action_find_or_add_parameter(index, LINK_FIELD, _parameter_action_identifier,
			static_cast<int16_t>(identifiers.size()), identifiers.data()), NONE);
	}

	std::string listing()
	{
		char *text = nullptr;
		size_t size = 0;
		FILE *stream = open_memstream(&text, &size);
		map_actions_describe(stream);
		// open_memstream sets text and size for good only when the stream is closed or flushed, so
		// the close must come before they are read. The buffer belongs to the caller and is freed
		// after the copy.
		fclose(stream);
		std::string result(text, size);
		free(text);
		return result;
	}

	// One action per parameter type, each with three parameters of 1, 2 and
	// 3 elements so that every odd size gets its padding.
	void build_every_type(void)
	{
		int16_t index = new_named_action("every type");
		map_action_set_type_text(index, "Unit");
		map_action_set_flag(index, _map_action_initially_active_bit, true);
		map_action_set_flag(index, _map_action_only_initial_delay_bit, true);
		map_action_set_trigger_times(index, 1.5, 4.0);
		map_action_set_deactivation_mode(index, _deactivate_on_failed_execution);
		for (int16_t type = 0; type < NUMBER_OF_MAP_ACTION_PARAMETER_TYPES; type++)
		{
			int16_t action = map_action_new(NONE);
			int32_t size = get_parameter_definition(type)->size;
			for (int16_t count = 1; count <= 3; count++)
			{
				std::vector<uint8_t> elements(static_cast<size_t>(size * count));
				// The bytes count up from type * 16 + 1, so neighbouring bytes differ and a wrong
				// byte order or a shifted element shows. The round trip test works out its
				// expected bytes from the same formula.
				for (size_t byte = 0; byte < elements.size(); byte++) elements[byte] = static_cast<uint8_t>(type * 16 + byte + 1);
				// The digit gives the three parameters different field names, typ1 to typ3. With
				// one name the second call would find the first parameter and replace it.
				int32_t field = FOUR_CHARACTER_CODE('t', 'y', 'p', '0' + count);
				ASSERT_NE(map_action_find_or_add_parameter(action, field, type, count, elements.data()), NONE);
			}
		}
	}
};

TEST(map_action_parameters, spans_round_up_to_four_bytes)
{
	struct row { int16_t type; int32_t count; int32_t span; };
	// A span is an 8-byte header and the elements, rounded up to four bytes: three flags take 8 +
	// 3 = 11, so 12; one angle of two bytes takes 10, so 12, the same as two angles; two points of
	// 12 bytes take 32. A count of 0 leaves the bare header, while a negative count or an unknown
	// type gives NONE.
	const row rows[] = {
		{_parameter_flag, 3, 12}, {_parameter_string, 4, 12}, {_parameter_world_point3d, 2, 32},
		{_parameter_flag, 0, 8}, {_parameter_angle, 1, 12}, {_parameter_angle, 2, 12}, {_parameter_monster_identifier, 3, 16},
		{_parameter_integer, 2, 16}, {_parameter_world_point2d, 1, 16}, {_parameter_world_rectangle2d, 2, 40},
		{_parameter_flag, 1192, 1200}, {_parameter_flag, -1, NONE}, {NUMBER_OF_MAP_ACTION_PARAMETER_TYPES, 1, NONE},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(testing::Message() << "type " << r.type << " count " << r.count);
		EXPECT_EQ(map_action_parameter_span(r.type, r.count), r.span);
	}
}

TEST(map_action_parameters, four_character_code_texts)
{
	struct code_row { int32_t code; const char *text; };
	// The text is always four characters wide and right-aligned. It stops at the first zero byte,
	// so 'a', 0, 'c', 'd' shows just the a. NONE is the exception and gives an empty text.
	const code_row to_text[] = {
		{NONE, ""},
		{static_cast<int32_t>(FOUR_CHARACTER_CODE('l', 'i', 'n', 'k')), "link"},
		{static_cast<int32_t>(FOUR_CHARACTER_CODE('a', 'b', 0, 0)), "  ab"},
		{static_cast<int32_t>(FOUR_CHARACTER_CODE('a', 0, 'c', 'd')), "   a"},
		{0, "    "},
	};
	for (const code_row &r : to_text)
	{
		SCOPED_TRACE(r.text);
		char text[MAXIMUM_FOUR_CHARACTER_CODE_TEXT];
		EXPECT_STREQ(four_character_code_to_text(r.code, text), r.text);
	}

	// The way back aligns to the left: ab becomes a, b and two spaces. Characters past the fourth
	// are ignored, tabs and control characters count as spaces, and a text with nothing but spaces
	// gives NONE. A code padded with zero bytes therefore doesn't survive the trip through text.
	const code_row to_code[] = {
		{static_cast<int32_t>(FOUR_CHARACTER_CODE('l', 'i', 'n', 'k')), "link"},
		{static_cast<int32_t>(FOUR_CHARACTER_CODE('l', 'i', 'n', 'k')), "linkage"},
		{static_cast<int32_t>(FOUR_CHARACTER_CODE('a', 'b', ' ', ' ')), "ab"},
		{static_cast<int32_t>(FOUR_CHARACTER_CODE('a', ' ', 'b', ' ')), "a\tb"},
		{static_cast<int32_t>(FOUR_CHARACTER_CODE(' ', ' ', 'a', 'b')), "  ab"},
		{NONE, ""},
		{NONE, "    "},
		{NONE, "\x01\x7f"},
	};
	for (const code_row &r : to_code)
	{
		SCOPED_TRACE(r.text);
		EXPECT_EQ(text_to_four_character_code(r.text), r.code);
	}
}

TEST_F(map_actions_test, stored_form_round_trips_every_parameter_type)
{
	build_every_type();
	std::string before = listing();
	int32_t count = 0;
	std::vector<uint8_t> section = serialize(&count);
	ASSERT_EQ(count, 1 + NUMBER_OF_MAP_ACTION_PARAMETER_TYPES);

	// Spot checks of disk order: the first record and its name parameter.
	EXPECT_EQ(big16(section, 0), 0x8000u);
	EXPECT_EQ(big16(section, 2), static_cast<uint16_t>(_deactivate_on_failed_execution));
	// The type text was set as Unit, but the stored code is in lower case.
	EXPECT_EQ(big32(section, 4), FOUR_CHARACTER_CODE('u', 'n', 'i', 't'));
	EXPECT_EQ(big32(section, 8), 0x9u);
	// Times are stored in ticks of a thirtieth of a second, as a lower bound and a range: 1.5 s
	// gives 45, and 4.0 - 1.5 = 2.5 s gives 75.
	EXPECT_EQ(big32(section, 12), 45u);
	EXPECT_EQ(big32(section, 16), 75u);
	EXPECT_EQ(big16(section, 20), 1u);
	EXPECT_EQ(big16(section, 22), 20u); // 8 + "every type" and its terminator, padded
	// The parameter bytes follow the last record, and the offset at byte 24 of a record counts
	// from there, not from the start of the section.
	size_t parameters = static_cast<size_t>(count) * MAP_ACTION_SIZE;
	size_t name = parameters + big32(section, 24);
	EXPECT_EQ(big16(section, name), static_cast<uint16_t>(_parameter_string));
	// Ten characters and the terminator make 11 elements. With the header that is 19 bytes, so one
	// byte of padding ends the block at 20.
	EXPECT_EQ(big16(section, name + 2), 11u);
	EXPECT_EQ(big32(section, name + 4), static_cast<uint32_t>(NAME_FIELD));
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(&section[name + 8])), "every type");
	EXPECT_EQ(section[name + 19], 0); // padding

	// Each element is converted by its type: the bytes written were
	// type * 16 + 1, + 2, ...; in disk order each element reads reversed.
	for (int16_t type = 0; type < NUMBER_OF_MAP_ACTION_PARAMETER_TYPES; type++)
	{
		SCOPED_TRACE(get_parameter_definition(type)->name);
		// Action 0 is the named one, so the action for a type sits one place further on.
		size_t record = static_cast<size_t>(1 + type) * MAP_ACTION_SIZE;
		size_t block = parameters + big32(section, record + 24);
		EXPECT_EQ(big16(section, record + 20), 3u);
		int32_t size = get_parameter_definition(type)->size;
		// Bytes are swapped in units of 1, 2 or 4. Points and rectangles are larger than that but
		// consist of 4-byte numbers, each of which is reversed on its own.
		int32_t word = size == 1 ? 1 : size == 2 ? 2 : 4;
		// The parameters lie one after another in the block, so the third starts after the spans
		// of those with 1 and 2 elements.
		size_t third = block + static_cast<size_t>(map_action_parameter_span(type, 1) + map_action_parameter_span(type, 2));
		EXPECT_EQ(big16(section, third), static_cast<uint16_t>(type));
		EXPECT_EQ(big16(section, third + 2), 3u);
		for (int32_t byte = 0; byte < size * 3; byte++)
		{
			int32_t in_word = byte % word;
			// Finds the memory byte that ends up at this disk position. With 4-byte words, disk
			// byte 5 is number 1 in its word, so it comes from 5 - 1 + (4 - 1 - 1) = 6.
			int32_t memory_byte = byte - in_word + (word - 1 - in_word);
			EXPECT_EQ(section[third + 8 + static_cast<size_t>(byte)], static_cast<uint8_t>(type * 16 + memory_byte + 1));
		}
		for (int32_t byte = size * 3; byte < map_action_parameter_span(type, 3) - 8; byte++) EXPECT_EQ(section[third + 8 + static_cast<size_t>(byte)], 0);
	}

	ASSERT_TRUE(map_actions_load(section.data(), static_cast<int32_t>(section.size()), count));
	EXPECT_EQ(listing(), before);
	EXPECT_EQ(serialize(), section);
	// An empty log shows that the load had nothing to repair.
	EXPECT_TRUE(log_lines().empty());
}

TEST_F(map_actions_test, edited_store_round_trips_with_blocks_out_of_list_order)
{
	int16_t first = new_named_action("first");
	int16_t second = new_named_action("second");
	add_integers(first, INTEGER_FIELD, {1, 2, 3}); // moves first's block behind second's
	// The list now reads second, first. The name must therefore be found at index 0 and the
	// integers at index 1, even though the blocks were moved about before.
	map_action_move(second, -1);
	std::vector<uint8_t> section = serialize();
	ASSERT_TRUE(map_actions_load(section.data(), static_cast<int32_t>(section.size()), 2));
	EXPECT_EQ(serialize(), section);
	char name[64];
	EXPECT_STREQ(map_action_get_name(0, name, sizeof(name)), "second");
	int32_t value = 0;
	EXPECT_TRUE(map_action_get_long(1, INTEGER_FIELD, _parameter_integer, 2, &value));
	EXPECT_EQ(value, 3);
}

TEST_F(map_actions_test, the_last_block_grows_in_place_and_the_others_keep_their_bytes)
{
	int16_t first = new_named_action("first");
	int16_t second = new_named_action("second");
	int16_t empty = map_action_new(NONE); // no block yet: it starts where second's ends
	// The empty action's block has no bytes and begins where this one ends. It must not count as a
	// neighbour that stops the block from growing in place.
	int32_t offset = get_map_action(second)->parameters_offset;
	add_integers(second, INTEGER_FIELD, {1, 2, 3});
	EXPECT_EQ(get_map_action(second)->parameters_offset, offset); // grown where it was
	// The empty action's block and then the first one's go behind it.
	add_integers(empty, INTEGER_FIELD, {4});
	add_integers(first, INTEGER_FIELD, {5, 6});
	// Parameter 0 is the name, so 1 means the integers, cut from three to one. The blocks of the
	// other two actions lie behind this one and must keep their contents when it shrinks.
	EXPECT_TRUE(map_action_set_parameter_count(second, 1, 1)); // shrinks in the middle
	std::vector<uint8_t> section = serialize();
	ASSERT_TRUE(map_actions_load(section.data(), static_cast<int32_t>(section.size()), 3));
	EXPECT_EQ(serialize(), section);
	const struct
	{
		int16_t action, element;
		int32_t value;
	} expected[] = {{first, 1, 6}, {second, 0, 1}, {empty, 0, 4}};
	for (const auto &row : expected)
	{
		SCOPED_TRACE(row.action);
		int32_t value = 0;
		EXPECT_TRUE(map_action_get_long(row.action, INTEGER_FIELD, _parameter_integer, row.element, &value));
		EXPECT_EQ(value, row.value);
	}
	char name[64];
	EXPECT_STREQ(map_action_get_name(second, name, sizeof(name)), "second");
	// Elements 1 and 2 went with the shrink, so reading element 1 must fail instead of giving the
	// old 2.
	int32_t gone = 0;
	EXPECT_FALSE(map_action_get_long(second, INTEGER_FIELD, _parameter_integer, 1, &gone));
}

TEST_F(map_actions_test, empty_store_serializes_to_nothing)
{
	int32_t count = -1;
	EXPECT_TRUE(serialize(&count).empty());
	EXPECT_EQ(count, 0);
	// Null is accepted when both size and count are 0, provided the store has been prepared; the
	// lifecycle test shows the refusal without that.
	EXPECT_TRUE(map_actions_load(nullptr, 0, 0));
	EXPECT_EQ(map_action_count(), 0);
}

TEST_F(map_actions_test, actions_are_created_duplicated_moved_and_deleted)
{
	int16_t a = new_named_action("a");
	EXPECT_EQ(get_map_action(a)->type, NONE);
	int16_t b = new_named_action("b");
	add_integers(b, INTEGER_FIELD, {7});
	// Passing an index instead of NONE copies that action with its name and parameters. The
	// identifier isn't copied, because links look actions up by it.
	int16_t c = map_action_new(b);
	ASSERT_EQ(c, 2);
	EXPECT_NE(get_map_action(c)->identifier, get_map_action(b)->identifier);
	char name[64];
	EXPECT_STREQ(map_action_get_name(c, name, sizeof(name)), "b");
	int32_t value = 0;
	EXPECT_TRUE(map_action_get_long(c, INTEGER_FIELD, _parameter_integer, 0, &value));
	EXPECT_EQ(value, 7);
	EXPECT_EQ(get_map_action(c)->parameters_size, get_map_action(b)->parameters_size);

	new_named_action("d");
	struct move_row { int16_t index; int16_t steps; int16_t result; const char *order; };
	// The rows build on one another, beginning with a b b d. Steps past either end stop at the
	// end: moving index 0 by 10 in a list of four lands at 3. The result is the action's new
	// index.
	const move_row moves[] = {
		{3, -1, 2, "a b d b"}, {0, 10, 3, "b d b a"}, {3, -10, 0, "a b d b"}, {1, 0, 1, "a b d b"},
	};
	for (const move_row &m : moves)
	{
		SCOPED_TRACE(m.order);
		EXPECT_EQ(map_action_move(m.index, m.steps), m.result);
		std::string order;
		for (int16_t index = 0; index < map_action_count(); index++) order += std::string(index ? " " : "") + map_action_get_name(index, name, sizeof(name));
		EXPECT_EQ(order, m.order);
	}

	// The identifier is read before the delete, because afterwards index 1 belongs to the next
	// action.
	int16_t deleted_identifier = get_map_action(1)->identifier;
	ASSERT_TRUE(map_action_delete(1));
	ASSERT_EQ(map_action_count(), 3);
	EXPECT_EQ(map_action_index_from_identifier(deleted_identifier), NONE);
	EXPECT_STREQ(map_action_get_name(0, name, sizeof(name)), "a");
	EXPECT_STREQ(map_action_get_name(1, name, sizeof(name)), "d");
	EXPECT_STREQ(map_action_get_name(2, name, sizeof(name)), "b");
	EXPECT_TRUE(map_action_get_long(2, INTEGER_FIELD, _parameter_integer, 0, &value));
	EXPECT_EQ(value, 7);
	int32_t total = 0;
	for (int16_t index = 0; index < map_action_count(); index++) total += get_map_action(index)->parameters_size;
	// The block sizes add up to the bytes used, so neither the copy nor the delete has left a gap
	// in the buffer.
	EXPECT_EQ(total, map_action_parameter_bytes_used());
}

TEST_F(map_actions_test, fresh_identifiers_skip_identifiers_in_use_and_wrap_to_one)
{
	int16_t first = map_action_new(NONE);
	EXPECT_EQ(get_map_action(first)->identifier, static_cast<int16_t>(0x8000));
	// An action without parameters serializes to its bare record, so copies of these bytes in a
	// row form a valid section of several actions.
	std::vector<uint8_t> one = serialize();

	struct row { std::vector<int16_t> loaded; std::vector<int16_t> fresh; };
	// After -2 comes -1, and the next value, 0, isn't handed out, so 1 follows. In the second row
	// 0x7fff is free but 0x8000 is taken, so the second new action gets 0x8001.
	const row rows[] = {
		{{-2}, {-1, 1, 2}},
		{{0x7ffe, static_cast<int16_t>(0x8000)}, {0x7fff, static_cast<int16_t>(0x8001)}},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.loaded[0]);
		std::vector<uint8_t> section;
		for (int16_t identifier : r.loaded)
		{
			section.insert(section.end(), one.begin(), one.end());
			// The identifier is the first field, so the start of the record just appended is the
			// place to patch.
			put16(&section, section.size() - MAP_ACTION_SIZE, identifier);
		}
		ASSERT_TRUE(map_actions_load(section.data(), static_cast<int32_t>(section.size()), static_cast<int32_t>(r.loaded.size())));
		for (int16_t identifier : r.fresh) EXPECT_EQ(get_map_action(map_action_new(NONE))->identifier, identifier);
	}
}

TEST_F(map_actions_test, editable_settings)
{
	int16_t index = map_action_new(NONE);
	char text[256];
	EXPECT_STREQ(map_action_get_name(index, text, sizeof(text)), "<unnamed action>");
	EXPECT_STREQ(map_action_get_type_text(index, text), "");
	EXPECT_TRUE(map_action_set_type_text(index, "MOVE"));
	EXPECT_EQ(get_map_action(index)->type, static_cast<int32_t>(FOUR_CHARACTER_CODE('m', 'o', 'v', 'e')));
	EXPECT_TRUE(map_action_set_name(index, "first"));
	EXPECT_TRUE(map_action_set_name(index, "renamed"));
	EXPECT_STREQ(map_action_get_name(index, text, sizeof(text)), "renamed");
	// The name is itself a parameter, and setting it again replaces it instead of adding another.
	EXPECT_EQ(get_map_action(index)->parameter_count, 1);
	// A buffer of four holds three characters and the terminator, so a long name is cut, not
	// refused.
	EXPECT_STREQ(map_action_get_name(index, text, 4), "ren");

	struct mode_row { int16_t set; int16_t stored; };
	// A mode outside 0 to 4 goes to the nearer end: -3 is stored as 0 and 9 as 4.
	for (mode_row r : {mode_row{2, 2}, mode_row{-3, 0}, mode_row{9, 4}})
	{
		map_action_set_deactivation_mode(index, r.set);
		EXPECT_EQ(map_action_get_deactivation_mode(index), r.stored);
	}
	struct trigger_row { double lower, upper; int32_t stored_lower, stored_range; };
	// Seconds become whole ticks by cutting the fraction: 0.05 s is 1.5 ticks, stored as 1, and
	// the range up to 0.06 s comes to 0. A time too large for 32 bits is stored as INT32_MAX and
	// doesn't wrap.
	for (trigger_row r : {trigger_row{1.5, 4.0, 45, 75}, trigger_row{0, 0, 0, 0}, trigger_row{0.05, 0.06, 1, 0}, trigger_row{1e12, 1e12, INT32_MAX, 0}})
	{
		SCOPED_TRACE(r.lower);
		map_action_set_trigger_times(index, r.lower, r.upper);
		EXPECT_EQ(get_map_action(index)->trigger_time_lower, r.stored_lower);
		EXPECT_EQ(get_map_action(index)->trigger_time_range, r.stored_range);
	}
	map_action_set_trigger_times(index, 1.5, 4.0);
	double lower, upper;
	ASSERT_TRUE(map_action_get_trigger_times(index, &lower, &upper));
	EXPECT_DOUBLE_EQ(lower, 1.5);
	// The upper time is rebuilt from both stored fields: (45 + 75) / 30 = 4.0.
	EXPECT_DOUBLE_EQ(upper, 4.0);

	// Twelve steps are more than the maximum, so both loops run into their limit: the deepest
	// level going in, 0 coming back. The flag true means outwards.
	for (int step = 0; step < 12; step++) map_action_indent(index, false);
	EXPECT_EQ(get_map_action(index)->indentation, MAXIMUM_MAP_ACTION_INDENTATION);
	for (int step = 0; step < 12; step++) map_action_indent(index, true);
	EXPECT_EQ(get_map_action(index)->indentation, 0);

	EXPECT_TRUE(map_action_set_flag(index, _map_action_deleted_on_deactivation_bit, true));
	EXPECT_TRUE(map_action_get_flag(index, _map_action_deleted_on_deactivation_bit));
	// The active bit can't be changed through this setter, unlike the other flags tried here. The
	// call returns false and leaves the bit clear.
	EXPECT_FALSE(map_action_set_flag(index, _map_action_active_bit, true));
	EXPECT_FALSE(map_action_get_flag(index, _map_action_active_bit));
}

TEST_F(map_actions_test, parameter_operations)
{
	int16_t index = map_action_new(NONE);
	int16_t position = map_action_append_parameter(index, static_cast<int32_t>(MAP_ACTION_NULL_FIELD), _parameter_angle);
	ASSERT_EQ(position, 0);
	map_action_parameter_header header;
	ASSERT_TRUE(map_action_get_parameter(index, position, &header));
	EXPECT_EQ(header.count, 0);
	// A parameter without elements still takes its 8-byte header.
	EXPECT_EQ(get_map_action(index)->parameters_size, 8);

	EXPECT_TRUE(map_action_set_parameter_count(index, position, 3));
	// Three angles of two bytes make 8 + 6 = 14, rounded up to 16.
	EXPECT_EQ(get_map_action(index)->parameters_size, 16);
	// The pointer leads straight into the store, so the write below changes the parameter itself.
	// Blocks can move when they grow, so it must not be kept over a call that changes parameters.
	uint16_t *angles = static_cast<uint16_t *>(map_action_parameter_elements(index, position));
	EXPECT_EQ(angles[0] | angles[1] | angles[2], 0); // new elements are zero
	angles[1] = 16384;
	EXPECT_TRUE(map_action_set_parameter_field_name(index, position, FLAG_FIELD));
	int16_t value = 0;
	EXPECT_TRUE(map_action_get_short(index, FLAG_FIELD, _parameter_angle, 1, &value));
	EXPECT_EQ(value, 16384);
	EXPECT_FALSE(map_action_get_short(index, FLAG_FIELD, _parameter_angle, 3, &value));

	// find or add leaves exactly one parameter of that name and type
	add_integers(index, INTEGER_FIELD, {1});
	// Appending doesn't look for an existing parameter, so there are now two with the same name
	// and type. The next call must fill the first, at position 1, and remove the other.
	map_action_append_parameter(index, INTEGER_FIELD, _parameter_integer);
	map_action_set_parameter_count(index, 2, 1);
	ASSERT_EQ(add_integers(index, INTEGER_FIELD, {5, 6}), 1);
	EXPECT_EQ(get_map_action(index)->parameter_count, 2);
	std::vector<map_action_parameter_reference> found;
	EXPECT_EQ(map_action_search_parameters(index, _parameter_integer, INTEGER_FIELD, 0, &found), 1);

	// type changes clear the elements; removal closes the gap
	EXPECT_TRUE(map_action_set_parameter_type(index, 0, _parameter_world_point2d));
	ASSERT_TRUE(map_action_get_parameter(index, 0, &header));
	EXPECT_EQ(header.type, _parameter_world_point2d);
	EXPECT_EQ(header.count, 0);
	// Parameters without elements are left out of a search unless the flag asks for them. The
	// retyped parameter is empty, so it counts just in the second search.
	EXPECT_EQ(map_action_search_parameters(index, NONE, NONE, 0, &found), 1);
	EXPECT_EQ(map_action_search_parameters(index, NONE, NONE, FLAG(_search_includes_empty_bit), &found), 2);
	// A count of NONE removes the parameter altogether, whereas 0 would keep its header. The
	// integers move up to position 0.
	EXPECT_TRUE(map_action_set_parameter_count(index, 0, NONE));
	EXPECT_EQ(get_map_action(index)->parameter_count, 1);
	int32_t number = 0;
	EXPECT_TRUE(map_action_get_long(index, INTEGER_FIELD, _parameter_integer, 1, &number));
	EXPECT_EQ(number, 6);
	EXPECT_EQ(get_map_action(index)->parameters_size, 16);

	// copies between parameters, the same action included
	int16_t other = map_action_new(NONE);
	int16_t target = map_action_append_parameter(other, INTEGER_FIELD, _parameter_integer);
	// The empty target takes over the source's element count, so element 1 can be read from it
	// afterwards.
	EXPECT_TRUE(map_action_copy_parameter_elements(index, 0, other, target));
	EXPECT_TRUE(map_action_get_long(other, INTEGER_FIELD, _parameter_integer, 1, &number));
	EXPECT_EQ(number, 6);
	int16_t same = map_action_append_parameter(index, FLAG_FIELD, _parameter_integer);
	// Source and target share one block here, and growing the target may move the bytes being
	// copied. The value read below shows that the source survives this.
	EXPECT_TRUE(map_action_copy_parameter_elements(index, 0, index, same));
	EXPECT_TRUE(map_action_get_long(index, FLAG_FIELD, _parameter_integer, 0, &number));
	EXPECT_EQ(number, 5);
	EXPECT_TRUE(log_lines().empty());

	// internal errors: each logs its check and changes nothing
	std::vector<uint8_t> before = serialize();
	int16_t flag_position = map_action_append_parameter(other, FLAG_FIELD, _parameter_flag);
	before = serialize();
	// Clears the log so that the check lines counted below come from the refused calls that
	// follow.
	clear_log();
	EXPECT_FALSE(map_action_copy_parameter_elements(index, 0, other, flag_position));
	// The count itself must stay below 1200, whatever the element size, and NONE is the one
	// negative value accepted. That is why both 1200 and -2 fail the same check.
	EXPECT_FALSE(map_action_set_parameter_count(index, 0, 1200));
	EXPECT_FALSE(map_action_set_parameter_count(index, 0, -2));
	// A getter for one byte, two bytes or four bytes accepts just types whose elements have that
	// size. Asking with the wrong one is an internal error that gets logged, unlike asking for a
	// missing element.
	int8_t byte;
	EXPECT_FALSE(map_action_get_byte(index, INTEGER_FIELD, _parameter_integer, 0, &byte));
	EXPECT_FALSE(map_action_get_short(index, INTEGER_FIELD, _parameter_integer, 0, &value));
	EXPECT_FALSE(map_action_get_long(index, FLAG_FIELD, _parameter_flag, 0, &number));
	EXPECT_EQ(map_action_search_parameters(index, NUMBER_OF_MAP_ACTION_PARAMETER_TYPES, NONE, 0, &found), 0);
	EXPECT_EQ(serialize(), before);
	const char *checks[] = {
		"source->type==destination->type",
		"new_count==NONE || (new_count>=0 && new_count<MAXIMUM_MAP_ACTION_PARAMETERS_SIZE)",
		"get_parameter_definition(type)->size==1",
		"get_parameter_definition(type)->size==2",
		"get_parameter_definition(type)->size==4",
		"type_filter==NONE || (type_filter>=0 && type_filter<NUMBER_OF_MAP_ACTION_PARAMETER_TYPES)",
	};
	for (const char *check : checks)
	{
		SCOPED_TRACE(check);
		// The conditions contain brackets and bars, which mean something in a regular expression,
		// so they are escaped. At least one line is asked for because the check on the count fails
		// twice.
		EXPECT_GE(count_lines_matching("map_actions/map_actions, line #\\d+: assert: " + regex_escape(check)), 1);
	}
}

TEST_F(map_actions_test, typed_getters_read_every_shape)
{
	int16_t index = new_named_action("shapes");
	world_point2d points[] = {{10, 20}, {30, 40}};
	world_rectangle2d rectangle = {1, 2, 3, 4};
	world_point3d point3d = {5, 6, 7};
	int8_t flags[] = {1, 0, 1};
	// Three parameters share one field name. They stay apart because a parameter is found by name
	// and type together, and each getter asks for its own type.
	map_action_find_or_add_parameter(index, POINT_FIELD, _parameter_world_point2d, 2, points);
	map_action_find_or_add_parameter(index, POINT_FIELD, _parameter_world_rectangle2d, 1, &rectangle);
	map_action_find_or_add_parameter(index, POINT_FIELD, _parameter_world_point3d, 1, &point3d);
	map_action_find_or_add_parameter(index, FLAG_FIELD, _parameter_flag, 3, flags);

	world_point2d point;
	ASSERT_TRUE(map_action_get_point(index, POINT_FIELD, 1, &point));
	EXPECT_EQ(point.x, 30);
	EXPECT_EQ(point.y, 40);
	EXPECT_FALSE(map_action_get_point(index, POINT_FIELD, 2, &point));
	world_rectangle2d read_rectangle;
	ASSERT_TRUE(map_action_get_rectangle(index, POINT_FIELD, 0, &read_rectangle));
	EXPECT_EQ(read_rectangle.x1, 3);
	world_point3d read_point3d;
	ASSERT_TRUE(map_action_get_point3d(index, POINT_FIELD, 0, &read_point3d));
	EXPECT_EQ(read_point3d.z, 7);
	int8_t flag = 0;
	ASSERT_TRUE(map_action_get_byte(index, FLAG_FIELD, _parameter_flag, 2, &flag));
	EXPECT_EQ(flag, 1);
	// No flag parameter has this field name, so the result is false with nothing to read.
	EXPECT_FALSE(map_action_get_byte(index, INTEGER_FIELD, _parameter_flag, 0, &flag));
	char text[8];
	ASSERT_TRUE(map_action_get_text(index, NAME_FIELD, text, sizeof(text)));
	EXPECT_STREQ(text, "shapes");
	// The name takes 8 + 7, rounded to 16; two points 8 + 16 = 24; the rectangle 24; the 3D point
	// 8 + 12 = 20; three flags 11, rounded to 12.
	EXPECT_EQ(get_map_action(index)->parameters_size, 16 + 24 + 24 + 20 + 12);
}

TEST_F(map_actions_test, block_limit_of_1200_bytes)
{
	int16_t index = map_action_new(NONE);
	int16_t position = map_action_append_parameter(index, FLAG_FIELD, _parameter_flag);
	EXPECT_TRUE(map_action_set_parameter_count(index, position, 1192)); // exactly 1200 bytes
	EXPECT_EQ(get_map_action(index)->parameters_size, MAXIMUM_MAP_ACTION_PARAMETERS_SIZE);
	std::vector<uint8_t> before = serialize();
	// One more flag makes 8 + 1193 = 1201, rounded up to 1204, which is the size the logged line
	// names. Appending an empty parameter would make 1208. Both must leave the store byte for byte
	// as it was.
	EXPECT_FALSE(map_action_set_parameter_count(index, position, 1193));
	EXPECT_EQ(map_action_append_parameter(index, FLAG_FIELD, _parameter_flag), NONE);
	EXPECT_EQ(serialize(), before);
	EXPECT_EQ(count_lines_matching(R"(map_actions/map_actions, line #\d+: vassert: #1204 is an invalid parameter size in \[#0,#1200\] - new_parameters_size>=0 && new_parameters_size<=MAXIMUM_MAP_ACTION_PARAMETERS_SIZE)"), 1);
	EXPECT_EQ(count_lines_matching(R"(.*#1208 is an invalid parameter size.*)"), 1);

	std::string long_name(MAXIMUM_MAP_ACTION_PARAMETERS_SIZE, 'x');
	// The name alone fills 1200 bytes, so with header and terminator it can't fit. The refused
	// call must not leave an empty name parameter behind.
	EXPECT_FALSE(map_action_set_name(index, long_name.c_str()));
	EXPECT_EQ(serialize(), before);
}

// Fills the buffer to used bytes with actions holding one flag parameter,
// the last one count 0.
int16_t fill_parameter_buffer(int32_t used)
{
	int16_t last = NONE;
	while (map_action_parameter_bytes_used() < used)
	{
		int32_t remaining = used - map_action_parameter_bytes_used();
		// A block holds at most 1200 bytes, so the total is spread over several actions: 69968
		// becomes 58 blocks of 1200 and one of 368. The total must be a multiple of four and leave
		// at least 8 bytes for the last block's header, or the loop won't land on it.
		int32_t block = std::min<int32_t>(remaining, MAXIMUM_MAP_ACTION_PARAMETERS_SIZE);
		last = map_action_new(NONE);
		if (last == NONE) return NONE;
		map_action_find_or_add_parameter(last, FLAG_FIELD, _parameter_flag, static_cast<int16_t>(block - 8), nullptr);
	}
	return last;
}

TEST_F(map_actions_test, parameter_buffer_limit_of_70000_bytes)
{
	struct row { int16_t count; bool accepted; };
	// The target's 8-byte block is counted in the used bytes: used + the
	// whole new block must stay below the buffer's size.
	const row rows[] = {{12, true}, {13, false}, {16, false}, {0, true}};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.count);
		map_actions_dispose_map();
		map_actions_new_map();
		fill_parameter_buffer(69968);
		int16_t index = map_action_new(NONE);
		ASSERT_EQ(map_action_append_parameter(index, FLAG_FIELD, _parameter_flag), 0);
		ASSERT_EQ(map_action_parameter_bytes_used(), 69976);
		ASSERT_EQ(get_map_action(index)->parameters_size, 8);
		std::vector<uint8_t> before = serialize();
		// Clears what an earlier row left pending, so the kind checked below belongs to this row's
		// refusal.
		error_consume();
		EXPECT_EQ(map_action_set_parameter_count(index, 0, r.count), r.accepted);
		if (r.accepted) continue;
		EXPECT_EQ(serialize(), before);
		EXPECT_EQ(error_pending_kind(), _error_array_full);
		// Action 0 has a full block of 1200 bytes. When its copy doesn't fit, the new action must
		// not stay behind without its parameters, as the comparison below shows.
		EXPECT_EQ(map_action_new(0), NONE); // no room for a copy of a full block either
		EXPECT_EQ(serialize(), before);
	}
	EXPECT_GE(count_lines_matching(R"(Error: Array Full in map_actions/map_actions, line #\d+: map action parameters need #\d+ bytes but only #24 of #70000 are free)"), 1);

	// an empty block growing to 10 bytes is refused at 69990 bytes used
	// (here 69988, blocks being multiples of 4: 12 refused, 8 accepted)
	map_actions_dispose_map();
	map_actions_new_map();
	fill_parameter_buffer(69988);
	int16_t empty = map_action_new(NONE);
	ASSERT_NE(empty, NONE);
	EXPECT_EQ(map_action_find_or_add_parameter(empty, FLAG_FIELD, _parameter_flag, 1, nullptr), NONE);
	EXPECT_EQ(map_action_append_parameter(empty, FLAG_FIELD, _parameter_flag), 0);
	EXPECT_EQ(map_action_parameter_bytes_used(), 69996);

	// shrinking never fails, even when nearly full
	EXPECT_TRUE(map_action_set_parameter_count(0, 0, 1));
	EXPECT_TRUE(map_action_delete(0));
}

TEST_F(map_actions_test, at_most_1024_actions)
{
	for (int index = 0; index < MAXIMUM_MAP_ACTIONS_PER_MAP; index++) ASSERT_EQ(map_action_new(NONE), index);
	std::vector<uint8_t> before = serialize();
	EXPECT_EQ(map_action_new(NONE), NONE);
	EXPECT_EQ(map_action_new(0), NONE);
	EXPECT_EQ(map_action_count(), MAXIMUM_MAP_ACTIONS_PER_MAP);
	// One line for each refused call: the new empty action and the copy of action 0.
	EXPECT_EQ(count_lines_matching(R"(Error: Array Full in map_actions/map_actions, line #\d+: a map holds at most #1024 map actions)"), 2);
	EXPECT_EQ(serialize(), before);

	ASSERT_TRUE(map_actions_load(before.data(), static_cast<int32_t>(before.size()), MAXIMUM_MAP_ACTIONS_PER_MAP));
	std::vector<uint8_t> more(before);
	// The extra record is filled with zeros. The count alone is over the limit, so the load is
	// refused, and the 1024 actions loaded just before are gone as well.
	more.resize(more.size() + MAP_ACTION_SIZE);
	EXPECT_FALSE(map_actions_load(more.data(), static_cast<int32_t>(more.size()), MAXIMUM_MAP_ACTIONS_PER_MAP + 1));
	EXPECT_EQ(map_action_count(), 0);
}

TEST_F(map_actions_test, link_searches_visit_each_action_once)
{
	int16_t first = new_named_action("first");
	int16_t second = new_named_action("second");
	add_integers(first, INTEGER_FIELD, {1});
	add_integers(second, INTEGER_FIELD, {2});
	// The links form a loop: first leads to second, and second back to first and to itself. The
	// identifier 12345 belongs to no action and must be passed over. A search that didn't remember
	// its visits would never end or count actions twice.
	add_link(first, {get_map_action(second)->identifier, 12345});
	add_link(second, {get_map_action(first)->identifier, get_map_action(second)->identifier});

	std::vector<map_action_parameter_reference> found;
	// The action the search starts from comes first in the result, then the linked ones.
	ASSERT_EQ(map_action_search_parameters(first, _parameter_integer, NONE, 0, &found), 2);
	EXPECT_EQ(found[0].action_index, first);
	EXPECT_EQ(found[1].action_index, second);
	EXPECT_EQ(map_action_search_parameters(first, _parameter_integer, NONE, FLAG(_search_without_links_bit), &found), 1);
	EXPECT_EQ(map_action_search_parameters(second, NONE, LINK_FIELD, 0, &found), 2);
	int32_t value = 0;
	// Both actions have an integer of this name; the getter gives the one of the action asked.
	EXPECT_TRUE(map_action_get_long(first, INTEGER_FIELD, _parameter_integer, 0, &value));
	EXPECT_EQ(value, 1);
}

TEST_F(map_actions_test, link_searches_stop_at_64_actions)
{
	const int chain_length = 70;
	for (int index = 0; index < chain_length; index++)
	{
		int16_t action = map_action_new(NONE);
		add_integers(action, INTEGER_FIELD, {index});
	}
	// Each action links to the next, and the loop ends before the last, which has nothing to link
	// to.
	for (int16_t index = 0; index + 1 < chain_length; index++) add_link(index, {get_map_action(static_cast<int16_t>(index + 1))->identifier});
	std::vector<map_action_parameter_reference> found;
	// The starting action counts towards the 64, so the last one reached is index 63. Starting at
	// 10 leaves 60 actions, below the limit, and the whole rest of the chain is found.
	EXPECT_EQ(map_action_search_parameters(0, _parameter_integer, INTEGER_FIELD, 0, &found), MAXIMUM_LINKED_MAP_ACTIONS);
	EXPECT_EQ(found.back().action_index, MAXIMUM_LINKED_MAP_ACTIONS - 1);
	EXPECT_EQ(map_action_search_parameters(10, _parameter_integer, INTEGER_FIELD, 0, &found), chain_length - 10);
}

TEST_F(map_actions_test, shifting_clamps_points_to_the_map)
{
	struct row { world_point2d start; world_distance dx, dy; world_point2d result; };
	// 64 x 32 mesh points: x in 0..32255, y in 0..15871
	const row rows[] = {
		{{1000, 1000}, 512, -512, {1512, 488}},
		{{100, 100}, -512, -512, {0, 0}},
		{{32000, 15000}, 1024, 1024, {32255, 15871}},
		{{0, 0}, INT32_MAX, INT32_MIN, {32255, 0}},
	};
	int16_t index = map_action_new(NONE);
	std::vector<world_point2d> points;
	for (const row &r : rows) points.push_back(r.start);
	world_point3d point3d = {1000, 1000, 1000};
	world_rectangle2d rectangle = {1000, 1000, 1000, 1000};
	// The 3D point and the rectangle go through all four shifts and must still read 1000, since a
	// shift moves just the 2D points.
	map_action_find_or_add_parameter(index, POINT_FIELD, _parameter_world_point3d, 1, &point3d);
	map_action_find_or_add_parameter(index, POINT_FIELD, _parameter_world_rectangle2d, 1, &rectangle);
	for (size_t row_index = 0; row_index < std::size(rows); row_index++)
	{
		const row &r = rows[row_index];
		SCOPED_TRACE(row_index);
		// Replaces the point left by the row before, so each row starts from its own position.
		map_action_find_or_add_parameter(index, POINT_FIELD, _parameter_world_point2d, 1, &r.start);
		map_actions_shift(r.dx, r.dy, 64, 32);
		world_point2d point;
		ASSERT_TRUE(map_action_get_point(index, POINT_FIELD, 0, &point));
		EXPECT_EQ(point.x, r.result.x);
		EXPECT_EQ(point.y, r.result.y);
	}
	world_point3d unmoved;
	ASSERT_TRUE(map_action_get_point3d(index, POINT_FIELD, 0, &unmoved));
	EXPECT_EQ(unmoved.x, 1000);
	world_rectangle2d unmoved_rectangle;
	ASSERT_TRUE(map_action_get_rectangle(index, POINT_FIELD, 0, &unmoved_rectangle));
	EXPECT_EQ(unmoved_rectangle.x0, 1000);
}

TEST_F(map_actions_test, duplicate_identifiers_are_renumbered_on_load)
{
	for (int index = 0; index < 3; index++) map_action_new(NONE);
	std::vector<uint8_t> section = serialize();
	// The first two actions share identifier 5. The first keeps it, and the second gets 6, because
	// 7 is already taken by the action after it. The next new action then gets 8.
	put16(&section, 0, 5);
	put16(&section, MAP_ACTION_SIZE, 5);
	put16(&section, 2 * MAP_ACTION_SIZE, 7);
	ASSERT_TRUE(map_actions_load(section.data(), static_cast<int32_t>(section.size()), 3));
	EXPECT_EQ(get_map_action(0)->identifier, 5);
	EXPECT_EQ(get_map_action(1)->identifier, 6);
	EXPECT_EQ(get_map_action(2)->identifier, 7);
	EXPECT_EQ(get_map_action(map_action_new(NONE))->identifier, 8);
}

// A fixture section: two actions with parameters, patched one field per row.
struct corruption_row
{
	const char *name;
	size_t offset; // NONE-like sentinel SIZE_MAX: nothing patched
	int width; // 2 or 4
	int32_t value;
	int32_t count_change; // added to the action count handed to the load
	int32_t size_change; // added to the section size handed to the load
	const char *message; // regular expression for the text after "map actions: "
};

// Marks rows that change just the count or size handed over. Offset 0 can't serve for this, since
// it is a real field, the first identifier.
const size_t NO_PATCH = SIZE_MAX;
// Parameter bytes start at 128: action 0's block (name "a": 12, integers: 16)
// is at 0..28, action 1's (name "b": 12) at 28..40.
const corruption_row corruption_rows[] = {
	{"too many actions", NO_PATCH, 0, 0, 1024, 0, R"(#1026 actions not in \[0,#1024\])"},
	{"negative action count", NO_PATCH, 0, 0, -3, 0, R"(#-1 actions not in \[0,#1024\])"},
	{"records past the section", NO_PATCH, 0, 0, 0, -41, R"(#2 action records do not fit the section of #127 bytes)"},
	{"negative section size", NO_PATCH, 0, 0, 0, -1000, R"(the section of #-832 bytes is missing \(#2 actions\))"},
	{"block of 1204 bytes", 22, 2, 1204, 0, 0, R"(action #0 has a parameter block of #1204 bytes)"},
	{"negative block size", 22, 2, -4, 0, 0, R"(action #0 has a parameter block of #-4 bytes)"},
	{"offset past the parameters", 64 + 24, 4, 29, 0, 0, R"(action #1 has its parameters at #29, outside the parameter bytes)"},
	{"negative offset", 64 + 24, 4, -1, 0, 0, R"(action #1 has its parameters at #-1, outside the parameter bytes)"},
	{"huge offset", 64 + 24, 4, INT32_MAX, 0, 0, R"(action #1 has its parameters at #2147483647, outside.*)"},
	// Action 1 read from the middle of action 0's integers finds no parameter there.
	{"overlapping blocks", 64 + 24, 4, 16, 0, 0, R"(action #1 has a parameter of type #26990)"},
	{"too many parameters", 20, 2, 4, 0, 0, R"(action #0 has #4 parameters)"},
	{"negative parameter count", 20, 2, -1, 0, 0, R"(action #0 has #-1 parameters)"},
	{"one parameter too many", 20, 2, 3, 0, 0, R"(action #0's parameter #2 runs past its block)"},
	{"parameter type 21", 128 + 12, 2, 21, 0, 0, R"(action #0 has a parameter of type #21)"},
	{"parameter type -1", 128 + 12, 2, -1, 0, 0, R"(action #0 has a parameter of type #-1)"},
	{"negative element count", 128 + 12 + 2, 2, -1, 0, 0, R"(action #0 has a parameter with #-1 elements)"},
	{"elements past the block", 128 + 12 + 2, 2, 3, 0, 0, R"(action #0's parameter #1 runs past its block)"},
	{"huge element count", 128 + 2, 2, 32767, 0, 0, R"(action #0's parameter #0 runs past its block)"},
};

// Joins the fixture's store and log with one table row for each test, so a row always starts from
// a fresh store.
class map_actions_corruption_test : public map_actions_test, public testing::WithParamInterface<corruption_row>
{
};

TEST_P(map_actions_corruption_test, refused_with_a_message_and_an_empty_store)
{
	// Records are 64 bytes, so 64 + 24 is action 1's offset field and 128 + 12 the header of
	// action 0's integers. In the row with overlapping blocks action 1 starts at 16, in the middle
	// of that header, and reads the letters i and n of the field name as a type: 0x696E, or 26990.
	const corruption_row &row = GetParam();
	int16_t a = new_named_action("a");
	add_integers(a, INTEGER_FIELD, {1, 2});
	new_named_action("b");
	int32_t count = 0;
	std::vector<uint8_t> section = serialize(&count);
	ASSERT_EQ(section.size(), 128u + 40u);
	// The unpatched section must load, so that a later refusal can be put down to the patch. It
	// also leaves two actions in the store, which the refused load has to clear.
	ASSERT_TRUE(map_actions_load(section.data(), static_cast<int32_t>(section.size()), count));

	if (row.offset != NO_PATCH)
	{
		if (row.width == 2) put16(&section, row.offset, row.value);
		else put32(&section, row.offset, row.value);
	}
	// The full section has 168 bytes. A change of -41 leaves 127, one short of the two records,
	// and -1000 gives a negative size, for which the copy below is left empty.
	int32_t size = static_cast<int32_t>(section.size()) + row.size_change;
	if (row.size_change > 0) section.resize(static_cast<size_t>(size), 0);
	// The exact bytes handed over live on the heap, so any read past them shows.
	std::vector<uint8_t> exact(section.begin(), section.begin() + std::max(size, 0));
	EXPECT_FALSE(map_actions_load(exact.data(), size, count + row.count_change));
	EXPECT_EQ(map_action_count(), 0);
	EXPECT_EQ(map_action_parameter_bytes_used(), 0);
	EXPECT_EQ(count_lines_matching(R"(Error: Data Corrupted in map_actions/map_actions, line #\d+: map actions: )" + std::string(row.message)), 1)
		<< testing::PrintToString(log_lines());
	EXPECT_EQ(map_action_new(NONE), 0); // the store still works
}

INSTANTIATE_TEST_SUITE_P(rows, map_actions_corruption_test, testing::ValuesIn(corruption_rows),
	[](const testing::TestParamInfo<corruption_row> &info) {
		std::string name = info.param.name;
		// GoogleTest takes just letters, digits and underscores in the name of a parameterized
		// test. The cast is needed because isalnum is undefined for negative character values.
		for (char &character : name) if (!isalnum(static_cast<unsigned char>(character))) character = '_';
		return name;
	});

// Sections another editor may write that load with a repair: each row
// patches the fixture section (records at 0, parameter bytes at 128: action
// 0's block of 28 bytes, then action 1's of 12) and names the log line.
struct repair_row
{
	const char *name;
	// A plain function pointer is enough because the lambdas in the table capture nothing. Some
	// change the section's length, so they get the vector and not just its bytes.
	void (*patch)(std::vector<uint8_t> *section);
	const char *line; // regular expression for the text after "map_actions/map_actions, line #N: map actions: "
	int32_t clamped;  // actions whose settings were clamped
	int16_t action;   // the action to look at afterwards
	int16_t indentation;
	int16_t deactivation_mode;
	int16_t parameter_count;
	int32_t bytes_used; // parameter bytes after the load
};

// Byte 2 of a record is the deactivation mode and byte 28 the indentation; action 1's record
// starts at 64. Clamped values count as clamped, dropped bytes don't. In the last row action 0
// keeps just its name of 12 bytes, so the 16 of its integers go and 40 becomes 24.
const repair_row repair_rows[] = {
	{"indentation 12", [](std::vector<uint8_t> *s) { put16(s, 64 + 28, 12); }, R"(action #1 has indentation #12; clamped to 0\.\.#9\.)", 1, 1, 9, 0, 1, 40},
	{"indentation -2", [](std::vector<uint8_t> *s) { put16(s, 28, -2); }, R"(action #0 has indentation #-2; clamped to 0\.\.#9\.)", 1, 0, 0, 0, 2, 40},
	{"deactivation mode 5", [](std::vector<uint8_t> *s) { put16(s, 2, 5); }, R"(action #0 has deactivation mode #5; clamped to 0\.\.#4\.)", 1, 0, 0, 4, 2,
		40},
	{"deactivation mode -1", [](std::vector<uint8_t> *s) { put16(s, 64 + 2, -1); }, R"(action #1 has deactivation mode #-1; clamped to 0\.\.#4\.)", 1,
		1, 0, 0, 1, 40},
	{"a gap behind the blocks", [](std::vector<uint8_t> *s) { s->resize(s->size() + 4, 0xEE); },
		R"(#4 parameter bytes lie outside every block; they are dropped\.)", 0, 1, 0, 0, 1, 40},
	{"a gap between the blocks",
		[](std::vector<uint8_t> *s) {
			// Eight stray bytes go in behind action 0's block of 28, so action 1's offset has to
			// move from 28 to 36 to still find its own.
			s->insert(s->begin() + 128 + 28, 8, 0xEE);
			put32(s, 64 + 24, 36);
		},
		R"(#8 parameter bytes lie outside every block; they are dropped\.)", 0, 1, 0, 0, 1, 40},
	{"blocks out of list order with a gap",
		[](std::vector<uint8_t> *s) {
			// Action 1's block first, then 4 stray bytes, then action 0's.
			std::vector<uint8_t> first(s->begin() + 128, s->begin() + 128 + 28), second(s->begin() + 128 + 28, s->end());
			s->resize(128);
			s->insert(s->end(), second.begin(), second.end());
			s->insert(s->end(), 4, 0xEE);
			s->insert(s->end(), first.begin(), first.end());
			// Action 1's block of 12 bytes and the 4 stray ones now come first, so action 0's
			// begins at 16.
			put32(s, 24, 16);
			put32(s, 64 + 24, 0);
		},
		R"(#4 parameter bytes lie outside every block; they are dropped\.)", 0, 0, 0, 0, 2, 40},
	{"an unused tail in a block", [](std::vector<uint8_t> *s) { put16(s, 20, 1); },
		R"(action #0 leaves #16 bytes of its block unused; they are dropped\.)", 0, 0, 0, 0, 1, 24},
};

TEST_F(map_actions_test, sections_that_load_with_a_repair)
{
	for (const repair_row &row : repair_rows)
	{
		SCOPED_TRACE(row.name);
		map_actions_dispose_map();
		map_actions_new_map();
		int16_t a = new_named_action("a");
		add_integers(a, INTEGER_FIELD, {1, 2});
		new_named_action("b");
		int32_t count = 0;
		std::vector<uint8_t> section = serialize(&count);
		ASSERT_EQ(section.size(), 128u + 40u);
		// Building the fixture is over; from here the one line expected is the repair's.
		clear_log();
		row.patch(&section);
		// A fresh copy has no spare room behind its last byte, as the patched vector may have
		// after growing, so a read past the end can show.
		std::vector<uint8_t> exact(section);
		ASSERT_TRUE(map_actions_load(exact.data(), static_cast<int32_t>(exact.size()), count)) << testing::PrintToString(log_lines());
		// A repair is logged but isn't an error: the load succeeds and nothing stays pending.
		EXPECT_EQ(error_pending_kind(), _error_none);
		EXPECT_EQ(count_lines_matching(R"(map_actions/map_actions, line #\d+: map actions: )" + std::string(row.line)), 1)
			<< testing::PrintToString(log_lines());
		EXPECT_EQ(log_lines().size(), 1u) << testing::PrintToString(log_lines());
		EXPECT_EQ(map_actions_clamped_on_load(), row.clamped);
		EXPECT_EQ(map_action_count(), 2);
		EXPECT_EQ(map_action_parameter_bytes_used(), row.bytes_used);
		const map_action *action = get_map_action(row.action);
		ASSERT_NE(action, nullptr);
		EXPECT_EQ(action->indentation, row.indentation);
		EXPECT_EQ(action->deactivation_mode, row.deactivation_mode);
		EXPECT_EQ(action->parameter_count, row.parameter_count);
		// The names and values read where they lay.
		char name[64];
		EXPECT_STREQ(map_action_get_name(0, name, sizeof(name)), "a");
		EXPECT_STREQ(map_action_get_name(1, name, sizeof(name)), "b");
		// What loaded saves as a section without gaps that loads as it is.
		int32_t saved_count = 0;
		std::vector<uint8_t> saved = serialize(&saved_count);
		// The two records take 128 bytes, and the rest must be exactly the bytes in use, without
		// the gaps or tails the load dropped.
		EXPECT_EQ(saved.size(), 128u + static_cast<size_t>(row.bytes_used));
		clear_log();
		ASSERT_TRUE(map_actions_load(saved.data(), static_cast<int32_t>(saved.size()), saved_count));
		EXPECT_TRUE(log_lines().empty()) << testing::PrintToString(log_lines());
		EXPECT_EQ(serialize(), saved);
	}
}

TEST_F(map_actions_test, parameter_bytes_must_stay_below_70000)
{
	// 58 blocks of 1200 bytes and one of 396 make 69996 bytes; one more
	// 4-byte step reaches 70000.
	fill_parameter_buffer(69996);
	int32_t count = 0;
	std::vector<uint8_t> section = serialize(&count);
	ASSERT_TRUE(map_actions_load(section.data(), static_cast<int32_t>(section.size()), count));
	EXPECT_EQ(map_action_parameter_bytes_used(), 69996);

	// Grow the last block by 4 bytes by hand: its flag count 388 -> 392.
	size_t last = static_cast<size_t>(count - 1) * MAP_ACTION_SIZE;
	// Makes sure the last block is the one of 396 bytes before the patches below rely on it.
	ASSERT_EQ(big16(section, last + 22), 396u);
	size_t block = static_cast<size_t>(count) * MAP_ACTION_SIZE + big32(section, last + 24);
	// Block size, flag count and the bytes themselves must grow together: 8 + 392 = 400. If one
	// were left out, the load would refuse the section for another reason than the total.
	put16(&section, last + 22, 400);
	put16(&section, block + 2, 392);
	section.insert(section.begin() + static_cast<long>(block + 396), 4, 0);
	EXPECT_FALSE(map_actions_load(section.data(), static_cast<int32_t>(section.size()), count));
	EXPECT_EQ(count_lines_matching(R"(map_actions/map_actions, line #\d+: vassert: too many map action parameter bytes - parameter_buffer_size<PARAMETER_BUFFER_SIZE)"), 1);
	EXPECT_EQ(count_lines_matching(R"(.*map actions: #70000 parameter bytes, not below #70000)"), 1);
	// The total is checked against a strict limit, so exactly 70000 is refused, and the store is
	// left empty.
	EXPECT_EQ(map_action_count(), 0);
}

TEST_F(map_actions_test, store_lifecycle)
{
	// Preparing a store that is already prepared logs a failed check, and the store can still be
	// used afterwards.
	map_actions_new_map(); // already prepared
	EXPECT_EQ(count_lines_matching(R"(map_actions/map_actions, line #\d+: assert: !map_action_globals->initialized)"), 1);
	map_action_new(NONE);
	map_actions_dispose_map();
	EXPECT_EQ(map_action_count(), 0);
	// The same empty load that succeeds on a prepared store is refused here, because the store has
	// been disposed of.
	EXPECT_FALSE(map_actions_load(nullptr, 0, 0));
	map_actions_new_map();
	EXPECT_EQ(map_action_count(), 0);
	// Identifiers start again at 0x8000 for a new map and don't go on from the one before.
	EXPECT_EQ(get_map_action(map_action_new(NONE))->identifier, static_cast<int16_t>(0x8000));
}

TEST_F(map_actions_test, listing_names_every_setting_and_parameter)
{
	int16_t index = new_named_action("open the gate");
	map_action_set_type_text(index, "gate");
	map_action_set_flag(index, _map_action_initially_active_bit, true);
	map_action_set_flag(index, _map_action_deleted_on_deactivation_bit, true);
	map_action_set_trigger_times(index, 1.5, 4.0);
	map_action_indent(index, false);
	add_integers(index, INTEGER_FIELD, {-3, 4});
	world_point2d point = {512, 1024};
	map_action_find_or_add_parameter(index, POINT_FIELD, _parameter_world_point2d, 1, &point);
	// A fixed number has 16 bits behind the point, so 0x18000 is 98304 / 65536 = 1.5.
	int32_t fixed = 0x18000;
	// The code ends in a zero byte, so its name is listed right-aligned with a space in front. The
	// sound's name below ends in a real space and keeps it at the end.
	map_action_find_or_add_parameter(index, FOUR_CHARACTER_CODE('f', 'i', 'x', 0), _parameter_fixed, 1, &fixed);
	int32_t sound = static_cast<int32_t>(FOUR_CHARACTER_CODE('b', 'o', 'o', 'm'));
	map_action_find_or_add_parameter(index, FOUR_CHARACTER_CODE('s', 'n', 'd', ' '), _parameter_sound, 1, &sound);
	uint8_t flags[] = {1, 0};
	map_action_find_or_add_parameter(index, FLAG_FIELD, _parameter_flag, 2, flags);
	int16_t other = map_action_new(NONE);
	map_action_set_deactivation_mode(other, _deactivate_never);

	// The 92 bytes are 24 for the name, 16 for the integers, 16 for the point and 12 each for the
	// fixed number, the sound and the flags. The name counts 14 elements because its terminator is
	// one of them. The second action has no parameters and adds nothing.
	EXPECT_EQ(listing(),
		"2 map actions, 92 parameter bytes\n"
		"#0 identifier -32768 indentation 1 type 'gate' name \"open the gate\" flags initially_active,deleted_on_deactivation deactivation \"on trigger\" trigger 1.50 to 4.00 seconds\n"
		"\t'name' string [14] \"open the gate\"\n"
		"\t'inte' integer [2] -3 4\n"
		"\t'poin' world_point2d [1] (512, 1024)\n"
		"\t' fix' fixed [1] 1.5000\n"
		"\t'snd ' sound [1] 'boom'\n"
		"\t'flag' flag [2] true false\n"
		"#1 identifier -32767 indentation 0 type none name \"<unnamed action>\" flags none deactivation \"never\" trigger 0.00 to 0.00 seconds\n");
}

} // namespace
