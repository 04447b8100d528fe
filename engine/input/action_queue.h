// action_queue.h: the action queue between the input devices and the world.
// A sampling thread reads the held actions 30 times a second and appends one
// record per tick to a 32-entry ring; the main loop drains the ring and
// advances the world by the ticks it finds. One producer, one consumer, no
// lock: each side owns one of the two atomic counters.
//
// When the ring is full the producer folds further ticks into the record it
// is holding (tick_count grows) and appends it once there is room, so no
// tick is lost or counted twice however slow the consumer is.
#pragma once

#include <cstdint>

enum
{
	ACTION_QUEUE_SIZE = 32,
	ACTION_QUEUE_TICKS_PER_SECOND = 30,
	NUMBER_OF_INPUT_SCALES = 5,
	INPUT_SCALE_ONE = 256,
	NUMBER_OF_OBSERVER_ACTIONS = 10, // action bits 0..9 drive the observer
	// Scales are kept in 12 bits each so that all five fit one atomic word.
	MAXIMUM_INPUT_SCALE = 0x0FFF,
};

// The observer's actions, a (negative, positive) pair per axis; each axis
// has the input scale of the same order (orbit, along, turn, across, zoom).
enum
{
	_action_orbit_left,
	_action_orbit_right,
	_action_move_forward,
	_action_move_backward,
	_action_turn_left,
	_action_turn_right,
	_action_move_left,
	_action_move_right,
	_action_zoom_in,
	_action_zoom_out,
};

struct action_record
{
	uint32_t actions;    // bit n: action n held
	int16_t input_scales[NUMBER_OF_INPUT_SCALES]; // INPUT_SCALE_ONE = 1.0
	int32_t tick_count;  // ticks this record stands for (1 unless folded)
	int32_t first_tick;  // the producer's number of its first tick
};

// The ring, empty (start of the engine).
void action_queue_start(void);
// Drains the ring for a new game; the producer drops what it holds.
void action_queue_new_map(void);

// Ticks are appended only while recording (a game runs); stopping also
// drains the ring.
void action_queue_set_recording(bool recording);
bool action_queue_recording(void);

// Producer side (the sampling thread, or a test's own producer): one tick.
void action_queue_sample_tick(void);
// Producer side: appends a held record when there is room now.
void action_queue_flush(void);

// Consumer side: false when the ring is empty.
bool action_queue_pop(action_record *record);
// Consumer side: the ticks of the records in the ring.
int32_t action_queue_ticks_available(void);

// The actions the devices report held (the front end sets them).
void input_set_held_actions(uint32_t actions);
// The five per-axis scales the devices report (INPUT_SCALE_ONE is full
// speed); each is clamped to 0..MAXIMUM_INPUT_SCALE. The sampling thread
// copies them into every record it appends. All INPUT_SCALE_ONE at start.
void input_set_input_scales(const int16_t scales[NUMBER_OF_INPUT_SCALES]);
void input_get_input_scales(int16_t scales[NUMBER_OF_INPUT_SCALES]);

// The sampling thread: started once, stopped at the end of the engine.
void input_devices_start(void);
void input_devices_stop(void);
bool input_devices_running(void);
// While suspended (the program has no focus) the devices are not read:
// ticks go on with no actions held.
void input_devices_suspend(void);
void input_devices_resume(void);
bool input_devices_suspended(void);
