// scenery.cpp: scenery definitions and the animated scenery array.
#include "scenery.h"

#include "world_definitions.h"
#include "../data_capacities.h"

// Describes scenery definitions to the definitions cache and keeps an array that links each
// animated scenery slot to an object index. A definition is checked and its collection reference
// resolved in the postprocess callback. Slots are taken and released between scenery_new_map and
// scenery_dispose_map; outside that span the array is inactive and both slot functions do nothing.
enum
{
	ANIMATED_SCENERY_SLOT_SIZE = 16,
};

// One "anim. scenery" slot.
struct animated_scenery
{
	uint16_t identifier;
	int16_t object_index;
	// 2 + 2 + 12 bytes make the 16 of ANIMATED_SCENERY_SLOT_SIZE.
	uint8_t unused[12];
};
static_assert(sizeof(animated_scenery) == ANIMATED_SCENERY_SLOT_SIZE);

static bool scenery_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	scenery_definition *scenery = static_cast<scenery_definition *>(data);
	// Counts outside the table would index past the sequences.
	if (scenery->permutation_count < 0 || scenery->permutation_count > MAXIMUM_SCENERY_PERMUTATIONS)
	{
		RECORD_ERROR(_error_data_corrupted, "scenery has #%d permutations (at most #%d).", scenery->permutation_count, MAXIMUM_SCENERY_PERMUTATIONS);
		// Fails before the collection reference is resolved, so a bad record does not cause
		// another definition to be loaded. Counts of 0 to 8 pass.
		return false;
	}
	return definition_reference_resolve(COLLECTION_REFERENCE_GROUP_TAG, scenery->collection_reference, &scenery->collection_reference_index);
}

static void scenery_dependencies(definition_globals *, int32_t, void *data, definition_add_procedure add)
{
	definition_reference_add(add, COLLECTION_REFERENCE_GROUP_TAG, static_cast<const scenery_definition *>(data)->collection_reference);
}

struct scenery_globals
{
	definition_globals definitions;
	data_array animated;
};

static scenery_globals scenery_module = {
	{"scenery", SCENERY_DEFINITION_GROUP_TAG, 2, MAXIMUM_SCENERY_DEFINITIONS, sizeof(scenery_definition), scenery_dependencies,
		scenery_postprocess, nullptr, 0, scenery_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"anim. scenery", MAXIMUM_ANIMATED_SCENERY, ANIMATED_SCENERY_SLOT_SIZE, 0},
};

void scenery_start(void)
{
	definitions_start(&scenery_module.definitions);
	world_array_start(&scenery_module.animated);
}

void scenery_new_map(void)
{
	definitions_new_map(&scenery_module.definitions);
	world_array_new_map(&scenery_module.animated);
}

void scenery_dispose_map(void)
{
	definitions_dispose_map(&scenery_module.definitions);
	world_array_dispose_map(&scenery_module.animated);
}

void scenery_dispose(void)
{
	world_array_dispose(&scenery_module.animated);
}

// Gives out the module's own record, not a copy, so callers work on the same definitions as the
// lifecycle functions above.
definition_globals *scenery_definitions_record(void)
{
	return &scenery_module.definitions;
}

int16_t animated_scenery_new(int16_t object_index)
{
	// An inactive array gives the same NONE as a full one, so callers cannot tell the two apart.
	if (scenery_module.animated.count == NONE) return NONE;
	int16_t index = datum_new(&scenery_module.animated);
	if (index != NONE) static_cast<animated_scenery *>(datum_get(&scenery_module.animated, index))->object_index = object_index;
	return index;
}

void animated_scenery_delete(int16_t animated_scenery_index)
{
	// Lets a delete that arrives after the map is disposed pass without effect. The index itself
	// is not checked here.
	if (scenery_module.animated.count != NONE) datum_delete(&scenery_module.animated, animated_scenery_index);
}
