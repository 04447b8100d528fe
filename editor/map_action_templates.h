// map_action_templates.h: what the editor knows of action types and their
// parameters, read from data tags.
//
// The keyword list is the 'stli' tag "in#2"; its strings are: 0 the word of
// a required parameter, 1 of an optional one, 2..6 the deactivation modes,
// 7.. (6 + type) the 21 parameter types. A template is a 'temp' tag whose
// subgroup tag is the action type: string 0 its name, 1 the word of its
// default deactivation mode, then one line per parameter:
//     REQUIREMENT TYPE FIELD / Display name / Comment
// The template "defa" describes parameters the type's own template does not.
// Both are text: the strings are the non-empty lines (a line ends at NUL, CR
// or LF).
#pragma once

#include "cseries/cseries.h"

#include <cstdint>
#include <string>
#include <vector>

#define MAP_ACTION_KEYWORD_LIST_TAG FOUR_CHARACTER_CODE('i', 'n', '#', '2')
#define MAP_ACTION_DEFAULT_TEMPLATE_TAG FOUR_CHARACTER_CODE('d', 'e', 'f', 'a')

#define NO_PARAMETER_INFORMATION_TEXT "No information about this parameter."
#define NO_TEMPLATE_TEXT "Template for this action not found."
#define NO_NAME_OR_COMMENT_TEXT "No name or comment field"
#define NO_COMMENT_TEXT "No comment for this parameter"

enum
{
	MAP_ACTION_REQUIRED_KEYWORD = 0,
	MAP_ACTION_OPTIONAL_KEYWORD = 1,
	MAP_ACTION_FIRST_DEACTIVATION_KEYWORD = 2,
	MAP_ACTION_FIRST_TYPE_KEYWORD = 6,
	MAXIMUM_MAP_ACTION_TEMPLATE_SIZE = 65536, // bytes of a keyword list or template tag
	MAXIMUM_TEMPLATE_NAME_LENGTH = 63,
};

struct map_action_template_parameter
{
	bool required;      // not marked optional
	bool required_word; // marked with the required word
	int16_t type; // NONE when the type word is unknown
	int32_t field_name;
	std::string display_name;
	std::string comment;
};

struct map_action_template
{
	tag subgroup_tag;
	std::vector<std::string> strings;
	// The parameter lines read once, on first use.
	mutable bool parameters_read = false;
	mutable std::vector<map_action_template_parameter> parameters;
};

// The strings of string-list text.
void map_action_split_strings(const char *data, int32_t size, std::vector<std::string> *strings);

// The keyword list and the templates are read from the tag store on first
// use after new_map; dispose_map forgets them.
void map_action_templates_new_map(void);
void map_action_templates_dispose_map(void);

// Template problems are warnings in a box each, unless a collector is
// installed: then each distinct text is appended once, for the caller to
// show together. Null goes back to boxes.
void map_action_warnings_collect(std::vector<std::string> *collector);
void map_action_warning(const char *format, ...) VAEL_PRINTF(1, 2);

// The keyword at index, "" beyond the list.
const char *map_action_keyword(int32_t index);
// Exact comparison with every keyword in order; NONE when none matches.
int32_t map_action_keyword_index(const char *word);

// The template of a type, null when it has none (no warning).
const map_action_template *map_action_template_of_type(int32_t type);
// The template of an action's type; null when the type is unset, and null
// after a warning (once per type) when no template has it.
const map_action_template *map_action_template_of_action(int16_t action_index);
const map_action_template *map_action_default_template(void);
// Every template in tag order.
const std::vector<map_action_template> &map_action_templates(void);

// String 0 of the type's template, or null.
const char *map_action_template_name(int32_t type);
// The type whose template is named so (exact), NONE when none.
int32_t map_action_type_from_template_name(const char *name);
// The type's default deactivation mode (0 without a template); an unknown
// word is warned about and its value returned all the same.
int16_t map_action_default_deactivation_mode(int32_t type);

// Parameter lines: count (NONE without a template) and line i; false when
// the line is missing. Unknown words are warned about.
int16_t map_action_template_parameter_count(const map_action_template *templat);
bool map_action_template_parameter_at(const map_action_template *templat, int16_t parameter, map_action_template_parameter *result);
// Every parameter line, read once (empty without a template).
const std::vector<map_action_template_parameter> &map_action_template_parameters(const map_action_template *templat);

// The line describing a parameter, or one of the two fixed texts.
std::string map_action_parameter_description(const map_action_template *templat, int32_t field_name, int16_t type);
std::string map_action_description_display_name(const std::string &description);
std::string map_action_description_comment(const std::string &description);
// The display name of a parameter from the action's template, else from the
// default template; false (name empty) when neither describes it.
bool map_action_parameter_label(const map_action_template *templat, int32_t field_name, int16_t type, std::string *name);
bool map_action_parameter_is_required(const map_action_template *templat, int32_t field_name, int16_t type);

// Appends every required template parameter the action lacks (every one
// when all is true) with no elements. False when the block is full.
bool map_action_add_required_parameters(int16_t action_index, bool all);
