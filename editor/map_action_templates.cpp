// map_action_templates.cpp: the keyword list, the templates and the
// parameter descriptions they give.
#include "map_action_templates.h"

#include "cseries/windows_dialogs.h"
#include "error_manager.h"
#include "map_actions/map_actions.h"
#include "string_lists.h"
#include "tag_files/tag_files.h"
#include "tag_files/tag_groups.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

// Reads the keyword list and the template tags on first use, keeps them until the map is disposed
// of, and answers questions about action types and their parameters. A template's strings are its
// name, its deactivation keyword and then one line per parameter. What a word in them means
// follows from its position in the keyword list. Parameter lines are parsed when first asked for.
// Warnings met on the way go to a collector if one is set and otherwise to a message box.
struct template_globals
{
	bool loaded;
	std::vector<std::string> keywords;
	std::vector<map_action_template> templates; // tag order
	std::set<int32_t> warned_types; // types whose missing template was reported
	std::vector<std::string> *collector;
};

template_globals templates_module = {false, {}, {}, {}, nullptr};

// The tag's text; false (logged) when it cannot be read or is too long.
bool read_text(int32_t tag_index, std::string *text)
{
	tag_info info;
	if (!tag_file_get_info(tag_index, &info)) return false;
	if (info.size < 0 || info.size > MAXIMUM_MAP_ACTION_TEMPLATE_SIZE)
	{
		RECORD_ERROR(_error_data_corrupted, "the text tag '%s' is #%d bytes long (at most #%d)", info.name, info.size, MAXIMUM_MAP_ACTION_TEMPLATE_SIZE);
		return false;
	}
	text->assign(static_cast<size_t>(info.size), 0);
	// An empty tag counts as read without touching the file and gives an empty text.
	return info.size == 0 || tag_file_read(tag_index, 0, info.size, text->data());
}

void load(void)
{
	if (templates_module.loaded) return;
	// Set before the reading starts, so a missing list or tag isn't looked for again on each
	// question; the next attempt comes after the map has been disposed of.
	templates_module.loaded = true;
	templates_module.keywords.clear();
	templates_module.templates.clear();

	std::string text;
	int32_t keyword_list = tag_file_find(STRING_LIST_DEFINITION_GROUP_TAG, MAP_ACTION_KEYWORD_LIST_TAG);
	if (keyword_list != NONE && read_text(keyword_list, &text))
	{
		map_action_split_strings(text.data(), static_cast<int32_t>(text.size()), &templates_module.keywords);
	}
	else
	{
		log_line(__FILE__, __LINE__, "the map action keyword list 'in#2' is missing; map action words will be empty");
	}
	for (int32_t tag_index = tag_file_next(NONE); tag_index != NONE; tag_index = tag_file_next(tag_index))
	{
		tag_info info;
		if (!tag_file_get_info(tag_index, &info) || info.group_tag != TEMPLATE_GROUP_TAG) continue;
		map_action_template templat;
		templat.subgroup_tag = info.subgroup_tag;
		// A template that can't be read is kept without strings. Its type is still found, but it
		// has no name and no parameters.
		if (read_text(tag_index, &text)) map_action_split_strings(text.data(), static_cast<int32_t>(text.size()), &templat.strings);
		templates_module.templates.push_back(std::move(templat));
	}
}

// Stands in an empty text for a null template or a string it doesn't have, so callers needn't
// check.
const char *string_of(const map_action_template *templat, size_t index)
{
	return templat && index < templat->strings.size() ? templat->strings[index].c_str() : "";
}

// The first three space-separated words before the first '/'.
void parameter_words(const std::string &line, std::string words[3])
{
	// The name and comment after the slash are cut off first, so their words can't be taken for
	// the type or field. Without a slash the whole line is used.
	std::string head = line.substr(0, line.find('/'));
	size_t at = 0;
	for (int word = 0; word < 3; word++)
	{
		words[word].clear();
		at = head.find_first_not_of(" \t", at);
		// When the words run out, the position stays at the end and the remaining words are left
		// empty.
		if (at == std::string::npos) continue;
		size_t end = head.find_first_of(" \t", at);
		if (end == std::string::npos) end = head.size();
		words[word] = head.substr(at, end - at);
		at = end;
	}
}

// These texts are messages, not parameter lines, so the functions that split a description hand
// them back whole.
bool fixed_text(const std::string &description)
{
	return description == NO_PARAMETER_INFORMATION_TEXT || description == NO_TEMPLATE_TEXT;
}

} // namespace

