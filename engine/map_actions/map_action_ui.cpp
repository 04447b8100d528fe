// map_action_ui.cpp: the texts of map action values, the choices of links
// and tags, and the marker and tag lookups behind them.
#include "map_action_ui.h"

#include "../markers.h"
#include "../sound/sound.h"
#include "../string_lists.h"
#include "../tag_files/tag_files.h"
#include "../world/units.h"
#include "../world/world_definitions.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// What the rest of the code needs to know about a parameter type: how it is edited, and which
// markers or tags its elements refer to. The marker type steers map_action_marker_definition_name;
// the group tag steers the value texts and both choice functions, which treat a type without one
// as having no tag list.
struct parameter_type_row
{
	int16_t editing_mode;
	int16_t marker_type; // NONE when the elements name no marker
	tag group_tag;       // NONE when the elements name no tag
};

// Indexed directly by the parameter type, so the rows must keep the order of the type numbers. A
// missing row at the end would still compile and be filled with zeros, not NONE.
const parameter_type_row parameter_type_rows[NUMBER_OF_MAP_ACTION_PARAMETER_TYPES] = {
	{_edit_by_typed_value, NONE, static_cast<tag>(NONE)}, // flag
	{_edit_by_text, NONE, static_cast<tag>(NONE)}, // string
	{_edit_by_object_marker, _marker_unit, static_cast<tag>(NONE)}, // monster_identifier
	{_edit_by_list, NONE, static_cast<tag>(NONE)}, // action_identifier
	{_edit_by_angle, NONE, static_cast<tag>(NONE)}, // angle
	{_edit_by_typed_value, NONE, static_cast<tag>(NONE)}, // integer
	{_edit_by_typed_value, NONE, static_cast<tag>(NONE)}, // world_distance
	{_edit_by_typed_value, NONE, static_cast<tag>(NONE)}, // field_name
	{_edit_by_typed_value, NONE, static_cast<tag>(NONE)}, // fixed
	{_edit_by_list, NONE, PROJECTILE_GROUP_DEFINITION_GROUP_TAG}, // projectile group
	{_edit_by_list, NONE, STRING_LIST_DEFINITION_GROUP_TAG}, // string_list
	{_edit_by_list, NONE, SOUND_DEFINITION_GROUP_TAG}, // sound
	{_edit_by_list, NONE, PROJECTILE_DEFINITION_GROUP_TAG}, // projectile
	{_edit_by_mesh_location, NONE, static_cast<tag>(NONE)}, // world_point2d
	{_edit_by_nothing, NONE, static_cast<tag>(NONE)}, // world_rectangle2d
	{_edit_by_object_marker, _marker_projectile, static_cast<tag>(NONE)}, // object_identifier
	{_edit_by_model_marker, _marker_model, static_cast<tag>(NONE)}, // model_identifier
	{_edit_by_object_marker, _marker_sound_source, static_cast<tag>(NONE)}, // sound_source_identifier
	{_edit_by_point3d, NONE, static_cast<tag>(NONE)}, // world_point3d
	{_edit_by_object_marker, _marker_local_projectile_group, static_cast<tag>(NONE)}, // local_projectile_group_identifier
	{_edit_by_model_animation_marker, _marker_model_animation, static_cast<tag>(NONE)}, // model_animation_identifier
};

// Indexed by a marker's difficulty. Level 2 has an empty suffix, so its text in
// map_action_value_text ends with the separating space.
const char *const difficulty_suffixes[NUMBER_OF_DIFFICULTY_LEVELS] = {
	"(KINDERGARTEN)", "(EASY)", "", "(MAJOR DAMAGE)", "(TOTAL CARNAGE)",
};

bool type_is_valid(int16_t type)
{
	return type >= 0 && type < NUMBER_OF_MAP_ACTION_PARAMETER_TYPES;
}

std::string format(const char *text_format, ...) VAEL_PRINTF(1, 2);
// Results are cut to 255 characters, which can shorten a long tag name placed in a value text.
std::string format(const char *text_format, ...)
{
	char text[256];
	va_list arguments;
	va_start(arguments, text_format);
	vsnprintf(text, sizeof(text), text_format, arguments);
	va_end(arguments);
	return text;
}

