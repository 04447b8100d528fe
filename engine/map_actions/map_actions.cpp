// map_actions.cpp: the map action store, its parameter blocks and their
// stored form.
//
// Every change of a parameter block is made on a copy of the block and then
// committed with one resize, so an operation that fails leaves the store as
// it was.
#include "map_actions.h"

#include "../data.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// One heap record holds the whole store. The action records sit in the data array, and their
// variable-sized parameter blocks sit in one byte buffer that each record points into by offset
// and size. Calls come in a fixed order: map_actions_start, then map_actions_new_map, then loading
// and editing, then map_actions_dispose_map, with map_actions_dispose at the end.
struct map_action_globals_record
{
	bool initialized; // a map's store is prepared
	data_array actions;
	uint8_t *parameter_buffer;
	// Non-empty blocks lie back to back from the buffer's start up to this offset, and bytes past
	// it may still hold remains of earlier blocks. Whatever moves or resizes a block has to keep
	// both this value and the other records' offsets in step.
	int32_t parameter_buffer_used;
	int16_t execution_stack[MAXIMUM_MAP_ACTION_EXECUTION_DEPTH];
	int16_t execution_depth;
	bool simulation_switches[2];
	int32_t clamped_on_load; // actions whose settings the last load clamped
};

// Null before map_actions_start and again after map_actions_dispose, so public functions test it,
// directly or through store_is_ready, before they use the store.
map_action_globals_record *map_action_globals = nullptr;

// The same table serves map_actions_load and map_actions_serialize, so it has to follow the
// record's field order and sizes exactly. A field added to map_action needs its code here too.
const byte_swap_code map_action_codes[] = {
	_begin_bs_array, 1,
	_2byte, _2byte, _4byte, _4byte, _4byte, _4byte,
	_2byte, _2byte, _4byte, _2byte,
	34,
	_end_bs_array,
};

const byte_swap_code parameter_header_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _4byte, _end_bs_array};
const byte_swap_code byte_element_codes[] = {_begin_bs_array, 1, 1, _end_bs_array};
const byte_swap_code short_element_codes[] = {_begin_bs_array, 1, _2byte, _end_bs_array};
const byte_swap_code long_element_codes[] = {_begin_bs_array, 1, _4byte, _end_bs_array};
const byte_swap_code point2d_element_codes[] = {_begin_bs_array, 2, _4byte, _end_bs_array, _end_bs_array};
const byte_swap_code point3d_element_codes[] = {_begin_bs_array, 3, _4byte, _end_bs_array, _end_bs_array};
const byte_swap_code rectangle_element_codes[] = {_begin_bs_array, 4, _4byte, _end_bs_array, _end_bs_array};

// Indexed by the type number that stored headers carry, so rows cannot be reordered or removed
// without changing the meaning of existing maps. The size drives span arithmetic and the codes
// drive the byte swap of one element. Rows 9 and 12 share a name, so a name alone does not
// identify a type.
const map_action_parameter_definition parameter_definitions[NUMBER_OF_MAP_ACTION_PARAMETER_TYPES] = {
	{"flag", 1, byte_element_codes},
	{"string", 1, byte_element_codes},
	{"monster_identifier", 2, short_element_codes},
	{"action_identifier", 2, short_element_codes},
	{"angle", 2, short_element_codes},
	{"integer", 4, long_element_codes},
	{"world_distance", 4, long_element_codes},
	{"field_name", 4, long_element_codes},
	{"fixed", 4, long_element_codes},
	{"projectile", 4, long_element_codes}, // a projectile group
	{"string_list", 4, long_element_codes},
	{"sound", 4, long_element_codes},
	{"projectile", 4, long_element_codes},
	{"world_point2d", 8, point2d_element_codes},
	{"world_rectangle2d", 16, rectangle_element_codes},
	{"object_identifier", 2, short_element_codes},
	{"model_identifier", 2, short_element_codes},
	{"sound_source_identifier", 2, short_element_codes},
	{"world_point3d", 12, point3d_element_codes},
	{"local_projectile_group_identifier", 2, short_element_codes},
	{"model_animation_identifier", 2, short_element_codes},
};

// Rounds up to a multiple of four, 5 becoming 8 and 8 staying 8, which keeps each parameter header
// on a four-byte boundary within its block.
int32_t padded(int32_t size) { return (size + 3) & ~3; }

// The initialized flag is set only once the parameter buffer exists, so passing this test also
// means that the buffer can be dereferenced.
bool store_is_ready(void)
{
	return VCHECK(map_action_globals && map_action_globals->initialized);
}

// Turns an index into a record pointer, or null when the store is not ready or the index is out of
// range. The pointer names a slot, not an action: after a move, a deletion or a new action it has
// to be fetched again.
map_action *action_slot(int16_t index)
{
	if (!store_is_ready()) return nullptr;
	data_array *actions = &map_action_globals->actions;
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	if (!VASSERT(index>=0 && index<actions->count,
			guarded_format(explanation, "map action #%d not in [0,#%d)", index, actions->count)))
	{
		return nullptr;
	}
	return static_cast<map_action *>(actions->data) + index;
}

// Computed from the offset at each call, because resize_parameter_block may move the block. A
// pointer obtained before a resize must not be used after it.
uint8_t *block_of(const map_action *action)
{
	return map_action_globals->parameter_buffer + action->parameters_offset;
}

// Offsets of the parameters of a block (count + 1 of them, the last one the
// end of the last parameter). False when a header does not fit the block.
bool parameter_offsets(const uint8_t *block, int32_t block_size, int16_t parameter_count, std::vector<int32_t> *offsets)
{
	offsets->clear();
	int32_t offset = 0;
	for (int32_t position = 0; position < parameter_count; position++)
	{
		offsets->push_back(offset);
		// The header has to fit before it is read. Comparing the remaining bytes avoids reading
		// past the end of a block that stops in the middle of a header.
		if (block_size - offset < MAP_ACTION_PARAMETER_HEADER_SIZE) return false;
		map_action_parameter_header header;
		memcpy(&header, block + offset, sizeof(header));
		int32_t span = map_action_parameter_span(header.type, header.count);
		// The span is NONE for an unknown type or a negative count, so this one test rejects bad
		// headers as well as elements that run past the block.
		if (span == NONE || span > block_size - offset) return false;
		offset += span;
	}
	// The extra end offset lets the last parameter's span be computed like any other. A block
	// without parameters gives the single offset 0.
	offsets->push_back(offset);
	return true;
}

// A working copy of one action's block.
struct block_copy
{
	std::vector<uint8_t> bytes;
	// Holds parameter_count + 1 entries that match bytes. Each method that changes bytes has to
	// bring this list up to date before it returns, since header and span index it without checks.
	std::vector<int32_t> offsets;
	int16_t parameter_count = 0;

