// observer.cpp: the observer record and its physics constants.
#include "observer.h"

#include "observer_camera.h"

#include "markers.h"
#include "mesh.h"
#include "input/action_queue.h"
#include "tag_files/tag_files.h"
#include "world/players.h"
#include "world/trigonometry.h"
#include "world/world_definitions.h"

#include <cmath>
#include <cstdlib>

// Keeps one camera record for the game and turns player actions into its movement and its final
// eye position. The record is allocated by observer_start, put back to defaults at map changes,
// and driven only once observer_new_map has found its physics constants. The public calls fetch
// that record, take a fresh snapshot of the mesh's size, edges and cells, and hand both to the
// arithmetic in the second half. Ticks change the stored velocities, position and facing. Terrain
// height, zoom and shake are added only when a view is asked for, so they never build up in the
// stored position.
enum
{
	OBSERVER_RANDOM_SEED = 0x6F627372, // any non-zero start; the shake is the same every run
};

// Six four-byte values are swapped for each axis, the same six limits that the postprocess checks,
// so this list must change together with the layout of the constants.
const byte_swap_code observer_physics_constants_codes[] = {_begin_bs_array, 1, _begin_bs_array, NUMBER_OF_OBSERVER_AXES * 6, _4byte,
	_end_bs_array, 136, _end_bs_array};

// Stops at the first axis with a negative value. Zero passes: an axis whose six values are all 0
// simply never gains speed.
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

// The observer pointer is null before observer_start, after observer_dispose and when allocation
// fails, so the public calls test it before use. The constants record is static and exists the
// whole time.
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

// Needs an allocated record, which callers check first. Everything is zeroed before the non-zero
// defaults go in, so a new field starts at 0 unless it is set here. Constrained mode comes back on
// with each reset.
static void observer_reset(void)
{
	observer_data *observer = observer_module.observer;
	*observer = {};
	observer->flags = FLAG(_observer_at_rest_bit) | FLAG(_observer_constrained_bit);
	observer->position.z = OBSERVER_START_HEIGHT;
	observer->pitch = OBSERVER_START_PITCH;
	// Zeroing alone would leave index 0, which is not the same as having no constants.
	observer->constants_index = NONE;
	for (int16_t &scale : observer->input_scales) scale = INPUT_SCALE_ONE;
	observer->random_state = OBSERVER_RANDOM_SEED;
}

// The first observer marker of the local player's team; without a team the
// last one of team 0. Null when none qualifies.
static const marker_data *start_marker(void)
{
	int16_t team = local_player_team();
	const marker_data *found = nullptr;
	marker_iterator iterator;
	marker_iterator_new(&iterator, _marker_observer, NONE, NONE);
	for (const marker_data *marker; (marker = marker_iterator_next(&iterator)) != nullptr;)
	{
		const marker_palette_entry *entry = marker_palette_entry_at(_marker_observer, marker->palette_index);
		if (!entry) continue;
		if (team != NONE)
		{
			if (entry->team == team) return marker;
		}
		else if (entry->team == 0)
		{
			found = marker;
		}
	}
	return found;
}

// Calling it again keeps the existing allocation and only resets its contents. When allocation
// fails it returns before the trigonometry and definitions are started, and the pointer stays
// null.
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
	trigonometry_start();
	definitions_start(&observer_module.constants);
}

void observer_dispose(void)
{
	free(observer_module.observer);
	observer_module.observer = nullptr;
}

// Returns true only with constants found and the camera placed. The reset comes before the lookup,
// so after a failure the constants index is still NONE rather than one from the previous map.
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
	observer_place_at_start();
	return true;
}

// Uses the mesh as it is now, so the mesh and markers have to be in place first. Without a
// suitable marker the camera goes to the middle facing angle 0: a map 64 points wide gives x = 64
// × 256 = 16384.
void observer_place_at_start(void)
{
	observer_data *observer = observer_module.observer;
	if (!observer) return;
	observer_map map;
	observer_map_of_mesh(&map);
	if (const marker_data *marker = start_marker())
	{
		observer_place(observer, &map, marker->location.x, marker->location.y, marker->facing);
	}
	else
	{
		observer_place(observer, &map, map.width * (WORLD_ONE / 2), map.height * (WORLD_ONE / 2), 0);
	}
}

// The reset also drops the constants index, which would otherwise still refer to definitions just
// disposed of.
void observer_dispose_map(void)
{
	definitions_dispose_map(&observer_module.constants);
	if (observer_module.observer) observer_reset();
}

