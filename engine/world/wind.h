// wind.h: the map's wind ('wind' definitions; one per map).
#pragma once

#include "../cseries/cseries.h"
#include "../world_types.h"

#include <cstdint>

void wind_start(void);
// Opens the definitions for a map and starts the map's wind. NONE means a
// calm map; a named wind that cannot be loaded records "wind definition
// missing." and fails.
bool wind_new_map(tag wind_subgroup_tag);
void wind_dispose_map(void);

// Advances the wind's speed changes.
void wind_update(int32_t ticks);
// The wind's direction and current speed (16.16 world units per tick; 0 calm).
angle wind_direction(void);
int32_t wind_speed(void);
