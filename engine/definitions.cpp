// definitions.cpp: the definitions cache and its registry.
#include "definitions.h"

#include "error_manager.h"
#include "tag_files/tag_files.h"

#include <cstdlib>
#include <cstring>

// Keeps, for each registered record, a fixed-capacity array of definitions with parallel arrays of
// subgroup tags and flags, allocated once at registration and reused from map to map. A record's
// count is also its state: NONE is closed, 0 and up is open, and lookups refuse a closed record.
// The main path is definitions_get: it searches the array, on a miss reads the tag and adds the
// record, then runs the version check and postprocess. Calls must go in the order
// definitions_register, definitions_new_map, lookups, definitions_dispose_map.
struct definitions_module_globals
{
	// Pointers to the callers' records, not copies: a record must stay alive until
	// definitions_reset_registry has run, because the reset writes to it.
	definition_globals *registered[MAXIMUM_NUMBER_OF_CACHED_DEFINITION_GLOBALS];
	int16_t cached_globals_count;
};

static definitions_module_globals definitions_globals;

// Checks that keep the condition's text for the log line.
#define DEFINITIONS_NOT_EMPTY(definitions) \
	VASSERT(definitions->definitions && definitions->count!=NONE, \
		guarded_format(explanation, "%s definitions are empty", definitions->name))

// Puts the record back in a state that definitions_register accepts: null arrays, and count NONE
// so that lookups refuse it. Also cleans up a registration that failed halfway, since free ignores
// a null pointer.
static void free_arrays(definition_globals *definitions)
{
	free(definitions->definitions);
	free(definitions->subgroup_tags);
	free(definitions->flags);
	free(definitions->stack);
	definitions->definitions = nullptr;
	definitions->subgroup_tags = nullptr;
	definitions->flags = nullptr;
	definitions->stack = nullptr;
	definitions->count = NONE;
	definitions->stack_size = 0;
}

// Tests for a closed record before the range. With count 5, indexes 0 to 4 pass and 5 fails; the
// index of a removed definition still passes, because its place stays below count.
static bool index_in_range(definition_globals *definitions, int16_t definition_index)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];

	if (!DEFINITIONS_NOT_EMPTY(definitions)) return false;
	return VASSERT(definition_index >= 0 && definition_index < definitions->count,
		guarded_format(explanation, "%s definition index #%d not in [0,#%d)", definitions->name, definition_index, definitions->count));
}

// Registry ------------------------------------------------------------------

void definitions_reset_registry(void)
{
	// Must come before the memset, which drops the registry's pointers to the records.
	for (int16_t index = 0; index < definitions_globals.cached_globals_count; index++)
	{
		free_arrays(definitions_globals.registered[index]);
	}
	memset(&definitions_globals, 0, sizeof(definitions_globals));
}

int16_t definitions_registered_count(void)
{
	return definitions_globals.cached_globals_count;
}

definition_globals *definitions_registered(int16_t position)
{
	if (position < 0 || position >= definitions_globals.cached_globals_count) return nullptr;
	return definitions_globals.registered[position];
}