observer_data *observer_get(void)
{
	return observer_module.observer;
}

// The pointer is looked up through the stored index at each call instead of being kept, so no old
// pointer survives a map change.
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

// Does nothing without a record, constants or actions. The mesh snapshot is rebuilt for each call,
// so changed edges or flags take effect on the next tick.
void observer_tick(const action_record *record)
{
	observer_data *observer = observer_module.observer;
	const observer_physics_constants *constants = observer_get_constants();
	if (!observer || !constants || !VCHECK(record)) return;
	observer_map map;
	observer_map_of_mesh(&map);
	observer_advance(observer, constants, &map, record);
}

// Only switches the mode. A camera standing past a limit stays there until it next moves toward
// that side, when approach_scale puts it back.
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
	observer_map map;
	observer_map_of_mesh(&map);
	observer_look_at_point(observer, &map, x, y);
}

// Not a pure read: while a shake runs, each call draws new random offsets, so two calls in the
// same tick can give different positions.
void observer_view(world_point3d *position, angle *yaw, angle *pitch)
{
	observer_data *observer = observer_module.observer;
	if (!observer || !VCHECK(position && yaw && pitch)) return;
	observer_map map;
	observer_map_of_mesh(&map);
	observer_view_of(observer, &map, position, yaw, pitch);
}

// An amplitude or duration of 0 or less selects the default for that kind. A new shake replaces a
// running one, since there is a single set of shake fields and its start is moved to the current
// tick.
void observer_shake(int16_t kind, int32_t amplitude, int32_t duration)
{
	observer_data *observer = observer_module.observer;
	if (!observer || !VCHECK(kind >= 0 && kind < NUMBER_OF_OBSERVER_SHAKE_KINDS)) return;
	bool ramp = kind == _observer_shake_ramp;
	observer->shake_kind = kind;
	observer->shake_amplitude = amplitude > 0 ? amplitude : (ramp ? OBSERVER_DEFAULT_RAMP_AMPLITUDE : OBSERVER_DEFAULT_FADE_AMPLITUDE);
	observer->shake_duration = duration > 0 ? duration : (ramp ? OBSERVER_DEFAULT_RAMP_DURATION : OBSERVER_DEFAULT_FADE_DURATION);
	observer->shake_start_tick = observer->ticks;
	SET_FLAG(observer->flags, _observer_shaking_bit, true);
}

// The camera's arithmetic ---------------------------------------------------------

static int64_t clamp64(int64_t value, int64_t minimum, int64_t maximum)
{
	return value < minimum ? minimum : value > maximum ? maximum : value;
}

// numerator / TRIGONOMETRIC_ONE, rounded to nearest (half away from 0).
static int64_t trig_scale(int64_t numerator)
{
	// Integer division cuts toward 0, so negative numerators are rounded by magnitude and then
	// negated. Equal movements in opposite directions therefore come out the same size.
	return numerator >= 0 ? (numerator + TRIGONOMETRIC_ONE / 2) / TRIGONOMETRIC_ONE : -((-numerator + TRIGONOMETRIC_ONE / 2) / TRIGONOMETRIC_ONE);
}

// For 65 points this is 65 × 512 − 513 = 32767, one unit short of the last point at 32768. Such a
// position lies in cell 63, so the next point, 64, still exists for height lookups.
static int32_t map_maximum(int32_t points)
{
	return points * WORLD_ONE - (WORLD_ONE + 1);
}

// Keeps a point inside the map (0 … size × 512 − 513); nothing without a map.
static world_distance clamp_to_map(int64_t value, int32_t points)
{
	if (points <= 0) return static_cast<world_distance>(clamp64(value, INT32_MIN, INT32_MAX));
	return static_cast<world_distance>(clamp64(value, 0, map_maximum(points)));
}

void observer_map_of_mesh(observer_map *map)
{
	*map = {};
	const mesh_header *header = mesh_get_header();
	// Without a mesh the snapshot stays all zero. Width and height of 0 turn off clamping to the
	// map, and null cells make the height functions return 0.
	if (!header || !mesh_cells()) return;
	map->width = mesh_width();
	map->height = mesh_height();
	map->edge_left = header->observer_edge_left;
	map->edge_right = header->observer_edge_right;
	map->edge_top = header->observer_edge_top;
	map->edge_bottom = header->observer_edge_bottom;
	map->flags = header->flags;
	map->cells = mesh_cells();
}

