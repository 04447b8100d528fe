// map_action_parser.h: reading the map actions text file.
//
// The text is read into a script of its own first; the map's actions are
// replaced by it only afterwards, so a file with problems changes nothing
// until the caller decides to apply what was read. Every problem carries
// its line number (the first line is 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum
{
	MAXIMUM_MAP_ACTION_TEXT_LINE_LENGTH = 255, // characters after the leading white space
	MAXIMUM_MAP_ACTION_LINK_REQUESTS = 32768,
	MAXIMUM_MAP_ACTION_TEXT_SIZE = 16 * 1024 * 1024, // bytes of a file the import reads
};

struct parsed_map_action_parameter
{
	int32_t line;
	int16_t type;
	int32_t field_name;
	std::vector<uint8_t> elements; // memory order; links are in link_targets
	std::vector<int32_t> link_targets; // action_identifier: indices into the script's actions
	std::vector<int32_t> link_lines;
};

struct parsed_map_action
{
	int32_t line; // of its header
	int16_t indentation;
	bool named;
	std::string name;
	int32_t type;
	uint32_t flags;
	int16_t deactivation_mode;
	double trigger_lower_seconds, trigger_upper_seconds;
	std::vector<parsed_map_action_parameter> parameters;
};

struct map_action_text_problem
{
	int32_t line;
	std::string message; // "Line 12: Expected start brace."
};

struct parsed_map_action_script
{
	std::vector<parsed_map_action> actions;
	std::vector<map_action_text_problem> problems; // in line order
};

// The text-form name of a parameter type in "(field, type)" labels; the
// projectile group is "projectile_group" so that it differs from the
// projectile.
const char *map_action_text_type_name(int16_t type);

// A typed value (flag, angle, integer, world distance, field name, fixed) as
// the import and the value dialog read it; false for the other types.
bool map_action_parse_value(int16_t type, const std::string &text, uint8_t element[16]);

// Reads the text (size bytes, any content) into script. Template warnings
// met on the way are among the problems.
void map_action_text_parse(const char *text, int32_t size, parsed_map_action_script *script);

// Trims the script to what a map holds (actions, bytes per action, bytes in
// all), adding a problem for each thing left out.
void map_action_script_fit(parsed_map_action_script *script);

// Replaces the map's actions with the script (fitted first). False, with the
// map's actions as they were, when it cannot.
bool map_action_script_apply(const parsed_map_action_script &script);

// Problems as text, one line each, at most maximum_lines of them and a line
// saying how many more there were.
std::string map_action_problems_text(const std::vector<map_action_text_problem> &problems, size_t maximum_lines);
