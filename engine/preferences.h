// preferences.h: preference records. A module's settings structure is kept
// as a local tag of group 'pref' (folder "preferences") named after the
// record, read once and replaced by defaults when the tag is missing, of
// another version or size, or refused by the record's validation.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "tag_files/tag_groups.h"

#include <cstdint>

enum
{
	MAXIMUM_PREFERENCES_NAME_LENGTH = 31,
	PREFERENCES_GLOBALS_VERSION_CODE = 0x4545,
};


typedef void (*preferences_defaults_procedure)(void *buffer); // fills a zeroed buffer
typedef bool (*preferences_validate_procedure)(const void *buffer);

// One static record per module, declared with the fields up to code filled in.
struct preferences_globals
{
	char name[MAXIMUM_PREFERENCES_NAME_LENGTH + 1]; // the tag's name
	int32_t size;
	int32_t version;
	preferences_defaults_procedure defaults;
	preferences_validate_procedure validate;
	const byte_swap_code *byte_swapping_data;
	int32_t code; // PREFERENCES_GLOBALS_VERSION_CODE

	void *buffer; // the loaded settings, kept with the record
};

// The subgroup tag of the record's tag: as make_subgroup_tag, with 0xFF bytes
// in place of the unused spaces.
tag preferences_subgroup_tag(const char *name);
// The record's buffer (loaded on first call), or null for a bad record.
void *preferences_load(preferences_globals *preferences);
// False (reported) when the tag cannot be written or nothing was loaded.
bool preferences_save(preferences_globals *preferences);
void preferences_dispose(preferences_globals *preferences);
