// definitions.h: the definitions cache. Each module that owns a kind of game
// data registers one record for its tag group; game code asks the record for
// the definition with a given subgroup tag and gets an index into the
// record's array of loaded definitions. A definition is loaded on first
// request: its fixed-size record is read from offset 0 of the tag's data,
// converted from disk order through the group's byte-swapping description,
// upgraded by the group's update procedure when older, and handed to the
// group's postprocess procedure once.
//
// Records are empty (count NONE) between maps; definitions_new_map opens a
// record for a map and definitions_dispose_map closes it. Failures are
// reported through the error manager. Single-threaded.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"

#include <cstdint>

enum
{
	MAXIMUM_NUMBER_OF_CACHED_DEFINITION_GLOBALS = 64,
	MAXIMUM_DEFINITION_STACK_SIZE = 8,
	MAXIMUM_DEFINITIONS_NAME_LENGTH = 31,
	DEFINITION_GLOBALS_VERSION_CODE = 0xFDDA,
};

// definition_globals.flags
enum
{
	_definition_postprocessed_bit, // checked and postprocessed
	NUMBER_OF_DEFINITION_FLAGS
};

struct definition_globals;

typedef void (*definition_add_procedure)(tag group_tag, tag subgroup_tag);
// Calls add for every tag the definition refers to.
typedef void (*definition_dependencies_procedure)(definition_globals *definitions, int32_t tag_index, void *definition,
	definition_add_procedure add);
// Loads what else the definition needs; false on failure.
typedef bool (*definition_postprocess_procedure)(definition_globals *definitions, int16_t definition_index, int32_t tag_index,
	void *definition);
// Rewrites definition in place from the layout of old_version (old_definition
// is a copy of the record as read); false when it cannot.
typedef bool (*definition_update_procedure)(definition_globals *definitions, int32_t tag_index, int32_t old_version,
	const void *old_definition, void *definition);

// One static record per group, declared by the owning module with the fields
// up to code filled in; the rest belongs to the cache.
struct definition_globals
{
	char name[MAXIMUM_DEFINITIONS_NAME_LENGTH + 1]; // the group's name in messages
	tag group_tag;
	int32_t version;       // current version of the definition layout
	int16_t maximum_count; // capacity of the cache
	int16_t size;          // bytes of one definition record
	definition_dependencies_procedure dependencies;
	definition_postprocess_procedure postprocess;
	definition_update_procedure update;
	int32_t reserved;
	const byte_swap_code *byte_swapping_data;
	int32_t code; // DEFINITION_GLOBALS_VERSION_CODE

	void *definitions;     // maximum_count × size bytes
	tag *subgroup_tags;    // NONE for a removed definition
	uint16_t *flags;
	int16_t count;         // NONE while no map is loaded
	int16_t stack_size;
	tag *stack;            // subgroup tags being loaded
};

// Empties the registry, freeing the arrays of the records in it (start-up,
// and tests that register records of their own).
void definitions_reset_registry(void);
int16_t definitions_registered_count(void);
// The registered record at position in [0, count), or null.
definition_globals *definitions_registered(int16_t position);
// False (reported) for a record without the version code, one registered
// already or a full registry.
bool definitions_register(definition_globals *definitions);

void definitions_new_map(definition_globals *definitions);
void definitions_dispose_map(definition_globals *definitions);

// The index of the definition, loaded on demand; NONE when it cannot be
// read. A version or postprocess failure is reported and still returns the
// index.
int16_t definitions_get(definition_globals *definitions, tag subgroup_tag);
// The index of a loaded definition, searching from the last; NONE if absent.
int16_t definitions_find(definition_globals *definitions, tag subgroup_tag);
// Copies the record into the next free place; NONE (reported) when full.
int16_t definitions_add(definition_globals *definitions, tag subgroup_tag, const void *definition);
// Null for an index outside [0, count).
void *definitions_get_pointer(definition_globals *definitions, int16_t definition_index);
tag definitions_get_subgroup_tag(definition_globals *definitions, int16_t definition_index); // NONE when out of range
int32_t definitions_get_tag(definition_globals *definitions, int16_t definition_index);    // NONE when out of range
const char *definitions_get_name(definition_globals *definitions, int16_t definition_index); // "<unknown>" without a tag
// The last definition is dropped; any other keeps its place with subgroup
// tag NONE.
void definitions_remove(definition_globals *definitions, int16_t definition_index);
