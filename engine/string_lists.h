// string_lists.h: the string and string list caches ('text', 'stli'). Their tags
// are plain text, read by this module's own reader rather than as fixed
// records:
//
//   'text': the tag's data is one string: bytes 1..255, no NUL, at most
//           MAXIMUM_STRING_LENGTH of them.
//   'stli': the tag's data is lines of text, each ended by LF or CR LF (the
//           last line may lack its end); each line is one string. At most
//           MAXIMUM_STRINGS_PER_LIST lines of at most MAXIMUM_STRING_LENGTH
//           bytes, no NUL, and at most MAXIMUM_STRING_LIST_DATA_SIZE bytes.
//
// The cache records (memory only, never stored):
//   string (8 bytes):       0 i32 slot of its text in the module's storage,
//                           4 i32 length
//   string list (16 bytes): 0 i32 first string slot in the module's table,
//                           4 i32 string count, 8 i32 data size, 12 unused
#pragma once

#include "cseries/cseries.h"
#include "definitions.h"
#include "tag_files/tag_groups.h"

#include <cstdint>
#include <string>
#include <vector>


enum
{
	MAXIMUM_STRING_DEFINITIONS = 1024,
	MAXIMUM_STRING_LIST_DEFINITIONS = 1024,
	STRING_DEFINITION_SIZE = 8,
	STRING_LIST_DEFINITION_SIZE = 16,
	MAXIMUM_STRING_LENGTH = 255,
	MAXIMUM_STRINGS_PER_LIST = 1024,
	MAXIMUM_STRING_LIST_DATA_SIZE = 65536,
};

// Registers "string" (engine start step 3 registers "string list" first).
void string_lists_start(void);
void strings_start(void);
void strings_new_map(void);
void strings_dispose_map(void);

// The reader: splits data into its lines. False, with the reason in problem,
// for data that breaks the rules above.
bool string_list_parse(const char *data, int32_t size, std::vector<std::string> *lines, std::string *problem);
// Writes lines in the stored form (CR LF after each line).
std::string string_list_format(const std::vector<std::string> &lines);

// The definition index, loading the tag on first request; NONE (reported)
// when it is missing or damaged.
int16_t string_list_get(tag subgroup_tag);
int16_t string_get(tag subgroup_tag);
int16_t string_list_count(int16_t string_list_index); // 0 for a bad index
// The string, or null for a bad index.
const char *string_list_get_string(int16_t string_list_index, int16_t string_index);
const char *string_get_text(int16_t string_index);

definition_globals *string_list_definitions_record(void);
definition_globals *string_definitions_record(void);
