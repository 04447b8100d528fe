// world_definitions.cpp: the byte-swapping descriptions of the simulation's
// definitions and the helpers that resolve the tags they name.
#include "world_definitions.h"

#include "../error_manager.h"

// Holds the byte-swapping descriptions of the definition records and the helpers the world modules
// share. Each description lists a record's fields in stored order, so it must change together with
// its struct. The reference helpers turn a tag into an index by finding the group's registered
// record and asking the cache for the definition. The array helpers guard each lifecycle step by
// checking that the array has storage, so steps on an array that was never created do nothing.
#define BS_REPEAT_2(code) code, code
#define BS_REPEAT_3(code) code, code, code
#define BS_REPEAT_4(code) code, code, code, code

// A plain number is a run of bytes passed over unswapped. The sizes must add up to the record: 4 +
// 4 + 3 * 2 + 114 = 128.
const byte_swap_code unit_definition_codes[] = {_begin_bs_array, 1, _4byte, _4byte, BS_REPEAT_3(_2byte), 114, _end_bs_array};
// The two groups of three cover flags to ticks_per_frame: 4 + 12 + 8 + 8 + 992 = 1024.
const byte_swap_code monster_definition_codes[] = {_begin_bs_array, 1, _4byte, BS_REPEAT_3(_2byte), BS_REPEAT_3(_2byte), _4byte, _4byte,
	BS_REPEAT_4(_2byte), 992, _end_bs_array};
const byte_swap_code artifact_definition_codes[] = {_begin_bs_array, 1, _4byte, BS_REPEAT_3(_2byte), 158, _end_bs_array};
// The inner array covers the sequences, its count coming from the same constant as the struct's: 4
// + 6 + 8 * 2 + 2 + 36 = 64.
const byte_swap_code object_definition_codes[] = {_begin_bs_array, 1, _4byte, BS_REPEAT_3(_2byte), _begin_bs_array,
	MAXIMUM_OBJECT_PERMUTATIONS, _2byte, _end_bs_array, _2byte, 36, _end_bs_array};
const byte_swap_code scenery_definition_codes[] = {_begin_bs_array, 1, _4byte, BS_REPEAT_3(_2byte), _begin_bs_array,
	MAXIMUM_SCENERY_PERMUTATIONS, _2byte, _end_bs_array, BS_REPEAT_3(_2byte), 96, _end_bs_array};
const byte_swap_code projectile_definition_codes[] = {_begin_bs_array, 1, _4byte, BS_REPEAT_4(_2byte), _4byte, _4byte, _2byte, 234,
	_end_bs_array};
const byte_swap_code projectile_group_definition_codes[] = {_begin_bs_array, 1, _4byte, _4byte, BS_REPEAT_4(_2byte), 496, _end_bs_array};
const byte_swap_code model_definition_codes[] = {_begin_bs_array, 1, _4byte, _4byte, BS_REPEAT_4(_2byte), _4byte, 44, _end_bs_array};
// Six of the ten 4-byte values are the minimum and maximum points, and the other four are the
// counts and offsets: 4 + 40 + 84 = 128.
const byte_swap_code geometry_definition_codes[] = {_begin_bs_array, 1, _2byte, _2byte, BS_REPEAT_4(_4byte), BS_REPEAT_4(_4byte), _4byte,
	_4byte, 84, _end_bs_array};
// The first gap ends at 4 + 6 + 938 = 948, where the shadow map fields begin. Six words and 52
// bytes lead to offset 1012, and three 4-byte values end the record at 1024.
const byte_swap_code model_animation_definition_codes[] = {_begin_bs_array, 1, _4byte, BS_REPEAT_3(_2byte), 938, BS_REPEAT_3(_2byte),
	BS_REPEAT_3(_2byte), 52, BS_REPEAT_3(_4byte), _end_bs_array};