// Distance in world units to keep from one side, where direction is the angle that points at that
// side. For wide edges the cosine term takes off nothing when facing the side, one look-ahead
// distance when sideways to it and two when facing away.
static int32_t side_limit(int16_t edge, angle facing, angle direction)
{
	int32_t cells = edge > 0 ? edge : 0;
	int32_t limit = cells * WORLD_ONE;
	if (cells > OBSERVER_WIDE_EDGE_CELLS)
	{
		// Facing away from a side, what the camera looks at is further in.
		limit -= static_cast<int32_t>(
			trig_scale(int64_t(OBSERVER_LOOK_AHEAD) * (TRIGONOMETRIC_ONE - cosine(static_cast<angle>(facing - direction)))));
	}
	// The floor applies to narrow and zero edges too, so a constrained camera always keeps at
	// least this distance from a side.
	return limit < OBSERVER_MINIMUM_EDGE_LIMIT ? OBSERVER_MINIMUM_EDGE_LIMIT : limit;
}

// The angles are a full turn in 16 bits: 0 points to +x, 0x4000 to +y, 0x8000 to −x and 0xC000 to
// −y. Since wide edges depend on facing, the result goes stale when the camera turns and has to be
// worked out again.
world_rectangle2d observer_edge_limits(const observer_map *map, angle facing)
{
	world_rectangle2d limits;
	limits.x0 = side_limit(map->edge_left, facing, 0x8000);
	limits.x1 = map->width * WORLD_ONE - side_limit(map->edge_right, facing, 0);
	limits.y0 = side_limit(map->edge_top, facing, 0xC000);
	limits.y1 = map->height * WORLD_ONE - side_limit(map->edge_bottom, facing, 0x4000);
	// Edges wider than the map leave nowhere to stand but the middle.
	if (limits.x0 > limits.x1) limits.x0 = limits.x1 = static_cast<world_distance>((int64_t(limits.x0) + limits.x1) / 2);
	if (limits.y0 > limits.y1) limits.y0 = limits.y1 = static_cast<world_distance>((int64_t(limits.y0) + limits.y1) / 2);
	return limits;
}

// One tick of speed change for one axis. A push to one side accelerates up to that side's maximum;
// both or neither lets the speed run down to 0 without crossing it, so 5 with a deceleration of 8
// becomes 0, not −3. The input scale affects the maximum, not the acceleration: with a maximum of
// 100 at half scale, 45 plus 10 is cut to 50.
int32_t observer_axis_update(int32_t velocity, const observer_axis_constants *constants, bool negative, bool positive, int32_t input_scale)
{
	// A negative scale counts as 0; otherwise the maximum would change sign and the push would
	// drive the axis backward.
	int64_t scale = input_scale > 0 ? input_scale : 0;
	int64_t result = velocity;
	if (positive && !negative)
	{
		int64_t maximum = int64_t(constants->positive_maximum) * scale / INPUT_SCALE_ONE;
		result += constants->positive_acceleration;
		if (result > maximum) result = maximum;
	}
	else if (negative && !positive)
	{
		int64_t minimum = -(int64_t(constants->negative_maximum) * scale / INPUT_SCALE_ONE);
		result -= constants->negative_acceleration;
		if (result < minimum) result = minimum;
	}
	else if (result > 0)
	{
		result -= constants->positive_deceleration;
		if (result < 0) result = 0;
	}
	else if (result < 0)
	{
		result += constants->negative_deceleration;
		if (result > 0) result = 0;
	}
	return static_cast<int32_t>(clamp64(result, -MAXIMUM_OBSERVER_VELOCITY, MAXIMUM_OBSERVER_VELOCITY));
}

// Clamps to the map but not to the edge limits, and stops all movement. Zoom and flags are left as
// they were, so callers that need them changed must do it themselves.
void observer_place(observer_data *observer, const observer_map *map, world_distance x, world_distance y, angle facing)
{
	observer->position = {clamp_to_map(x, map->width), clamp_to_map(y, map->height), OBSERVER_START_HEIGHT};
	observer->facing = facing;
	observer->pitch = OBSERVER_START_PITCH;
	for (int32_t &velocity : observer->velocities) velocity = 0;
	observer->edge_limits = observer_edge_limits(map, facing);
}

