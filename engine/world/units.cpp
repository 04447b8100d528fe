// units.cpp: unit, monster, artifact and formation definitions and the live
// units' array.
#include "units.h"

#include "world_definitions.h"
#include "../data_capacities.h"

// Describes unit, monster, artifact and formation definitions to the definitions cache and owns
// the array of live monsters. Loading a unit resolves its monster and artifact tags, and loading
// either of those resolves a collection reference in turn, so one unit can pull in a chain of
// definitions. The lifecycle functions move the four definition records and the array together
// through start, new map and map disposal. A visibility flag is kept per map beside them.
enum
{
	MONSTER_SLOT_SIZE = 192,
	MONSTER_GLOBALS_SIZE = 2,
};

static bool unit_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	unit_definition *unit = static_cast<unit_definition *>(data);
	// Each result is kept in its own variable so that a missing monster does not stop the artifact
	// from being resolved. Both indices are then written on every path, as NONE where the lookup
	// failed.
	bool monster = definition_reference_resolve(MONSTER_DEFINITION_GROUP_TAG, unit->monster, &unit->monster_index);
	// A unit without an artifact has the tag NONE, which resolves to index NONE and counts as
	// success.
	bool artifact = definition_reference_resolve(ARTIFACT_DEFINITION_GROUP_TAG, unit->artifact, &unit->artifact_index);
	return monster && artifact;
}

// Names the same two tags that unit_postprocess resolves. A new tag field in unit_definition needs
// a line in both functions.
static void unit_dependencies(definition_globals *, int32_t, void *data, definition_add_procedure add)
{
	const unit_definition *unit = static_cast<const unit_definition *>(data);
	definition_reference_add(add, MONSTER_DEFINITION_GROUP_TAG, unit->monster);
	definition_reference_add(add, ARTIFACT_DEFINITION_GROUP_TAG, unit->artifact);
}

// False here also fails a unit that names this monster, because its own lookup goes through the
// same cache.
static bool monster_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	monster_definition *monster = static_cast<monster_definition *>(data);
	return definition_reference_resolve(COLLECTION_REFERENCE_GROUP_TAG, monster->collection_reference, &monster->collection_reference_index);
}

static void monster_dependencies(definition_globals *, int32_t, void *data, definition_add_procedure add)
{
	definition_reference_add(add, COLLECTION_REFERENCE_GROUP_TAG, static_cast<const monster_definition *>(data)->collection_reference);
}

// Works as for monsters: the stored tag stays as it is and only the in-memory index changes.
static bool artifact_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	artifact_definition *artifact = static_cast<artifact_definition *>(data);
	return definition_reference_resolve(COLLECTION_REFERENCE_GROUP_TAG, artifact->collection_reference, &artifact->collection_reference_index);
}

static void artifact_dependencies(definition_globals *, int32_t, void *data, definition_add_procedure add)
{
	definition_reference_add(add, COLLECTION_REFERENCE_GROUP_TAG, static_cast<const artifact_definition *>(data)->collection_reference);
}

struct unit_globals
{
	// Definition records for the cache, one per tag group. They are shared with other modules by
	// pointer, so they must stay at a fixed address.
	definition_globals units;
	definition_globals monsters;
	definition_globals artifacts;
	definition_globals formations;
	// Live units, as opposed to the monster definitions above, although both carry the name
	// "monster".
	data_array monster_array;
	bool initializers_prepared;
	bool visibility_ready;
};

// Positional initializers, one block per field of unit_globals in the same order. Formations have
// null dependency and postprocess callbacks because a formation_definition holds no tags to
// resolve.
static unit_globals units_globals = {
	{"unit", UNIT_DEFINITION_GROUP_TAG, 1, MAXIMUM_UNIT_DEFINITIONS, sizeof(unit_definition), unit_dependencies, unit_postprocess, nullptr, 0,
		unit_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"monster", MONSTER_DEFINITION_GROUP_TAG, 1, MAXIMUM_MONSTER_DEFINITIONS, sizeof(monster_definition), monster_dependencies,
		monster_postprocess, nullptr, 0, monster_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"artifact", ARTIFACT_DEFINITION_GROUP_TAG, 1, MAXIMUM_ARTIFACT_DEFINITIONS, sizeof(artifact_definition), artifact_dependencies,
		artifact_postprocess, nullptr, 0, artifact_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"formations", FORMATION_DEFINITION_GROUP_TAG, 1, MAXIMUM_FORMATION_DEFINITIONS, sizeof(formation_definition), nullptr, nullptr, nullptr,
		0, formation_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"monster", MAXIMUM_MONSTERS, MONSTER_SLOT_SIZE, MONSTER_GLOBALS_SIZE},
	false,
	false,
};

void units_start(void)
{
	definitions_start(&units_globals.monsters);
	definitions_start(&units_globals.artifacts);
	definitions_start(&units_globals.units);
	definitions_start(&units_globals.formations);
	world_array_start(&units_globals.monster_array);
}

void units_new_map(void)
{
	// Monsters and artifacts are opened before units because a unit's postprocess looks up
	// definitions in both.
	definitions_new_map(&units_globals.monsters);
	definitions_new_map(&units_globals.artifacts);
	definitions_new_map(&units_globals.units);
	definitions_new_map(&units_globals.formations);
	world_array_new_map(&units_globals.monster_array);
	// Makes units_visibility_ready answer false until units_build_visibility is called for the new
	// map.
	units_globals.visibility_ready = false;
}

void units_dispose_map(void)
{
	// Units go first, the reverse of opening, so the definitions that name others are closed
	// before the ones they name.
	definitions_dispose_map(&units_globals.units);
	definitions_dispose_map(&units_globals.monsters);
	definitions_dispose_map(&units_globals.artifacts);
	definitions_dispose_map(&units_globals.formations);
	world_array_dispose_map(&units_globals.monster_array);
	units_globals.initializers_prepared = false;
	units_globals.visibility_ready = false;
}

// Frees the live array's storage only. world_array_dispose ignores an array without storage, so
// calling this without a start, or after a failed one, does nothing.
void units_dispose(void)
{
	world_array_dispose(&units_globals.monster_array);
}

void units_prepare_initializers(void)
{
	units_globals.initializers_prepared = true;
}

void units_build_visibility(void)
{
	units_globals.visibility_ready = true;
}

bool units_visibility_ready(void)
{
	return units_globals.visibility_ready;
}

definition_globals *unit_definitions_record(void)
{
	return &units_globals.units;
}

// Returns the definition record, not the array of live monsters.
definition_globals *monster_definitions_record(void)
{
	return &units_globals.monsters;
}