// All or nothing: every check runs before the first allocation, and a failed allocation frees the
// earlier ones, so the same record can be offered again later.
bool definitions_register(definition_globals *definitions)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];

	if (!VCHECK(definitions)) return false;
	if (!VASSERT(definitions->code==DEFINITION_GLOBALS_VERSION_CODE,
		guarded_format(explanation, "%s definitions missing valid version code", definitions->name))) return false;
	if (!VASSERT(!definitions->subgroup_tags && !definitions->definitions,
		guarded_format(explanation, "%s definitions already initialized", definitions->name))) return false;
	if (!VCHECK(definitions_globals.cached_globals_count<MAXIMUM_NUMBER_OF_CACHED_DEFINITION_GLOBALS)) return false;
	// A record with no room or a negative size would make every later index meaningless.
	if (!VCHECK(definitions->maximum_count > 0 && definitions->size > 0)) return false;

	// Both factors are int16_t, so even the largest product, 32767 × 32767 = 1073676289, fits in
	// int32_t.
	int32_t maximum = definitions->maximum_count;
	int32_t subgroup_tags_size = static_cast<int32_t>(sizeof(tag)) * maximum;
	int32_t definitions_size = definitions->size * maximum;
	int32_t flags_size = static_cast<int32_t>(sizeof(uint16_t)) * maximum;
	int32_t stack_size = static_cast<int32_t>(sizeof(tag)) * MAXIMUM_DEFINITION_STACK_SIZE;

	definitions->subgroup_tags = static_cast<tag *>(calloc(static_cast<size_t>(subgroup_tags_size), 1));
	if (!definitions->subgroup_tags)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate %d bytes for subgroup_tags for %s definitions.", subgroup_tags_size, definitions->name);
		free_arrays(definitions);
		return false;
	}
	definitions->definitions = calloc(static_cast<size_t>(definitions_size), 1);
	if (!definitions->definitions)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate %d bytes for definitions for %s definitions.", definitions_size, definitions->name);
		free_arrays(definitions);
		return false;
	}
	definitions->flags = static_cast<uint16_t *>(calloc(static_cast<size_t>(flags_size), 1));
	if (!definitions->flags)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate %d bytes for definition flags for %s definitions.", flags_size, definitions->name);
		free_arrays(definitions);
		return false;
	}
	definitions->stack = static_cast<tag *>(calloc(static_cast<size_t>(stack_size), 1));
	if (!definitions->stack)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate %d bytes for stack for %s definitions.", stack_size, definitions->name);
		free_arrays(definitions);
		return false;
	}
	// The record starts closed, and definitions_new_map has to open it. It enters the registry
	// last, so the registry never holds a record with only some of its arrays.
	definitions->count = NONE;
	definitions->stack_size = 0;
	definitions_globals.registered[definitions_globals.cached_globals_count++] = definitions;
	return true;
}

// Maps ----------------------------------------------------------------------

void definitions_new_map(definition_globals *definitions)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];

	// A record that is already open is left alone, so a second call keeps the loaded definitions
	// and their indexes.
	if (!VCHECK(definitions) || definitions->count != NONE) return;
	// Catches a record whose arrays were freed by a registry reset or a failed registration: its
	// count is NONE too, but there is nothing to open.
	if (!VASSERT(definitions->definitions && definitions->count==NONE,
		guarded_format(explanation, "%s definitions not ready for new map", definitions->name))) return;
	// Records and tags of the previous map stay in memory beyond count, out of reach of the
	// lookups, until definitions_add overwrites them.
	definitions->count = 0;
	definitions->stack_size = 0;
	memset(definitions->flags, 0, sizeof(uint16_t) * static_cast<size_t>(definitions->maximum_count));
}

// Keeps the arrays for the next map. A pointer obtained from definitions_get_pointer must not be
// used after this, because the next map's definitions are written into the same memory.
void definitions_dispose_map(definition_globals *definitions)
{
	if (!VCHECK(definitions)) return;
	if (definitions->definitions && definitions->subgroup_tags && definitions->count != NONE)
	{
		// A nonzero stack means the map is being closed in the middle of a load. The record is
		// closed even then.
		VCHECK(definitions->stack_size==0);
		definitions->count = NONE;
		definitions->stack_size = 0;
	}
}

// Lookups -------------------------------------------------------------------

int16_t definitions_find(definition_globals *definitions, tag subgroup_tag)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];

	if (!VCHECK(definitions) || !DEFINITIONS_NOT_EMPTY(definitions)) return NONE;
	// Going backwards makes the newest of several entries with the same tag win. With count 0 the
	// loop starts at -1 and finds nothing. Searching for NONE would match a removed place, which
	// is why definitions_get rejects that tag beforehand.
	for (int16_t index = static_cast<int16_t>(definitions->count - 1); index >= 0; index--)
	{
		if (definitions->subgroup_tags[index] == subgroup_tag) return index;
	}
	return NONE;
}

