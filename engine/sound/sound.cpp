// sound.cpp: sound definitions, sound sources and the sound preferences.
#include "sound.h"

#include "../data.h"
#include "../data_capacities.h"
#include "../tag_files/tag_files.h"
#include "../world/world_definitions.h"

// The entries follow the record's fields in order and add up to 64 bytes: 2 + 2 + 4 + 4 + 4 + 2,
// then a run of 46 bytes left unswapped. A field added to the record has to be taken out of that
// run, or the codes stop matching the layout.
const byte_swap_code sound_definition_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _4byte, _4byte, _4byte, _2byte, 46, _end_bs_array};
const byte_swap_code ambient_sound_definition_codes[] = {_begin_bs_array, 1, _begin_bs_array, MAXIMUM_AMBIENT_SOUND_SOUNDS, _4byte,
	_end_bs_array, _2byte, _begin_bs_array, MAXIMUM_AMBIENT_SOUND_SOUNDS, _2byte, _end_bs_array, _2byte, _2byte, _2byte, 32, _end_bs_array};
// Each sound takes 6 bytes here, a 4-byte tag and a 2-byte index held in two separate arrays.
// Raising MAXIMUM_SOUND_LIST_SOUNDS by one therefore lengthens the record by 6 bytes unless the
// 60-byte tail shrinks by as much.
const byte_swap_code sound_list_definition_codes[] = {_begin_bs_array, 1, _begin_bs_array, MAXIMUM_SOUND_LIST_SOUNDS, _4byte,
	_end_bs_array, _2byte, _2byte, _begin_bs_array, MAXIMUM_SOUND_LIST_SOUNDS, _2byte, _end_bs_array, 60, _end_bs_array};
const byte_swap_code sound_preferences_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte, _2byte, _end_bs_array};

enum
{
	SOUND_SOURCE_SLOT_SIZE = 32,
};

// One "sound source" slot.
struct sound_source
{
	// The slot adds up to 32 bytes: 2 + 2 + 4 + 24 unused. A new field comes out of unused, so
	// that the slot size stays the same.
	uint16_t identifier;
	int16_t object_index;
	// Kept as a tag, not as an index into the ambient sound cache.
	tag ambient_sound;
	uint8_t unused[24];
};
static_assert(sizeof(sound_source) == SOUND_SOURCE_SLOT_SIZE);

// Checks that the samples lie inside the tag, behind the definition record. An end equal to
// data_size passes, as the samples may run up to the last byte.
bool sound_samples_valid(const sound_definition *sound, int32_t data_size)
{
	// Widened before the multiplication, because a large count or offset from a damaged tag could
	// wrap in 32 bits and appear to fit.
	int64_t end = static_cast<int64_t>(sound->samples_offset) + static_cast<int64_t>(sound->sample_count) * SOUND_SAMPLE_SIZE;
	// With a count of zero the offset is not looked at, so a sound without samples passes whatever
	// its samples_offset holds.
	if (sound->sample_count < 0 ||
		(sound->sample_count > 0 && (sound->samples_offset < static_cast<int32_t>(sizeof(sound_definition)) || end > data_size)))
	{
		RECORD_ERROR(_error_data_corrupted, "sound has #%d samples at #%d outside its #%d bytes.", sound->sample_count, sound->samples_offset,
			data_size);
		return false;
	}
	return true;
}

// The sample check needs the size of the whole tag, which the definition record doesn't give, so
// it is asked of the tag file. A failed lookup fails the sound.
static bool sound_postprocess(definition_globals *, int16_t, int32_t tag_index, void *data)
{
	tag_info info;
	if (!tag_file_get_info(tag_index, &info)) return false;
	return sound_samples_valid(static_cast<const sound_definition *>(data), info.size);
}

static bool resolve_sounds(const tag *sounds, int16_t *indices, int16_t count)
{
	bool resolved = true;
	for (int16_t index = 0; index < count; index++)
	{
		// The call stands before && so that it runs for every entry even after a failure. If the
		// second of three sounds fails, the third still gets its index and the result is false.
		resolved = definition_reference_resolve(SOUND_DEFINITION_GROUP_TAG, sounds[index], &indices[index]) && resolved;
	}
	return resolved;
}

static bool ambient_sound_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	ambient_sound_definition *ambient = static_cast<ambient_sound_definition *>(data);
	// The record has no count in use, so all the slots are passed on to be resolved.
	return resolve_sounds(ambient->sounds, ambient->sound_indices, MAXIMUM_AMBIENT_SOUND_SOUNDS);
}

static void ambient_sound_dependencies(definition_globals *, int32_t, void *data, definition_add_procedure add)
{
	const ambient_sound_definition *ambient = static_cast<const ambient_sound_definition *>(data);
	for (tag sound : ambient->sounds) definition_reference_add(add, SOUND_DEFINITION_GROUP_TAG, sound);
}

static bool sound_list_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	sound_list_definition *list = static_cast<sound_list_definition *>(data);
	// Must come before resolve_sounds, which uses the count as its loop bound over both fixed
	// arrays.
	if (list->sound_count < 0 || list->sound_count > MAXIMUM_SOUND_LIST_SOUNDS)
	{
		RECORD_ERROR(_error_data_corrupted, "sound list has #%d sounds (at most #%d).", list->sound_count, MAXIMUM_SOUND_LIST_SOUNDS);
		return false;
	}
	// Clears the whole array, since resolve_sounds visits just the first sound_count entries. In a
	// list of two sounds, the indices from 2 onward stay NONE.
	for (int16_t &index : list->sound_indices) index = NONE;
	return resolve_sounds(list->sounds, list->sound_indices, list->sound_count);
}

