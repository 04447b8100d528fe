// objects.cpp: object definitions, the world objects and the world's clock
// and random numbers.
#include "objects.h"

#include "wind.h"
#include "world_definitions.h"
#include "../data_capacities.h"

// Holds the objects of the running game together with the world's clock and random numbers.
// world_object_new copies a placement into a free slot, and world_update then ages the objects,
// steps their idle frames, moves the wind and advances the clock. An array count of NONE means
// that no game is running, and the object functions test it before touching a slot. Object
// definitions are checked and their collection references resolved as they load. Placing an
// animated object draws from the same random sequence as the simulation, so the order of
// placements affects later draws.
static bool object_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	object_definition *object = static_cast<object_definition *>(data);
	// Counts outside the table would index past the sequences.
	if (object->permutation_count < 0 || object->permutation_count > MAXIMUM_OBJECT_PERMUTATIONS)
	{
		RECORD_ERROR(_error_data_corrupted, "object has #%d permutations (at most #%d).", object->permutation_count, MAXIMUM_OBJECT_PERMUTATIONS);
		return false;
	}
	return definition_reference_resolve(COLLECTION_REFERENCE_GROUP_TAG, object->collection_reference, &object->collection_reference_index);
}

static void object_dependencies(definition_globals *, int32_t, void *data, definition_add_procedure add)
{
	definition_reference_add(add, COLLECTION_REFERENCE_GROUP_TAG, static_cast<const object_definition *>(data)->collection_reference);
}

struct object_globals
{
	definition_globals definitions;
	data_array array;
	int32_t time;
	// The seed as set, kept apart from random_state so that world_random_seed can still report it
	// after numbers have been drawn.
	uint32_t seed;
	uint32_t random_state;
};