	// Returns a copy, so a changed header takes effect only when it is written back into bytes, as
	// map_action_set_parameter_type does. The position must already have been validated.
	map_action_parameter_header header(int16_t position) const
	{
		map_action_parameter_header result;
		memcpy(&result, bytes.data() + offsets[static_cast<size_t>(position)], sizeof(result));
		return result;
	}
	int32_t span(int16_t position) const
	{
		return offsets[static_cast<size_t>(position) + 1] - offsets[static_cast<size_t>(position)];
	}
	// Takes out the header, the elements and their padding together. Later parameters move down by
	// one position, so positions above the removed one are stale afterwards. The count drops first
	// because parameter_offsets walks exactly that many headers.
	void remove(int16_t position)
	{
		auto begin = bytes.begin() + offsets[static_cast<size_t>(position)];
		bytes.erase(begin, begin + span(position));
		parameter_count--;
		parameter_offsets(bytes.data(), static_cast<int32_t>(bytes.size()), parameter_count, &offsets);
	}
	// Replaces the parameter's elements; elements null gives zeros.
	void set_elements(int16_t position, int16_t count, const void *elements)
	{
		map_action_parameter_header h = header(position);
		int32_t element_size = parameter_definitions[h.type].size;
		int32_t start = offsets[static_cast<size_t>(position)];
		// Starting from zeros covers both the padding and the case of null elements. A string of 5
		// bytes takes 8 for the header and 8 for the padded text, and its last 3 bytes are zero.
		std::vector<uint8_t> replacement(static_cast<size_t>(map_action_parameter_span(h.type, count)), 0);
		h.count = count;
		memcpy(replacement.data(), &h, sizeof(h));
		if (elements && count > 0) memcpy(replacement.data() + MAP_ACTION_PARAMETER_HEADER_SIZE, elements, static_cast<size_t>(count * element_size));
		auto begin = bytes.begin() + start;
		// The span still comes from the old offsets here, so they may be rebuilt only after the
		// erase and the insert. The insert position is computed anew from start because erasing
		// invalidates the iterator.
		bytes.erase(begin, begin + span(position));
		bytes.insert(bytes.begin() + start, replacement.begin(), replacement.end());
		parameter_offsets(bytes.data(), static_cast<int32_t>(bytes.size()), parameter_count, &offsets);
	}
	// Adds a bare header with no elements, so nothing needs padding. The former end offset becomes
	// the new parameter's start, which is right only if the block has no spare bytes behind its
	// last parameter; map_actions_load cuts such tails off.
	int16_t append(int32_t field_name, int16_t type)
	{
		map_action_parameter_header h = {type, 0, field_name};
		const uint8_t *raw = reinterpret_cast<const uint8_t *>(&h);
		bytes.insert(bytes.end(), raw, raw + sizeof(h));
		parameter_count++;
		offsets.push_back(static_cast<int32_t>(bytes.size()));
		return static_cast<int16_t>(parameter_count - 1);
	}
};

// Fills the copy and checks that each header fits the block. On false the offsets may be
// incomplete, so callers give up on the copy before using a position.
bool copy_block(const map_action *action, block_copy *copy)
{
	const uint8_t *block = block_of(action);
	copy->bytes.assign(block, block + action->parameters_size);
	copy->parameter_count = action->parameter_count;
	return VCHECK(parameter_offsets(block, action->parameters_size, action->parameter_count, &copy->offsets));
}

// Moves the action's block to the end of the used bytes with room for
// new_parameters_size bytes; the new bytes are zero. Growing fails when the
// used bytes and the whole new block would reach the buffer's size.
bool resize_parameter_block(map_action *action, int32_t new_parameters_size)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	if (!VASSERT(new_parameters_size>=0 && new_parameters_size<=MAXIMUM_MAP_ACTION_PARAMETERS_SIZE,
			guarded_format(explanation, "#%d is an invalid parameter size in [#0,#%d]", new_parameters_size, MAXIMUM_MAP_ACTION_PARAMETERS_SIZE)))
	{
		return false;
	}
	int32_t used = map_action_globals->parameter_buffer_used;
	int32_t old_offset = action->parameters_offset;
	int32_t old_size = action->parameters_size;
	// Shrinking needs no room, so it cannot fail.
	if (new_parameters_size > old_size && used + new_parameters_size >= PARAMETER_BUFFER_SIZE)
	{
		RECORD_ERROR(_error_array_full, "map action parameters need #%d bytes but only #%d of #%d are free",
			new_parameters_size - old_size, PARAMETER_BUFFER_SIZE - used, PARAMETER_BUFFER_SIZE);
		return false;
	}

	uint8_t *buffer = map_action_globals->parameter_buffer;
	// This case also covers a new action, whose empty block map_action_new places at the end of
	// the used bytes.
	if (old_offset + old_size == used)
	{
		// Already the last block (as while a script is put in action by
		// action): it grows or shrinks where it is, nothing else moves.
		action->parameters_size = static_cast<int16_t>(new_parameters_size);
		map_action_globals->parameter_buffer_used = old_offset + new_parameters_size;
		// Bytes past the used end can hold remains of blocks that shrank or moved, so the grown
		// part is cleared explicitly.
		if (new_parameters_size > old_size) memset(buffer + old_offset + old_size, 0, static_cast<size_t>(new_parameters_size - old_size));
		return true;
	}
	// The block goes to the end and everything behind it closes the gap.
	std::rotate(buffer + old_offset, buffer + old_offset + old_size, buffer + used);
	// The rotation moved the blocks behind this one down by its old size, so their offsets follow.
	// With A at 0 (16 bytes) and B at 16 (24 bytes), growing A to 32 puts B at 0 and A at 24, and
	// the used bytes become 24 + 32 = 56.
	map_action *actions = static_cast<map_action *>(map_action_globals->actions.data);
	for (int32_t index = 0; index < map_action_globals->actions.count; index++)
	{
		map_action *other = actions + index;
		// Identifier 0 marks a slot without an action, whose offset means nothing. Blocks in front
		// of the moved one keep their place.
		if (other != action && other->identifier != 0 && other->parameters_offset >= old_offset + old_size)
		{
			other->parameters_offset -= old_size;
		}
	}
	action->parameters_offset = used - old_size;
	action->parameters_size = static_cast<int16_t>(new_parameters_size);
	map_action_globals->parameter_buffer_used = used - old_size + new_parameters_size;
	if (new_parameters_size > old_size)
	{
		memset(buffer + action->parameters_offset + old_size, 0, static_cast<size_t>(new_parameters_size - old_size));
	}
	return true;
}

// The resize is the only step that can fail and it comes first, so on failure neither the stored
// bytes nor the count have changed. The destination is looked up after it because the block may
// have moved.
bool commit_block(map_action *action, const block_copy &copy)
{
	int32_t size = static_cast<int32_t>(copy.bytes.size());
	if (!resize_parameter_block(action, size)) return false;
	if (size > 0) memcpy(block_of(action), copy.bytes.data(), static_cast<size_t>(size));
	action->parameter_count = copy.parameter_count;
	return true;
}

bool parameter_position_is_valid(const block_copy &copy, int16_t position)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	return VASSERT(position>=0 && position<copy.parameter_count,
		guarded_format(explanation, "parameter #%d not in [0,#%d)", position, copy.parameter_count));
}

// A plain test without a report, for types read from stored data. get_parameter_definition is the
// variant that asserts.
bool type_is_valid(int16_t type)
{
	return type >= 0 && type < NUMBER_OF_MAP_ACTION_PARAMETER_TYPES;
}

// The store's next identifier, skipping identifiers in use; -1 wraps to 1.
int16_t fresh_identifier(void)
{
	// Counting in 16 unsigned bits carries the sequence from 0x7fff on to 0x8000 without signed
	// overflow; those values appear as negative identifiers in the records.
	uint16_t identifier = map_action_globals->actions.next_identifier;
	for (int32_t tries = 0; tries < 0x10000; tries++)
	{
		// Zero needs its own test, because the lookup answers NONE for it as well and it would
		// otherwise look like a free identifier.
		if (identifier != 0 && map_action_index_from_identifier(static_cast<int16_t>(identifier)) == NONE) break;
		identifier = static_cast<uint16_t>(identifier + 1);
	}
	return static_cast<int16_t>(identifier);
}

