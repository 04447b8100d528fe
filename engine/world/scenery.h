// scenery.h: scenery definitions ('scen') and the "anim. scenery" data array
// of scenery that animates.
#pragma once

#include "../definitions.h"

void scenery_start(void);
void scenery_new_map(void);
void scenery_dispose_map(void);
void scenery_dispose(void);

definition_globals *scenery_definitions_record(void);
// A slot for a placed animated scenery object; NONE when the array is full.
int16_t animated_scenery_new(int16_t object_index);
void animated_scenery_delete(int16_t animated_scenery_index);
