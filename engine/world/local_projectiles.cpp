// local_projectiles.cpp: local projectile definitions and arrays.
#include "local_projectiles.h"

#include "objects.h"
#include "world_definitions.h"
#include "../error_manager.h"
#include "../media.h"
#include "../data_capacities.h"

// Keeps four kinds of definition and two arrays, and runs the local projectile groups.
// local_projectile_group_start takes a slot for a group, local_projectile_group_emit counts its
// emissions and notes the last position, and local_projectile_groups_stop_for_object deletes the
// groups tied to an object. The media module reaches start and emit through a procedure table
// registered in local_projectiles_start. A group array whose count is NONE has no map open, and
// the group functions test for that before they touch a slot.
enum
{
	LOCAL_PROJECTILE_SLOT_SIZE = 104,
	LOCAL_PROJECTILE_GROUP_SLOT_SIZE = 128,
};

static bool local_projectile_group_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	local_projectile_group_definition *group = static_cast<local_projectile_group_definition *>(data);
	bool collection =
		definition_reference_resolve(COLLECTION_REFERENCE_GROUP_TAG, group->collection_reference, &group->collection_reference_index);
	// Resolved in a statement of its own, not behind the &&, so the physics reference is tried
	// even when the collection fails.
	bool physics = definition_reference_resolve(LOCAL_PHYSICS_DEFINITION_GROUP_TAG, group->physics, &group->physics_index);
	return collection && physics;
}

static void local_projectile_group_dependencies(definition_globals *, int32_t, void *data, definition_add_procedure add)
{
	const local_projectile_group_definition *group = static_cast<const local_projectile_group_definition *>(data);
	definition_reference_add(add, COLLECTION_REFERENCE_GROUP_TAG, group->collection_reference);
	definition_reference_add(add, LOCAL_PHYSICS_DEFINITION_GROUP_TAG, group->physics);
}

static bool particle_system_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	particle_system_definition *system = static_cast<particle_system_definition *>(data);
	return definition_reference_resolve(COLLECTION_REFERENCE_GROUP_TAG, system->collection_reference, &system->collection_reference_index);
}

static void particle_system_dependencies(definition_globals *, int32_t, void *data, definition_add_procedure add)
{
	definition_reference_add(add, COLLECTION_REFERENCE_GROUP_TAG, static_cast<const particle_system_definition *>(data)->collection_reference);
}

struct local_projectile_globals
{
	definition_globals physics;
	definition_globals groups;
	definition_globals projectiles;
	definition_globals particle_systems;
	data_array projectile_array;
	data_array group_array;
};

// The initializers are positional and must keep the order of the fields above. Local physics and
// local projectiles pass null for both callbacks, having no references to add or resolve here.
static local_projectile_globals local_projectile_module = {
	{"local physics", LOCAL_PHYSICS_DEFINITION_GROUP_TAG, 1, MAXIMUM_LOCAL_PHYSICS_DEFINITIONS, sizeof(local_physics_definition), nullptr,
		nullptr, nullptr, 0, local_physics_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"local proj group", LOCAL_PROJECTILE_GROUP_DEFINITION_GROUP_TAG, 1, MAXIMUM_LOCAL_PROJECTILE_GROUP_DEFINITIONS,
		sizeof(local_projectile_group_definition), local_projectile_group_dependencies, local_projectile_group_postprocess, nullptr, 0,
		local_projectile_group_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"local projectile", LOCAL_PROJECTILE_DEFINITION_GROUP_TAG, 1, MAXIMUM_LOCAL_PROJECTILE_DEFINITIONS, sizeof(local_projectile_definition),
		nullptr, nullptr, nullptr, 0, local_projectile_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"particle system", PARTICLE_SYSTEM_DEFINITION_GROUP_TAG, 1, MAXIMUM_PARTICLE_SYSTEM_DEFINITIONS, sizeof(particle_system_definition),
		particle_system_dependencies, particle_system_postprocess, nullptr, 0, particle_system_definition_codes,
		DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"local projs", MAXIMUM_LOCAL_PROJECTILES, LOCAL_PROJECTILE_SLOT_SIZE, 0},
	{"local proj grps", MAXIMUM_LOCAL_PROJECTILE_GROUPS, LOCAL_PROJECTILE_GROUP_SLOT_SIZE, 0},
};

// datum_get's result is cast straight to the struct, so a struct larger than 128 bytes would run
// into the next slot.
static_assert(sizeof(local_projectile_group) == LOCAL_PROJECTILE_GROUP_SLOT_SIZE, "a started group fills its slot");

// Fits local_projectile_group_start to the media table, whose start procedure has no object
// argument. Passing NONE also means that stopping an object's groups cannot end a surface effect.
static int16_t start_surface_effect_group(int16_t definition_index, const world_point3d *origin)
{
	return local_projectile_group_start(definition_index, origin, NONE);
}

