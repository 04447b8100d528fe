// map_action_parser.cpp: the line reader and the states of the map actions
// text, link resolution, and putting the result into the map.
//
// Header, flags, deactivation mode, trigger times, "{", then parameter
// labels each followed by its value lines, and "}". A line that a state
// cannot use is handed on to the next state.
#include "map_action_parser.h"

#include "map_action_templates.h"

#include "cseries/bounded_reader.h"
#include "error_manager.h"
#include "map_actions/map_action_ui.h"
#include "map_actions/map_actions.h"
#include "markers.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// Turns map action text into a script, trims the script to the map's limits and writes it into the
// map. Lines pass one at a time through a state machine that adds to the script's last action and
// that action's last parameter. Links by name are only noted on the way and are resolved after the
// last line, so they may point forward. Problems are gathered while reading goes on. Applying
// works on a fitted copy, creates the actions before it fills them, and loads a saved copy of the
// map's actions back when a step fails.
const char *const flag_keywords[NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS] = {
	"initially_active", "activates_only_once", "no_initial_delay", "only_initial_delay", "deleted_on_deactivation",
};

// The states stand in the order of the text. An end brace leads back to the header from each of
// them, and the states after the header are entered only once an action has been added.
enum parser_state
{
	_expecting_header,
	_expecting_flags,
	_expecting_deactivation_mode,
	_expecting_trigger_times,
	_expecting_start_brace,
	_expecting_parameter,
	_expecting_element,
};

// A link value waiting for its target's name to be known. It holds indices and not pointers,
// because the vectors of actions and parameters may move their contents as they grow.
struct link_request
{
	size_t action;
	size_t parameter;
	int32_t line;
	std::string text;
};

// What one pass over the text carries from line to line. The script belongs to the caller.
struct parser
{
	parsed_map_action_script *script;
	int32_t line_number;
	int state;
	std::vector<link_request> links;
	bool link_limit_reported;
	// Names and subgroup tags of the tag groups looked up so far.
	std::map<tag, std::pair<std::vector<std::string>, std::vector<tag>>> tag_names;
};

// The format arguments are counted from 1, so the format is the third and its values start at the
// fourth.
void problem(parser *reader, int32_t line, const char *format, ...) VAEL_PRINTF(3, 4);
void problem(parser *reader, int32_t line, const char *format, ...)
{
	char text[512];
	int length = snprintf(text, sizeof(text), "Line %d: ", line);
	va_list arguments;
	va_start(arguments, format);
	// The size left after the prefix bounds the write; a longer message is cut at 511 characters
	// in all.
	vsnprintf(text + length, sizeof(text) - static_cast<size_t>(length), format, arguments);
	va_end(arguments);
	reader->script->problems.push_back({line, text});
}

// The words of a line split at commas, spaces and tabs (and the extra
// separators given).
std::vector<std::string> split_words(const std::string &line, const char *extra_separators = "")
{
	std::string separators = std::string(", \t") + extra_separators;
	std::vector<std::string> words;
	size_t at = 0;
	// Skipping to the next non-separator makes a run of separators count as one, so "1, 2" gives
	// "1" and "2" with no empty word between them.
	while ((at = line.find_first_not_of(separators, at)) != std::string::npos)
	{
		size_t end = line.find_first_of(separators, at);
		if (end == std::string::npos) end = line.size();
		words.push_back(line.substr(at, end - at));
		at = end;
	}
	return words;
}

// Reads a number at the start of the word and ignores what follows it, so "1.5s" reads as 1.5.
// Infinities and NaN are refused. The value may be overwritten even when the result is false, so
// callers use it only on true.
bool read_real(const std::string &word, double *value)
{
	if (word.empty()) return false;
	char *end = nullptr;
	errno = 0;
	*value = strtod(word.c_str(), &end);
	return end != word.c_str() && std::isfinite(*value);
}