// Moves the counter past an identifier just given out, so that a deleted action's identifier is
// not handed out again at once and old links do not reach a new action. After 0xffff the sum is 0,
// which is replaced by 1.
void identifier_taken(int16_t identifier)
{
	uint16_t next = static_cast<uint16_t>(static_cast<uint16_t>(identifier) + 1);
	map_action_globals->actions.next_identifier = next ? next : 1;
}

// Returns false in every case so that the loader can report and leave in one statement. Formats
// must take exactly two 32-bit integers in the order a, b.
bool load_failure(const char *format, int32_t a, int32_t b)
{
	char text[GUARDED_FORMAT_BUFFER_SIZE];
	guarded_format(text, format, a, b);
	RECORD_ERROR(_error_data_corrupted, "map actions: %s", text);
	return false;
}

// Only the bookkeeping is reset and the buffer keeps its old bytes. They are unreachable with zero
// bytes in use, and a block that grows over them clears or overwrites them.
void empty_store(void)
{
	data_reactivate(&map_action_globals->actions);
	map_action_globals->parameter_buffer_used = 0;
	map_action_globals->execution_depth = 0;
}

} // namespace

const map_action_parameter_definition *get_parameter_definition(int16_t type)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	if (!VASSERT(type>=0 && type<NUMBER_OF_MAP_ACTION_PARAMETER_TYPES,
			guarded_format(explanation, "#%d is not a map action parameter type", type)))
	{
		return nullptr;
	}
	return &parameter_definitions[type];
}

// The bytes a parameter takes in its block: header plus padded elements. Three angles need 6
// bytes, padded to 8, so the span is 16 with the 8-byte header. The upper limit on count keeps it
// within the header's 16-bit field and the product within 32 bits. NONE tells callers that the
// header cannot be used.
int32_t map_action_parameter_span(int16_t type, int32_t count)
{
	if (!type_is_valid(type) || count < 0 || count > INT16_MAX) return NONE;
	return MAP_ACTION_PARAMETER_HEADER_SIZE + padded(count * parameter_definitions[type].size);
}

// Reads the code from its high byte down and stops at the first zero byte. NONE gives an empty
// text, while any other code gives exactly four characters.
char *four_character_code_to_text(int32_t code, char text[MAXIMUM_FOUR_CHARACTER_CODE_TEXT])
{
	text[0] = 0;
	if (code == NONE) return text;
	char characters[4];
	int length = 0;
	for (int shift = 24; shift >= 0; shift -= 8)
	{
		char character = static_cast<char>((static_cast<uint32_t>(code) >> shift) & 0xff);
		if (!character) break;
		characters[length++] = character;
	}
	// Short codes are aligned to the right: two characters followed by zero bytes come out as two
	// spaces and then the two characters. A code of 0 comes out as four spaces.
	int fill = 4 - length;
	for (int index = 0; index < 4; index++) text[index] = index < fill ? ' ' : characters[index - fill];
	text[4] = 0;
	return text;
}

// Takes at most four characters and fills a shorter text with spaces on the right. Characters
// outside printable ASCII also become spaces. Null, empty and blank texts all yield NONE, which
// matches the empty text that four_character_code_to_text gives for NONE.
int32_t text_to_four_character_code(const char *text)
{
	uint8_t characters[4] = {0, 0, 0, 0};
	for (int index = 0; index < 4 && text && text[index]; index++) characters[index] = static_cast<uint8_t>(text[index]);
	for (uint8_t &character : characters)
	{
		if (character < 0x20 || character > 0x7e) character = ' ';
	}
	uint32_t code = FOUR_CHARACTER_CODE(characters[0], characters[1], characters[2], characters[3]);
	return code == FOUR_CHARACTER_CODE(' ', ' ', ' ', ' ') ? NONE : static_cast<int32_t>(code);
}

void map_actions_start(void)
{
	if (map_action_globals) return;
	// The parentheses zero the record, so the buffer pointer starts null and initialized starts
	// false. If the allocation fails the global stays null and later calls fail their readiness
	// test.
	map_action_globals = new (std::nothrow) map_action_globals_record();
	if (!map_action_globals)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for map_action_globals", 36);
		return;
	}
	// The array's name, capacity and record size have to be filled in before data_create gets it.
	data_array *actions = &map_action_globals->actions;
	strcpy(actions->name, "map action");
	actions->maximum_count = MAXIMUM_MAP_ACTIONS_PER_MAP;
	actions->size = MAP_ACTION_SIZE;
	actions->globals_size = 0;
	data_create(actions);
}

// Prepares an empty store for one map. It needs map_actions_start before it, and
// map_actions_dispose_map between two maps, since a second call would otherwise replace the buffer
// pointer and leak the old buffer.
void map_actions_new_map(void)
{
	if (!VCHECK(map_action_globals)) return;
	if (!VCHECK(!map_action_globals->initialized)) return;
	map_action_globals->parameter_buffer = new (std::nothrow) uint8_t[PARAMETER_BUFFER_SIZE];
	if (!map_action_globals->parameter_buffer)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for parameter buffer", PARAMETER_BUFFER_SIZE);
		return;
	}
	memset(map_action_globals->parameter_buffer, 0, PARAMETER_BUFFER_SIZE);
	map_action_globals->parameter_buffer_used = 0;
	map_action_globals->execution_depth = 0;
	map_action_globals->simulation_switches[0] = map_action_globals->simulation_switches[1] = false;
	if (map_action_globals->actions.count != NONE) data_deactivate(&map_action_globals->actions);
	data_activate(&map_action_globals->actions);
	// Set last, so a failed buffer allocation leaves the store marked as not ready.
	map_action_globals->initialized = true;
}

// May be called without a prepared map or twice in a row: deleting a null buffer does nothing and
// the array is deactivated only while its count is not NONE. The globals and the array itself stay
// for the next map.
void map_actions_dispose_map(void)
{
	if (!map_action_globals) return;
	delete[] map_action_globals->parameter_buffer;
	map_action_globals->parameter_buffer = nullptr;
	map_action_globals->parameter_buffer_used = 0;
	map_action_globals->execution_depth = 0;
	if (map_action_globals->actions.count != NONE) data_deactivate(&map_action_globals->actions);
	map_action_globals->initialized = false;
}

// Tears down in the reverse order of creation. The pointer is cleared so that map_actions_start
// can build the store again.
void map_actions_dispose(void)
{
	if (!map_action_globals) return;
	map_actions_dispose_map();
	data_free(&map_action_globals->actions);
	delete map_action_globals;
	map_action_globals = nullptr;
}