// How much of a movement of delta toward a side may go (of 512), with the
// coordinate first put back onto the limit when it lies past it. Movement
// away from the side, or further than 512 from it, goes whole.
static int32_t approach_scale(world_distance *coordinate, int64_t delta, world_distance minimum, world_distance maximum)
{
	int64_t remaining;
	if (delta < 0)
	{
		if (*coordinate < minimum) *coordinate = minimum;
		remaining = int64_t(*coordinate) - minimum;
	}
	else if (delta > 0)
	{
		if (*coordinate > maximum) *coordinate = maximum;
		remaining = int64_t(maximum) - *coordinate;
	}
	else
	{
		// An axis that isn't moving reports full scale, so it can't slow the other one when both
		// share the smaller scale.
		return OBSERVER_SLOWING_DISTANCE;
	}
	return remaining < OBSERVER_SLOWING_DISTANCE ? static_cast<int32_t>(remaining) : OBSERVER_SLOWING_DISTANCE;
}

// delta × scale / 512, rounded away from 0 so a slowed camera still reaches
// its limit, and never further than the limit.
static int64_t scaled_movement(int64_t delta, int32_t scale, world_distance coordinate, world_distance minimum, world_distance maximum)
{
	if (delta == 0) return 0;
	int64_t magnitude = delta < 0 ? -delta : delta;
	// With delta 3 and scale 100, 300 / 512 would cut to 0 and the camera would stall short of the
	// limit; rounding up gives 1. At scale 0 the result is still 0.
	if (scale < OBSERVER_SLOWING_DISTANCE) magnitude = (magnitude * scale + OBSERVER_SLOWING_DISTANCE - 1) / OBSERVER_SLOWING_DISTANCE;
	int64_t room = delta < 0 ? int64_t(coordinate) - minimum : int64_t(maximum) - coordinate;
	if (room < 0) room = 0;
	if (magnitude > room) magnitude = room;
	return delta < 0 ? -magnitude : magnitude;
}

// Moves by (dx, dy) and turns by turn; in constrained mode both parts are
// slowed near the limits (each by its own side, or, with together, both by
// the smaller). Returns |dx| + |dy| as moved.
static int64_t observer_move(observer_data *observer, const observer_map *map, int64_t dx, int64_t dy, int32_t turn, bool together)
{
	world_point3d &position = observer->position;
	// Taken before approach_scale, which may pull the position back onto a limit, so that such a
	// correction counts as movement in the returned distance.
	world_distance old_x = position.x, old_y = position.y;
	if (TEST_FLAG(observer->flags, _observer_constrained_bit))
	{
		const world_rectangle2d &limits = observer->edge_limits;
		int32_t scale_x = approach_scale(&position.x, dx, limits.x0, limits.x1);
		int32_t scale_y = approach_scale(&position.y, dy, limits.y0, limits.y1);
		if (together)
		{
			int32_t scale = scale_x < scale_y ? scale_x : scale_y;
			scale_x = scale_y = scale;
			// The turn shrinks by the same factor as the shift. If only one of them were slowed,
			// the point being orbited would drift out of the view's centre.
			turn = static_cast<int32_t>(int64_t(turn) * scale / OBSERVER_SLOWING_DISTANCE);
		}
		dx = scaled_movement(dx, scale_x, position.x, limits.x0, limits.x1);
		dy = scaled_movement(dy, scale_y, position.y, limits.y0, limits.y1);
	}
	// Applies in free mode as well, so the camera can leave the edge limits but not the map.
	position.x = clamp_to_map(int64_t(position.x) + dx, map->width);
	position.y = clamp_to_map(int64_t(position.y) + dy, map->height);
	observer->facing = static_cast<angle>(observer->facing + turn);
	int64_t moved_x = int64_t(position.x) - old_x, moved_y = int64_t(position.y) - old_y;
	return (moved_x < 0 ? -moved_x : moved_x) + (moved_y < 0 ? -moved_y : moved_y);
}