static void sound_list_dependencies(definition_globals *, int32_t, void *data, definition_add_procedure add)
{
	const sound_list_definition *list = static_cast<const sound_list_definition *>(data);
	// The count is clamped here instead of relying on the range check in sound_list_postprocess. A
	// count of -3 adds no references, and one above the maximum stops at the end of the array.
	int16_t count = list->sound_count;
	if (count < 0) count = 0;
	if (count > MAXIMUM_SOUND_LIST_SOUNDS) count = MAXIMUM_SOUND_LIST_SOUNDS;
	for (int16_t index = 0; index < count; index++) definition_reference_add(add, SOUND_DEFINITION_GROUP_TAG, list->sounds[index]);
}

static void sound_preferences_defaults(void *buffer)
{
	sound_preferences *preferences = static_cast<sound_preferences *>(buffer);
	preferences->volume = MAXIMUM_SOUND_VOLUME / 2;
	preferences->channels = 8;
}

static bool sound_preferences_valid(const void *buffer)
{
	const sound_preferences *preferences = static_cast<const sound_preferences *>(buffer);
	// Volume is bounded on both sides, channels only from below, so zero channels is accepted.
	return preferences->volume >= 0 && preferences->volume <= MAXIMUM_SOUND_VOLUME && preferences->channels >= 0;
}

struct sound_globals
{
	definition_globals sounds;
	definition_globals ambient_sounds;
	definition_globals sound_lists;
	preferences_globals preferences;
	data_array sources;
};

// The initializers are positional and must keep the order of the members in sound_globals and in
// the record types. Sounds have a null dependency procedure, while ambient sounds and sound lists
// name theirs because they refer to sounds.
static sound_globals sound_module = {
	{"sound", SOUND_DEFINITION_GROUP_TAG, 1, MAXIMUM_SOUND_DEFINITIONS, sizeof(sound_definition), nullptr, sound_postprocess, nullptr, 0,
		sound_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"ambient sound", AMBIENT_SOUND_DEFINITION_GROUP_TAG, 1, MAXIMUM_AMBIENT_SOUND_DEFINITIONS, sizeof(ambient_sound_definition),
		ambient_sound_dependencies, ambient_sound_postprocess, nullptr, 0, ambient_sound_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"sound list", SOUND_LIST_DEFINITION_GROUP_TAG, 1, MAXIMUM_SOUND_LIST_DEFINITIONS, sizeof(sound_list_definition), sound_list_dependencies,
		sound_list_postprocess, nullptr, 0, sound_list_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"sound", SOUND_PREFERENCES_SIZE, SOUND_PREFERENCES_VERSION, sound_preferences_defaults, sound_preferences_valid, sound_preferences_codes,
		PREFERENCES_GLOBALS_VERSION_CODE, nullptr},
	{"sound source", MAXIMUM_SOUND_SOURCES, SOUND_SOURCE_SLOT_SIZE, 0},
};

void sound_start(void)
{
	definitions_start(&sound_module.sounds);
	definitions_start(&sound_module.ambient_sounds);
	definitions_start(&sound_module.sound_lists);
	world_array_start(&sound_module.sources);
	preferences_load(&sound_module.preferences);
}

void sound_new_map(void)
{
	definitions_new_map(&sound_module.sounds);
	definitions_new_map(&sound_module.ambient_sounds);
	definitions_new_map(&sound_module.sound_lists);
	world_array_new_map(&sound_module.sources);
}

void sound_dispose_map(void)
{
	definitions_dispose_map(&sound_module.sounds);
	definitions_dispose_map(&sound_module.ambient_sounds);
	definitions_dispose_map(&sound_module.sound_lists);
	world_array_dispose_map(&sound_module.sources);
}

void sound_dispose(void)
{
	world_array_dispose(&sound_module.sources);
	preferences_dispose(&sound_module.preferences);
}

int16_t sound_get(tag subgroup_tag)
{
	return definitions_get(&sound_module.sounds, subgroup_tag);
}

int16_t ambient_sound_get(tag subgroup_tag)
{
	return definitions_get(&sound_module.ambient_sounds, subgroup_tag);
}

int16_t sound_list_get(tag subgroup_tag)
{
	return definitions_get(&sound_module.sound_lists, subgroup_tag);
}

int16_t sound_source_new(int16_t object_index, tag ambient_sound)
{
	// A count of NONE means the array can't take sources at the moment, so the caller gets NONE,
	// the same answer as when datum_new finds no slot.
	if (sound_module.sources.count == NONE) return NONE;
	int16_t index = datum_new(&sound_module.sources);
	if (index == NONE) return NONE;
	sound_source *source = static_cast<sound_source *>(datum_get(&sound_module.sources, index));
	source->object_index = object_index;
	source->ambient_sound = ambient_sound;
	return index;
}

void sound_source_delete(int16_t sound_source_index)
{
	// Makes deletion do nothing while the array is unavailable, matching the test in
	// sound_source_new.
	if (sound_module.sources.count != NONE) datum_delete(&sound_module.sources, sound_source_index);
}

// This and the three functions below hand out the module's own records, not copies, so changes
// made through the pointers affect the live state.
definition_globals *sound_definitions_record(void)
{
	return &sound_module.sounds;
}

definition_globals *ambient_sound_definitions_record(void)
{
	return &sound_module.ambient_sounds;
}

definition_globals *sound_list_definitions_record(void)
{
	return &sound_module.sound_lists;
}

preferences_globals *sound_preferences_record(void)
{
	return &sound_module.preferences;
}