// Splits at zero bytes, CR and LF and drops empty strings, so "a", CR, LF, "b" gives two strings.
// Positions in the result therefore count only the strings that have text, and the keyword numbers
// rest on that.
void map_action_split_strings(const char *data, int32_t size, std::vector<std::string> *strings)
{
	strings->clear();
	int32_t start = 0;
	// Runs one step past the data, so a last string without a terminator is added too.
	for (int32_t at = 0; at <= size; at++)
	{
		if (at < size && data[at] != 0 && data[at] != '\r' && data[at] != '\n') continue;
		if (at > start) strings->emplace_back(data + start, static_cast<size_t>(at - start));
		start = at + 1;
	}
}

void map_action_templates_new_map(void)
{
	map_action_templates_dispose_map();
}

// Pointers to templates, keywords and parameters handed out earlier are invalid after this.
// Clearing the warned types lets the next map report its missing templates again. The collector is
// left as it is.
void map_action_templates_dispose_map(void)
{
	templates_module.loaded = false;
	templates_module.keywords.clear();
	templates_module.templates.clear();
	templates_module.warned_types.clear();
}

// The list stays the caller's and must live until another call replaces it or passes null, which
// brings the message boxes back.
void map_action_warnings_collect(std::vector<std::string> *collector)
{
	templates_module.collector = collector;
}

void map_action_warning(const char *format, ...)
{
	char text[512];
	va_list arguments;
	va_start(arguments, format);
	vsnprintf(text, sizeof(text), format, arguments);
	va_end(arguments);
	std::vector<std::string> *collector = templates_module.collector;
	if (collector)
	{
		// The same text is kept once, since one bad template line or keyword can come up many
		// times in a parse.
		if (std::find(collector->begin(), collector->end(), text) == collector->end()) collector->push_back(text);
		return;
	}
	message_box(_message_box_owner_screen_window, nullptr, text, _message_box_icon_warning, _message_box_buttons_ok);
}

// An index outside the list gives an empty text, never null.
const char *map_action_keyword(int32_t index)
{
	load();
	return index >= 0 && static_cast<size_t>(index) < templates_module.keywords.size() ? templates_module.keywords[static_cast<size_t>(index)].c_str() : "";
}

// The comparison is exact, including case, and the first of equal words gives the index.
int32_t map_action_keyword_index(const char *word)
{
	load();
	for (size_t index = 0; index < templates_module.keywords.size(); index++)
	{
		if (templates_module.keywords[index] == word) return static_cast<int32_t>(index);
	}
	return NONE;
}

const std::vector<map_action_template> &map_action_templates(void)
{
	load();
	return templates_module.templates;
}

// Searches by the tag's subgroup, which is the action type. The pointer leads into the loaded list
// and holds until the map is disposed of.
const map_action_template *map_action_template_of_type(int32_t type)
{
	if (type == NONE) return nullptr;
	for (const map_action_template &templat : map_action_templates())
	{
		if (static_cast<int32_t>(templat.subgroup_tag) == type) return &templat;
	}
	return nullptr;
}

const map_action_template *map_action_template_of_action(int16_t action_index)
{
	const map_action *action = get_map_action(action_index);
	if (!action || action->type == NONE) return nullptr;
	const map_action_template *templat = map_action_template_of_type(action->type);
	// Once per type: the window asks on every refresh.
	if (!templat && templates_module.warned_types.insert(action->type).second)
	{
		char text[MAXIMUM_FOUR_CHARACTER_CODE_TEXT];
		map_action_warning("Couldn't find the template tag for '%s'", four_character_code_to_text(action->type, text));
	}
	return templat;
}

const map_action_template *map_action_default_template(void)
{
	return map_action_template_of_type(static_cast<int32_t>(MAP_ACTION_DEFAULT_TEMPLATE_TAG));
}

// Null means that there is no template or that it has no strings.
const char *map_action_template_name(int32_t type)
{
	const map_action_template *templat = map_action_template_of_type(type);
	return templat && !templat->strings.empty() ? templat->strings[0].c_str() : nullptr;
}

// The reverse of map_action_template_name; the first template in tag order wins when two share a
// name.
int32_t map_action_type_from_template_name(const char *name)
{
	for (const map_action_template &templat : map_action_templates())
	{
		if (!templat.strings.empty() && templat.strings[0] == name) return static_cast<int32_t>(templat.subgroup_tag);
	}
	return NONE;
}