// The index counts four-byte values, so index 1 reads bytes 4 to 7. The copy avoids assuming that
// the element's bytes are aligned for an int32_t.
int32_t long_at(const uint8_t *element, int32_t index)
{
	int32_t value;
	memcpy(&value, element + index * 4, sizeof(value));
	return value;
}

// World values count 512 units to 1.0: 768 is 1.5 before the small offset is added.
double world_text_value(int32_t value)
{
	return value / 512.0 + 0.0005;
}

// Separates an element that names no tag from one that names a tag the tag files do not have; the
// two give different texts.
std::string tag_name_text(tag group_tag, int32_t subgroup_tag)
{
	if (subgroup_tag == NONE) return MAP_ACTION_NO_TAG_TEXT;
	int32_t tag_index = tag_file_find(group_tag, static_cast<tag>(subgroup_tag));
	if (tag_index == NONE) return MAP_ACTION_INVALID_TAG_TEXT;
	return tag_file_get_name(tag_index);
}

// Links store an action's identifier, not its position in the list, so it has to be turned into an
// index before the name can be read. An identifier that finds no action gives the deleted-action
// text.
std::string action_name_of_identifier(int16_t identifier)
{
	int16_t index = map_action_index_from_identifier(identifier);
	if (index == NONE) return MAP_ACTION_DELETED_ACTION_TEXT;
	char name[MAXIMUM_MAP_ACTION_PARAMETERS_SIZE];
	return map_action_get_name(index, name, sizeof(name));
}

} // namespace

int16_t map_action_editing_mode(int16_t type)
{
	return type_is_valid(type) ? parameter_type_rows[type].editing_mode : static_cast<int16_t>(NONE);
}

int16_t map_action_parameter_marker_type(int16_t type)
{
	return type_is_valid(type) ? parameter_type_rows[type].marker_type : static_cast<int16_t>(NONE);
}

tag map_action_parameter_tag_group(int16_t type)
{
	return type_is_valid(type) ? parameter_type_rows[type].group_tag : static_cast<tag>(NONE);
}

// The 16 bytes fit the widest element, a rectangle of four 32-bit values. All of them are cleared
// first, so a two-byte identifier leaves zeros behind it, and types without a case of their own
// start as zero.
void map_action_default_element(int16_t type, int16_t own_identifier, uint8_t element[16])
{
	memset(element, 0, 16);
	int32_t value = 0;
	switch (type)
	{
	case _parameter_field_name:
		value = static_cast<int32_t>(MAP_ACTION_NULL_FIELD);
		memcpy(element, &value, sizeof(value));
		break;
	case _parameter_action_identifier:
		// A new link starts out pointing at the action that owns it.
		memcpy(element, &own_identifier, sizeof(own_identifier));
		break;
	case _parameter_projectile_group:
	case _parameter_string_list:
	case _parameter_sound:
	case _parameter_projectile:
		// Zero would be looked up as a tag; NONE is the value tag_name_text shows as no tag
		// chosen.
		value = NONE;
		memcpy(element, &value, sizeof(value));
		break;
	default:
		break;
	}
}

// Goes from identifier to marker, to its palette entry, to the tag's name. A break at any step
// gives the unknown-type text, so the text alone does not tell whether the marker exists: found
// does, and it stays true when only the palette entry or the tag is missing.
std::string map_action_marker_definition_name(int16_t parameter_type, int16_t identifier, bool *found)
{
	*found = false;
	int16_t marker_type = map_action_parameter_marker_type(parameter_type);
	if (marker_type == NONE) return MAP_ACTION_UNKNOWN_TYPE_TEXT;
	const marker_data *marker = marker_find_by_identifier(marker_type, identifier);
	if (!marker) return MAP_ACTION_UNKNOWN_TYPE_TEXT;
	*found = true;
	const marker_palette_entry *entry = marker_palette_entry_at(marker_type, marker->palette_index);
	if (!entry || entry->definition_index == NONE || entry->definition == static_cast<tag>(NONE)) return MAP_ACTION_UNKNOWN_TYPE_TEXT;
	tag group_tag = marker_type_group_tag(marker_type);
	tag definition = entry->definition;
	if (marker_type == _marker_unit)
	{
		// A unit is shown by the monster it is made of.
		definition_globals *units = unit_definitions_record();
		const unit_definition *unit = units ? static_cast<const unit_definition *>(definitions_loaded(units, entry->definition_index)) : nullptr;
		if (!unit || unit->monster == static_cast<tag>(NONE)) return MAP_ACTION_UNKNOWN_TYPE_TEXT;
		group_tag = MONSTER_DEFINITION_GROUP_TAG;
		definition = unit->monster;
	}
	int32_t tag_index = tag_file_find(group_tag, definition);
	return tag_index == NONE ? MAP_ACTION_UNKNOWN_TYPE_TEXT : tag_file_get_name(tag_index);
}