// Reads a section made of action_count records followed by all parameter bytes. The store is
// emptied at the start, so a rejected section leaves it empty rather than with the previous
// actions. Checking, swapping and packing happen in local vectors, and the store is filled only
// after the whole section has passed. Out-of-range display settings are corrected instead of
// rejected.
bool map_actions_load(const void *section, int32_t section_size, int32_t action_count)
{
	if (!store_is_ready()) return false;
	empty_store();
	int32_t &clamped_actions = map_action_globals->clamped_on_load;
	clamped_actions = 0;

	if (section_size < 0 || (section_size > 0 && !section))
	{
		return load_failure("the section of #%d bytes is missing (#%d actions)", section_size, action_count);
	}
	if (action_count < 0 || action_count > MAXIMUM_MAP_ACTIONS_PER_MAP)
	{
		return load_failure("#%d actions not in [0,#%d]", action_count, MAXIMUM_MAP_ACTIONS_PER_MAP);
	}
	// The count has been bounded above, so this product cannot be driven out of range by the
	// caller's number.
	int32_t records_size = action_count * MAP_ACTION_SIZE;
	if (records_size > section_size)
	{
		return load_failure("#%d action records do not fit the section of #%d bytes", action_count, section_size);
	}
	int32_t parameter_buffer_size = section_size - records_size;
	// The limit is exclusive, as in resize_parameter_block: the used bytes stay below the buffer's
	// size.
	if (!VASSERT(parameter_buffer_size<PARAMETER_BUFFER_SIZE, "too many map action parameter bytes"))
	{
		return load_failure("#%d parameter bytes, not below #%d", parameter_buffer_size, PARAMETER_BUFFER_SIZE);
	}

	const uint8_t *bytes = static_cast<const uint8_t *>(section);
	// The section is const and in stored byte order, so the records are swapped in a copy of their
	// own.
	std::vector<map_action> records(static_cast<size_t>(action_count));
	if (records_size > 0) memcpy(records.data(), bytes, static_cast<size_t>(records_size));
	byte_swap_data("map action", records.data(), MAP_ACTION_SIZE, action_count, map_action_codes);
	const uint8_t *stored_parameters = bytes + records_size;

	for (int32_t index = 0; index < action_count; index++)
	{
		map_action &record = records[static_cast<size_t>(index)];
		// The three checks build on each other: the size must be valid before it bounds the
		// offset, and again before it bounds the parameter count.
		if (record.parameters_size < 0 || record.parameters_size > MAXIMUM_MAP_ACTION_PARAMETERS_SIZE)
		{
			return load_failure("action #%d has a parameter block of #%d bytes", index, record.parameters_size);
		}
		// Subtracting the size from the limit avoids overflow with a huge stored offset. With 100
		// parameter bytes and a block of 24, offsets 0 to 76 pass; if the block is larger than all
		// parameter bytes, the limit is negative and every offset fails.
		if (record.parameters_offset < 0 || record.parameters_offset > parameter_buffer_size - record.parameters_size)
		{
			return load_failure("action #%d has its parameters at #%d, outside the parameter bytes", index, record.parameters_offset);
		}
		// Each parameter takes at least its header, so a block of 40 bytes can hold no more than
		// 5. This also bounds the parsing loop below.
		if (record.parameter_count < 0 || record.parameter_count > record.parameters_size / MAP_ACTION_PARAMETER_HEADER_SIZE)
		{
			return load_failure("action #%d has #%d parameters", index, record.parameter_count);
		}
		// Display settings out of range are clamped as their setters clamp them.
		bool clamped = false;
		if (record.deactivation_mode < 0 || record.deactivation_mode >= NUMBER_OF_MAP_ACTION_DEACTIVATION_MODES)
		{
			log_line(__FILE__, __LINE__, "map actions: action #%d has deactivation mode #%d; clamped to 0..#%d.", index, record.deactivation_mode,
				NUMBER_OF_MAP_ACTION_DEACTIVATION_MODES - 1);
			record.deactivation_mode = static_cast<int16_t>(std::clamp<int32_t>(record.deactivation_mode, 0, NUMBER_OF_MAP_ACTION_DEACTIVATION_MODES - 1));
			clamped = true;
		}
		if (record.indentation < 0 || record.indentation > MAXIMUM_MAP_ACTION_INDENTATION)
		{
			log_line(__FILE__, __LINE__, "map actions: action #%d has indentation #%d; clamped to 0..#%d.", index, record.indentation,
				MAXIMUM_MAP_ACTION_INDENTATION);
			record.indentation = static_cast<int16_t>(std::clamp<int32_t>(record.indentation, 0, MAXIMUM_MAP_ACTION_INDENTATION));
			clamped = true;
		}
		// Adds one per action, even when both of its settings were out of range.
		clamped_actions += clamped;
	}

	// Each block is read where it lies and the blocks are packed back to back
	// in the order of their offsets, so a section without gaps keeps its
	// layout; gaps, unused tails and even shared bytes are read safely.
	std::vector<int32_t> order(static_cast<size_t>(action_count));
	for (int32_t index = 0; index < action_count; index++) order[static_cast<size_t>(index)] = index;
	// For equal offsets the smaller size comes first, which puts an empty block ahead of the one
	// that starts at the same place. Complete ties keep the order of the records. Only the indices
	// are sorted, so the actions keep their list order.
	std::stable_sort(order.begin(), order.end(), [&records](int32_t a, int32_t b) {
		const map_action &ra = records[static_cast<size_t>(a)];
		const map_action &rb = records[static_cast<size_t>(b)];
		if (ra.parameters_offset != rb.parameters_offset) return ra.parameters_offset < rb.parameters_offset;
		return ra.parameters_size < rb.parameters_size;
	});
	std::vector<uint8_t> parameters;
	parameters.reserve(static_cast<size_t>(parameter_buffer_size));
	int32_t end = 0; // of the stored blocks, to tell a gap from a layout we wrote
	int32_t skipped = 0;
	for (int32_t index : order)
	{
		map_action &record = records[static_cast<size_t>(index)];
		// Measures gaps against the furthest byte covered so far. A block at 0 with 16 bytes
		// followed by one at 24 gives a gap of 8, while overlapping blocks add nothing.
		if (record.parameters_offset > end) skipped += record.parameters_offset - end;
		end = std::max(end, record.parameters_offset + record.parameters_size);
		const uint8_t *stored = stored_parameters + record.parameters_offset;
		int32_t offset = 0;
		// Each action gets its own copy because the swaps work in place. Blocks that share stored
		// bytes would otherwise have those bytes swapped twice.
		std::vector<uint8_t> block(stored, stored + record.parameters_size);
		for (int32_t position = 0; position < record.parameter_count; position++)
		{
			if (record.parameters_size - offset < MAP_ACTION_PARAMETER_HEADER_SIZE)
			{
				return load_failure("action #%d's parameter #%d runs past its block", index, position);
			}
			map_action_parameter_header *header = reinterpret_cast<map_action_parameter_header *>(block.data() + offset);
			// The header has to be in memory order before its type and count mean anything, and
			// its elements are swapped only once the span is known to fit.
			byte_swap_data("map action parameter", header, MAP_ACTION_PARAMETER_HEADER_SIZE, 1, parameter_header_codes);
			if (!type_is_valid(header->type))
			{
				return load_failure("action #%d has a parameter of type #%d", index, header->type);
			}
			if (!VCHECK(header->count>=0))
			{
				return load_failure("action #%d has a parameter with #%d elements", index, header->count);
			}
			// Type and count have just been checked, so the span cannot be NONE here.
			int32_t span = map_action_parameter_span(header->type, header->count);
			if (span > record.parameters_size - offset)
			{
				return load_failure("action #%d's parameter #%d runs past its block", index, position);
			}
			const map_action_parameter_definition *definition = &parameter_definitions[header->type];
			byte_swap_data("map action parameter", block.data() + offset + MAP_ACTION_PARAMETER_HEADER_SIZE, definition->size, header->count,
				definition->codes);
			offset += span;
		}
		if (offset != record.parameters_size)
		{
			log_line(__FILE__, __LINE__, "map actions: action #%d leaves #%d bytes of its block unused; they are dropped.", index,
				record.parameters_size - offset);
		}
		// Packed blocks never take more than the stored ones unless blocks
		// share bytes; the buffer's limit holds either way.
		if (static_cast<int32_t>(parameters.size()) + offset >= PARAMETER_BUFFER_SIZE)
		{
			return load_failure("action #%d's parameters do not fit the #%d bytes of the parameter buffer", index, PARAMETER_BUFFER_SIZE);
		}
		// The record is redirected to its packed place, replacing the offset and size it was
		// stored with.
		record.parameters_offset = static_cast<int32_t>(parameters.size());
		record.parameters_size = static_cast<int16_t>(offset);
		// Only the parsed bytes are kept. Without the unused tail the block ends where its last
		// parameter ends, as block_copy::append requires.
		parameters.insert(parameters.end(), block.begin(), block.begin() + offset);
	}
	if (end < parameter_buffer_size) skipped += parameter_buffer_size - end;
	if (skipped > 0) log_line(__FILE__, __LINE__, "map actions: #%d parameter bytes lie outside every block; they are dropped.", skipped);
	parameter_buffer_size = static_cast<int32_t>(parameters.size());

	int16_t added = data_add_elements(&map_action_globals->actions, records.data(), static_cast<int16_t>(action_count));
	if (!VCHECK(added == action_count))
	{
		empty_store();
		return false;
	}
	// Copied only after the records were accepted. The new offsets count from the start of this
	// packed run, so it has to go to the start of the buffer.
	if (parameter_buffer_size > 0) memcpy(map_action_globals->parameter_buffer, parameters.data(), static_cast<size_t>(parameter_buffer_size));
	map_action_globals->parameter_buffer_used = parameter_buffer_size;
	return true;
}

