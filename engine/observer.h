// observer.h: the observer, the camera the 3D view looks through, and its
// physics constants ('obpc', one per game). The action queue's records
// drive it (five axes with inertia), the map's observer edges keep it over
// the map, and each frame asks it for the eye.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "definitions.h"
#include "tag_files/tag_groups.h"
#include "world_types.h"

#include <cstdint>


enum
{
	NUMBER_OF_OBSERVER_AXES = 5,
	OBSERVER_PHYSICS_CONSTANTS_SIZE = 256,
	OBSERVER_START_HEIGHT = 4096,
	OBSERVER_START_PITCH = 60620,
	OBSERVER_MINIMUM_PITCH = 60108,
	OBSERVER_MAXIMUM_PITCH = 60876,
	OBSERVER_MAXIMUM_ZOOM = 65535, // zoom stays within ±this
	NUMBER_OF_OBSERVER_SHAKE_KINDS = 2,
};

// observer_data.shake_kind
enum
{
	_observer_shake_ramp, // swells and dies away over its duration
	_observer_shake_fade, // starts at full strength and fades out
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

// The camera (memory only). position is where the camera stands (z an
// absolute height); the eye a frame uses is derived from it by
// observer_view. Zoom below 0 brings the eye closer along its line of
// sight, above 0 takes it back and up.
struct observer_data
{
	uint16_t flags;
	world_point3d position;
	angle facing;
	angle pitch;
	int32_t zoom;
	int32_t velocities[NUMBER_OF_OBSERVER_AXES + 1]; // the axes, then pitch
	int16_t input_scales[NUMBER_OF_OBSERVER_AXES];   // of the last tick; INPUT_SCALE_ONE = 1.0
	int16_t constants_index;                         // 'obpc' definition, NONE without a game
	world_rectangle2d edge_limits;                   // of the last tick's facing
	int32_t ticks;                                   // applied since the map opened
	int16_t shake_kind;
	int32_t shake_amplitude; // world units
	int32_t shake_duration;  // ticks
	int32_t shake_start_tick;
	uint32_t random_state;   // the shake's own numbers, so frames never disturb the world's
};

// Allocates the record ("couldn't allocate #%d bytes for observer_data."
// halts) and registers the group.
void observer_start(void);
void observer_dispose(void);
// Loads the game's physics constants (the first 'obpc' tag of the store)
// and places the camera at its start: the first observer marker of the
// local player's team (without a team, the last one of team 0), else over
// the map's centre facing 0; "observer physics constants missing." and
// false when there are none.
bool observer_new_map(void);
void observer_dispose_map(void);
// Stands the camera at its start on the loaded map, as a new map does
// (also without a game: the batch tool's pictures start there).
void observer_place_at_start(void);

observer_data *observer_get(void); // null before observer_start

struct action_record;
// One drained action record: the five axes, the edge limits, the
// movements, pitch and zoom, once per tick the record stands for (a
// folded record counts at most 32). Nothing without a game.
void observer_tick(const action_record *record);
// Constrained mode keeps the camera inside the map's observer edges.
void observer_set_constrained(bool constrained);
bool observer_is_constrained(void);
// Moves the camera to stand 6272 units back from (x, y) looking at it,
// keeping its facing where the observer edges allow, else turning it as
// little as they need.
void observer_look_at(int32_t x, int32_t y);
// The camera of one rendered frame: the eye (offset along the line of
// sight by the zoom, following the terrain when the map asks, at least
// 1024 above the ground, inside the map, shaken while shaking) and the
// renderer's yaw and pitch.
void observer_view(world_point3d *position, angle *yaw, angle *pitch);
// Starts a shake of a kind (_observer_shake_...); an amplitude or
// duration <= 0 takes the kind's default (256 units for 240 ticks, 128 for
// 120).
void observer_shake(int16_t kind, int32_t amplitude, int32_t duration);
const observer_physics_constants *observer_get_constants(void); // null without a game
definition_globals *observer_physics_constants_record(void);
