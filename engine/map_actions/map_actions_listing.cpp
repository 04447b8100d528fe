// map_actions_listing.cpp: a plain-text listing of the store for the
// command line tool: one line per action, one indented line per parameter.
#include "map_actions.h"

#include <cstring>
#include <string>

namespace {

// Indexed directly by the deactivation mode, so the order must follow that enumeration. The array
// bound makes a surplus name a compile error, but a missing one would leave a null pointer at the
// end.
const char *const deactivation_mode_names[NUMBER_OF_MAP_ACTION_DEACTIVATION_MODES] = {
	"on trigger", "on execution", "on successful execution", "never", "on failed execution",
};

// Indexed by flag bit number, so a keyword's place here decides which bit it is printed for.
const char *const flag_keywords[NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS] = {
	"initially_active", "activates_only_once", "no_initial_delay", "only_initial_delay", "deleted_on_deactivation",
};

void append_code(std::string *line, int32_t code)
{
	char text[MAXIMUM_FOUR_CHARACTER_CODE_TEXT];
	// NONE is printed bare, without the quotes put round a real code, so the two can be told
	// apart.
	if (code == NONE) *line += "none";
	else *line += std::string("'") + four_character_code_to_text(code, text) + "'";
}

void append_number(std::string *line, const char *format, double value)
{
	char text[64];
	snprintf(text, sizeof(text), format, value);
	*line += text;
}

void append_integer(std::string *line, int64_t value)
{
	*line += std::to_string(value);
}

int32_t read_long(const uint8_t *element, int32_t index)
{
	int32_t value;
	// Copied out byte by byte because the element comes as a byte pointer, which promises no
	// alignment for a 32-bit read.
	memcpy(&value, element + index * 4, sizeof(value));
	return value;
}

// A text's characters up to its terminator, unprintable ones as '?'.
void append_text(std::string *line, const char *characters, int32_t count)
{
	*line += '"';
	// Whichever comes first ends the text, the count or a zero byte, so a field filled to its last
	// byte needs no terminator.
	for (int32_t index = 0; index < count && characters[index]; index++)
	{
		unsigned char character = static_cast<unsigned char>(characters[index]);
		*line += character >= 0x20 && character < 0x7f ? static_cast<char>(character) : '?';
	}
	*line += '"';
}

void append_element(std::string *line, int16_t type, const uint8_t *element)
{
	int16_t short_value;
	memcpy(&short_value, element, sizeof(short_value));
	switch (type)
	{
	case _parameter_flag:
		*line += element[0] == 0 ? "false" : element[0] == 1 ? "true" : std::to_string(element[0]);
		break;
	case _parameter_angle:
		// Angles are unsigned 16-bit values: a stored -16384 prints as 49152.
		append_integer(line, static_cast<uint16_t>(short_value));
		break;
	case _parameter_integer:
	case _parameter_world_distance:
		append_integer(line, read_long(element, 0));
		break;
	case _parameter_fixed:
		// Fixed values carry 16 fraction bits, so a stored 98304 prints as 1.5000.
		append_number(line, "%.4f", read_long(element, 0) / 65536.0);
		break;
	case _parameter_field_name:
	case _parameter_projectile_group:
	case _parameter_string_list:
	case _parameter_sound:
	case _parameter_projectile:
		append_code(line, read_long(element, 0));
		break;
	case _parameter_world_point2d:
	case _parameter_world_point3d:
	case _parameter_world_rectangle2d:
	{
		// A point has 2 or 3 coordinates and a rectangle 4, stored as consecutive 32-bit values.
		int32_t count = type == _parameter_world_point2d ? 2 : type == _parameter_world_point3d ? 3 : 4;
		*line += '(';
		for (int32_t index = 0; index < count; index++)
		{
			if (index) *line += ", ";
			append_integer(line, read_long(element, index));
		}
		*line += ')';
		break;
	}
	// Identifiers are signed 16-bit values, so -1 is printed as -1 and not as 65535.
	default: // the identifier types
		append_integer(line, short_value);
		break;
	}
}

} // namespace

void map_actions_describe(FILE *stream)
{
	int16_t count = map_action_count();
	fprintf(stream, "%d map actions, %d parameter bytes\n", count, map_action_parameter_bytes_used());
	for (int16_t index = 0; index < count; index++)
	{
		const map_action *action = get_map_action(index);
		char name[MAXIMUM_MAP_ACTION_PARAMETERS_SIZE];
		map_action_get_name(index, name, sizeof(name));
		double lower, upper;
		map_action_get_trigger_times(index, &lower, &upper);

		std::string line = "#" + std::to_string(index) + " identifier " + std::to_string(action->identifier) +
			" indentation " + std::to_string(action->indentation) + " type ";
		append_code(&line, action->type);
		line += " name ";
		// The added 1 takes in the terminator, where append_text stops, so the count itself cuts
		// nothing off the name.
		append_text(&line, name, static_cast<int32_t>(strlen(name) + 1));
		line += " flags";
		bool any_flag = false;
		for (int16_t bit = 0; bit < NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS; bit++)
		{
			if (!TEST_FLAG(action->flags, bit)) continue;
			// A space precedes the first keyword and a comma the later ones, as in " flags
			// initially_active,no_initial_delay".
			line += any_flag ? "," : " ";
			line += flag_keywords[bit];
			any_flag = true;
		}
		if (!any_flag) line += " none";
		line += " deactivation \"";
		int16_t mode = action->deactivation_mode;
		line += map_action_deactivation_mode_name(mode);
		line += "\" trigger ";
		append_number(&line, "%3.2f", lower);
		line += " to ";
		append_number(&line, "%3.2f", upper);
		line += " seconds";
		fprintf(stream, "%s\n", line.c_str());

		for (int16_t position = 0; position < action->parameter_count; position++)
		{
			map_action_parameter_header header;
			// A parameter that can't be read ends this action's list only: its own line is already
			// printed, and the outer loop goes on to the next action.
			if (!map_action_get_parameter(index, position, &header)) break;
			const map_action_parameter_definition *definition = get_parameter_definition(header.type);
			const uint8_t *elements = static_cast<const uint8_t *>(map_action_parameter_elements(index, position));
			if (!definition || !elements) break;

			std::string parameter = "\t";
			append_code(&parameter, header.field_name);
			parameter += std::string(" ") + definition->name + " [" + std::to_string(header.count) + "]";
			// For a string the count is in characters, so the whole block is printed as one quoted
			// text and not element by element.
			if (header.type == _parameter_string)
			{
				parameter += ' ';
				append_text(&parameter, reinterpret_cast<const char *>(elements), header.count);
			}
			else
			{
				for (int16_t element = 0; element < header.count; element++)
				{
					parameter += ' ';
					// Elements lie packed at the size their type definition gives: with a size of
					// 4, element 2 starts at byte 8.
					append_element(&parameter, header.type, elements + element * definition->size);
				}
			}
			fprintf(stream, "%s\n", parameter.c_str());
		}
	}
}

const char *map_action_deactivation_mode_name(int16_t mode)
{
	// An unknown mode gives "?" and not null, because map_actions_describe appends the result
	// straight to a std::string.
	return mode >= 0 && mode < NUMBER_OF_MAP_ACTION_DEACTIVATION_MODES ? deactivation_mode_names[mode] : "?";
}
