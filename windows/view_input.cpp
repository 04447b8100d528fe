// view_input.cpp: keys and mouse of the 3D view to held actions and scales.

#include "view_input.h"

#include "input/action_queue.h"
#include "input/input.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>

// Turns keys, wheel turns and middle-button drags into a bit mask of held actions and five speed
// scales for the input layer. The event functions only record what happened in one static record,
// then call view_input_update, which rebuilds the mask and scales from that record and hands them
// over. Wheel and drag holds carry an end time that is tested only there, so it must also be
// called when no events arrive, or a zoom would go on after its time.
static_assert(sizeof(view_input_state::input_scales) / sizeof(int16_t) == NUMBER_OF_INPUT_SCALES);

enum
{
	NUMBER_OF_KEY_CODES = 256,
	MILLISECONDS_PER_TICK = 1000 / ACTION_QUEUE_TICKS_PER_SECOND,
};

struct view_input_globals
{
	// Keys, not actions, are kept: with W and Up both held, letting go of one
	// still moves forward.
	std::bitset<NUMBER_OF_KEY_CODES> keys_held;

	int wheel_direction; // +1 in, -1 out, 0 none
	int wheel_delta; // since the wheel began turning this way
	int64_t wheel_until;

	bool dragging;
	int drag_x;
	int64_t drag_time;
	int orbit_direction; // +1 right, -1 left, 0 none
	int16_t orbit_scale;
	int64_t orbit_until;

	view_input_state state;
};

static view_input_globals view_input;

static int16_t clamp_scale(int32_t scale)
{
	return static_cast<int16_t>(std::clamp<int32_t>(scale, 0, MAXIMUM_INPUT_SCALE));
}

void view_input_clear(void)
{
	// This also ends a drag in progress: moves are ignored until the middle button is reported
	// down again.
	view_input = {};
	input_set_held_actions(0);
	const int16_t full[NUMBER_OF_INPUT_SCALES] = {INPUT_SCALE_ONE, INPUT_SCALE_ONE, INPUT_SCALE_ONE, INPUT_SCALE_ONE, INPUT_SCALE_ONE};
	input_set_input_scales(full);
	std::copy(full, full + NUMBER_OF_INPUT_SCALES, view_input.state.input_scales);
}

void view_input_key(int key_code, bool pressed, int64_t now)
{
	// Codes outside 1 to 255 are dropped, which keeps the bitset index in range.
	if (key_code > 0 && key_code < NUMBER_OF_KEY_CODES) view_input.keys_held.set(static_cast<size_t>(key_code), pressed);
	view_input_update(now);
}

void view_input_wheel(int angle_delta, int64_t now)
{
	int direction = angle_delta > 0 ? 1 : (angle_delta < 0 ? -1 : 0);
	if (direction != 0)
	{
		// Turning the other way starts over.
		if (direction != view_input.wheel_direction || now >= view_input.wheel_until)
		{
			view_input.wheel_direction = direction;
			view_input.wheel_delta = 0;
		}
		// A wheel without notches sends parts of one, which add up.
		const int most = MAXIMUM_VIEW_INPUT_WHEEL_NOTCHES * VIEW_INPUT_WHEEL_NOTCH;
		// A large negative turn is capped before it is negated, since negating the lowest int
		// would overflow: -1000 gives 480, -60 gives 60.
		int magnitude = angle_delta > 0 ? std::min(angle_delta, most) : (angle_delta < -most ? most : -angle_delta);
		view_input.wheel_delta = std::min(view_input.wheel_delta + magnitude, most);
		view_input.wheel_until = now + VIEW_INPUT_WHEEL_HOLD_MILLISECONDS;
	}
	view_input_update(now);
}

void view_input_middle_button(bool pressed, int x, int64_t now)
{
	view_input.dragging = pressed;
	view_input.drag_x = x;
	view_input.drag_time = now;
	// Releasing ends the orbit at once instead of letting its hold run out.
	if (!pressed) view_input.orbit_direction = 0;
	view_input_update(now);
}