// The order matters: velocities first, then the turn, then limits for the new facing, and only
// then the movement that uses both. The orbit starts from the position and facing that the
// translation left.
static void observer_one_tick(observer_data *observer, const observer_physics_constants *constants, const observer_map *map, uint32_t actions)
{
	int32_t *velocities = observer->velocities;
	for (int axis = 0; axis < NUMBER_OF_OBSERVER_AXES; axis++)
	{
		// Each axis owns two neighbouring action bits, the even one negative and the odd one
		// positive: axis 1 uses bits 2 and 3.
		bool negative = TEST_FLAG(actions, 2 * axis), positive = TEST_FLAG(actions, 2 * axis + 1);
		velocities[axis] = observer_axis_update(velocities[axis], &constants->axes[axis], negative, positive, observer->input_scales[axis]);
	}
	observer->facing = static_cast<angle>(observer->facing + velocities[_observer_axis_turn]);
	observer->edge_limits = observer_edge_limits(map, observer->facing);

	// The pair's first action, forward, is the along axis's negative side.
	angle facing = observer->facing;
	int64_t forward = -int64_t(velocities[_observer_axis_along]), across = velocities[_observer_axis_across];
	// Rotates the camera's own axes into the map's. At facing 0 forward goes to +x and across to
	// +y; at 0x4000 forward goes to +y and across to −x.
	int64_t dx = trig_scale(forward * cosine(facing) - across * sine(facing));
	int64_t dy = trig_scale(forward * sine(facing) + across * cosine(facing));
	int64_t translated = observer_move(observer, map, dx, dy, 0, false);

	// The orbit swings the camera around the point ahead of it.
	int32_t orbit = velocities[_observer_axis_orbit];
	angle swung = static_cast<angle>(observer->facing + orbit);
	// The point ahead is position + distance × (cos, sin) of the facing, and it must stay put, so
	// the position shifts by the difference between old and new directions. With a distance of
	// 1000, swinging from 0 to 0x4000 moves the camera by (1000, −1000), and both views centre on
	// the same point.
	dx = trig_scale(int64_t(OBSERVER_LOOK_AHEAD) * (cosine(observer->facing) - cosine(swung)));
	dy = trig_scale(int64_t(OBSERVER_LOOK_AHEAD) * (sine(observer->facing) - sine(swung)));
	int64_t orbited = observer_move(observer, map, dx, dy, orbit, true);

	int32_t pitch = observer->pitch + velocities[NUMBER_OF_OBSERVER_AXES];
	observer->pitch = static_cast<angle>(clamp64(pitch, OBSERVER_MINIMUM_PITCH, OBSERVER_MAXIMUM_PITCH));
	int64_t zoom = int64_t(observer->zoom) + velocities[_observer_axis_zoom];
	if (zoom <= -OBSERVER_MAXIMUM_ZOOM || zoom >= OBSERVER_MAXIMUM_ZOOM)
	{
		zoom = clamp64(zoom, -OBSERVER_MAXIMUM_ZOOM, OBSERVER_MAXIMUM_ZOOM);
		// Drops the speed at either end of the range, so reversing the zoom takes effect at once
		// instead of first using up leftover speed.
		velocities[_observer_axis_zoom] = 0;
	}
	observer->zoom = static_cast<int32_t>(zoom);

	int32_t turning = velocities[_observer_axis_turn];
	// Measures distance really moved, so a camera pushing against a limit counts as at rest. Zoom
	// and pitch don't enter into it.
	bool at_rest = turning > -OBSERVER_REST_TURNING && turning < OBSERVER_REST_TURNING && translated < OBSERVER_REST_MOVEMENT &&
		orbited < OBSERVER_REST_MOVEMENT;
	SET_FLAG(observer->flags, _observer_at_rest_bit, at_rest);

	observer->ticks++;
	// A shake of 30 ticks begun at tick 100 is cleared when the count reaches 130.
	if (TEST_FLAG(observer->flags, _observer_shaking_bit) && observer->ticks - observer->shake_start_tick >= observer->shake_duration)
	{
		SET_FLAG(observer->flags, _observer_shaking_bit, false);
	}
}

// Applies the same actions for every tick the record covers; a count below 1 still gives one tick.
// The input scales are copied first because each tick reads them from the observer.
void observer_advance(observer_data *observer, const observer_physics_constants *constants, const observer_map *map, const action_record *record)
{
	for (int axis = 0; axis < NUMBER_OF_OBSERVER_AXES; axis++) observer->input_scales[axis] = record->input_scales[axis];
	// A folded record stands for the ticks the consumer missed; past a
	// second's worth the camera has simply stopped catching up.
	int32_t ticks = record->tick_count < 1 ? 1 : record->tick_count;
	if (ticks > MAXIMUM_OBSERVER_TICKS_PER_RECORD) ticks = MAXIMUM_OBSERVER_TICKS_PER_RECORD;
	for (int32_t tick = 0; tick < ticks; tick++) observer_one_tick(observer, constants, map, record->actions);
}