// Static, so the address given to the media module stays valid for as long as the program runs.
static const media_surface_effect_procedures surface_effect_procedures = {start_surface_effect_group, local_projectile_group_emit,
	world_random};

void local_projectiles_start(void)
{
	media_set_surface_effect_procedures(&surface_effect_procedures);
	world_array_start(&local_projectile_module.projectile_array);
	world_array_start(&local_projectile_module.group_array);
	definitions_start(&local_projectile_module.physics);
	definitions_start(&local_projectile_module.groups);
	definitions_start(&local_projectile_module.projectiles);
	definitions_start(&local_projectile_module.particle_systems);
}

void local_projectiles_new_map(void)
{
	definitions_new_map(&local_projectile_module.physics);
	definitions_new_map(&local_projectile_module.groups);
	definitions_new_map(&local_projectile_module.projectiles);
	definitions_new_map(&local_projectile_module.particle_systems);
	world_array_new_map(&local_projectile_module.projectile_array);
	world_array_new_map(&local_projectile_module.group_array);
}

void local_projectiles_dispose_map(void)
{
	definitions_dispose_map(&local_projectile_module.physics);
	definitions_dispose_map(&local_projectile_module.groups);
	definitions_dispose_map(&local_projectile_module.projectiles);
	definitions_dispose_map(&local_projectile_module.particle_systems);
	world_array_dispose_map(&local_projectile_module.projectile_array);
	world_array_dispose_map(&local_projectile_module.group_array);
}

// Releases the two arrays; the four definition records are dealt with per map in
// local_projectiles_dispose_map.
void local_projectiles_dispose(void)
{
	world_array_dispose(&local_projectile_module.projectile_array);
	world_array_dispose(&local_projectile_module.group_array);
}

definition_globals *local_projectile_group_definitions_record(void)
{
	return &local_projectile_module.groups;
}

// Returns the new group's index, or NONE for a null origin, a definition that is not loaded, no
// open map or a full array. All but the last are checked before datum_new, so those refusals use
// up no slot.
int16_t local_projectile_group_start(int16_t definition_index, const world_point3d *origin, int16_t object_index)
{
	if (!VCHECK(origin)) return NONE;
	if (!definitions_loaded(&local_projectile_module.groups, definition_index))
	{
		RECORD_ERROR(_error_data_missing, "local projectile group definition #%d is not loaded.", definition_index);
		return NONE;
	}
	if (!VASSERT(local_projectile_module.group_array.count != NONE, "no game is running")) return NONE;
	int16_t index = datum_new(&local_projectile_module.group_array);
	if (index == NONE)
	{
		RECORD_ERROR(_error_array_full, "there are no more free local projectile groups (#%d in use).",
			local_projectile_module.group_array.total_count);
		return NONE;
	}
	local_projectile_group *group = static_cast<local_projectile_group *>(datum_get(&local_projectile_module.group_array, index));
	group->definition_index = definition_index;
	group->origin = *origin;
	group->object_index = object_index;
	group->unused_word = 0;
	group->emitted = 0;
	// Starts at the origin, so a group that has emitted nothing still has a usable position.
	group->last_emission = *origin;
	return index;
}

const local_projectile_group *local_projectile_group_get(int16_t group_index)
{
	const data_array *array = &local_projectile_module.group_array;
	// count bounds the slot indices and is not the number in use, which is total_count. With
	// groups in slots 0 and 2 alone, count must be at least 3 while total_count is 2.
	if (array->count == NONE || group_index < 0 || group_index >= array->count) return nullptr;
	// A slot within range may still be free, so callers have to test the result for null.
	return static_cast<const local_projectile_group *>(datum_try_and_get(&local_projectile_module.group_array, group_index));
}

void local_projectile_group_emit(int16_t group_index, const world_point3d *position)
{
	// Goes through the const getter to share its range checks; the cast is valid because the
	// array's storage is not const.
	local_projectile_group *group = const_cast<local_projectile_group *>(local_projectile_group_get(group_index));
	// An index without a live group, or a null position, is ignored without an error.
	if (!group || !position) return;
	group->emitted++;
	group->last_emission = *position;
}

void local_projectile_groups_stop_for_object(int16_t object_index)
{
	// Groups started without an object carry NONE, so letting NONE through would delete every one
	// of them, surface effects included.
	if (object_index == NONE || local_projectile_module.group_array.count == NONE) return;
	// The bound is read again on each pass because datum_delete works on the same array inside the
	// loop.
	for (int16_t index = 0; index < local_projectile_module.group_array.count; index++)
	{
		const local_projectile_group *group = local_projectile_group_get(index);
		if (group && group->object_index == object_index) datum_delete(&local_projectile_module.group_array, index);
	}
}

int16_t local_projectile_group_count(void)
{
	// A closed array counts as 0 groups, whatever total_count holds.
	return local_projectile_module.group_array.count == NONE ? 0 : local_projectile_module.group_array.total_count;
}