int16_t map_action_default_deactivation_mode(int32_t type)
{
	const map_action_template *templat = map_action_template_of_type(type);
	// Mode 0 is the answer for a type without a template, and no warning is given.
	if (!templat) return 0;
	const char *word = string_of(templat, 1);
	int32_t index = map_action_keyword_index(word);
	// The list has words for the first four modes (the fifth shares the first
	// type's word).
	if (index < MAP_ACTION_FIRST_DEACTIVATION_KEYWORD || index >= MAP_ACTION_FIRST_TYPE_KEYWORD)
	{
		map_action_warning("Got unknown deactivation keyword '%s'", word);
	}
	return static_cast<int16_t>(index - MAP_ACTION_FIRST_DEACTIVATION_KEYWORD);
}

int16_t map_action_template_parameter_count(const map_action_template *templat)
{
	if (!templat) return NONE;
	// The maximum keeps the unsigned subtraction from wrapping: 5 strings give 3 parameters, 1
	// string gives 0. A null template gives NONE instead, so callers that loop must raise it to 0.
	return static_cast<int16_t>(std::max<size_t>(templat->strings.size(), 2) - 2);
}

namespace {

// Splits a line such as "required type field / Name / Comment" into its parts. A word that isn't
// known brings a warning but the line still gives an entry, which keeps the entries in step with
// the strings.
void read_parameter_line(const std::string &line, map_action_template_parameter *result)
{
	std::string words[3];
	parameter_words(line, words);

	int32_t requirement = map_action_keyword_index(words[0].c_str());
	if (requirement != MAP_ACTION_REQUIRED_KEYWORD && requirement != MAP_ACTION_OPTIONAL_KEYWORD)
	{
		map_action_warning("Parameter required '%s' not found in keyword list", words[0].c_str());
	}
	// An unknown requirement counts as required: the window then keeps the
	// parameter from being deleted.
	result->required = requirement != MAP_ACTION_OPTIONAL_KEYWORD;
	// Unlike required, this is true only when the line really has the word for required.
	result->required_word = requirement == MAP_ACTION_REQUIRED_KEYWORD;
	int32_t type_index = map_action_keyword_index(words[1].c_str());
	// Stays NONE when the type word is unknown or outside the types; the lookups by field and type
	// skip such entries.
	result->type = NONE;
	if (type_index == NONE)
	{
		map_action_warning("type '%s' not found in keyword list", words[1].c_str());
	}
	else if (type_index - MAP_ACTION_FIRST_TYPE_KEYWORD < 0 || type_index - MAP_ACTION_FIRST_TYPE_KEYWORD >= NUMBER_OF_MAP_ACTION_PARAMETER_TYPES)
	{
		map_action_warning("parsed type %d not in (0, %d]", type_index - MAP_ACTION_FIRST_TYPE_KEYWORD, static_cast<int>(NUMBER_OF_MAP_ACTION_PARAMETER_TYPES));
	}
	else
	{
		result->type = static_cast<int16_t>(type_index - MAP_ACTION_FIRST_TYPE_KEYWORD);
	}
	result->field_name = text_to_four_character_code(words[2].c_str());
	result->display_name = map_action_description_display_name(line);
	result->comment = map_action_description_comment(line);
}

// Gives the function below something lasting to return by reference when there is no template.
const std::vector<map_action_template_parameter> no_parameters;

} // namespace

const std::vector<map_action_template_parameter> &map_action_template_parameters(const map_action_template *templat)
{
	if (!templat) return no_parameters;
	if (!templat->parameters_read)
	{
		// The parsed entries are kept in the template itself, so the warnings about its lines come
		// up once per load and not on each call.
		templat->parameters_read = true;
		templat->parameters.clear();
		// Starts after the name and the deactivation keyword, so entry 0 comes from string 2.
		for (size_t index = 2; index < templat->strings.size(); index++)
		{
			map_action_template_parameter parameter;
			read_parameter_line(templat->strings[index], &parameter);
			templat->parameters.push_back(std::move(parameter));
		}
	}
	return templat->parameters;
}

bool map_action_template_parameter_at(const map_action_template *templat, int16_t parameter, map_action_template_parameter *result)
{
	const std::vector<map_action_template_parameter> &parameters = map_action_template_parameters(templat);
	if (parameter < 0 || static_cast<size_t>(parameter) >= parameters.size()) return false;
	*result = parameters[static_cast<size_t>(parameter)];
	return true;
}