static object_globals object_module = {
	{"object", OBJECT_DEFINITION_GROUP_TAG, 1, MAXIMUM_OBJECT_DEFINITIONS, sizeof(object_definition), object_dependencies, object_postprocess,
		nullptr, 0, object_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	{"object", MAXIMUM_OBJECTS, WORLD_OBJECT_SIZE, 0},
	0,
	DEFAULT_RANDOM_SEED,
	DEFAULT_RANDOM_SEED,
};

void objects_start(void)
{
	definitions_start(&object_module.definitions);
	world_array_start(&object_module.array);
}

void objects_new_map(void)
{
	definitions_new_map(&object_module.definitions);
	world_array_new_map(&object_module.array);
	// Only the clock starts over here. The seed and random_state carry on from the last map until
	// world_set_random_seed is called.
	object_module.time = 0;
}

void objects_dispose_map(void)
{
	definitions_dispose_map(&object_module.definitions);
	world_array_dispose_map(&object_module.array);
	object_module.time = 0;
}

int16_t world_object_new(const world_object_placement *placement)
{
	if (!VCHECK(placement)) return NONE;
	if (!VASSERT(object_module.array.count != NONE, "no game is running")) return NONE;
	if (placement->kind < 0 || placement->kind >= NUMBER_OF_OBJECT_KINDS)
	{
		RECORD_ERROR(_error_data_corrupted, "can't place an object of kind #%d.", placement->kind);
		return NONE;
	}
	int16_t index = datum_new(&object_module.array);
	if (index == NONE)
	{
		RECORD_ERROR(_error_array_full, "there are no more free objects (#%d in use).", object_module.array.total_count);
		return NONE;
	}
	world_object *object = static_cast<world_object *>(datum_get(&object_module.array, index));
	object->kind = placement->kind;
	object->group_tag = placement->group_tag;
	object->definition_index = placement->definition_index;
	object->position = placement->position;
	object->facing = placement->facing;
	object->team = placement->team;
	object->permutation = placement->permutation;
	object->collection_reference_index = placement->collection_reference_index;
	object->sequence = placement->sequence;
	// Kept at 1 or more because world_update and the starting frame take remainders by it; a
	// placement's 0 becomes 1.
	object->frame_count = placement->frame_count > 1 ? placement->frame_count : 1;
	object->marker_identifier = placement->marker_identifier;
	for (int axis = 0; axis < 3; axis++) object->vector[axis] = placement->vector[axis];
	object->tilt = placement->tilt;
	object->drawing_style = placement->drawing_style;
	// Only the placement's own marks pass; the rest are the world's.
	const uint16_t placed_marks = FLAG(_object_editor_bit) | FLAG(_object_sound_source_bit) | FLAG(_object_drawn_invisible_bit);
	object->flags = static_cast<uint16_t>(placement->flags & placed_marks);
	object->editor_flags = 0;
	// Set from the frame count alone, whatever the placement's flags say, so world_update never
	// steps a still object.
	SET_FLAG(object->flags, _object_animates_bit, object->frame_count > 1);
	// Units of one kind standing side by side should not idle in step.
	object->frame = object->frame_count > 1 ? static_cast<int16_t>(world_random() % object->frame_count) : 0;
	return index;
}

void world_object_delete(int16_t object_index)
{
	if (!world_object_get(object_index))
	{
		VASSERT(false, "deleting an object that is not in the world");
		return;
	}
	datum_delete(&object_module.array, object_index);
}

world_object *world_object_get(int16_t object_index)
{
	// The range is tested here so that callers can pass NONE or any other stray index and get
	// null.
	if (object_module.array.count == NONE || object_index < 0 || object_index >= object_module.array.maximum_count) return nullptr;
	return static_cast<world_object *>(datum_try_and_get(&object_module.array, object_index));
}

int16_t world_object_next(int16_t object_index)
{
	// Without a game a walk ends at once, so loops need no test of their own.
	if (object_module.array.count == NONE) return NONE;
	return data_next_index(&object_module.array, object_index);
}

int16_t world_object_count(void)
{
	if (object_module.array.count == NONE) return 0;
	return object_module.array.total_count;
}

void world_update(int32_t ticks)
{
	if (ticks <= 0 || object_module.array.count == NONE) return;
	for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
	{
		world_object *object = world_object_get(index);
		object->ticks_alive += ticks;
		if (!TEST_FLAG(object->flags, _object_animates_bit)) continue;
		// Leftover ticks carry over, so the pace doesn't depend on how ticks are grouped. At frame
		// 3 of 4 with 1 tick left over, 2 more make 3: one frame on, which wraps to 0, and 1 tick
		// stays.
		int32_t elapsed = object->animation_ticks + ticks;
		object->frame = static_cast<int16_t>((object->frame + elapsed / OBJECT_TICKS_PER_FRAME) % object->frame_count);
		object->animation_ticks = elapsed % OBJECT_TICKS_PER_FRAME;
	}
	// Runs before the clock moves, so world_time still gives the start of this step while the wind
	// updates.
	wind_update(ticks);
	object_module.time += ticks;
}

int32_t world_time(void)
{
	return object_module.time;
}

void world_set_random_seed(uint32_t seed)
{
	// Setting a seed also restarts the sequence, so the same seed gives the same draws again. A
	// seed of 0 is stored as the default, and world_random_seed then reports the default.
	object_module.seed = seed ? seed : static_cast<uint32_t>(DEFAULT_RANDOM_SEED);
	object_module.random_state = object_module.seed;
}

uint32_t world_random_seed(void)
{
	return object_module.seed;
}

// A 32-bit linear congruential step; the high half is the least regular.
uint16_t world_random(void)
{
	// Unsigned arithmetic wraps at 32 bits, which the step relies on. Each call changes the shared
	// state, so an extra draw anywhere shifts all later ones.
	object_module.random_state = object_module.random_state * 1664525u + 1013904223u;
	return static_cast<uint16_t>(object_module.random_state >> 16);
}

definition_globals *object_definitions_record(void)
{
	return &object_module.definitions;
}
