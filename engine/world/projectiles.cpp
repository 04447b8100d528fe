// projectiles.cpp: projectile definitions and the live projectiles.
#include "projectiles.h"

#include "world_definitions.h"
#include "../data_capacities.h"

// Describes projectile and projectile group definitions to the definitions cache and owns the
// array of live projectiles. The postprocess callbacks turn the tags stored in a definition into
// indices, and the dependency callbacks name those same tags to whoever collects them. The
// lifecycle functions take the two definition records and the array through the same steps: start
// once, open and dispose for each map, and free the array at the end.
enum
{
	PROJECTILE_SLOT_SIZE = 64,
};

// Fills the in-memory index from the stored tag. A tag of NONE succeeds with index NONE, while a
// tag that cannot be loaded fails the postprocess.
static bool projectile_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	projectile_definition *projectile = static_cast<projectile_definition *>(data);
	return definition_reference_resolve(COLLECTION_REFERENCE_GROUP_TAG, projectile->collection_reference, &projectile->collection_reference_index);
}

// Only passes the tag to the add callback and resolves nothing. definition_reference_add drops a
// tag of NONE, so no check is needed here.
static void projectile_dependencies(definition_globals *, int32_t, void *data, definition_add_procedure add)
{
	definition_reference_add(add, COLLECTION_REFERENCE_GROUP_TAG, static_cast<const projectile_definition *>(data)->collection_reference);
}

static bool projectile_group_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	projectile_group_definition *group = static_cast<projectile_group_definition *>(data);
	// Both results are taken before they are combined. Joining the calls with && would skip the
	// second after a failure and leave local_projectile_group_index holding whatever was read with
	// the record.
	bool projectile = definition_reference_resolve(PROJECTILE_DEFINITION_GROUP_TAG, group->projectile, &group->projectile_index);
	bool local = definition_reference_resolve(LOCAL_PROJECTILE_GROUP_DEFINITION_GROUP_TAG, group->local_projectile_group,
		&group->local_projectile_group_index);
	return projectile && local;
}

static void projectile_group_dependencies(definition_globals *, int32_t, void *data, definition_add_procedure add)
{
	const projectile_group_definition *group = static_cast<const projectile_group_definition *>(data);
	definition_reference_add(add, PROJECTILE_DEFINITION_GROUP_TAG, group->projectile);
	definition_reference_add(add, LOCAL_PROJECTILE_GROUP_DEFINITION_GROUP_TAG, group->local_projectile_group);
}

struct projectile_globals
{
	definition_globals projectiles;
	definition_globals groups;
	data_array array;
};

// The initializers are positional, so their order must follow the fields of definition_globals and
// data_array. The callbacks are given here, which is why they are defined above.
static projectile_globals projectile_module = {
	{"projectile", PROJECTILE_DEFINITION_GROUP_TAG, 1, MAXIMUM_PROJECTILE_DEFINITIONS, sizeof(projectile_definition), projectile_dependencies,
		projectile_postprocess, nullptr, 0, projectile_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"projectile group", PROJECTILE_GROUP_DEFINITION_GROUP_TAG, 1, MAXIMUM_PROJECTILE_GROUP_DEFINITIONS, sizeof(projectile_group_definition),
		projectile_group_dependencies, projectile_group_postprocess, nullptr, 0, projectile_group_definition_codes,
		DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"projectile", MAXIMUM_PROJECTILES, PROJECTILE_SLOT_SIZE, 0},
};

void projectiles_start(void)
{
	// Starting twice is harmless: definitions_start accepts a record that is already registered,
	// and world_array_start keeps an array that already has storage.
	definitions_start(&projectile_module.projectiles);
	definitions_start(&projectile_module.groups);
	world_array_start(&projectile_module.array);
}

void projectiles_new_map(void)
{
	definitions_new_map(&projectile_module.projectiles);
	definitions_new_map(&projectile_module.groups);
	world_array_new_map(&projectile_module.array);
}

void projectiles_dispose_map(void)
{
	definitions_dispose_map(&projectile_module.projectiles);
	definitions_dispose_map(&projectile_module.groups);
	world_array_dispose_map(&projectile_module.array);
}

// Frees only the live array; the two definition records stay registered.
void projectiles_dispose(void)
{
	world_array_dispose(&projectile_module.array);
}