// The display style numbers an element by its place in the list, the other style writes the stored
// identifier. The third element holding identifier 12 reads "#3 name" in one and "12 (name)" in
// the other.
std::string map_action_value_text(int16_t type, const uint8_t *element, int16_t number, map_action_text_style style)
{
	bool display = style == _map_action_text_display;
	int16_t short_value;
	// Read before the type is looked at, so an element must have at least two readable bytes
	// whatever its type.
	memcpy(&short_value, element, sizeof(short_value));
	switch (type)
	{
	case _parameter_flag:
		return element[0] ? "true" : "false";
	case _parameter_string:
		// Reads up to a zero byte, so the caller must pass terminated text.
		// map_action_element_text measures stored strings itself and does not come through here.
		return std::string(reinterpret_cast<const char *>(element));
	case _parameter_monster_identifier:
	{
		bool found;
		std::string name = map_action_marker_definition_name(type, short_value, &found);
		if (!display) return format("%d (%s)", short_value, name.c_str());
		// Looked up again because the name lookup returns only text. The marker may be gone, and
		// its difficulty may be out of range; both leave the suffix empty.
		const marker_data *marker = marker_find_by_identifier(_marker_unit, short_value);
		const char *suffix = marker && marker->difficulty >= 0 && marker->difficulty < NUMBER_OF_DIFFICULTY_LEVELS ? difficulty_suffixes[marker->difficulty] : "";
		return format("#%d %s %s", number, name.c_str(), suffix);
	}
	case _parameter_action_identifier:
		return action_name_of_identifier(short_value);
	case _parameter_angle:
		// A full turn is 65536. The unsigned cast keeps the upper half positive: 0xC000 is 49152
		// and reads 270.00, where the signed value would give -90.00.
		return format("%3.2f", static_cast<uint16_t>(short_value) * 360.0 / 65536.0);
	case _parameter_integer:
		return format("%d", long_at(element, 0));
	case _parameter_world_distance:
		return format("%3.3f", world_text_value(long_at(element, 0)));
	case _parameter_field_name:
	{
		char text[MAXIMUM_FOUR_CHARACTER_CODE_TEXT];
		// The text may lie in the local buffer; building the returned string copies it before the
		// buffer goes away.
		return four_character_code_to_text(long_at(element, 0), text);
	}
	case _parameter_fixed:
		// Fixed values hold 65536 for 1.0, so 98304 stands for 1.5.
		return format("%3.5f", long_at(element, 0) / 65536.0 + 0.000005);
	case _parameter_projectile_group:
	case _parameter_string_list:
	case _parameter_sound:
	case _parameter_projectile:
		return tag_name_text(map_action_parameter_tag_group(type), long_at(element, 0));
	case _parameter_world_point2d:
		if (display) return format("#%d (%3.3f,%3.3f)", number, world_text_value(long_at(element, 0)), world_text_value(long_at(element, 1)));
		return format("%3.3f, %3.3f", world_text_value(long_at(element, 0)), world_text_value(long_at(element, 1)));
	case _parameter_world_rectangle2d:
		// A rectangle carries no element number in either style; the styles differ only by the
		// parentheses.
		return format(display ? "(%3.3f,%3.3f,%3.3f,%3.3f)" : "%3.3f, %3.3f, %3.3f, %3.3f", world_text_value(long_at(element, 0)),
			world_text_value(long_at(element, 1)), world_text_value(long_at(element, 2)), world_text_value(long_at(element, 3)));
	case _parameter_world_point3d:
		if (display)
		{
			return format("#%d (%3.3f,%3.3f,%3.3f)", number, world_text_value(long_at(element, 0)), world_text_value(long_at(element, 1)),
				world_text_value(long_at(element, 2)));
		}
		return format("%3.3f, %3.3f, %3.3f", world_text_value(long_at(element, 0)), world_text_value(long_at(element, 1)),
			world_text_value(long_at(element, 2)));
	case _parameter_object_identifier:
	case _parameter_model_identifier:
	case _parameter_sound_source_identifier:
	case _parameter_local_projectile_group_identifier:
	case _parameter_model_animation_identifier:
	{
		bool found;
		std::string name = map_action_marker_definition_name(type, short_value, &found);
		return display ? format("#%d %s", number, name.c_str()) : format("%d (%s)", short_value, name.c_str());
	}
	default:
		return MAP_ACTION_ERROR_TEXT;
	}
}