// Tests whole cells against the plain edges, not the facing-dependent limits that constrain
// movement. Negative edges count as 0.
static bool standpoint_inside(const observer_map *map, int64_t x, int64_t y)
{
	// Rounds down rather than toward 0: x = −1 gives column −1, where plain division would give 0
	// and accept a point outside the map.
	int64_t column = x >= 0 ? x / WORLD_ONE : -((-x + WORLD_ONE - 1) / WORLD_ONE);
	int64_t row = y >= 0 ? y / WORLD_ONE : -((-y + WORLD_ONE - 1) / WORLD_ONE);
	int32_t left = map->edge_left > 0 ? map->edge_left : 0, right = map->edge_right > 0 ? map->edge_right : 0;
	int32_t top = map->edge_top > 0 ? map->edge_top : 0, bottom = map->edge_bottom > 0 ? map->edge_bottom : 0;
	return column >= left && column < map->width - right && row >= top && row < map->height - bottom;
}

// The edges' allowed range of one coordinate in world units; the middle of
// the map when they leave none.
static void allowed_range(int32_t points, int16_t low_edge, int16_t high_edge, int64_t *minimum, int64_t *maximum)
{
	// Both ends are inclusive and match the cells that standpoint_inside accepts. For 64 points
	// with edges of 4 on both sides the range is 2048 to 60 × 512 − 1 = 30719.
	int64_t low = low_edge > 0 ? low_edge : 0, high = high_edge > 0 ? high_edge : 0;
	*minimum = low * WORLD_ONE;
	*maximum = (int64_t(points) - high) * WORLD_ONE - 1;
	if (*minimum > *maximum) *minimum = *maximum = int64_t(points) * (WORLD_ONE / 2);
}

// With no distance to the target there is no direction to compute, so the given facing is kept.
static angle facing_toward(int64_t dx, int64_t dy, angle otherwise)
{
	if (dx == 0 && dy == 0) return otherwise;
	double turns = std::atan2(double(dy), double(dx)) / (2 * world_angle_constants()->pi);
	// atan2 yields −½ to ½ turn; the mask wraps negative angles into 16 bits, so a quarter turn
	// negative, −16384, becomes 0xC000.
	return static_cast<angle>(static_cast<int64_t>(std::lround(turns * NUMBER_OF_ANGLES)) & 0xFFFF);
}

// Looks for a place to stand one look-ahead distance from the target so that it ends up centred,
// preferring the facing closest to the present one. If none of the 32 directions fits inside the
// edges, it stands at the allowed point nearest the target and faces it from there.
void observer_look_at_point(observer_data *observer, const observer_map *map, int32_t x, int32_t y)
{
	angle facing = observer->facing;
	int64_t stand_x = 0, stand_y = 0;
	bool found = false;
	// f, f − 1/32 turn, f + 1/32 turn, … up to half a turn each way.
	for (int step = 0; step < 32 && !found; step++)
	{
		// The halved step grows by one every second try and odd steps go negative: steps 1, 2 and
		// 3 give −2048, 2048 and −4096, and step 31 ends at −32768, half a turn.
		int32_t offset = (step + 1) / 2 * 2048 * (step % 2 ? -1 : 1);
		angle candidate = static_cast<angle>(observer->facing + offset);
		int64_t cx = int64_t(x) - trig_scale(int64_t(OBSERVER_LOOK_AHEAD) * cosine(candidate));
		int64_t cy = int64_t(y) - trig_scale(int64_t(OBSERVER_LOOK_AHEAD) * sine(candidate));
		if (standpoint_inside(map, cx, cy))
		{
			facing = candidate;
			stand_x = cx;
			stand_y = cy;
			found = true;
		}
	}
	if (!found)
	{
		int64_t x0, x1, y0, y1;
		allowed_range(map->width, map->edge_left, map->edge_right, &x0, &x1);
		allowed_range(map->height, map->edge_top, map->edge_bottom, &y0, &y1);
		stand_x = clamp64(x, x0, x1);
		stand_y = clamp64(y, y0, y1);
		facing = facing_toward(int64_t(x) - stand_x, int64_t(y) - stand_y, observer->facing);
	}
	observer_place(observer, map, static_cast<world_distance>(clamp64(stand_x, INT32_MIN, INT32_MAX)),
		static_cast<world_distance>(clamp64(stand_y, INT32_MIN, INT32_MAX)), facing);
	// Only a pulled-back zoom is cleared; one that moves the eye closer is kept.
	if (observer->zoom > 0) observer->zoom = 0;
	// observer_place has just stopped all velocities, so the flag is set here instead of waiting
	// for the next tick to work it out.
	SET_FLAG(observer->flags, _observer_at_rest_bit, true);
}

// Rows are stored one after another. There is no range check, so callers must pass a point inside
// the map.
static int32_t point_height(const observer_map *map, int32_t i, int32_t j)
{
	return map->cells[static_cast<size_t>(j) * map->width + i].height;
}