// Counts actions, not settings, and keeps its value until the next load that finds the store
// ready. Before map_actions_start it is 0.
int32_t map_actions_clamped_on_load(void)
{
	return map_action_globals ? map_action_globals->clamped_on_load : 0;
}

// Writes the layout that map_actions_load reads. The store is compacted first, so the call can
// rearrange records, but byte swapping touches only the output. On failure the section is empty
// and the count is 0.
bool map_actions_serialize(std::vector<uint8_t> *section, int32_t *action_count)
{
	section->clear();
	*action_count = 0;
	if (!store_is_ready()) return false;
	data_compact(&map_action_globals->actions);

	int32_t count = map_action_globals->actions.count;
	int32_t used = map_action_globals->parameter_buffer_used;
	int32_t records_size = count * MAP_ACTION_SIZE;
	section->resize(static_cast<size_t>(records_size + used));
	uint8_t *records = section->data();
	uint8_t *parameters = records + records_size;
	if (records_size > 0) memcpy(records, map_action_globals->actions.data, static_cast<size_t>(records_size));
	if (used > 0) memcpy(parameters, map_action_globals->parameter_buffer, static_cast<size_t>(used));

	const map_action *actions = static_cast<const map_action *>(map_action_globals->actions.data);
	for (int32_t index = 0; index < count; index++)
	{
		const map_action *action = actions + index;
		// The parameter area is a straight copy of the used buffer, so the offsets in the records
		// apply to it without translation.
		uint8_t *block = parameters + action->parameters_offset;
		int32_t offset = 0;
		for (int32_t position = 0; position < action->parameter_count; position++)
		{
			map_action_parameter_header *header = reinterpret_cast<map_action_parameter_header *>(block + offset);
			// Type, count and span are taken while the header is still in memory order. That is
			// why the header is swapped after its elements, the reverse of the order in loading.
			int32_t span = map_action_parameter_span(header->type, header->count);
			if (!VCHECK(header->count>=0) || !VCHECK(span != NONE && span <= action->parameters_size - offset))
			{
				section->clear();
				return false;
			}
			const map_action_parameter_definition *definition = &parameter_definitions[header->type];
			byte_swap_data("map action parameter", block + offset + MAP_ACTION_PARAMETER_HEADER_SIZE, definition->size, header->count, definition->codes);
			byte_swap_data("map action parameter", header, MAP_ACTION_PARAMETER_HEADER_SIZE, 1, parameter_header_codes);
			offset += span;
		}
	}
	byte_swap_data("map action", records, MAP_ACTION_SIZE, count, map_action_codes);
	*action_count = count;
	return true;
}

int16_t map_action_count(void)
{
	if (!map_action_globals || !map_action_globals->initialized) return 0;
	return map_action_globals->actions.count;
}

// The pointer is for immediate reading. Keep the action's identifier instead when the store may
// change before the next use.
const map_action *get_map_action(int16_t index)
{
	return action_slot(index);
}

// A linear scan that returns the first match. Links store identifiers because an index changes
// when actions are moved or deleted while the identifier stays. 0 belongs to no action and gives
// NONE, as does an identifier whose action is gone.
int16_t map_action_index_from_identifier(int16_t identifier)
{
	if (!map_action_globals || !map_action_globals->initialized || identifier == 0) return NONE;
	const map_action *actions = static_cast<const map_action *>(map_action_globals->actions.data);
	for (int16_t index = 0; index < map_action_globals->actions.count; index++)
	{
		if (actions[index].identifier == identifier) return index;
	}
	return NONE;
}

int32_t map_action_parameter_bytes_used(void)
{
	if (!map_action_globals || !map_action_globals->initialized) return 0;
	return map_action_globals->parameter_buffer_used;
}

// Adds an action at the end of the list, blank for NONE or as a copy of the given one. A copy gets
// its own identifier and its own parameter block; link elements inside it still name the same
// actions as in the source. Returns the new index, or NONE.
int16_t map_action_new(int16_t duplicate_index)
{
	if (!store_is_ready()) return NONE;
	const map_action *source = nullptr;
	if (duplicate_index != NONE && !(source = action_slot(duplicate_index))) return NONE;

	data_array *actions = &map_action_globals->actions;
	if (actions->count >= MAXIMUM_MAP_ACTIONS_PER_MAP)
	{
		RECORD_ERROR(_error_array_full, "a map holds at most #%d map actions", MAXIMUM_MAP_ACTIONS_PER_MAP);
		return NONE;
	}
	// Check the room for a copied block before anything changes.
	int32_t copied_size = source ? source->parameters_size : 0;
	// Uses the same limit as resize_parameter_block, so the later resize is expected to succeed
	// once this test has passed.
	if (copied_size > 0 && map_action_globals->parameter_buffer_used + copied_size >= PARAMETER_BUFFER_SIZE)
	{
		RECORD_ERROR(_error_array_full, "map action parameters need #%d bytes but only #%d of #%d are free",
			copied_size, PARAMETER_BUFFER_SIZE - map_action_globals->parameter_buffer_used, PARAMETER_BUFFER_SIZE);
		return NONE;
	}

	int16_t identifier = fresh_identifier();
	int16_t index = datum_new(actions);
	if (!VCHECK(index == actions->count - 1)) return NONE;
	map_action *action = static_cast<map_action *>(actions->data) + index;
	// Both record pointers are derived again after datum_new, so none from before the call is used
	// in case the array changed.
	source = source ? static_cast<const map_action *>(actions->data) + duplicate_index : nullptr;
	// Copies the whole record, including the source's identifier and the location of its block.
	// Both are replaced below; otherwise two actions would share an identifier and the same bytes.
	if (source) *action = *source;
	else action->type = NONE;
	action->identifier = identifier;
	identifier_taken(identifier);
	// An empty block at the end of the used bytes makes the next resize grow in place, so the
	// source's block does not move while it is being copied.
	action->parameters_offset = map_action_globals->parameter_buffer_used;
	action->parameters_size = 0;
	action->parameter_count = 0;
	if (source && source->parameters_size > 0)
	{
		if (!VCHECK(resize_parameter_block(action, source->parameters_size))) return NONE;
		memcpy(block_of(action), block_of(source), static_cast<size_t>(source->parameters_size));
		action->parameter_count = source->parameter_count;
	}
	return index;
}