// The count of a string parameter is its number of characters, yet it is listed as a single entry:
// 11 characters give 1, an empty string gives 0. Other types have an entry per element.
int16_t map_action_element_entry_count(int16_t action_index, int16_t position)
{
	map_action_parameter_header header;
	if (!map_action_get_parameter(action_index, position, &header)) return 0;
	if (header.type == _parameter_string) return header.count > 0 ? 1 : 0;
	return header.count;
}

std::string map_action_element_text(int16_t action_index, int16_t position, int16_t element, map_action_text_style style)
{
	map_action_parameter_header header;
	if (!map_action_get_parameter(action_index, position, &header)) return MAP_ACTION_ERROR_TEXT;
	const map_action_parameter_definition *definition = get_parameter_definition(header.type);
	const uint8_t *elements = static_cast<const uint8_t *>(map_action_parameter_elements(action_index, position));
	// The bound is the entry count, not header.count, so a string accepts only element 0.
	if (!definition || !elements || element < 0 || element >= map_action_element_entry_count(action_index, position)) return MAP_ACTION_ERROR_TEXT;
	if (header.type == _parameter_string)
	{
		// A stored text may lack its terminator.
		int32_t length = 0;
		while (length < header.count && elements[length]) length++;
		return std::string(reinterpret_cast<const char *>(elements), static_cast<size_t>(length));
	}
	// The element's index becomes a byte offset through the definition's size, and its number
	// counts from one: index 2 at size 4 starts at byte 8 and is shown as number 3.
	return map_action_value_text(header.type, elements + element * definition->size, static_cast<int16_t>(element + 1), style);
}

// Builds prefix or indentation, then the type in capitals with a dot, then the name. An action
// without a type gets no dot. The same lines serve as the choices for action links.
std::string map_action_list_line(int16_t action_index)
{
	const map_action *action = get_map_action(action_index);
	if (!action) return MAP_ACTION_ERROR_TEXT;
	std::string line;
	if (TEST_FLAG(action->flags, _map_action_initially_active_bit))
	{
		line += MAP_ACTION_INITIALLY_ACTIVE_PREFIX;
	}
	else
	{
		// Two spaces per level, with one level added: indentation 0 gives 2 spaces and 3 gives 8.
		// Negative values count as 0 and the maximum caps the rest, so a bad stored value cannot
		// make a huge line.
		int pairs = std::min<int>(std::max<int>(action->indentation, 0) + 1, MAXIMUM_MAP_ACTION_INDENTATION + 1);
		line.append(static_cast<size_t>(pairs) * 2, ' ');
	}
	if (action->type != NONE)
	{
		char text[MAXIMUM_FOUR_CHARACTER_CODE_TEXT];
		for (const char *character = four_character_code_to_text(action->type, text); *character; character++)
		{
			// toupper is undefined for negative values other than EOF, which a plain char above
			// 127 could become.
			line += static_cast<char>(toupper(static_cast<unsigned char>(*character)));
		}
		line += '.';
	}
	char name[MAXIMUM_MAP_ACTION_PARAMETERS_SIZE];
	line += map_action_get_name(action_index, name, sizeof(name));
	return line;
}

// The two lists run in parallel, in the order tag_file_next delivers the tags, and choice numbers
// rest on that order. subgroup_tags may be null when only the names are wanted; names may not.
void map_action_tag_names(tag group_tag, std::vector<std::string> *names, std::vector<tag> *subgroup_tags)
{
	names->clear();
	if (subgroup_tags) subgroup_tags->clear();
	for (int32_t tag_index = tag_file_next(NONE); tag_index != NONE; tag_index = tag_file_next(tag_index))
	{
		tag_info info;
		if (!tag_file_get_info(tag_index, &info) || info.group_tag != group_tag) continue;
		names->push_back(info.name);
		if (subgroup_tags) subgroup_tags->push_back(info.subgroup_tag);
	}
}