// e^(−(dx² + dy²)/32) in 1/65536, dx and dy from −6 to 6.
static const int32_t *smoothing_weights(void)
{
	// Filled on the first call and kept afterwards. The centre weighs 65536, meaning 1; four
	// points away along a row it is e^(−½), or 39750.
	static int32_t weights[2 * OBSERVER_SMOOTHING_RADIUS + 1][2 * OBSERVER_SMOOTHING_RADIUS + 1];
	static bool built = false;
	if (!built)
	{
		for (int dy = -OBSERVER_SMOOTHING_RADIUS; dy <= OBSERVER_SMOOTHING_RADIUS; dy++)
		for (int dx = -OBSERVER_SMOOTHING_RADIUS; dx <= OBSERVER_SMOOTHING_RADIUS; dx++)
		{
			weights[dy + OBSERVER_SMOOTHING_RADIUS][dx + OBSERVER_SMOOTHING_RADIUS] =
				static_cast<int32_t>(std::lround(std::exp(-(dx * dx + dy * dy) / 32.0) * 65536.0));
		}
		built = true;
	}
	return &weights[0][0];
}

// Takes the largest weighted height nearby, not an average, so the camera begins to rise before it
// reaches a hill. On ground at 500, a peak of 1000 four points away gives 1000 × 39750 >> 16 =
// 606.
static int32_t smoothed_point_height(const observer_map *map, int32_t i, int32_t j)
{
	const int32_t *weights = smoothing_weights();
	const int32_t size = 2 * OBSERVER_SMOOTHING_RADIUS + 1;
	int64_t best = INT64_MIN;
	for (int32_t dy = -OBSERVER_SMOOTHING_RADIUS; dy <= OBSERVER_SMOOTHING_RADIUS; dy++)
	{
		int32_t row = j + dy;
		if (row < 0 || row >= map->height) continue;
		for (int32_t dx = -OBSERVER_SMOOTHING_RADIUS; dx <= OBSERVER_SMOOTHING_RADIUS; dx++)
		{
			int32_t column = i + dx;
			if (column < 0 || column >= map->width) continue;
			int64_t weighted = int64_t(point_height(map, column, row)) *
				weights[(dy + OBSERVER_SMOOTHING_RADIUS) * size + dx + OBSERVER_SMOOTHING_RADIUS];
			if (weighted > best) best = weighted;
		}
	}
	return static_cast<int32_t>(best >> 16);
}

// Blends the smoothed heights of the cell's four corners by the position within the cell, so the
// camera doesn't jump at cell borders. A quarter of the way along x, between 400 and 800, gives
// 500.
int32_t observer_smoothed_height(const observer_map *map, world_distance x, world_distance y)
{
	if (!map->cells || map->width <= 0 || map->height <= 0) return 0;
	x = clamp_to_map(x, map->width);
	y = clamp_to_map(y, map->height);
	int32_t i = x >> WORLD_ONE_BITS, j = y >> WORLD_ONE_BITS;
	int32_t i1 = i + 1 < map->width ? i + 1 : i, j1 = j + 1 < map->height ? j + 1 : j;
	int64_t fx = x & (WORLD_ONE - 1), fy = y & (WORLD_ONE - 1);
	int64_t top = smoothed_point_height(map, i, j) * (WORLD_ONE - fx) + smoothed_point_height(map, i1, j) * fx;
	int64_t bottom = smoothed_point_height(map, i, j1) * (WORLD_ONE - fx) + smoothed_point_height(map, i1, j1) * fx;
	// Both blends keep their factor of 512 until the single division at the end, so no precision
	// is lost in between.
	int64_t blended = top * (WORLD_ONE - fy) + bottom * fy;
	return static_cast<int32_t>(blended / (WORLD_ONE * WORLD_ONE));
}

// Takes the highest corner of the cell instead of blending, so ground interpolated between the
// corners can't rise above the result. A media surface counts only where its flag is set and it is
// higher than the ground.
int32_t observer_ground_under(const observer_map *map, world_distance x, world_distance y)
{
	if (!map->cells || map->width <= 0 || map->height <= 0) return 0;
	x = clamp_to_map(x, map->width);
	y = clamp_to_map(y, map->height);
	int32_t i = x >> WORLD_ONE_BITS, j = y >> WORLD_ONE_BITS;
	int32_t highest = INT32_MIN;
	for (int32_t row = j; row <= j + 1 && row < map->height; row++)
	for (int32_t column = i; column <= i + 1 && column < map->width; column++)
	{
		const mesh_cell &cell = map->cells[static_cast<size_t>(row) * map->width + column];
		int32_t height = cell.height;
		if (TEST_FLAG(cell.flags, _cell_media_surface_bit) && cell.media_height > height) height = cell.media_height;
		if (height > highest) highest = height;
	}
	return highest;
}