// Does not look for an existing entry with the same tag; a caller that wants one entry per tag
// must call definitions_find first, as definitions_get does.
int16_t definitions_add(definition_globals *definitions, tag subgroup_tag, const void *definition)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];

	if (!VCHECK(definitions) || !DEFINITIONS_NOT_EMPTY(definitions) || !VCHECK(definition)) return NONE;
	if (definitions->count >= definitions->maximum_count)
	{
		// Looked up only to name the tag in the message; an entry without a tag, or whose tag has
		// no file, appears as "<unknown>".
		int32_t tag_index = subgroup_tag == static_cast<tag>(NONE) ? NONE : tag_file_find(definitions->group_tag, subgroup_tag);
		RECORD_ERROR(_error_array_full, "there are no more free %s definitions for '%s'.", definitions->name,
			tag_index == NONE ? "<unknown>" : tag_file_get_name(tag_index));
		return NONE;
	}
	// Takes the place at count, never a hole left by definitions_remove further down, so a hole
	// uses up capacity until the map is closed.
	int16_t index = definitions->count++;
	memcpy(static_cast<char *>(definitions->definitions) + static_cast<size_t>(index) * static_cast<size_t>(definitions->size),
		definition, static_cast<size_t>(definitions->size));
	definitions->subgroup_tags[index] = subgroup_tag;
	// With the postprocessed bit clear, the first definitions_get for this tag still runs the
	// version check and postprocess.
	definitions->flags[index] = 0;
	return index;
}

// The arrays are not moved while the record is registered, so the pointer survives later
// additions. For size 96, index 3 starts at byte 288.
void *definitions_get_pointer(definition_globals *definitions, int16_t definition_index)
{
	if (!VCHECK(definitions) || !index_in_range(definitions, definition_index)) return nullptr;
	return static_cast<char *>(definitions->definitions) + static_cast<size_t>(definition_index) * static_cast<size_t>(definitions->size);
}

tag definitions_get_subgroup_tag(definition_globals *definitions, int16_t definition_index)
{
	if (!VCHECK(definitions) || !index_in_range(definitions, definition_index)) return static_cast<tag>(NONE);
	return definitions->subgroup_tags[definition_index];
}

int32_t definitions_get_tag(definition_globals *definitions, int16_t definition_index)
{
	if (!VCHECK(definitions) || !index_in_range(definitions, definition_index)) return NONE;
	tag subgroup_tag = definitions->subgroup_tags[definition_index];
	// A removed definition, or one added without a tag, ends here without an error report.
	if (subgroup_tag == static_cast<tag>(NONE)) return NONE;
	return tag_file_find(definitions->group_tag, subgroup_tag);
}

const char *definitions_get_name(definition_globals *definitions, int16_t definition_index)
{
	int32_t tag_index = definitions_get_tag(definitions, definition_index);
	return tag_index == NONE ? "<unknown>" : tag_file_get_name(tag_index);
}

// Other definitions never move, so indexes held elsewhere stay valid. With count 3, removing index
// 1 leaves a hole and count 3; removing index 2 then lowers count to 2, and the next addition gets
// index 2.
void definitions_remove(definition_globals *definitions, int16_t definition_index)
{
	if (!VCHECK(definitions) || !index_in_range(definitions, definition_index)) return;
	if (definition_index == definitions->count - 1)
	{
		definitions->count--;
	}
	else
	{
		definitions->subgroup_tags[definition_index] = static_cast<tag>(NONE);
		definitions->flags[definition_index] = 0;
	}
}

// Loading -------------------------------------------------------------------

// Reads, converts and adds the record of the tag; NONE (reported) on failure.
static int16_t definition_read(definition_globals *definitions, int32_t tag_index, tag subgroup_tag)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	char code_text[FOUR_CHARACTER_CODE_TEXT_SIZE];
	int32_t size = definitions->size;

	// The record is read and converted in a temporary buffer, so a failed read takes no place in
	// the array.
	void *buffer = calloc(static_cast<size_t>(size), 1);
	if (!buffer)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for new %s definition '%s'.", size, definitions->name,
			four_character_code_text(subgroup_tag, code_text));
		return NONE;
	}
	int16_t index = NONE;
	if (!single_file_read(tag_index, 0, size, buffer))
	{
		RECORD_ERROR(_error_file_system_read, "couldn't read %s definition for '%s' (%s).", definitions->name, tag_file_get_name(tag_index),
			four_character_code_text(subgroup_tag, code_text));
	}
	// Without a description the record would stay in disk order.
	else if (VASSERT(definitions->byte_swapping_data,
		guarded_format(explanation, "%s definition has no byte swapping data, genius.", definitions->name)))
	{
		byte_swap_data(definitions->name, buffer, size, 1, definitions->byte_swapping_data);
		// definitions_add copies the record, so the buffer can be freed on every path below.
		index = definitions_add(definitions, subgroup_tag, buffer);
	}
	free(buffer);
	return index;
}