// The block is shrunk to nothing while the record is still valid, which closes its gap in the
// buffer. Links in other actions are left as they are; their identifier no longer resolves and
// searches skip it. Indices behind the deleted action have to be looked up again.
bool map_action_delete(int16_t index)
{
	map_action *action = action_slot(index);
	if (!action) return false;
	resize_parameter_block(action, 0);
	datum_delete(&map_action_globals->actions, index);
	data_compact(&map_action_globals->actions);
	return true;
}

// Moves an action up for negative steps and down for positive ones, and returns its new index. The
// target is clamped to the list: index 2 moved by 5 among 4 actions ends at 3.
int16_t map_action_move(int16_t index, int16_t steps)
{
	map_action *action = action_slot(index);
	if (!action) return NONE;
	int32_t count = map_action_globals->actions.count;
	int32_t target = std::clamp(static_cast<int32_t>(index) + steps, 0, count - 1);
	map_action *actions = static_cast<map_action *>(map_action_globals->actions.data);
	// Rotating shifts the actions in between by one and keeps their order. Identifiers and block
	// offsets travel with the records, so links and the parameter buffer need no change.
	if (target < index) std::rotate(actions + target, actions + index, actions + index + 1);
	else if (target > index) std::rotate(actions + index, actions + index + 1, actions + target + 1);
	return static_cast<int16_t>(target);
}

// At either limit the indentation stays as it is and the call still returns true; false means only
// that there is no such action.
bool map_action_indent(int16_t index, bool outdent)
{
	map_action *action = action_slot(index);
	if (!action) return false;
	int32_t indentation = action->indentation + (outdent ? -1 : 1);
	action->indentation = static_cast<int16_t>(std::clamp(indentation, 0, static_cast<int32_t>(MAXIMUM_MAP_ACTION_INDENTATION)));
	return true;
}

int16_t map_action_get_deactivation_mode(int16_t index)
{
	const map_action *action = action_slot(index);
	return action ? action->deactivation_mode : static_cast<int16_t>(NONE);
}

// A mode out of range is stored as the nearest valid one, not refused.
bool map_action_set_deactivation_mode(int16_t index, int16_t mode)
{
	map_action *action = action_slot(index);
	if (!action) return false;
	action->deactivation_mode = static_cast<int16_t>(std::clamp(static_cast<int32_t>(mode), 0, NUMBER_OF_MAP_ACTION_DEACTIVATION_MODES - 1));
	return true;
}

// Can read all 32 bits, while map_action_set_flag accepts only the editable ones at the low end.
bool map_action_get_flag(int16_t index, int16_t bit)
{
	const map_action *action = action_slot(index);
	return action && bit >= 0 && bit < 32 && TEST_FLAG(action->flags, bit);
}

bool map_action_set_flag(int16_t index, int16_t bit, bool value)
{
	map_action *action = action_slot(index);
	if (!action || !VCHECK(bit>=0 && bit<NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS)) return false;
	SET_FLAG(action->flags, bit, value);
	return true;
}

// The text search follows links, and the action itself comes first: its own name wins, and an
// action without one can show the name of a linked action. The placeholder appears when neither
// has a name parameter with elements.
char *map_action_get_name(int16_t index, char *buffer, int32_t buffer_size)
{
	if (buffer_size <= 0) return buffer;
	if (!map_action_get_text(index, MAP_ACTION_NAME_FIELD, buffer, buffer_size))
	{
		snprintf(buffer, static_cast<size_t>(buffer_size), "%s", "<unnamed action>");
	}
	return buffer;
}

// Stores the name with its terminator, so three characters become four elements. Besides the
// length check here, the call can fail in the commit when the action's block or the buffer is
// full, and the old name then stays.
bool map_action_set_name(int16_t index, const char *name)
{
	size_t length = strlen(name);
	if (length + 1 >= MAXIMUM_MAP_ACTION_PARAMETERS_SIZE)
	{
		RECORD_ERROR(_error_array_full, "a map action name of #%d characters is too long", static_cast<int>(length));
		return false;
	}
	return map_action_find_or_add_parameter(index, MAP_ACTION_NAME_FIELD, _parameter_string, static_cast<int16_t>(length + 1), name) != NONE;
}

char *map_action_get_type_text(int16_t index, char text[MAXIMUM_FOUR_CHARACTER_CODE_TEXT])
{
	const map_action *action = action_slot(index);
	return four_character_code_to_text(action ? action->type : NONE, text);
}

// Lowers the text before packing it, so upper and lower case input give the same type. Fewer than
// four characters are filled with spaces, and an empty text stores NONE.
bool map_action_set_type_text(int16_t index, const char *text)
{
	map_action *action = action_slot(index);
	if (!action) return false;
	char lowered[MAXIMUM_FOUR_CHARACTER_CODE_TEXT] = {};
	for (int position = 0; position < 4 && text[position]; position++)
	{
		lowered[position] = static_cast<char>(tolower(static_cast<unsigned char>(text[position])));
	}
	action->type = text_to_four_character_code(lowered);
	return true;
}

// Times are stored in ticks of 1/30 second as a lower bound and a range. A lower value of 45 with
// a range of 30 reads as 1.5 and 2.5 seconds. The sum is formed in 64 bits because two large
// 32-bit values could overflow.
bool map_action_get_trigger_times(int16_t index, double *lower_seconds, double *upper_seconds)
{
	const map_action *action = action_slot(index);
	if (!action) return false;
	*lower_seconds = action->trigger_time_lower / 30.0;
	*upper_seconds = (static_cast<int64_t>(action->trigger_time_lower) + action->trigger_time_range) / 30.0;
	return true;
}