// trunc(value), kept inside 32 bits.
int32_t truncated(double value)
{
	// NaN is the one value that differs from itself; it has no integer form and becomes 0.
	if (!(value == value)) return 0;
	// Clamping comes before the cast, since converting a double outside the target's range is
	// undefined. Truncation goes toward zero: -2.7 gives -2.
	return static_cast<int32_t>(std::clamp(std::trunc(value), static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// Takes the decimal digits at the start: "12abc" gives 12. Without digits the result is 0 and read
// is false, which tells it apart from a written 0.
int32_t leading_integer(const std::string &text, bool *read)
{
	char *end = nullptr;
	long value = strtol(text.c_str(), &end, 10);
	*read = end != text.c_str();
	// A long may be wider than 32 bits, so a larger number ends up at the nearest limit and
	// doesn't wrap.
	return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

// The action being read is the last one added. The pointer holds until the next header adds
// another action.
parsed_map_action *current_action(parser *reader)
{
	return reader->script->actions.empty() ? nullptr : &reader->script->actions.back();
}

// Copies the element as it lies in memory, with no change of byte order; the caller must pass the
// size the parameter's type has.
void append_bytes(parsed_map_action_parameter *parameter, const void *element, size_t size)
{
	const uint8_t *bytes = static_cast<const uint8_t *>(element);
	parameter->elements.insert(parameter->elements.end(), bytes, bytes + size);
}

// Starts an action from "Name [template]", where the bracket part is optional. The action is added
// even when its type can't be found, so that the lines below it have an action to go to.
void read_header(parser *reader, const std::string &line, int16_t tabs)
{
	parsed_map_action action = {};
	action.line = reader->line_number;
	action.indentation = std::min<int16_t>(tabs, MAXIMUM_MAP_ACTION_INDENTATION);
	action.type = NONE;
	// The state stays at the header, because an unnamed action has no flags, times or braces of
	// its own to read.
	if (line.compare(0, 2, "{}") == 0)
	{
		// An unnamed action: the next line is again a header.
		reader->script->actions.push_back(action);
		return;
	}
	action.named = true;
	size_t open = line.find('[');
	if (open == std::string::npos)
	{
		action.name = line;
	}
	else
	{
		// The exporter puts one space before the bracket; a header without it
		// keeps its whole name.
		action.name = line.substr(0, open);
		while (!action.name.empty() && (action.name.back() == ' ' || action.name.back() == '\t')) action.name.pop_back();
		// A missing closing bracket takes the rest of the line: "Lift [abc" looks for a template
		// named "abc".
		size_t close = line.find(']', open + 1);
		std::string template_name = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
		// Template names are tried before codes, so a template whose name has four letters or
		// fewer wins over a code spelled the same.
		action.type = map_action_type_from_template_name(template_name.c_str());
		// Empty brackets leave the action without a type and report nothing.
		if (action.type == NONE && !template_name.empty())
		{
			// A type without a template is written as its code.
			bool code = template_name.size() <= 4;
			for (char character : template_name) code &= character >= 0x20 && character < 0x7f;
			if (code)
			{
				std::string lowered = template_name;
				// The cast matters: tolower is undefined for negative values, which a plain char
				// may hold.
				for (char &character : lowered) character = static_cast<char>(tolower(static_cast<unsigned char>(character)));
				action.type = text_to_four_character_code(lowered.c_str());
			}
			else
			{
				problem(reader, reader->line_number, "No template is named '%s'; the action has no type.", template_name.c_str());
			}
		}
	}
	reader->script->actions.push_back(action);
	reader->state = _expecting_flags;
}

// True when the line was used.
bool read_flags(parser *reader, const std::string &line)
{
	// One known word is enough for the line to count as used; other words in it are passed over.
	// With none known, the same line is tried as a deactivation mode. The state moves on either
	// way, so an action has at most one line of flags.
	bool any = false;
	for (const std::string &word : split_words(line))
	{
		for (int16_t bit = 0; bit < NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS; bit++)
		{
			// A keyword's place in the table is the number of its flag bit, so the table must keep
			// the order of the bits.
			if (word != flag_keywords[bit]) continue;
			SET_FLAG(current_action(reader)->flags, bit, true);
			any = true;
		}
	}
	reader->state = _expecting_deactivation_mode;
	return any;
}

// Takes the line if the whole of it is a word of the keyword list. Otherwise the line goes on to
// the trigger times, or straight to the start brace if it is "{", and the mode stays 0.
bool read_deactivation_mode(parser *reader, const std::string &line)
{
	if (line == "{")
	{
		reader->state = _expecting_start_brace;
		return false;
	}
	reader->state = _expecting_trigger_times;
	int32_t keyword = map_action_keyword_index(line.c_str());
	if (keyword == NONE) return false;
	// The mode is the distance from the first deactivation keyword: two places after it gives mode
	// 2. The clamp keeps the result a valid mode for words elsewhere in the list.
	current_action(reader)->deactivation_mode =
		static_cast<int16_t>(std::clamp(keyword - MAP_ACTION_FIRST_DEACTIVATION_KEYWORD, 0, NUMBER_OF_MAP_ACTION_DEACTIVATION_MODES - 1));
	return true;
}

// Reads "lower, upper" in seconds. Apart from "{", a line here is used up even when it can't be
// read, so a bad time costs a problem and not a second complaint about the brace.
bool read_trigger_times(parser *reader, const std::string &line)
{
	if (line == "{")
	{
		reader->state = _expecting_start_brace;
		return false;
	}
	// Set before reading, so that the early returns below move on as well.
	reader->state = _expecting_start_brace;
	std::vector<std::string> words = split_words(line);
	parsed_map_action *action = current_action(reader);
	double value;
	if (words.size() < 1 || !read_real(words[0], &value))
	{
		problem(reader, reader->line_number, "Couldn't read trigger time lower bound.");
		return true;
	}
	// Stored before the upper bound is read: "5, x" keeps 5 as the lower bound and leaves the
	// upper at 0.
	action->trigger_lower_seconds = value;
	if (words.size() < 2 || !read_real(words[1], &value))
	{
		problem(reader, reader->line_number, "Couldn't read trigger time upper bound.");
		return true;
	}
	action->trigger_upper_seconds = value;
	return true;
}

// The parameter starts with no elements; the value lines that follow add them.
void append_parameter(parser *reader, int32_t field_name, int16_t type)
{
	parsed_map_action_parameter parameter = {};
	parameter.line = reader->line_number;
	parameter.type = type;
	parameter.field_name = field_name;
	current_action(reader)->parameters.push_back(parameter);
}

// Each line inside the braces comes here first, values too, since a parameter may have several
// value lines and no mark ends them. A line that is no label goes on to read_element, which sets
// the state back so that the next line is tested as a label again.
bool read_parameter_label(parser *reader, const std::string &line)
{
	parsed_map_action *action = current_action(reader);
	// The action's own template comes first, so its labels win over equal ones of the default
	// template. Either may be null, which gives an empty list of parameters.
	const map_action_template *sources[2] = {map_action_template_of_type(action->type), map_action_default_template()};
	for (const map_action_template *source : sources)
	{
		for (const map_action_template_parameter &parameter : map_action_template_parameters(source))
		{
			if (parameter.type == NONE || parameter.display_name != line) continue;
			append_parameter(reader, parameter.field_name, parameter.type);
			return true;
		}
	}
	if (line.size() < 2 || line.front() != '(' || line.find(')') == std::string::npos)
	{
		reader->state = _expecting_element;
		return false;
	}
	// With brackets as separators, "(abcd, projectile_group)" gives the words "abcd" and
	// "projectile_group".
	std::vector<std::string> words = split_words(line, "()");
	// These stand in for what can't be read. The parameter is added even after a problem, so that
	// the values below it don't land in the parameter before it.
	int32_t field_name = static_cast<int32_t>(MAP_ACTION_NULL_FIELD);
	int16_t type = _parameter_flag;
	if (words.empty())
	{
		problem(reader, reader->line_number, "Couldn't read tag string for parameter.");
	}
	else
	{
		field_name = text_to_four_character_code(words[0].c_str());
		if (words.size() < 2)
		{
			problem(reader, reader->line_number, "Couldn't read element type for parameter.");
		}
		else
		{
			int16_t found = NONE;
			for (int16_t candidate = 0; candidate < NUMBER_OF_MAP_ACTION_PARAMETER_TYPES && found == NONE; candidate++)
			{
				if (words[1] == map_action_text_type_name(candidate)) found = candidate;
			}
			if (found == NONE) problem(reader, reader->line_number, "Invalid element type for parameter.");
			else type = found;
		}
	}
	append_parameter(reader, field_name, type);
	return true;
}

// Looks the names of a group up once per parse and then answers from the map. A group with no
// names is remembered too.
const std::pair<std::vector<std::string>, std::vector<tag>> &tag_names_of(parser *reader, tag group_tag)
{
	auto found = reader->tag_names.find(group_tag);
	if (found != reader->tag_names.end()) return found->second;
	// The entry is made first and filled in place. References into a std::map stay valid when
	// others are inserted, so the result can be returned by reference.
	auto &names = reader->tag_names[group_tag];
	map_action_tag_names(group_tag, &names.first, &names.second);
	return names;
}

// Reads count components by their position in the line; count is at most 4. A missing or
// unreadable one is reported and left 0, and the rest are still read.
void read_components(parser *reader, parsed_map_action_parameter *parameter, const std::string &line, const char *const *missing, int count)
{
	std::vector<std::string> words = split_words(line);
	int32_t components[4] = {};
	for (int index = 0; index < count; index++)
	{
		double value;
		if (static_cast<size_t>(index) >= words.size() || !read_real(words[static_cast<size_t>(index)], &value))
		{
			problem(reader, reader->line_number, "%s", missing[index]);
			continue;
		}
		// Single precision, as the components were always read.
		components[index] = truncated(static_cast<double>(static_cast<float>(value)) * 512.0);
	}
	// All count components are written, whatever was missing, so the bytes stay a whole number of
	// elements. "1.5, 2" becomes 768 and 1024.
	append_bytes(parameter, components, sizeof(int32_t) * static_cast<size_t>(count));
}

// Adds one line's value to the last parameter. Links are only noted here, and a tag or marker that
// can't be found adds no element.
void read_element(parser *reader, const std::string &line)
{
	reader->state = _expecting_parameter;
	parsed_map_action *action = current_action(reader);
	if (action->parameters.empty())
	{
		problem(reader, reader->line_number, "Tried to read element without a parameter.");
		return;
	}
	parsed_map_action_parameter *parameter = &action->parameters.back();
	int32_t long_value = 0;
	// Must hold the 16 bytes that map_action_parse_value clears.
	uint8_t value[16];
	if (map_action_parse_value(parameter->type, line, value))
	{
		// The value starts at the first byte of the buffer, and only as many bytes as the type's
		// element has are taken.
		append_bytes(parameter, value, static_cast<size_t>(get_parameter_definition(parameter->type)->size));
		return;
	}
	switch (parameter->type)
	{
	case _parameter_string:
		// The text comes back (a text of several lines is joined again).
		if (!parameter->elements.empty())
		{
			parameter->elements.pop_back();
			parameter->elements.push_back('\r');
			parameter->elements.push_back('\n');
		}
		parameter->elements.insert(parameter->elements.end(), line.begin(), line.end());
		parameter->elements.push_back(0);
		break;
	case _parameter_action_identifier:
		if (reader->links.size() >= MAXIMUM_MAP_ACTION_LINK_REQUESTS)
		{
			problem(reader, reader->line_number, "Exceeded maximum number of link requests.");
			break;
		}
		// The target may stand further down, so the name is kept with the place where the resolved
		// link belongs.
		reader->links.push_back({reader->script->actions.size() - 1, action->parameters.size() - 1, reader->line_number, line});
		break;
	case _parameter_projectile_group:
	case _parameter_string_list:
	case _parameter_sound:
	case _parameter_projectile:
	{
		// Indexed by the distance from the projectile group type, so the messages must keep the
		// order of these four types.
		static const char *const messages[] = {"Couldn't find named projectile group tag.", "Couldn't find named string list tag.",
			"Couldn't find named sound tag.", "Couldn't find named projectile tag."};
		if (line == MAP_ACTION_NO_TAG_TEXT)
		{
			// The export writes "<none>" for an element that names no tag.
			long_value = NONE;
			append_bytes(parameter, &long_value, 4);
			break;
		}
		const auto &names = tag_names_of(reader, map_action_parameter_tag_group(parameter->type));
		auto found = std::find(names.first.begin(), names.first.end(), line);
		if (found == names.first.end())
		{
			problem(reader, reader->line_number, "%s", messages[parameter->type - _parameter_projectile_group]);
			break;
		}
		// Names and tags are parallel lists; the position of the name picks the tag.
		long_value = static_cast<int32_t>(names.second[static_cast<size_t>(found - names.first.begin())]);
		append_bytes(parameter, &long_value, 4);
		break;
	}
	case _parameter_world_point2d:
	{
		static const char *const missing[] = {"Missing x component of world_point2d.", "Missing y component of world_point2d."};
		read_components(reader, parameter, line, missing, 2);
		break;
	}
	case _parameter_world_rectangle2d:
	{
		static const char *const missing[] = {"Missing x minimum corner component of world_rectangle2d.",
			"Missing y minimum corner component of world_rectangle2d.", "Missing x maximum corner component of world_rectangle2d.",
			"Missing y maximum corner component of world_rectangle2d."};
		read_components(reader, parameter, line, missing, 4);
		break;
	}
	case _parameter_world_point3d:
	{
		static const char *const missing[] = {"Missing x component of world_point3d.", "Missing y component of world_point3d.",
			"Missing z component of world_point3d."};
		read_components(reader, parameter, line, missing, 3);
		break;
	}
	default: // the marker identifiers
	{
		bool read;
		int32_t identifier = leading_integer(line, &read);
		// Identifiers are stored in 16 bits, so the range is checked before the cast could change
		// the number.
		if (!read || identifier < INT16_MIN || identifier > INT16_MAX)
		{
			problem(reader, reader->line_number, "Couldn't read a marker identifier.");
			break;
		}
		int16_t short_value = static_cast<int16_t>(identifier);
		// The identifier must belong to a marker of the right type on the current map, so the same
		// text can read differently on another map.
		if (!marker_find_by_identifier(map_action_parameter_marker_type(parameter->type), short_value))
		{
			problem(reader, reader->line_number, "No %s marker has the identifier %d; the element was left out.",
				marker_type_name(map_action_parameter_marker_type(parameter->type)), identifier);
			break;
		}
		append_bytes(parameter, &short_value, 2);
		break;
	}
	}
}

void read_line(parser *reader, const std::string &line, int16_t tabs)
{
	if (line == "}")
	{
		// Only these two states lie inside the braces. Elsewhere the brace is reported, but it
		// still ends the action, so the next line is read as a header.
		if (reader->state != _expecting_parameter && reader->state != _expecting_element)
		{
			problem(reader, reader->line_number, "Unexpected end brace.");
		}
		reader->state = _expecting_header;
		return;
	}
	// A state that cannot use the line hands it on to the next one.
	for (;;)
	{
		// This loop ends because a reader that refuses a line has moved the state forward, and the
		// element state takes whatever reaches it. A "{" right after the header passes the flags
		// and the deactivation mode and is used as the start brace.
		switch (reader->state)
		{
		case _expecting_header:
			read_header(reader, line, tabs);
			return;
		case _expecting_flags:
			if (read_flags(reader, line)) return;
			break;
		case _expecting_deactivation_mode:
			if (read_deactivation_mode(reader, line)) return;
			break;
		case _expecting_trigger_times:
			if (read_trigger_times(reader, line)) return;
			break;
		case _expecting_start_brace:
			// Another line here is reported and dropped, and reading goes on as if the brace had
			// been there.
			if (line != "{") problem(reader, reader->line_number, "Expected start brace.");
			reader->state = _expecting_parameter;
			return;
		case _expecting_parameter:
			if (read_parameter_label(reader, line)) return;
			break;
		default:
			read_element(reader, line);
			return;
		}
	}
}

// Turns the noted names into indices of actions. It needs the complete list of actions, so it runs
// after the last line.
void resolve_links(parser *reader)
{
	std::vector<parsed_map_action> &actions = reader->script->actions;
	std::map<std::string, int32_t> first_named;
	// Going backwards lets earlier actions overwrite later ones, so a name used twice leads to the
	// first action that has it.
	for (size_t index = actions.size(); index-- > 0;)
	{
		if (actions[index].named) first_named[actions[index].name] = static_cast<int32_t>(index);
	}
	for (const link_request &request : reader->links)
	{
		auto found = first_named.find(request.text);
		if (found == first_named.end())
		{
			problem(reader, request.line, "Couldn't resolve named link.");
			continue;
		}
		parsed_map_action_parameter *parameter = &actions[request.action].parameters[request.parameter];
		// Targets and lines grow together; entry n of one belongs to entry n of the other.
		parameter->link_targets.push_back(found->second);
		parameter->link_lines.push_back(request.line);
	}
}

// Links are counted by their targets, because their elements stay empty until the script is
// applied.
int32_t element_count(const parsed_map_action_parameter &parameter)
{
	if (parameter.type == _parameter_action_identifier) return static_cast<int32_t>(parameter.link_targets.size());
	return static_cast<int32_t>(parameter.elements.size()) / get_parameter_definition(parameter.type)->size;
}

// A name takes room like a string parameter with its closing zero, so "Door" counts as 5 elements.
// An unnamed action needs none.
int32_t name_span(const parsed_map_action &action)
{
	return action.named ? map_action_parameter_span(_parameter_string, static_cast<int32_t>(action.name.size()) + 1) : 0;
}

} // namespace

// Writes the value to the start of element and leaves the other bytes 0. A number that can't be
// read becomes 0 and still returns true; false means only that the type isn't handled here.
bool map_action_parse_value(int16_t type, const std::string &line, uint8_t element[16])
{
	memset(element, 0, 16);
	int32_t long_value = 0;
	double real;
	switch (type)
	{
	case _parameter_flag:
		// Only the first character counts: "1", "true" and "T" set the flag, anything else clears
		// it.
		element[0] = !line.empty() && (line[0] == '1' || line[0] == 'T' || line[0] == 't') ? 1 : 0;
		return true;
	case _parameter_integer:
	{
		bool read;
		long_value = leading_integer(line, &read);
		break;
	}
	case _parameter_world_distance:
		// A world unit has 512 steps, so "1.5" gives 768.
		long_value = read_real(line, &real) ? truncated(real * 512.0) : 0;
		break;
	case _parameter_fixed:
		// Fixed point with 16 fraction bits: "1.5" gives 98304.
		long_value = read_real(line, &real) ? truncated(real * 65536.0) : 0;
		break;
	case _parameter_field_name:
		long_value = text_to_four_character_code(line.c_str());
		break;
	case _parameter_angle:
	{
		float degrees = read_real(line, &real) ? static_cast<float>(real) : 0.0f;
		// A full turn is 65536 steps, so 90 degrees gives 5898240 / 360 = 16384. Going through
		// uint16_t wraps larger angles: 270 gives 49152, which is stored as -16384, the same as
		// -90 degrees.
		int16_t value = static_cast<int16_t>(static_cast<uint16_t>(truncated(static_cast<double>(degrees) * 65536.0) / 360));
		memcpy(element, &value, sizeof(value));
		return true;
	}
	default:
		return false;
	}
	memcpy(element, &long_value, sizeof(long_value));
	return true;
}

// An empty name stands for a type outside the range. It matches no word of a label, since split
// words are never empty.
const char *map_action_text_type_name(int16_t type)
{
	if (type == _parameter_projectile_group) return "projectile_group";
	const map_action_parameter_definition *definition = type >= 0 && type < NUMBER_OF_MAP_ACTION_PARAMETER_TYPES ? get_parameter_definition(type) : nullptr;
	return definition ? definition->name : "";
}

void map_action_text_parse(const char *text, int32_t size, parsed_map_action_script *script)
{
	script->actions.clear();
	script->problems.clear();
	parser reader = {};
	reader.script = script;
	reader.state = _expecting_header;
	std::vector<std::string> warnings;
	// While the parse runs, template warnings go into this list and don't open a message box each.
	map_action_warnings_collect(&warnings);

	// The line numbers match what a text editor shows (a lone CR ends a line too).
	bounded_reader lines = bounded_reader_open(text, size);
	const char *line_text;
	int32_t end;
	while (bounded_reader_line(&lines, &line_text, &end))
	{
		// Counted before blank and overlong lines are skipped, so the numbers stay those of the
		// text.
		reader.line_number++;

		int16_t tabs = 0;
		int32_t first = 0;
		while (first < end && (line_text[first] == '\t' || line_text[first] == ' '))
		{
			// Only tabs count as indentation, wherever they stand among the leading spaces.
			if (line_text[first] == '\t' && tabs < INT16_MAX) tabs++;
			first++;
		}
		if (first == end) continue;
		if (end - first > MAXIMUM_MAP_ACTION_TEXT_LINE_LENGTH)
		{
			problem(&reader, reader.line_number, "The line is longer than %d characters and was not read.", MAXIMUM_MAP_ACTION_TEXT_LINE_LENGTH);
			continue;
		}
		std::string line(line_text + first, static_cast<size_t>(end - first));
		// A NUL ends the line's text, as it would a line read into a buffer.
		line.resize(strlen(line.c_str()));
		if (line.empty()) continue;
		read_line(&reader, line, tabs);
	}
	// Must come before the sort, because unresolved links add problems under their own, earlier
	// lines.
	resolve_links(&reader);
	// The list is local to this function, so collecting has to end before it returns.
	map_action_warnings_collect(nullptr);
	// Warnings have no line; number 0 puts them ahead of the others.
	for (const std::string &warning : warnings) script->problems.push_back({0, warning});
	// A stable sort keeps the problems of one line in the order they were found.
	std::stable_sort(script->problems.begin(), script->problems.end(),
		[](const map_action_text_problem &a, const map_action_text_problem &b) { return a.line < b.line; });
}

// Goes through the actions in order and measures what each would take. Parameters that don't fit
// are cut from their own action; the first action that doesn't fit ends the list. The size limits
// are worked out here without touching the map.
void map_action_script_fit(parsed_map_action_script *script)
{
	std::vector<map_action_text_problem> &problems = script->problems;
	auto report = [&problems](int32_t line, const std::string &text) {
		problems.push_back({line, "Line " + std::to_string(line) + ": " + text});
	};
	std::vector<parsed_map_action> &actions = script->actions;
	int32_t used = 0;
	size_t kept = 0;
	for (; kept < actions.size(); kept++)
	{
		parsed_map_action &action = actions[kept];
		if (kept == MAXIMUM_MAP_ACTIONS_PER_MAP)
		{
			report(action.line, "A map holds at most " + std::to_string(MAXIMUM_MAP_ACTIONS_PER_MAP) +
				" map actions; this one and those after it were left out.");
			break;
		}
		if (action.named && static_cast<int32_t>(action.name.size()) + 1 >= MAXIMUM_MAP_ACTION_PARAMETERS_SIZE - MAP_ACTION_PARAMETER_HEADER_SIZE)
		{
			report(action.line, "The name is too long; it was cut.");
			// The cut is longer than the test needs, which leaves room for the closing zero.
			action.name.resize(MAXIMUM_MAP_ACTION_PARAMETERS_SIZE - MAP_ACTION_PARAMETER_HEADER_SIZE - 4);
		}
		// The name is counted first, so the parameters get what it leaves.
		int32_t size = name_span(action);
		for (size_t position = 0; position < action.parameters.size(); position++)
		{
			parsed_map_action_parameter &parameter = action.parameters[position];
			int32_t span = map_action_parameter_span(parameter.type, element_count(parameter));
			if (span == NONE || size + span > MAXIMUM_MAP_ACTION_PARAMETERS_SIZE)
			{
				report(parameter.line, "The parameters of this map action take more than " + std::to_string(MAXIMUM_MAP_ACTION_PARAMETERS_SIZE) +
					" bytes; this parameter and those after it were left out.");
				// Everything from the first parameter that doesn't fit is dropped, even if a
				// smaller one after it would fit, so no gap appears in the order.
				action.parameters.resize(position);
				break;
			}
			size += span;
		}
		// The store grows a block in place at the end of the buffer and
		// counts its old bytes too, so the last block needs room twice.
		if (used + 2 * size >= PARAMETER_BUFFER_SIZE)
		{
			report(action.line, "The map's room for parameters (" + std::to_string(PARAMETER_BUFFER_SIZE) +
				" bytes) is full; this map action and those after it were left out.");
			break;
		}
		used += size;
	}
	if (kept < actions.size())
	{
		actions.resize(kept);
		// Links to actions that were left out go too.
		for (parsed_map_action &action : actions)
		for (parsed_map_action_parameter &parameter : action.parameters)
		{
			// Runs backwards, so erasing an entry doesn't shift those still to be checked.
			for (size_t link = parameter.link_targets.size(); link-- > 0;)
			{
				// Targets are positions in the list of actions, and the list was cut at the end,
				// so those below kept still point to the same action.
				if (parameter.link_targets[link] < static_cast<int32_t>(kept)) continue;
				report(parameter.link_lines[link], "The linked map action was left out.");
				parameter.link_targets.erase(parameter.link_targets.begin() + static_cast<std::ptrdiff_t>(link));
				parameter.link_lines.erase(parameter.link_lines.begin() + static_cast<std::ptrdiff_t>(link));
			}
		}
	}
	// The reports above were added at the end of the list, so the line order has to be restored.
	std::stable_sort(problems.begin(), problems.end(),
		[](const map_action_text_problem &a, const map_action_text_problem &b) { return a.line < b.line; });
}

bool map_action_script_apply(const parsed_map_action_script &original)
{
	parsed_map_action_script script = original;
	map_action_script_fit(&script);

	std::vector<uint8_t> saved;
	int32_t saved_count = 0;
	// The saved copy must exist before the map is emptied; without it nothing has been changed yet
	// and the function can simply stop.
	if (!map_actions_serialize(&saved, &saved_count)) return false;
	// Loading nothing leaves the map without actions, so the new ones can take the indices from 0.
	bool applied = map_actions_load(nullptr, 0, 0);

	std::vector<int16_t> identifiers;
	// A first pass creates all the actions, because a link stores its target's identifier and the
	// target may come later in the script.
	for (size_t index = 0; applied && index < script.actions.size(); index++)
	{
		int16_t action = map_action_new(NONE);
		// The script's positions are used as action indices from here on, so each new action must
		// land exactly on its own.
		applied = action == static_cast<int16_t>(index);
		if (applied) identifiers.push_back(get_map_action(action)->identifier);
	}
	for (size_t index = 0; applied && index < script.actions.size(); index++)
	{
		const parsed_map_action &parsed = script.actions[index];
		int16_t action = static_cast<int16_t>(index);
		for (int16_t step = 0; step < parsed.indentation; step++) map_action_indent(action, false);
		if (parsed.type != NONE)
		{
			char text[MAXIMUM_FOUR_CHARACTER_CODE_TEXT];
			applied = map_action_set_type_text(action, four_character_code_to_text(parsed.type, text));
		}
		// Each bit is written whether set or clear, after the type, so the flags end up as the
		// text gave them.
		for (int16_t bit = 0; bit < NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS; bit++) map_action_set_flag(action, bit, TEST_FLAG(parsed.flags, bit));
		map_action_set_deactivation_mode(action, parsed.deactivation_mode);
		map_action_set_trigger_times(action, parsed.trigger_lower_seconds, parsed.trigger_upper_seconds);
		if (applied && parsed.named) applied = map_action_set_name(action, parsed.name.c_str());
		for (const parsed_map_action_parameter &parameter : parsed.parameters)
		{
			if (!applied) break;
			std::vector<uint8_t> elements = parameter.elements;
			if (parameter.type == _parameter_action_identifier)
			{
				elements.clear();
				for (int32_t target : parameter.link_targets)
				{
					// The target's position in the script is exchanged for the identifier the map
					// gave that action.
					int16_t identifier = identifiers[static_cast<size_t>(target)];
					const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&identifier);
					elements.insert(elements.end(), bytes, bytes + 2);
				}
			}
			int16_t count = static_cast<int16_t>(elements.size() / static_cast<size_t>(get_parameter_definition(parameter.type)->size));
			int16_t position = map_action_append_parameter(action, parameter.field_name, parameter.type);
			applied = position != NONE && map_action_set_parameter_count(action, position, count);
			// The address is asked for only after the count is set, when the room for the elements
			// exists. An empty parameter has nothing to copy.
			if (applied && count > 0) memcpy(map_action_parameter_elements(action, position), elements.data(), elements.size());
		}
	}
	if (!applied)
	{
		// Puts back what was saved, whichever step failed, so a half-filled list doesn't stay in
		// the map.
		map_actions_load(saved.data(), static_cast<int32_t>(saved.size()), saved_count);
		RECORD_ERROR(_error_array_full, "the map actions read from the text don't fit the map; the map's actions are unchanged");
	}
	return applied;
}

std::string map_action_problems_text(const std::vector<map_action_text_problem> &problems, size_t maximum_lines)
{
	std::string text;
	for (size_t index = 0; index < problems.size() && index < maximum_lines; index++) text += problems[index].message + "\n";
	// With 25 problems and a maximum of 20, the last line is "... and 5 more."
	if (problems.size() > maximum_lines) text += "... and " + std::to_string(problems.size() - maximum_lines) + " more.\n";
	return text;
}