// Fills the list for a link or tag element and returns the row to select. Rows 0 and 1 are the
// no-tag text and the separator, so real choices start at row 2, and map_action_set_from_choice
// subtracts the same 2. Row 0 is returned when the element's value matches nothing or its type has
// no choices.
int32_t map_action_choices(int16_t action_index, int16_t position, int16_t element, std::vector<std::string> *choices)
{
	choices->assign({MAP_ACTION_NO_TAG_TEXT, MAP_ACTION_CHOICE_SEPARATOR});
	map_action_parameter_header header;
	if (!map_action_get_parameter(action_index, position, &header)) return 0;
	const uint8_t *elements = static_cast<const uint8_t *>(map_action_parameter_elements(action_index, position));
	bool has_element = elements && element >= 0 && element < header.count;
	int32_t selected = 0;
	if (header.type == _parameter_action_identifier)
	{
		int16_t identifier = NONE;
		// Identifiers take two bytes an element, while the tags further down take four.
		if (has_element) memcpy(&identifier, elements + element * 2, sizeof(identifier));
		for (int16_t index = 0; index < map_action_count(); index++)
		{
			choices->push_back(map_action_list_line(index));
			// The action at index 3 stands in row 5.
			if (get_map_action(index)->identifier == identifier) selected = index + 2;
		}
		return selected;
	}
	tag group_tag = map_action_parameter_tag_group(header.type);
	if (group_tag == static_cast<tag>(NONE)) return 0;
	int32_t value = NONE;
	if (has_element) value = long_at(elements + element * 4, 0);
	std::vector<std::string> names;
	std::vector<tag> subgroup_tags;
	map_action_tag_names(group_tag, &names, &subgroup_tags);
	for (size_t index = 0; index < names.size(); index++)
	{
		choices->push_back(names[index]);
		// The first match is kept: a selected row is at least 2, so 0 means nothing has been found
		// yet.
		if (selected == 0 && value != NONE && static_cast<int32_t>(subgroup_tags[index]) == value) selected = static_cast<int32_t>(index) + 2;
	}
	return selected;
}

// The reverse of map_action_choices. A choice below 2, the separator included, stores NONE. Every
// check comes before the write, so when it returns false the element is as it was.
bool map_action_set_from_choice(int16_t action_index, int16_t position, int16_t element, int32_t choice)
{
	map_action_parameter_header header;
	if (!map_action_get_parameter(action_index, position, &header) || element < 0 || element >= header.count) return false;
	if (header.type == _parameter_action_identifier)
	{
		int16_t identifier = NONE;
		if (choice >= 2)
		{
			// The row gives a position, but the target's identifier is what gets stored, the form
			// action_name_of_identifier looks up.
			const map_action *target = get_map_action(static_cast<int16_t>(choice - 2));
			if (!target) return false;
			identifier = target->identifier;
		}
		uint8_t *elements = static_cast<uint8_t *>(map_action_parameter_elements(action_index, position));
		if (!elements) return false;
		memcpy(elements + element * 2, &identifier, sizeof(identifier));
		return true;
	}
	tag group_tag = map_action_parameter_tag_group(header.type);
	if (group_tag == static_cast<tag>(NONE)) return false;
	int32_t value = NONE;
	if (choice >= 2)
	{
		std::vector<std::string> names;
		std::vector<tag> subgroup_tags;
		// The list is built anew rather than passed in, so a choice means the same tag only while
		// the tag files are unchanged since map_action_choices filled the rows.
		map_action_tag_names(group_tag, &names, &subgroup_tags);
		// With 5 tags the valid choices run from 2 to 6; 7 is refused.
		if (static_cast<size_t>(choice - 2) >= subgroup_tags.size()) return false;
		value = static_cast<int32_t>(subgroup_tags[static_cast<size_t>(choice - 2)]);
	}
	uint8_t *elements = static_cast<uint8_t *>(map_action_parameter_elements(action_index, position));
	if (!elements) return false;
	memcpy(elements + element * 4, &value, sizeof(value));
	return true;
}