void view_input_mouse_move(int x, int64_t now)
{
	// A purely vertical move leaves drag_time alone, so the next horizontal step is measured over
	// the whole time since the last one.
	if (view_input.dragging && x != view_input.drag_x)
	{
		int64_t dx = static_cast<int64_t>(x) - view_input.drag_x;
		// Events closer together than a tick are measured as one tick apart.
		int64_t elapsed = std::max<int64_t>(now - view_input.drag_time, MILLISECONDS_PER_TICK);
		// Multiplying before dividing keeps fractions of a pixel. Four pixels in one tick give 4 *
		// INPUT_SCALE_ONE, and the division by 8 makes that half speed, before mouse sensitivity.
		int64_t pixels_per_tick_256 = std::min<int64_t>(std::abs(dx), INT16_MAX) * MILLISECONDS_PER_TICK * INPUT_SCALE_ONE / elapsed;
		int64_t scale = pixels_per_tick_256 / VIEW_INPUT_ORBIT_FULL_SPEED_PIXELS * input_mouse_sensitivity() / INPUT_SCALE_ONE;
		view_input.orbit_direction = dx > 0 ? 1 : -1;
		// A very slow drag can round down to 0; raising it to 1 keeps the orbit moving. The upper
		// bound is applied before the value is narrowed to 32 bits.
		view_input.orbit_scale = clamp_scale(static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(scale, 1), MAXIMUM_INPUT_SCALE)));
		view_input.orbit_until = now + VIEW_INPUT_ORBIT_HOLD_MILLISECONDS;
		view_input.drag_x = x;
		view_input.drag_time = now;
	}
	view_input_update(now);
}

const view_input_state *view_input_update(int64_t now)
{
	if (view_input.wheel_direction != 0 && now >= view_input.wheel_until) view_input.wheel_direction = 0;
	if (view_input.orbit_direction != 0 && (!view_input.dragging || now >= view_input.orbit_until)) view_input.orbit_direction = 0;

	// The mask starts empty on each pass, so a released key or expired hold needs no separate
	// removal.
	uint32_t actions = 0;
	for (int key = 1; key < NUMBER_OF_KEY_CODES; key++)
	{
		if (!view_input.keys_held.test(static_cast<size_t>(key))) continue;
		int16_t action = input_action_for_key(static_cast<int16_t>(key));
		// Only the observer's actions mean anything in the editor.
		if (action >= 0 && action < NUMBER_OF_OBSERVER_ACTIONS) actions |= 1u << action;
	}
	int32_t fast = view_input.keys_held.test(_key_shift) ? VIEW_INPUT_FAST_FACTOR : 1;

	int16_t *scales = view_input.state.input_scales;
	scales[0] = INPUT_SCALE_ONE;
	if (view_input.orbit_direction != 0)
	{
		actions |= 1u << (view_input.orbit_direction > 0 ? _action_orbit_right : _action_orbit_left);
		scales[0] = view_input.orbit_scale;
	}
	scales[1] = scales[2] = scales[3] = clamp_scale(INPUT_SCALE_ONE * fast);
	scales[4] = INPUT_SCALE_ONE;
	if (view_input.wheel_direction != 0)
	{
		actions |= 1u << (view_input.wheel_direction > 0 ? _action_zoom_in : _action_zoom_out);
		// Less than a full notch still zooms at single speed: a delta of 60 counts as 1, and 300
		// counts as 2.
		int notches = std::max(1, view_input.wheel_delta / VIEW_INPUT_WHEEL_NOTCH);
		scales[4] = clamp_scale(INPUT_SCALE_ONE * notches * fast);
	}
	// Shift is applied last, so it speeds up both a key's orbit and a drag's.
	scales[0] = clamp_scale(scales[0] * fast);

	view_input.state.actions = actions;
	input_set_held_actions(actions);
	input_set_input_scales(scales);
	// The result points into the static record, so the next update overwrites it.
	return &view_input.state;
}