bool map_action_set_trigger_times(int16_t index, double lower_seconds, double upper_seconds)
{
	map_action *action = action_slot(index);
	if (!action) return false;
	// Out-of-range seconds would overflow the tick counts.
	auto ticks = [](double seconds) -> int64_t {
		// Fractions of a tick are cut toward zero: 0.05 seconds is 1.5 ticks and is stored as 1.
		double value = std::trunc(30.0 * seconds);
		// Only NaN differs from itself. It becomes 0 here because clamping would let it through
		// and converting it to an integer is undefined.
		if (!(value == value)) return 0;
		return static_cast<int64_t>(std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
	};
	int64_t lower = ticks(lower_seconds);
	// The difference of two clamped tick counts can still exceed 32 bits, so it is clamped once
	// more. An upper time below the lower one gives a negative range, which is stored as such.
	int64_t range = std::clamp(ticks(upper_seconds) - lower, static_cast<int64_t>(INT32_MIN), static_cast<int64_t>(INT32_MAX));
	action->trigger_time_lower = static_cast<int32_t>(lower);
	action->trigger_time_range = static_cast<int32_t>(range);
	return true;
}

bool map_action_get_parameter(int16_t index, int16_t position, map_action_parameter_header *header)
{
	map_action *action = action_slot(index);
	block_copy copy;
	if (!action || !copy_block(action, &copy) || !parameter_position_is_valid(copy, position)) return false;
	*header = copy.header(position);
	return true;
}

// Points into the live buffer, so writes change the store directly. Any call that resizes a block,
// of this or another action, can make the pointer stale. The element count has to come from
// map_action_get_parameter.
void *map_action_parameter_elements(int16_t index, int16_t position)
{
	map_action *action = action_slot(index);
	block_copy copy;
	if (!action || !copy_block(action, &copy) || !parameter_position_is_valid(copy, position)) return nullptr;
	return block_of(action) + copy.offsets[static_cast<size_t>(position)] + MAP_ACTION_PARAMETER_HEADER_SIZE;
}

// Adds an empty parameter even if one with the same field name and type exists.
// map_action_find_or_add_parameter is the call that reuses one.
int16_t map_action_append_parameter(int16_t index, int32_t field_name, int16_t type)
{
	map_action *action = action_slot(index);
	block_copy copy;
	if (!action || !copy_block(action, &copy) || !get_parameter_definition(type)) return NONE;
	int16_t position = copy.append(field_name, type);
	return commit_block(action, copy) ? position : static_cast<int16_t>(NONE);
}

// Leaves exactly one parameter with this field name and type in the action itself, holding the
// given elements, and returns its position. Null elements store zeros. The bytes are copied before
// the store changes, so they may come from the store's own buffer.
int16_t map_action_find_or_add_parameter(int16_t index, int32_t field_name, int16_t type, int16_t count, const void *elements)
{
	map_action *action = action_slot(index);
	block_copy copy;
	if (!action || !copy_block(action, &copy) || !get_parameter_definition(type)) return NONE;
	if (!VCHECK(count>=0 && count<MAXIMUM_MAP_ACTION_PARAMETERS_SIZE)) return NONE;

	int16_t kept = NONE;
	for (int16_t position = static_cast<int16_t>(copy.parameter_count - 1); position >= 0; position--)
	{
		map_action_parameter_header header = copy.header(position);
		if (header.field_name != field_name || header.type != type) continue;
		// Walking from the back keeps the earliest match: with matches at 1, 3 and 5, the ones at
		// 5 and then 3 are removed. A removal affects only positions behind the current one, so
		// those still to be visited stay correct.
		if (kept != NONE) copy.remove(kept);
		kept = position;
	}
	if (kept == NONE) kept = copy.append(field_name, type);
	copy.set_elements(kept, count, elements);
	return commit_block(action, copy) ? kept : static_cast<int16_t>(NONE);
}

// A count of NONE removes the parameter itself, while 0 keeps it without elements.
bool map_action_set_parameter_count(int16_t index, int16_t position, int16_t new_count)
{
	map_action *action = action_slot(index);
	block_copy copy;
	if (!action || !copy_block(action, &copy) || !parameter_position_is_valid(copy, position)) return false;
	if (!VCHECK(new_count==NONE || (new_count>=0 && new_count<MAXIMUM_MAP_ACTION_PARAMETERS_SIZE))) return false;

	if (new_count == NONE)
	{
		copy.remove(position);
	}
	else
	{
		map_action_parameter_header header = copy.header(position);
		// Elements present in both the old and the new count survive. Growing a list of 2 angles
		// to 4 keeps 4 bytes and leaves the 4 new ones zero.
		int32_t kept_bytes = std::min(header.count, new_count) * parameter_definitions[header.type].size;
		std::vector<uint8_t> elements(static_cast<size_t>(new_count * parameter_definitions[header.type].size), 0);
		if (kept_bytes > 0)
		{
			memcpy(elements.data(), copy.bytes.data() + copy.offsets[static_cast<size_t>(position)] + MAP_ACTION_PARAMETER_HEADER_SIZE, static_cast<size_t>(kept_bytes));
		}
		copy.set_elements(position, new_count, elements.data());
	}
	return commit_block(action, copy);
}

// The elements are discarded even when the new type equals the old one, since bytes laid out for
// one type have no meaning in another.
bool map_action_set_parameter_type(int16_t index, int16_t position, int16_t type)
{
	map_action *action = action_slot(index);
	block_copy copy;
	if (!action || !copy_block(action, &copy) || !parameter_position_is_valid(copy, position) || !get_parameter_definition(type)) return false;
	copy.set_elements(position, 0, nullptr);
	map_action_parameter_header header = copy.header(position);
	header.type = type;
	// With no elements a parameter is just its header for every type, so the type can be
	// overwritten without recomputing offsets.
	memcpy(copy.bytes.data() + copy.offsets[static_cast<size_t>(position)], &header, sizeof(header));
	return commit_block(action, copy);
}

// The size does not change, so the field is overwritten in the live block and no commit is needed.
// The copy serves only to find and check the position.
bool map_action_set_parameter_field_name(int16_t index, int16_t position, int32_t field_name)
{
	map_action *action = action_slot(index);
	block_copy copy;
	if (!action || !copy_block(action, &copy) || !parameter_position_is_valid(copy, position)) return false;
	memcpy(block_of(action) + copy.offsets[static_cast<size_t>(position)] + offsetof(map_action_parameter_header, field_name), &field_name, sizeof(field_name));
	return true;
}

// Replaces the destination's elements and count and keeps its field name. Both parameters must
// have the same type. The source is read from its own copy, so copying within one action works
// too.
bool map_action_copy_parameter_elements(int16_t source_index, int16_t source_position,
	int16_t destination_index, int16_t destination_position)
{
	map_action *source_action = action_slot(source_index);
	map_action *destination_action = action_slot(destination_index);
	block_copy source_copy, destination_copy;
	if (!source_action || !destination_action || !copy_block(source_action, &source_copy) || !copy_block(destination_action, &destination_copy)) return false;
	if (!parameter_position_is_valid(source_copy, source_position) || !parameter_position_is_valid(destination_copy, destination_position)) return false;

	map_action_parameter_header source_header = source_copy.header(source_position);
	map_action_parameter_header destination_header = destination_copy.header(destination_position);
	const map_action_parameter_header *source = &source_header;
	const map_action_parameter_header *destination = &destination_header;
	if (!VCHECK(source->type==destination->type)) return false;
	const uint8_t *elements = source_copy.bytes.data() + source_copy.offsets[static_cast<size_t>(source_position)] + MAP_ACTION_PARAMETER_HEADER_SIZE;
	destination_copy.set_elements(destination_position, source->count, elements);
	return commit_block(destination_action, destination_copy);
}

// Collects matching parameters of the action and, unless the flags forbid it, of the actions
// reachable through its links. Results list the starting action's matches first, then those of
// linked actions in the order they were found. The typed getters rely on this order to prefer an
// action's own values.
int32_t map_action_search_parameters(int16_t index, int16_t type_filter, int32_t field_name_filter, uint32_t search_flags,
	std::vector<map_action_parameter_reference> *results)
{
	results->clear();
	if (!action_slot(index)) return 0;
	if (!VCHECK(type_filter==NONE || (type_filter>=0 && type_filter<NUMBER_OF_MAP_ACTION_PARAMETER_TYPES))) return 0;

	// Serves as both the queue and the record of actions already seen. Each action enters it once,
	// so links that form a circle come to an end.
	std::vector<int16_t> visits = {index};
	for (size_t visit = 0; visit < visits.size(); visit++)
	{
		const map_action *action = action_slot(visits[visit]);
		block_copy copy;
		if (!action || !copy_block(action, &copy)) continue;
		for (int16_t position = 0; position < copy.parameter_count; position++)
		{
			map_action_parameter_header header = copy.header(position);
			// Links are followed before the filters are applied, so a link parameter leads on even
			// when it does not match the search itself.
			if (header.type == _parameter_action_identifier && header.field_name == static_cast<int32_t>(MAP_ACTION_LINK_FIELD) &&
				!TEST_FLAG(search_flags, _search_without_links_bit))
			{
				const uint8_t *elements = copy.bytes.data() + copy.offsets[static_cast<size_t>(position)] + MAP_ACTION_PARAMETER_HEADER_SIZE;
				// The limit on visited actions includes the starting one; links beyond it are
				// ignored without a report.
				for (int16_t element = 0; element < header.count && visits.size() < MAXIMUM_LINKED_MAP_ACTIONS; element++)
				{
					int16_t identifier;
					memcpy(&identifier, elements + element * 2, sizeof(identifier));
					int16_t linked = map_action_index_from_identifier(identifier);
					// Skips identifiers that no longer belong to an action, and actions already in
					// the queue.
					if (linked != NONE && std::find(visits.begin(), visits.end(), linked) == visits.end()) visits.push_back(linked);
				}
			}
			if (type_filter != NONE && header.type != type_filter) continue;
			if (field_name_filter != NONE && header.field_name != field_name_filter) continue;
			if (header.count <= 0 && !TEST_FLAG(search_flags, _search_includes_empty_bit)) continue;
			results->push_back({visits[visit], position});
		}
	}
	return static_cast<int32_t>(results->size());
}

namespace {

// The first element of that size found for a typed getter, or null.
const uint8_t *find_element(int16_t index, int32_t field_name, int16_t type, int16_t element)
{
	std::vector<map_action_parameter_reference> found;
	map_action_search_parameters(index, type, field_name, 0, &found);
	for (const map_action_parameter_reference &reference : found)
	{
		map_action_parameter_header header;
		if (!map_action_get_parameter(reference.action_index, reference.position, &header)) continue;
		// A parameter too short for the requested element does not end the search. Element 2 may
		// come from a later match, possibly in a linked action, when the first match has only two
		// elements.
		if (element < 0 || element >= header.count) continue;
		const uint8_t *elements = static_cast<const uint8_t *>(map_action_parameter_elements(reference.action_index, reference.position));
		return elements + element * parameter_definitions[type].size;
	}
	return nullptr;
}

} // namespace

// Serves the types with one-byte elements. The type is checked before its definition is
// dereferenced, since an invalid one yields null. The value is written only on success, so a
// caller can set a default beforehand.
bool map_action_get_byte(int16_t index, int32_t field_name, int16_t type, int16_t element, int8_t *value)
{
	if (!VCHECK(type_is_valid(type)) || !VCHECK(get_parameter_definition(type)->size==1)) return false;
	const uint8_t *found = find_element(index, field_name, type, element);
	if (found) memcpy(value, found, sizeof(*value));
	return found != nullptr;
}

bool map_action_get_short(int16_t index, int32_t field_name, int16_t type, int16_t element, int16_t *value)
{
	if (!VCHECK(type_is_valid(type)) || !VCHECK(get_parameter_definition(type)->size==2)) return false;
	const uint8_t *found = find_element(index, field_name, type, element);
	if (found) memcpy(value, found, sizeof(*value));
	return found != nullptr;
}

// Accepts any type whose elements take four bytes and returns the raw value; interpreting a fixed
// number, distance or tag is up to the caller.
bool map_action_get_long(int16_t index, int32_t field_name, int16_t type, int16_t element, int32_t *value)
{
	if (!VCHECK(type_is_valid(type)) || !VCHECK(get_parameter_definition(type)->size==4)) return false;
	const uint8_t *found = find_element(index, field_name, type, element);
	if (found) memcpy(value, found, sizeof(*value));
	return found != nullptr;
}

// The type is fixed here, so no size check is needed, but world_point2d must keep the 8-byte size
// that the definition table gives it.
bool map_action_get_point(int16_t index, int32_t field_name, int16_t element, world_point2d *value)
{
	const uint8_t *found = find_element(index, field_name, _parameter_world_point2d, element);
	if (found) memcpy(value, found, sizeof(*value));
	return found != nullptr;
}

bool map_action_get_rectangle(int16_t index, int32_t field_name, int16_t element, world_rectangle2d *value)
{
	const uint8_t *found = find_element(index, field_name, _parameter_world_rectangle2d, element);
	if (found) memcpy(value, found, sizeof(*value));
	return found != nullptr;
}

bool map_action_get_point3d(int16_t index, int32_t field_name, int16_t element, world_point3d *value)
{
	const uint8_t *found = find_element(index, field_name, _parameter_world_point3d, element);
	if (found) memcpy(value, found, sizeof(*value));
	return found != nullptr;
}

// Uses the first matching string only. The text is cut to the buffer, a size of 8 giving at most 7
// characters, and is terminated in every case. A failed search leaves an empty text, and a size of
// zero or less leaves the buffer alone.
bool map_action_get_text(int16_t index, int32_t field_name, char *buffer, int32_t buffer_size)
{
	if (buffer_size <= 0) return false;
	buffer[0] = 0;
	std::vector<map_action_parameter_reference> found;
	map_action_search_parameters(index, _parameter_string, field_name, 0, &found);
	if (found.empty()) return false;
	map_action_parameter_header header;
	if (!map_action_get_parameter(found[0].action_index, found[0].position, &header)) return false;
	const char *elements = static_cast<const char *>(map_action_parameter_elements(found[0].action_index, found[0].position));
	// A stored text may lack its terminator.
	int32_t length = 0;
	while (length < header.count && length < buffer_size - 1 && elements[length]) length++;
	memcpy(buffer, elements, static_cast<size_t>(length));
	buffer[length] = 0;
	return true;
}

// Moves the two-dimensional points of every action by one offset and keeps them on the mesh.
// Rectangles and three-dimensional points are not changed. Links are not followed, so a point is
// shifted once however many actions link to its owner.
void map_actions_shift(world_distance dx, world_distance dy, int32_t mesh_width, int32_t mesh_height)
{
	if (!store_is_ready()) return;
	// The largest coordinate lies one unit below the start of the last cell: for a width of 64 it
	// is 63 * WORLD_ONE - 1. A mesh too small for that gives 0, which keeps the clamp's bounds in
	// order.
	int64_t maximum_x = std::max<int64_t>(0, static_cast<int64_t>(WORLD_ONE) * mesh_width - (WORLD_ONE + 1));
	int64_t maximum_y = std::max<int64_t>(0, static_cast<int64_t>(WORLD_ONE) * mesh_height - (WORLD_ONE + 1));
	for (int16_t index = 0; index < map_action_count(); index++)
	{
		map_action *action = action_slot(index);
		block_copy copy;
		if (!copy_block(action, &copy)) continue;
		for (int16_t position = 0; position < copy.parameter_count; position++)
		{
			map_action_parameter_header header = copy.header(position);
			if (header.type != _parameter_world_point2d) continue;
			// Points are changed where they lie because their size stays the same; the copy only
			// supplies the offsets.
			uint8_t *elements = block_of(action) + copy.offsets[static_cast<size_t>(position)] + MAP_ACTION_PARAMETER_HEADER_SIZE;
			for (int16_t element = 0; element < header.count; element++)
			{
				world_point2d point;
				memcpy(&point, elements + element * sizeof(point), sizeof(point));
				// The sum is formed in 64 bits, so a large shift ends at the edge of the mesh
				// instead of wrapping around.
				point.x = static_cast<world_distance>(std::clamp<int64_t>(static_cast<int64_t>(point.x) + dx, 0, maximum_x));
				point.y = static_cast<world_distance>(std::clamp<int64_t>(static_cast<int64_t>(point.y) + dy, 0, maximum_y));
				memcpy(elements + element * sizeof(point), &point, sizeof(point));
			}
		}
	}
}
