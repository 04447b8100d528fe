// local_projectiles.h: effects that live only on this machine: smoke,
// sparks, blood, rain. Groups of them ('lpgr') move by local physics
// ('phys'); single particles are 'lopr' definitions added at run time;
// particle systems ('part') fill the sky. Arrays "local projs" and "local
// proj grps".
#pragma once

#include "../definitions.h"

void local_projectiles_start(void);
void local_projectiles_new_map(void);
void local_projectiles_dispose_map(void);
void local_projectiles_dispose(void);

definition_globals *local_projectile_group_definitions_record(void);