const byte_swap_code wind_definition_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _4byte, _4byte, _2byte, 114, _end_bs_array};
const byte_swap_code lightning_definition_codes[] = {_begin_bs_array, 1, _4byte, BS_REPEAT_4(_2byte), _4byte, 48, _end_bs_array};
const byte_swap_code mesh_effect_definition_codes[] = {_begin_bs_array, 1, _2byte, _2byte, BS_REPEAT_3(_4byte), 20, _end_bs_array};
const byte_swap_code local_physics_definition_codes[] = {_begin_bs_array, 1, _2byte, _2byte, BS_REPEAT_4(_4byte), 44, _end_bs_array};
const byte_swap_code local_projectile_group_definition_codes[] = {_begin_bs_array, 1, _4byte, _4byte, BS_REPEAT_3(_2byte),
	BS_REPEAT_3(_2byte), 108, _end_bs_array};
const byte_swap_code local_projectile_definition_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _end_bs_array};
const byte_swap_code formation_definition_codes[] = {_begin_bs_array, 1, BS_REPEAT_4(_2byte), 32, _end_bs_array};
const byte_swap_code particle_system_definition_codes[] = {_begin_bs_array, 1, _4byte, BS_REPEAT_4(_2byte), _4byte, _4byte, 108,
	_end_bs_array};

// Scans the registered records in order and returns the first match, so a group is found only
// after its module has called definitions_start.
definition_globals *definitions_of_group(tag group_tag)
{
	for (int16_t position = 0; position < definitions_registered_count(); position++)
	{
		definition_globals *definitions = definitions_registered(position);
		if (definitions && definitions->group_tag == group_tag) return definitions;
	}
	return nullptr;
}

// The index is set to NONE before anything can fail, so a value read from disk never survives as
// if it were a resolved index.
bool definition_reference_resolve(tag group_tag, tag subgroup_tag, int16_t *definition_index)
{
	*definition_index = NONE;
	if (subgroup_tag == static_cast<tag>(NONE)) return true;
	definition_globals *definitions = definitions_of_group(group_tag);
	if (!definitions)
	{
		// The buffer is local, so the text in it is valid only for this report.
		char group_text[FOUR_CHARACTER_CODE_TEXT_SIZE];
		RECORD_ERROR(_error_data_missing, "no definitions of group '%s' are registered.", four_character_code_text(group_tag, group_text));
		return false;
	}
	// The cache reports a tag it cannot find or read.
	*definition_index = definitions_get(definitions, subgroup_tag);
	return *definition_index != NONE;
}

// A null callback is accepted and adds nothing.
void definition_reference_add(definition_add_procedure add, tag group_tag, tag subgroup_tag)
{
	if (add && subgroup_tag != static_cast<tag>(NONE)) add(group_tag, subgroup_tag);
}

bool definitions_start(definition_globals *definitions)
{
	// Compares addresses, not group tags, so only the very same record counts as registered.
	for (int16_t position = 0; position < definitions_registered_count(); position++)
	{
		if (definitions_registered(position) == definitions) return true;
	}
	return definitions_register(definitions);
}

void *definitions_loaded(definition_globals *definitions, int16_t definition_index)
{
	// Valid indices run from 0 to count - 1. A count of NONE means the record is not open for a
	// map.
	if (!definitions || definitions->count == NONE || definition_index < 0 || definition_index >= definitions->count) return nullptr;
	return definitions_get_pointer(definitions, definition_index);
}

bool world_array_start(data_array *array)
{
	// Existing storage is kept, so a second start neither leaks nor replaces it.
	if (array->data) return true;
	return data_create(array);
}

void world_array_new_map(data_array *array)
{
	if (array->data) data_activate(array);
}

void world_array_dispose_map(data_array *array)
{
	// The count check makes a second disposal of the same map harmless.
	if (array->data && array->count != NONE) data_deactivate(array);
}

void world_array_dispose(data_array *array)
{
	if (array->data) data_free(array);
}
