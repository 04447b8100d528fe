// observer.cpp: the observer record and its physics constants.
#include "observer.h"

#include "tag_files/tag_files.h"
#include "world/world_definitions.h"

#include <cstdlib>

const byte_swap_code observer_physics_constants_codes[] = {_begin_bs_array, 1, _begin_bs_array, NUMBER_OF_OBSERVER_AXES * 6, _4byte,
	_end_bs_array, 136, _end_bs_array};

static bool observer_constants_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	const observer_physics_constants *constants = static_cast<const observer_physics_constants *>(data);
	for (const observer_axis_constants &axis : constants->axes)
	{
		// Negative numbers would turn the axis update's limits around.
		if (axis.negative_maximum < 0 || axis.negative_acceleration < 0 || axis.negative_deceleration < 0 || axis.positive_maximum < 0 ||
			axis.positive_acceleration < 0 || axis.positive_deceleration < 0)
		{
			RECORD_ERROR(_error_data_corrupted, "observer physics constants hold a negative value.");
			return false;
		}
	}
	return true;
}

struct observer_globals
{
	definition_globals constants;
	observer_data *observer;
};

static observer_globals observer_module = {
	{"observer physics constants", OBSERVER_PHYSICS_CONSTANTS_GROUP_TAG, 1, 1, OBSERVER_PHYSICS_CONSTANTS_SIZE, nullptr,
		observer_constants_postprocess, nullptr, 0, observer_physics_constants_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	nullptr,
};

static void observer_reset(void)
{
	observer_data *observer = observer_module.observer;
	*observer = {};
	observer->flags = FLAG(_observer_at_rest_bit) | FLAG(_observer_constrained_bit);
	observer->position.z = OBSERVER_START_HEIGHT;
	observer->pitch = OBSERVER_START_PITCH;
	observer->constants_index = NONE;
}

void observer_start(void)
{
	if (!observer_module.observer)
	{
		observer_module.observer = static_cast<observer_data *>(calloc(1, sizeof(observer_data)));
		if (!observer_module.observer)
		{
			RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for observer_data.", static_cast<int>(sizeof(observer_data)));
			return;
		}
	}
	observer_reset();
	definitions_start(&observer_module.constants);
}

void observer_dispose(void)
{
	free(observer_module.observer);
	observer_module.observer = nullptr;
}

bool observer_new_map(void)
{
	definitions_new_map(&observer_module.constants);
	if (!VCHECK(observer_module.observer)) return false;
	observer_reset();

	tag_info filter;
	tag_info_new_filter(&filter);
	filter.group_tag = OBSERVER_PHYSICS_CONSTANTS_GROUP_TAG;
	int32_t tag_index = NONE;
	int16_t index = NONE;
	if (tag_file_query(&filter, &tag_index, 1) == 1) index = definitions_get(&observer_module.constants, tag_file_get_subgroup_tag(tag_index));
	if (index == NONE)
	{
		RECORD_ERROR(_error_data_missing, "observer physics constants missing.");
		return false;
	}
	observer_module.observer->constants_index = index;
	return true;
}

void observer_dispose_map(void)
{
	definitions_dispose_map(&observer_module.constants);
	if (observer_module.observer) observer_reset();
}

observer_data *observer_get(void)
{
	return observer_module.observer;
}

const observer_physics_constants *observer_get_constants(void)
{
	if (!observer_module.observer) return nullptr;
	return static_cast<const observer_physics_constants *>(
		definitions_loaded(&observer_module.constants, observer_module.observer->constants_index));
}

definition_globals *observer_physics_constants_record(void)
{
	return &observer_module.constants;
}

// The camera's movement is being built; until then it stays where it starts.
void observer_tick(const action_record *)
{
}

void observer_set_constrained(bool constrained)
{
	observer_data *observer = observer_module.observer;
	if (!observer) return;
	SET_FLAG(observer->flags, _observer_constrained_bit, constrained);
}

bool observer_is_constrained(void)
{
	return observer_module.observer && TEST_FLAG(observer_module.observer->flags, _observer_constrained_bit);
}

void observer_look_at(int32_t x, int32_t y)
{
	observer_data *observer = observer_module.observer;
	if (!observer) return;
	observer->position.x = x;
	observer->position.y = y;
}

void observer_view(world_point3d *position, angle *yaw, angle *pitch)
{
	const observer_data *observer = observer_module.observer;
	if (!observer) return;
	*position = observer->position;
	*yaw = observer->facing;
	*pitch = observer->pitch;
}
