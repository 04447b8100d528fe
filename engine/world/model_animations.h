// model_animations.h: model animation definitions ('anim') and the "model
// animation" data array.
#pragma once

#include "../definitions.h"
#include "../world_types.h"

void model_animations_start(void);
void model_animations_new_map(void);
void model_animations_dispose_map(void);
void model_animations_dispose(void);

definition_globals *model_animation_definitions_record(void);

// How a placed model animation shows its model at one of its frames: the
// model definition, where it stands and which way it faces. The model keeps
// one pose through the frames. False (nothing set) for an object that is no
// model animation, a frame outside its frames or a definition without a
// model.
struct model_animation_pose
{
	int16_t model_index;
	world_point3d position;
	angle facing;
};
bool model_animation_pose_at(int16_t object_index, int16_t frame, model_animation_pose *pose);
