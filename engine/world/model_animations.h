// model_animations.h: model animation definitions ('anim') and the "model
// animation" data array.
#pragma once

#include "../definitions.h"

void model_animations_start(void);
void model_animations_new_map(void);
void model_animations_dispose_map(void);
void model_animations_dispose(void);

definition_globals *model_animation_definitions_record(void);
