// observer_camera.h: the camera's arithmetic over a given map and given
// constants. observer.cpp runs it on the loaded map and its 'obpc'
// definition; the tests and the fuzz harness run it on maps of their own.
#pragma once

#include "mesh_file.h"
#include "observer.h"

#include <cstdint>

struct action_record;

enum
{
	OBSERVER_LOOK_AHEAD = 6272,         // the point the camera looks at, ahead of it
	OBSERVER_SLOWING_DISTANCE = 512,    // constrained movement slows over the last cell
	OBSERVER_MINIMUM_EDGE_LIMIT = 2048, // no limit comes nearer the map's side
	OBSERVER_WIDE_EDGE_CELLS = 4,       // wider edges give way when facing away
	OBSERVER_MINIMUM_CLEARANCE = 1024,  // the eye above the ground under it
	OBSERVER_TERRAIN_HEIGHT = 4096,     // a following camera above the smoothed ground
	OBSERVER_SMOOTHING_RADIUS = 6,      // 13 × 13 points
	OBSERVER_REST_TURNING = 365,
	OBSERVER_REST_MOVEMENT = 69,        // |dx| + |dy| of a movement
	MAXIMUM_OBSERVER_TICKS_PER_RECORD = 32,
	MAXIMUM_OBSERVER_VELOCITY = 1 << 20, // whatever the constants say
	// The eye moves along its line of sight by zoom / 8 inward (up to 8192)
	// and zoom / 4 outward (up to 16384): from close over the units to an
	// overview of some 30 cells.
	OBSERVER_ZOOM_IN_SHIFT = 3,
	OBSERVER_ZOOM_OUT_SHIFT = 2,
	OBSERVER_DEFAULT_RAMP_AMPLITUDE = 256,
	OBSERVER_DEFAULT_RAMP_DURATION = 240,
	OBSERVER_DEFAULT_FADE_AMPLITUDE = 128,
	OBSERVER_DEFAULT_FADE_DURATION = 120,
};

// mesh_header.flags: the camera follows the smoothed terrain.
#define MESH_OBSERVER_FOLLOWS_TERRAIN_FLAG 0x4000000u

// The map as the camera sees it.
struct observer_map
{
	int32_t width, height;          // mesh points; 0 without a map
	int16_t edge_left, edge_right;  // observer edges, cells (negative counts as 0)
	int16_t edge_top, edge_bottom;
	uint32_t flags;                 // mesh_header.flags
	const mesh_cell *cells;         // width × height, row-major; null: flat ground at 0
};

// The loaded map (an empty one without a map).
void observer_map_of_mesh(observer_map *map);

// The constrained area for a facing: minimum x, y and maximum x, y; an area
// the edges leave empty collapses onto its middle.
world_rectangle2d observer_edge_limits(const observer_map *map, angle facing);

// One axis for one tick: the velocity after the negative and positive
// actions with the input scale (INPUT_SCALE_ONE = 1.0, below 0 counts as 0).
int32_t observer_axis_update(int32_t velocity, const observer_axis_constants *constants, bool negative, bool positive, int32_t input_scale);

// Stands the camera at (x, y) (inside the map) facing facing, at the start
// height and pitch, with every velocity 0.
void observer_place(observer_data *observer, const observer_map *map, world_distance x, world_distance y, angle facing);

// The record's tick (once per tick the record stands for), look at and view.
void observer_advance(observer_data *observer, const observer_physics_constants *constants, const observer_map *map, const action_record *record);
void observer_look_at_point(observer_data *observer, const observer_map *map, int32_t x, int32_t y);
void observer_view_of(observer_data *observer, const observer_map *map, world_point3d *position, angle *yaw, angle *pitch);

// The terrain-following ground at (x, y): the largest of the weighted 13 × 13
// heights around each of the four surrounding points, blended bilinearly.
int32_t observer_smoothed_height(const observer_map *map, world_distance x, world_distance y);
// The highest corner (ground or media surface) of the cell under (x, y).
int32_t observer_ground_under(const observer_map *map, world_distance x, world_distance y);