// The version check and the postprocess of a loaded definition.
static void definition_check(definition_globals *definitions, int16_t index, int32_t tag_index)
{
	int32_t tag_version = tag_file_get_version(tag_index);
	int32_t version = definitions->version;
	void *definition = definitions_get_pointer(definitions, index);
	const char *tag_name = tag_file_get_name(tag_index);

	// For version 3, a tag of version 4 is refused, one of version 2 goes through the update and
	// one of version 3 goes straight on. A refused definition stays in the array without its
	// postprocessed bit, so each later definitions_get checks and reports it again.
	if (tag_version > version)
	{
		RECORD_ERROR(_error_data_version_mismatch, "%s definition for '%s' is too new (#%d>#%d).", definitions->name, tag_name, tag_version, version);
		return;
	}
	if (tag_version < version)
	{
		// The update writes the new layout over the record, so it needs a separate copy to read
		// the old fields from.
		void *old_definition = malloc(static_cast<size_t>(definitions->size));
		if (!old_definition)
		{
			RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes to convert '%s' definition '%s'.", definitions->size, definitions->name,
				tag_name);
			return;
		}
		memcpy(old_definition, definition, static_cast<size_t>(definitions->size));
		// A group without an update procedure counts as a failed update, so its older tags are
		// refused.
		bool updated = definitions->update && definitions->update(definitions, tag_index, tag_version, old_definition, definition);
		free(old_definition);
		if (!updated)
		{
			RECORD_ERROR(_error_data_version_mismatch, "%s definition for '%s' is too old (#%d<#%d).", definitions->name, tag_name, tag_version,
				version);
			return;
		}
	}

	// Set before the postprocess so that a definition reached again through it is not postprocessed twice.
	SET_FLAG(definitions->flags[index], _definition_postprocessed_bit, true);
	// A failed postprocess is not retried: the bit is already set, and later requests return the
	// index at once.
	if (definitions->postprocess && !definitions->postprocess(definitions, index, tag_index, definition))
	{
		RECORD_ERROR(_error_unknown, "%s definition postprocess failed on '%s'.", definitions->name, tag_name);
	}
}

int16_t definitions_get(definition_globals *definitions, tag subgroup_tag)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	char code_text[FOUR_CHARACTER_CODE_TEXT_SIZE];

	if (!VCHECK(definitions) || !DEFINITIONS_NOT_EMPTY(definitions)) return NONE;
	if (subgroup_tag == static_cast<tag>(NONE))
	{
		RECORD_ERROR(_error_data_corrupted, "tried to read non-existant (i.e., NONE) %s definition", definitions->name);
		return NONE;
	}

	int16_t index = definitions_find(definitions, subgroup_tag);
	// A found entry without the bit was added directly through definitions_add or failed its
	// version check; it skips the read below but is still checked.
	if (index != NONE && TEST_FLAG(definitions->flags[index], _definition_postprocessed_bit)) return index;

	int32_t tag_index = tag_file_find(definitions->group_tag, subgroup_tag);
	if (tag_index == NONE)
	{
		// A definition added without a tag has nothing to check.
		if (index != NONE) return index;
		RECORD_ERROR(_error_file_system_open, "couldn't read header for %s definition '%s'.", definitions->name, four_character_code_text(subgroup_tag, code_text));
		return NONE;
	}

	// The tag is on the stack only while its record is read; the postprocess
	// runs after it is popped, so a chain of definitions loading each other
	// is as deep as it likes. A definition that reaches itself again finds
	// its postprocessed flag already set (definition_check) and stops there.
	if (index == NONE)
	{
		if (definitions->stack_size >= MAXIMUM_DEFINITION_STACK_SIZE)
		{
			RECORD_ERROR(_error_array_full, "%s definition stack overflow, couldn't load '%s'", definitions->name,
				four_character_code_text(subgroup_tag, code_text));
			return NONE;
		}
		definitions->stack[definitions->stack_size++] = subgroup_tag;
		index = definition_read(definitions, tag_index, subgroup_tag);
		// Popped after a failed read as well, because definition_read reports failure by returning
		// NONE. This keeps the stack balanced for the check in definitions_dispose_map.
		definitions->stack_size--;
	}
	// May come back into definitions_get. If A's postprocess asks for B and B's asks for A, the
	// inner request returns A's index while A's postprocess is still unfinished.
	if (index != NONE) definition_check(definitions, index, tag_index);
	return index;
}