static uint32_t observer_random(observer_data *observer)
{
	// The shifts and XORs below would turn a state of 0 into 0 forever, so the seed takes its
	// place.
	uint32_t state = observer->random_state ? observer->random_state : OBSERVER_RANDOM_SEED;
	state ^= state << 13;
	state ^= state >> 17;
	state ^= state << 5;
	observer->random_state = state;
	return state;
}

// Builds the view from copies of the stored position; in the observer itself only the random state
// changes. Terrain, zoom and shake come first, and the map and ground limits come last so that
// they hold for the final eye position.
void observer_view_of(observer_data *observer, const observer_map *map, world_point3d *position, angle *yaw, angle *pitch)
{
	angle facing = observer->facing;
	int64_t x = observer->position.x, y = observer->position.y, z = observer->position.z;
	if ((map->flags & MESH_OBSERVER_FOLLOWS_TERRAIN_FLAG) && map->cells)
	{
		int64_t ahead_x = x + trig_scale(int64_t(OBSERVER_LOOK_AHEAD) * cosine(facing));
		int64_t ahead_y = y + trig_scale(int64_t(OBSERVER_LOOK_AHEAD) * sine(facing));
		// Height comes from the ground at the point looked at, not beneath the camera, and
		// replaces the stored z entirely.
		z = observer_smoothed_height(map, clamp_to_map(ahead_x, map->width), clamp_to_map(ahead_y, map->height)) + OBSERVER_TERRAIN_HEIGHT;
	}

	// Zoom slides the eye along its line of sight, back (and up) or in.
	int64_t back = observer->zoom < 0 ? -(int64_t(-observer->zoom) >> OBSERVER_ZOOM_IN_SHIFT) : int64_t(observer->zoom) >> OBSERVER_ZOOM_OUT_SHIFT;
	// Splits the slide into a level part, which the facing then divides between x and y, and a
	// vertical part. At pitch 0 all of it is level; with a negative pitch, sliding back raises the
	// eye.
	int64_t level = trig_scale(back * cosine(observer->pitch));
	x -= trig_scale(level * cosine(facing));
	y -= trig_scale(level * sine(facing));
	z -= trig_scale(back * sine(observer->pitch));

	if (TEST_FLAG(observer->flags, _observer_shaking_bit) && observer->shake_duration > 0)
	{
		int64_t elapsed = int64_t(observer->ticks) - observer->shake_start_tick, duration = observer->shake_duration;
		if (elapsed >= 0 && elapsed < duration)
		{
			// A ramp rises to full strength at the middle and falls again, while a fade starts
			// full and only falls. With a duration of 30, the ramp gives 0, 30 and 20 at ticks 0,
			// 15 and 20, and the fade gives 30, 15 and 10.
			int64_t strength = observer->shake_kind == _observer_shake_ramp ? duration - (2 * elapsed - duration < 0 ? duration - 2 * elapsed : 2 * elapsed - duration)
				: duration - elapsed; // of duration
			int64_t amplitude = clamp64(observer->shake_amplitude, 0, WORLD_ONE * 16);
			int64_t *coordinates[] = {&x, &y, &z};
			for (int64_t *coordinate : coordinates)
			{
				// The remainder runs from 0 to twice the amplitude, so an amplitude of 100 gives
				// offsets from −100 to 100. Each coordinate draws its own number.
				int64_t offset = int64_t(observer_random(observer) % uint32_t(2 * amplitude + 1)) - amplitude;
				*coordinate += offset * strength / duration;
			}
		}
	}

	position->x = clamp_to_map(x, map->width);
	position->y = clamp_to_map(y, map->height);
	// Has to follow the clamping of x and y, since the clearance is measured from the ground under
	// the final spot. This keeps zooming in or shaking from pushing the eye below the ground or a
	// media surface.
	int64_t lowest = int64_t(observer_ground_under(map, position->x, position->y)) + OBSERVER_MINIMUM_CLEARANCE;
	position->z = static_cast<world_distance>(clamp64(z < lowest ? lowest : z, INT32_MIN, INT32_MAX));
	*yaw = facing;
	*pitch = observer->pitch;
}