std::string map_action_parameter_description(const map_action_template *templat, int32_t field_name, int16_t type)
{
	if (!templat) return NO_TEMPLATE_TEXT;
	if (templat->strings.size() < 3) return NO_PARAMETER_INFORMATION_TEXT;
	const std::vector<map_action_template_parameter> &parameters = map_action_template_parameters(templat);
	for (size_t index = 0; index < parameters.size(); index++)
	{
		// The whole line is returned, and the offset of 2 leads from the entry back to its string.
		if (parameters[index].field_name == field_name && parameters[index].type == type && type != NONE) return templat->strings[index + 2];
	}
	return NO_PARAMETER_INFORMATION_TEXT;
}

// Takes the text between the first and second slash, less one space on each side. In "a b c / Open
// / Hi" the slashes are at 6 and 13, so the name runs from 8 up to 12 and is "Open". Without a
// second slash it runs to the end.
std::string map_action_description_display_name(const std::string &description)
{
	if (fixed_text(description)) return description;
	size_t first = description.find('/');
	if (first == std::string::npos || first + 2 > description.size()) return NO_NAME_OR_COMMENT_TEXT;
	size_t second = description.find('/', first + 1);
	size_t start = first + 2;
	size_t end = second == std::string::npos ? description.size() : second - 1;
	// Slashes with nothing or a single space between them give an empty name.
	return end > start ? description.substr(start, end - start) : std::string();
}

std::string map_action_description_comment(const std::string &description)
{
	if (fixed_text(description)) return description;
	size_t first = description.find('/');
	if (first == std::string::npos || first + 2 > description.size()) return NO_NAME_OR_COMMENT_TEXT;
	size_t second = description.find('/', first + 1);
	if (second == std::string::npos) return NO_COMMENT_TEXT;
	// Skips the slash and the space after it: in "a b c / Open / Hi" the second slash is at 13, so
	// the comment starts at 15.
	return second + 2 < description.size() ? description.substr(second + 2) : std::string();
}

// The parameter line describing the field name and type, or null.
static const map_action_template_parameter *described(const map_action_template *templat, int32_t field_name, int16_t type)
{
	for (const map_action_template_parameter &parameter : map_action_template_parameters(templat))
	{
		if (parameter.field_name == field_name && parameter.type == type && type != NONE) return &parameter;
	}
	return nullptr;
}

// The action's own template is asked first and the default one second. The name is empty when
// neither describes the parameter.
bool map_action_parameter_label(const map_action_template *templat, int32_t field_name, int16_t type, std::string *name)
{
	name->clear();
	const map_action_template_parameter *parameter = described(templat, field_name, type);
	if (!parameter) parameter = described(map_action_default_template(), field_name, type);
	if (!parameter) return false;
	*name = parameter->display_name;
	return true;
}

// Looks only in the given template and needs the word itself, so a line with an unknown
// requirement gives false here although its required field is true.
bool map_action_parameter_is_required(const map_action_template *templat, int32_t field_name, int16_t type)
{
	const map_action_template_parameter *parameter = described(templat, field_name, type);
	return parameter && parameter->required_word;
}

// Appends the required parameters of the action's template, in its order. With all set they are
// added even if present; otherwise those already there are skipped. A false result may leave the
// ones added before the failure in place.
bool map_action_add_required_parameters(int16_t action_index, bool all)
{
	const map_action *action = get_map_action(action_index);
	if (!action) return false;
	const map_action_template *templat = map_action_template_of_action(action_index);
	// Without a template the count is NONE, raised to 0 here, so nothing is added and the result
	// is true.
	for (int16_t parameter = 0; parameter < std::max<int16_t>(map_action_template_parameter_count(templat), 0); parameter++)
	{
		map_action_template_parameter line;
		if (!map_action_template_parameter_at(templat, parameter, &line) || !line.required || line.type == NONE) continue;
		if (!all)
		{
			std::vector<map_action_parameter_reference> found;
			// Empty parameters count as present, so one that has no elements yet isn't added a
			// second time.
			if (map_action_search_parameters(action_index, line.type, line.field_name,
					FLAG(_search_without_links_bit) | FLAG(_search_includes_empty_bit), &found) > 0)
			{
				continue;
			}
		}
		if (map_action_append_parameter(action_index, line.field_name, line.type) == NONE) return false;
	}
	return true;
}
