// mesh_effects.cpp: mesh effect definitions and the running effects.
#include "mesh_effects.h"

#include "world_definitions.h"
#include "../data_capacities.h"

// Keeps the mesh effect definitions and the array of running mesh effects in one static record,
// and hands each lifecycle step on to both. Starting registers them, a new map readies them and
// disposing of a map clears them, with the definitions going first each time.
enum
{
	MESH_EFFECT_SLOT_SIZE = 32,
};

struct mesh_effect_globals
{
	definition_globals definitions;
	data_array array;
};

static mesh_effect_globals mesh_effect_module = {
	{"mesh_effect", MESH_EFFECT_DEFINITION_GROUP_TAG, 1, MAXIMUM_MESH_EFFECT_DEFINITIONS, sizeof(mesh_effect_definition), nullptr, nullptr,
		nullptr, 0, mesh_effect_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"mesh effect", MAXIMUM_MESH_EFFECTS, MESH_EFFECT_SLOT_SIZE, 0},
};

void mesh_effects_start(void)
{
	definitions_start(&mesh_effect_module.definitions);
	world_array_start(&mesh_effect_module.array);
}

void mesh_effects_new_map(void)
{
	definitions_new_map(&mesh_effect_module.definitions);
	world_array_new_map(&mesh_effect_module.array);
}

void mesh_effects_dispose_map(void)
{
	definitions_dispose_map(&mesh_effect_module.definitions);
	world_array_dispose_map(&mesh_effect_module.array);
}

void mesh_effects_dispose(void)
{
	// Only the array has a final step here; the definitions get their last call in
	// mesh_effects_dispose_map.
	world_array_dispose(&mesh_effect_module.array);
}
