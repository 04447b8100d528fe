// local_projectiles.h: effects that live only on this machine: smoke,
// sparks, blood, rain. Groups of them ('lpgr') move by local physics
// ('phys'); single particles are 'lopr' definitions added at run time;
// particle systems ('part') fill the sky. Arrays "local projs" and "local
// proj grps".
#pragma once

#include "../definitions.h"
#include "../world_types.h"

#include <cstdint>

// A started local projectile group, one slot of "local proj grps" (128
// bytes, memory only): 0 u16 identifier (the data array's), 2 i16
// definition_index ('lpgr'), 4 origin (12), 16 i16 object_index (the
// placeholder that started it, NONE for none), 18 i16 unused, 20 i32
// emitted (effects so far), 24 last emission (12), 36 unused.
struct local_projectile_group
{
	uint16_t identifier;
	int16_t definition_index;
	world_point3d origin;
	int16_t object_index;
	int16_t unused_word;
	int32_t emitted;
	world_point3d last_emission;
	uint8_t unused[92];
};

// Starts the media's surface effect through these groups, so
// local_projectiles_start also lends media its procedures.
void local_projectiles_start(void);
void local_projectiles_new_map(void);
void local_projectiles_dispose_map(void);
void local_projectiles_dispose(void);

definition_globals *local_projectile_group_definitions_record(void);

// Starts a group of a loaded 'lpgr' definition at origin; its index, or
// NONE (reported) when the definition is not loaded, no game runs or every
// slot is taken.
int16_t local_projectile_group_start(int16_t definition_index, const world_point3d *origin, int16_t object_index);
// One effect of the started group at position; nothing for a bad index.
void local_projectile_group_emit(int16_t group_index, const world_point3d *position);
// Stops every group that the placeholder object started.
void local_projectile_groups_stop_for_object(int16_t object_index);
// The started group, or null.
const local_projectile_group *local_projectile_group_get(int16_t group_index);
int16_t local_projectile_group_count(void); // started groups
