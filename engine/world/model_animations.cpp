// model_animations.cpp: model animation definitions and their array.
#include "model_animations.h"

#include "objects.h"
#include "world_definitions.h"
#include "../data_capacities.h"

// Loads model animation definitions and answers which model a placed animation shows at a given
// frame, where it stands and which way it faces. Postprocessing turns the definition's model tag
// into a definition index, and model_animation_pose_at later reads that index together with the
// world object's own position and facing. Definitions and array share one static record whose
// lifecycle functions pass each step to both.
enum
{
	MODEL_ANIMATION_SLOT_SIZE = 44,
};

static bool model_animation_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	model_animation_definition *animation = static_cast<model_animation_definition *>(data);
	// The address of loaded maps is never taken from the file.
	animation->shadow_maps = 0;
	// Zero frames pass here, but such an animation never yields a pose, since
	// model_animation_pose_at then finds every frame out of range.
	if (animation->frame_count < 0)
	{
		RECORD_ERROR(_error_data_corrupted, "model animation has #%d frames.", animation->frame_count);
		return false;
	}
	// The index is written into the record itself, and a model that can't be resolved fails the
	// whole definition.
	return definition_reference_resolve(MODEL_DEFINITION_GROUP_TAG, animation->model, &animation->model_index);
}

static void model_animation_dependencies(definition_globals *, int32_t, void *data, definition_add_procedure add)
{
	definition_reference_add(add, MODEL_DEFINITION_GROUP_TAG, static_cast<const model_animation_definition *>(data)->model);
}

struct model_animation_globals
{
	definition_globals definitions;
	data_array array;
};

static model_animation_globals model_animation_module = {
	{"model animation", MODEL_ANIMATION_DEFINITION_GROUP_TAG, 1, MAXIMUM_MODEL_ANIMATION_DEFINITIONS, sizeof(model_animation_definition),
		model_animation_dependencies, model_animation_postprocess, nullptr, 0, model_animation_definition_codes,
		DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"model animation", MAXIMUM_MODEL_ANIMATIONS, MODEL_ANIMATION_SLOT_SIZE, 0},
};

void model_animations_start(void)
{
	definitions_start(&model_animation_module.definitions);
	world_array_start(&model_animation_module.array);
}

void model_animations_new_map(void)
{
	definitions_new_map(&model_animation_module.definitions);
	world_array_new_map(&model_animation_module.array);
}

void model_animations_dispose_map(void)
{
	definitions_dispose_map(&model_animation_module.definitions);
	world_array_dispose_map(&model_animation_module.array);
}

void model_animations_dispose(void)
{
	world_array_dispose(&model_animation_module.array);
}

definition_globals *model_animation_definitions_record(void)
{
	return &model_animation_module.definitions;
}

bool model_animation_pose_at(int16_t object_index, int16_t frame, model_animation_pose *pose)
{
	const world_object *object = world_object_get(object_index);
	// The kind is checked first because definition_index counts within the cache of the object's
	// own group; another kind's index would pick an unrelated animation.
	if (!object || object->kind != _object_kind_model_animation) return false;
	const model_animation_definition *animation =
		static_cast<const model_animation_definition *>(definitions_get_pointer(&model_animation_module.definitions, object->definition_index));
	// With 8 frames, 0 to 7 are accepted and 8 is refused. Every test comes before the first
	// write, so pose is untouched on failure.
	if (!animation || frame < 0 || frame >= animation->frame_count || animation->model_index == NONE) return false;
	pose->model_index = animation->model_index;
	pose->position = object->position;
	pose->facing = object->facing;
	return true;
}
