// observer.h: the observer, the camera the 3D view looks through, and its
// physics constants ('obpc', one per game). The camera's movement comes
// with the editor camera; this is its lifecycle and record.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "definitions.h"
#include "world_types.h"

#include <cstdint>

#define OBSERVER_PHYSICS_CONSTANTS_GROUP_TAG FOUR_CHARACTER_CODE('o', 'b', 'p', 'c')

enum
{
	NUMBER_OF_OBSERVER_AXES = 5,
	OBSERVER_PHYSICS_CONSTANTS_SIZE = 256,
	OBSERVER_START_HEIGHT = 4096,
	OBSERVER_START_PITCH = 60620,
	OBSERVER_MINIMUM_PITCH = 60108,
	OBSERVER_MAXIMUM_PITCH = 60876,
};

// The driven axes, in the order of their action pairs.
enum
{
	_observer_axis_orbit,   // actions 0, 1
	_observer_axis_along,   // actions 2 (forward), 3
	_observer_axis_turn,    // actions 4, 5
	_observer_axis_across,  // actions 6, 7
	_observer_axis_zoom,    // actions 8, 9
};

// observer_data.flags
enum
{
	_observer_at_rest_bit,
	_observer_constrained_bit,
	_observer_shaking_bit,
	NUMBER_OF_OBSERVER_FLAGS
};

struct observer_axis_constants
{
	int32_t negative_maximum;
	int32_t negative_acceleration;
	int32_t negative_deceleration; // decay of a negative velocity
	int32_t positive_maximum;
	int32_t positive_acceleration;
	int32_t positive_deceleration;
};

/* observer physics constants ('obpc', version 1, 256 bytes)
   offset size meaning
      0  120  axes: per driven axis (orbit, along, turn, across, zoom) six
              i32: negative maximum, negative acceleration, deceleration from
              negative, positive maximum, positive acceleration,
              deceleration from positive
    120  136  unused
   description: array of 30 _4byte, 136 */
struct observer_physics_constants
{
	observer_axis_constants axes[NUMBER_OF_OBSERVER_AXES];
	uint8_t unused[136];
};
static_assert(sizeof(observer_physics_constants) == OBSERVER_PHYSICS_CONSTANTS_SIZE);

extern const byte_swap_code observer_physics_constants_codes[];

// The camera (memory only).
struct observer_data
{
	uint16_t flags;
	world_point3d position;
	angle facing;
	angle pitch;
	int32_t zoom;
	int32_t velocities[NUMBER_OF_OBSERVER_AXES + 1]; // the axes, then pitch
	int16_t constants_index;                         // 'obpc' definition, NONE without a game
};

// Allocates the record ("couldn't allocate #%d bytes for observer_data."
// halts) and registers the group.
void observer_start(void);
void observer_dispose(void);
// Loads the game's physics constants (the first 'obpc' tag of the store)
// and places the camera at its start; "observer physics constants
// missing." and false when there are none.
bool observer_new_map(void);
void observer_dispose_map(void);

observer_data *observer_get(void); // null before observer_start

struct action_record;
// One drained action record: the five axes, the edge limits, the
// movements, pitch and zoom.
void observer_tick(const action_record *record);
// Constrained mode keeps the camera inside the map's observer edges.
void observer_set_constrained(bool constrained);
bool observer_is_constrained(void);
// Moves the camera to look at (x, y), keeping its facing where the edges allow.
void observer_look_at(int32_t x, int32_t y);
// The camera of one rendered frame: the eye's position and the renderer's
// yaw and pitch.
void observer_view(world_point3d *position, angle *yaw, angle *pitch);
const observer_physics_constants *observer_get_constants(void); // null without a game
definition_globals *observer_physics_constants_record(void);
