// view_input.h: the keys and the mouse of the 3D view as the input layer's
// held actions and input scales, which move the observer.
//
// Keys go through the keyboard configuration of the "input" preferences
// (input_action_for_key): by default W and Up forward, S and Down back, A
// and D sideways, Left, Right, Q and E turn; Shift doubles every speed. The
// mouse is not in the configuration: a wheel notch holds a zoom for a few
// ticks (more notches, faster), and a middle-button drag orbits at the speed
// of the drag's horizontal movement.
//
// Times are milliseconds of any steady clock; the caller passes them so that
// the holds expire on the main loop's passes (view_input_update).
#pragma once

#include <cstdint>

enum
{
	// One wheel notch in Qt's angle units (eighths of a degree).
	VIEW_INPUT_WHEEL_NOTCH = 120,
	// A wheel notch holds its zoom this long after the last notch (6 ticks).
	VIEW_INPUT_WHEEL_HOLD_MILLISECONDS = 200,
	MAXIMUM_VIEW_INPUT_WHEEL_NOTCHES = 4,
	// The orbit lets go this long after the drag's last movement.
	VIEW_INPUT_ORBIT_HOLD_MILLISECONDS = 100,
	// Horizontal pixels per tick of drag that orbit at full speed.
	VIEW_INPUT_ORBIT_FULL_SPEED_PIXELS = 8,
	VIEW_INPUT_FAST_FACTOR = 2, // with Shift held
};

// The keys held, the wheel and the drag, and what they make.
struct view_input_state
{
	uint32_t actions;
	int16_t input_scales[5]; // orbit, along, turn, across, zoom
};

// Forgets every key, the wheel and the drag and holds no action (focus
// lost, map closed).
void view_input_clear(void);

// A key (front-end key code, input.h) went down or up; repeats are not
// reported.
void view_input_key(int key_code, bool pressed, int64_t now);
// The wheel turned by angle_delta (VIEW_INPUT_WHEEL_NOTCH per notch,
// positive away from the user: zoom in). Parts of a notch add up.
void view_input_wheel(int angle_delta, int64_t now);
// The middle button went down or up at horizontal position x, or the mouse
// moved to x while it is down.
void view_input_middle_button(bool pressed, int x, int64_t now);
void view_input_mouse_move(int x, int64_t now);

// Lets go of the wheel's and the drag's holds that have expired and hands
// the actions and scales to the input layer; returns what it handed over.
// Every entry point above ends with it.
const view_input_state *view_input_update(int64_t now);
