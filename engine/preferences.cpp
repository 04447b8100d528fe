// preferences.cpp: preference records kept as 'pref' tags.
#include "preferences.h"

#include "error_manager.h"
#include "tag_files/tag_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps each module's settings in memory and in a tag. Loading finds the tag, reads it into a
// zeroed buffer, swaps its bytes and validates it; a failure on that path falls back to defaults.
// The buffer pointer in the caller's record is the shared state: a set pointer means loaded, so
// saving needs an earlier load, and disposing clears it.
tag preferences_subgroup_tag(const char *name)
{
	// make_subgroup_tag never puts a space in a used place, so every space is an unused one.
	tag code = make_subgroup_tag(name);
	for (int shift = 0; shift < 32; shift += 8)
	{
		// A space is 0x20, and 0x20 | 0xFF gives 0xFF, so the OR replaces the byte whole and
		// leaves the other three alone.
		if (((code >> shift) & 0xFF) == ' ') code |= 0xFFu << shift;
	}
	return code;
}

// The record's tag: by subgroup tag, else by name, since a new tag gets its
// subgroup tag from tag_file_new, which pads short names with spaces.
static int32_t preferences_find_tag(const preferences_globals *preferences)
{
	int32_t tag_index = tag_file_find(PREFERENCES_GROUP_TAG, preferences_subgroup_tag(preferences->name));
	if (tag_index != NONE) return tag_index;

	tag_info filter;
	tag_info_new_filter(&filter);
	filter.group_tag = PREFERENCES_GROUP_TAG;
	snprintf(filter.name, sizeof(filter.name), "%s", preferences->name);
	if (tag_file_query(&filter, &tag_index, 1) != 1) return NONE;
	return tag_index;
}

static bool preferences_read(preferences_globals *preferences)
{
	int32_t tag_index = preferences_find_tag(preferences);
	tag_info info;

	if (tag_index == NONE || !tag_file_get_info(tag_index, &info)) return false;
	// The size must match before the read below, which fills a buffer of exactly preferences->size
	// bytes.
	if (info.version != preferences->version || info.size != preferences->size) return false;
	if (!tag_file_read(tag_index, 0, preferences->size, preferences->buffer)) return false;
	// Validation comes after the swap, so it sees values in memory order. A record without a
	// validate procedure accepts what was read.
	byte_swap_data(preferences->name, preferences->buffer, preferences->size, 1, preferences->byte_swapping_data);
	return !preferences->validate || preferences->validate(preferences->buffer);
}

void *preferences_load(preferences_globals *preferences)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];

	if (!VCHECK(preferences)) return nullptr;
	// Later calls return the same buffer, unsaved changes included, without reading the tag again.
	if (preferences->buffer) return preferences->buffer;
	if (!VASSERT(preferences->code==PREFERENCES_GLOBALS_VERSION_CODE,
		guarded_format(explanation, "%s preferences missing valid version code", preferences->name))) return nullptr;
	if (!VASSERT(preferences->byte_swapping_data,
		guarded_format(explanation, "%s preferences have no byte swapping data, genius.", preferences->name))) return nullptr;
	if (!VCHECK(preferences->size > 0)) return nullptr;

	preferences->buffer = calloc(static_cast<size_t>(preferences->size), 1);
	if (!preferences->buffer)
	{
		RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for %s preferences", preferences->size, preferences->name);
		return nullptr;
	}
	if (!preferences_read(preferences))
	{
		// A read refused late, by validation for instance, has already filled the buffer, and
		// defaults expects zeroes. Without a defaults procedure the settings stay all zero.
		memset(preferences->buffer, 0, static_cast<size_t>(preferences->size));
		if (preferences->defaults) preferences->defaults(preferences->buffer);
	}
	return preferences->buffer;
}

bool preferences_save(preferences_globals *preferences)
{
	if (!VCHECK(preferences) || !VCHECK(preferences->buffer)) return false;
	int32_t tag_index = tag_file_new(PREFERENCES_GROUP_TAG, preferences->name, static_cast<int16_t>(preferences->version));
	if (tag_index == NONE || !tag_file_write_byte_swapped(&tag_index, 0, preferences->size, 1, preferences->buffer, preferences->byte_swapping_data))
	{
		RECORD_ERROR(_error_file_system_write, "couldn't write %s preferences", preferences->name);
		return false;
	}
	return true;
}

void preferences_dispose(preferences_globals *preferences)
{
	if (!VCHECK(preferences)) return;
	free(preferences->buffer);
	// Clearing the pointer makes the next load read the tag again and a second dispose harmless.
	preferences->buffer = nullptr;
}
