// string_lists.cpp: the string and string list caches and their text reader.
#include "string_lists.h"

#include "tag_files/tag_files.h"

#include <cstring>

// Loads text tags and keeps their strings in one shared table. The two caches hold small records
// that point into that table by slot, so the caches and the table have to be filled and cleared
// together. A start function must run before a map is opened. After that, string_get and
// string_list_get look for a loaded definition and read, check and store the tag only when there
// is none. The text accessors never load: they turn a definition index into a slot and answer a
// bad index with null or 0.
struct string_definition
{
	// This is an index into string_globals.texts, not a byte offset into the tag.
	int32_t offset;
	int32_t length;
};
static_assert(sizeof(string_definition) == STRING_DEFINITION_SIZE);

struct string_list_definition
{
	// The lines of one list occupy consecutive slots, from first_string to first_string +
	// string_count - 1. The lookup by line number depends on that.
	int32_t first_string;
	int32_t string_count;
	// The size of the tag's raw text, line ends included, so it can exceed the summed lengths of
	// the stored lines.
	int32_t data_size;
	int32_t unused;
};
static_assert(sizeof(string_list_definition) == STRING_LIST_DEFINITION_SIZE);

// The records are filled by this module's reader, never by the cache's
// binary read, so they have no description.
struct string_globals
{
	definition_globals strings;
	definition_globals string_lists;
	std::vector<std::string> *texts; // every loaded string, lists' lines included
};

