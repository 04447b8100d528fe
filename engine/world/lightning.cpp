// lightning.cpp: lightning systems and bolts.
#include "lightning.h"

#include "world_definitions.h"
#include "../data_capacities.h"

// Keeps the lightning definitions and the array of running bolts, opening and closing both
// together for each map. The two callbacks serve the definitions: one names the collection a
// definition depends on, the other turns that collection's tag into an index.
enum
{
	LIGHTNING_SLOT_SIZE = 128,
	LIGHTNING_GLOBALS_SIZE = 4,
};

static bool lightning_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	lightning_definition *lightning = static_cast<lightning_definition *>(data);
	// The index is stored beside the tag in the definition, and a failure to resolve it becomes
	// the result of the postprocess.
	return definition_reference_resolve(COLLECTION_REFERENCE_GROUP_TAG, lightning->collection_reference, &lightning->collection_reference_index);
}

static void lightning_dependencies(definition_globals *, int32_t, void *data, definition_add_procedure add)
{
	definition_reference_add(add, COLLECTION_REFERENCE_GROUP_TAG, static_cast<const lightning_definition *>(data)->collection_reference);
}

struct lightning_globals
{
	definition_globals definitions;
	data_array array;
};

static lightning_globals lightning_module = {
	{"lightning systems", LIGHTNING_DEFINITION_GROUP_TAG, 1, MAXIMUM_LIGHTNING_DEFINITIONS, sizeof(lightning_definition),
		lightning_dependencies, lightning_postprocess, nullptr, 0, lightning_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"lightning data", MAXIMUM_LIGHTNING_DATA, LIGHTNING_SLOT_SIZE, LIGHTNING_GLOBALS_SIZE},
};

void lightning_start(void)
{
	definitions_start(&lightning_module.definitions);
	world_array_start(&lightning_module.array);
}

void lightning_new_map(void)
{
	definitions_new_map(&lightning_module.definitions);
	world_array_new_map(&lightning_module.array);
}

void lightning_dispose_map(void)
{
	definitions_dispose_map(&lightning_module.definitions);
	world_array_dispose_map(&lightning_module.array);
}

// Frees the array alone: vael_dispose runs vael_dispose_game first, so the definitions have
// already had their map disposal.
void lightning_dispose(void)
{
	world_array_dispose(&lightning_module.array);
}
