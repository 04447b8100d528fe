// input.h: keyboard configurations and the "input" preference record: which
// keys drive which actions of the action queue.
#pragma once

#include "../preferences.h"

#include <cstdint>

enum
{
	NUMBER_OF_KEYBOARD_CONFIGURATIONS = 4,
	NUMBER_OF_INPUT_ACTIONS = 64,
	NUMBER_OF_KEYS_PER_ACTION = 2,
	INPUT_PREFERENCES_SIZE = 2748,
	INPUT_PREFERENCES_VERSION = 3,
	NO_KEY = -1,
};

// Key codes are the front end's: the editor's home platform's virtual keys,
// which are ASCII for letters and digits.
enum
{
	_key_shift = 0x10,
	_key_left_arrow = 0x25,
	_key_up_arrow,
	_key_right_arrow,
	_key_down_arrow,
};

/* "input" preference record (2748 bytes, version 3)
   offset size meaning
      0    2  configuration: the keyboard configuration in use (0..3)
      2    2  flags
      4    2  mouse_sensitivity: INPUT_SCALE_ONE (256) = 1.0
      6    2  unused
      8 1024  keys: [4 configurations][64 actions][2 keys] i16 key codes, -1 none
   1032 1716  unused
   description: _2byte ×4, array of 512 _2byte, 1716 */
struct input_preferences
{
	int16_t configuration;
	uint16_t flags;
	int16_t mouse_sensitivity;
	int16_t unused_word;
	int16_t keys[NUMBER_OF_KEYBOARD_CONFIGURATIONS][NUMBER_OF_INPUT_ACTIONS][NUMBER_OF_KEYS_PER_ACTION];
	uint8_t unused[1716];
};
static_assert(sizeof(input_preferences) == INPUT_PREFERENCES_SIZE);

extern const byte_swap_code input_preferences_codes[];

// Builds the default keyboard configurations and loads the preferences
// (defaults when the tag is missing or unusable).
void input_start(void);
void input_dispose(void);
preferences_globals *input_preferences_record(void);
// The action a key drives in the current configuration, NONE for none (or
// before the preferences are loaded).
int16_t input_action_for_key(int16_t key);
// The mouse's speed factor, INPUT_SCALE_ONE (256) = 1.0; 256 before the
// preferences are loaded.
int16_t input_mouse_sensitivity(void);