// The table pointer starts null and is allocated by whichever start function runs first. Until
// then cache_ready refuses both caches.
static string_globals string_module = {
	{"string", STRING_DEFINITION_GROUP_TAG, 1, MAXIMUM_STRING_DEFINITIONS, STRING_DEFINITION_SIZE, nullptr, nullptr, nullptr, 0, nullptr,
		DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"string list", STRING_LIST_DEFINITION_GROUP_TAG, 1, MAXIMUM_STRING_LIST_DEFINITIONS, STRING_LIST_DEFINITION_SIZE, nullptr, nullptr,
		nullptr, 0, nullptr, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	nullptr,
};

// Compares addresses, not names, across the registered definitions. The start functions use it so
// that calling them again does not register a cache twice.
static bool registered(definition_globals *definitions)
{
	for (int16_t position = 0; position < definitions_registered_count(); position++)
	{
		if (definitions_registered(position) == definitions) return true;
	}
	return false;
}

void string_lists_start(void)
{
	if (!registered(&string_module.string_lists)) definitions_register(&string_module.string_lists);
	if (!string_module.texts) string_module.texts = new std::vector<std::string>;
}

void strings_start(void)
{
	if (!registered(&string_module.strings)) definitions_register(&string_module.strings);
	if (!string_module.texts) string_module.texts = new std::vector<std::string>;
}

// All three are emptied together. A record that outlived the table would hold a slot that later
// belongs to another string.
void strings_new_map(void)
{
	definitions_new_map(&string_module.strings);
	definitions_new_map(&string_module.string_lists);
	if (string_module.texts) string_module.texts->clear();
}

void strings_dispose_map(void)
{
	definitions_dispose_map(&string_module.strings);
	definitions_dispose_map(&string_module.string_lists);
	if (string_module.texts)
	{
		// The vector itself stays allocated, so the next map can use it without another start
		// call; only its contents and spare capacity are given up.
		string_module.texts->clear();
		string_module.texts->shrink_to_fit();
	}
}

// Walks the data one line end at a time. For "ab\r\ncd" the first newline is at 3, so the length
// is 3 and drops to 2 without the CR; start becomes 4, no newline follows, end is 6 and "cd" is
// added. On failure, lines still holds the lines accepted so far, so callers must check the
// result.
bool string_list_parse(const char *data, int32_t size, std::vector<std::string> *lines, std::string *problem)
{
	lines->clear();
	if (size < 0 || (size > 0 && !data))
	{
		*problem = "its size is invalid";
		return false;
	}
	if (size > MAXIMUM_STRING_LIST_DATA_SIZE)
	{
		*problem = "it is longer than " + std::to_string(MAXIMUM_STRING_LIST_DATA_SIZE) + " bytes";
		return false;
	}
	int32_t start = 0;
	while (start < size)
	{
		const void *newline = memchr(data + start, '\n', static_cast<size_t>(size - start));
		int32_t end = newline ? static_cast<int32_t>(static_cast<const char *>(newline) - data) : size;
		size_t length = static_cast<size_t>(end - start);
		// Only one CR is dropped, and it is dropped from an unterminated last line too. The length
		// test keeps an empty line from looking at the byte before it.
		if (length > 0 && data[end - 1] == '\r') length--;
		if (memchr(data + start, 0, length))
		{
			*problem = "line " + std::to_string(lines->size() + 1) + " holds a NUL";
			return false;
		}
		if (length > MAXIMUM_STRING_LENGTH)
		{
			*problem = "line " + std::to_string(lines->size() + 1) + " is longer than " + std::to_string(MAXIMUM_STRING_LENGTH) + " characters";
			return false;
		}
		if (lines->size() == MAXIMUM_STRINGS_PER_LIST)
		{
			*problem = "it has more than " + std::to_string(MAXIMUM_STRINGS_PER_LIST) + " lines";
			return false;
		}
		lines->emplace_back(data + start, length);
		// Steps over the LF. Text that ends in LF therefore leaves start equal to size and yields
		// no extra empty line, while two LFs in a row do give an empty string.
		start = end + 1;
	}
	return true;
}

// string_list_parse reads this form back to the same lines, provided no line contains an LF, which
// would split it, and the parser's limits are kept. An empty vector gives empty text, which parses
// to no lines.
std::string string_list_format(const std::vector<std::string> &lines)
{
	std::string text;
	for (const std::string &line : lines) text += line + "\r\n";
	return text;
}

// Reads the whole tag; false (reported) when it cannot be read or is too long.
static bool read_text_tag(definition_globals *definitions, tag subgroup_tag, int32_t maximum_size, std::string *data, int32_t *tag_index)
{
	char code_text[FOUR_CHARACTER_CODE_TEXT_SIZE];
	four_character_code_text(subgroup_tag, code_text);
	*tag_index = tag_file_find(definitions->group_tag, subgroup_tag);
	tag_info info;
	if (*tag_index == NONE || !tag_file_get_info(*tag_index, &info))
	{
		RECORD_ERROR(_error_file_system_open, "couldn't read header for %s definition '%s'.", definitions->name, code_text);
		return false;
	}
	// The negative test must come before the cast to size_t below, which would turn a negative
	// size into a huge one.
	if (info.size < 0 || info.size > maximum_size)
	{
		RECORD_ERROR(_error_data_corrupted, "%s definition '%s' is #%d bytes long (at most #%d).", definitions->name, info.name, info.size, maximum_size);
		return false;
	}
	data->assign(static_cast<size_t>(info.size), 0);
	// An empty tag is valid: the read is skipped and data stays an empty string.
	if (info.size && !tag_file_read(*tag_index, 0, info.size, data->data()))
	{
		RECORD_ERROR(_error_file_system_read, "couldn't read %s definition for '%s' (%s).", definitions->name, info.name, code_text);
		return false;
	}
	return true;
}

// Accessors use count as the upper bound for an index, so it must not be NONE, and the table must
// exist before a slot is followed.
static bool cache_ready(definition_globals *definitions)
{
	return string_module.texts && definitions->definitions && definitions->count != NONE;
}

// The first steps of both loaders: the cache must be open and the tag
// named. Sets *index to the loaded definition (or NONE) and returns whether
// the caller should go on to read the tag.
static bool text_definition_lookup(definition_globals *definitions, const char *empty_text, tag subgroup_tag, int16_t *index)
{
	*index = NONE;
	if (!VASSERT(cache_ready(definitions), empty_text)) return false;
	if (subgroup_tag == static_cast<tag>(NONE))
	{
		RECORD_ERROR(_error_data_corrupted, "tried to read non-existant (i.e., NONE) %s definition", definitions->name);
		return false;
	}
	*index = definitions_find(definitions, subgroup_tag);
	// False covers both an already loaded definition and an error. The caller can return *index in
	// either case, because it is NONE after an error.
	return *index == NONE;
}

int16_t string_list_get(tag subgroup_tag)
{
	definition_globals *definitions = &string_module.string_lists;
	int16_t index;
	if (!text_definition_lookup(definitions, "string list definitions are empty", subgroup_tag, &index)) return index;

	std::string data;
	int32_t tag_index;
	if (!read_text_tag(definitions, subgroup_tag, MAXIMUM_STRING_LIST_DATA_SIZE, &data, &tag_index)) return NONE;
	std::vector<std::string> lines;
	std::string problem;
	if (!string_list_parse(data.data(), static_cast<int32_t>(data.size()), &lines, &problem))
	{
		RECORD_ERROR(_error_data_corrupted, "string list '%s' is damaged: %s.", tag_file_get_name(tag_index), problem.c_str());
		return NONE;
	}
	// The slot is taken before the lines are stored, so nothing may be added to the table until
	// they are. With 10 strings loaded, a list of three lines gets first_string 10 and fills slots
	// 10 to 12.
	string_list_definition record = {static_cast<int32_t>(string_module.texts->size()), static_cast<int32_t>(lines.size()),
		static_cast<int32_t>(data.size()), 0};
	// The record is added before the lines, so when it cannot be added no unreachable strings are
	// left in the table.
	index = definitions_add(definitions, subgroup_tag, &record);
	if (index == NONE) return NONE;
	for (std::string &line : lines) string_module.texts->push_back(std::move(line));
	return index;
}

int16_t string_get(tag subgroup_tag)
{
	definition_globals *definitions = &string_module.strings;
	int16_t index;
	if (!text_definition_lookup(definitions, "string definitions are empty", subgroup_tag, &index)) return index;

	std::string data;
	int32_t tag_index;
	if (!read_text_tag(definitions, subgroup_tag, MAXIMUM_STRING_LENGTH, &data, &tag_index)) return NONE;
	// The text is handed out as a C string, which an embedded NUL would cut short.
	if (memchr(data.data(), 0, data.size()))
	{
		RECORD_ERROR(_error_data_corrupted, "string '%s' is damaged: it holds a NUL.", tag_file_get_name(tag_index));
		return NONE;
	}
	string_definition record = {static_cast<int32_t>(string_module.texts->size()), static_cast<int32_t>(data.size())};
	index = definitions_add(definitions, subgroup_tag, &record);
	if (index == NONE) return NONE;
	string_module.texts->push_back(data);
	return index;
}

int16_t string_list_count(int16_t string_list_index)
{
	definition_globals *definitions = &string_module.string_lists;
	if (!cache_ready(definitions) || string_list_index < 0 || string_list_index >= definitions->count) return 0;
	const string_list_definition *list = static_cast<const string_list_definition *>(definitions_get_pointer(definitions, string_list_index));
	// The cast cannot lose anything, since the parser allows at most 1024 lines.
	return list ? static_cast<int16_t>(list->string_count) : 0;
}

// The returned pointer refers to the shared table's own string. Callers must not free it or keep
// it across a map change or a later load, which may move the strings.
const char *string_list_get_string(int16_t string_list_index, int16_t string_index)
{
	definition_globals *definitions = &string_module.string_lists;
	if (!cache_ready(definitions) || string_list_index < 0 || string_list_index >= definitions->count) return nullptr;
	const string_list_definition *list = static_cast<const string_list_definition *>(definitions_get_pointer(definitions, string_list_index));
	if (!list || string_index < 0 || string_index >= list->string_count) return nullptr;
	size_t slot = static_cast<size_t>(list->first_string) + static_cast<size_t>(string_index);
	return slot < string_module.texts->size() ? (*string_module.texts)[slot].c_str() : nullptr;
}

// Here string_index is a definition index from string_get, not a line number within a list. The
// pointer has the same lifetime as one from string_list_get_string.
const char *string_get_text(int16_t string_index)
{
	definition_globals *definitions = &string_module.strings;
	if (!cache_ready(definitions) || string_index < 0 || string_index >= definitions->count) return nullptr;
	const string_definition *string = static_cast<const string_definition *>(definitions_get_pointer(definitions, string_index));
	if (!string || string->offset < 0 || static_cast<size_t>(string->offset) >= string_module.texts->size()) return nullptr;
	return (*string_module.texts)[static_cast<size_t>(string->offset)].c_str();
}

definition_globals *string_list_definitions_record(void)
{
	return &string_module.string_lists;
}

definition_globals *string_definitions_record(void)
{
	return &string_module.strings;
}
