// input.cpp: keyboard configurations and the input preferences.
#include "input.h"

#include "../cseries/cseries.h"

// Supplies the default key bindings, loads the input preference record and answers which action a
// key drives. input_start fetches the record through the preferences code, using the size,
// version, defaults and validity check given in input_module, and the lookups read it through the
// loaded pointer until input_dispose clears it. Without a record they fall back to NONE and 256.
// The codes must cover the struct exactly: 8 bytes of words, 4 * 64 * 2 = 512 key words and 1716
// unused bytes make 2748.
const byte_swap_code input_preferences_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte, _2byte, _begin_bs_array,
	NUMBER_OF_KEYBOARD_CONFIGURATIONS * NUMBER_OF_INPUT_ACTIONS * NUMBER_OF_KEYS_PER_ACTION, _2byte, _end_bs_array, 1716, _end_bs_array};

// The observer's actions on the default configuration, each pair (negative,
// positive) of an axis: orbit, along the facing, turn, across, zoom. Orbit
// and zoom have no keys: the middle-button drag and the wheel drive them.
static const int16_t default_observer_keys[][NUMBER_OF_KEYS_PER_ACTION] = {
	{NO_KEY, NO_KEY}, {NO_KEY, NO_KEY},           // orbit
	{'W', _key_up_arrow}, {'S', _key_down_arrow}, // forward, backward
	{_key_left_arrow, 'Q'}, {_key_right_arrow, 'E'}, // turn left, right
	{'A', NO_KEY}, {'D', NO_KEY},                 // sideways left, right
	{NO_KEY, NO_KEY}, {NO_KEY, NO_KEY},           // zoom in, out
};

static void input_preferences_defaults(void *buffer)
{
	input_preferences *preferences = static_cast<input_preferences *>(buffer);
	preferences->mouse_sensitivity = 256;
	for (auto &configuration : preferences->keys)
	{
		for (int action = 0; action < NUMBER_OF_INPUT_ACTIONS; action++)
		{
			for (int key = 0; key < NUMBER_OF_KEYS_PER_ACTION; key++)
			{
				size_t count = sizeof(default_observer_keys) / sizeof(default_observer_keys[0]);
				// Actions 0 to 9 take their keys from the table and 10 to 63 get none; the four
				// configurations start out alike.
				configuration[action][key] = static_cast<size_t>(action) < count ? default_observer_keys[action][key] : static_cast<int16_t>(NO_KEY);
			}
		}
	}
}

static bool input_preferences_valid(const void *buffer)
{
	const input_preferences *preferences = static_cast<const input_preferences *>(buffer);
	// input_action_for_key uses this field as an array index without testing it again.
	return preferences->configuration >= 0 && preferences->configuration < NUMBER_OF_KEYBOARD_CONFIGURATIONS;
}

struct input_globals
{
	preferences_globals preferences;
	const input_preferences *loaded;
};

static input_globals input_module = {
	{"input", INPUT_PREFERENCES_SIZE, INPUT_PREFERENCES_VERSION, input_preferences_defaults, input_preferences_valid, input_preferences_codes,
		PREFERENCES_GLOBALS_VERSION_CODE, nullptr},
	nullptr,
};

void input_start(void)
{
	input_module.loaded = static_cast<const input_preferences *>(preferences_load(&input_module.preferences));
}

void input_dispose(void)
{
	preferences_dispose(&input_module.preferences);
	input_module.loaded = nullptr;
}

preferences_globals *input_preferences_record(void)
{
	return &input_module.preferences;
}

int16_t input_action_for_key(int16_t key)
{
	// Empty slots hold NO_KEY, so looking it up would match the first unbound action instead of
	// finding nothing.
	if (!input_module.loaded || key == NO_KEY) return NONE;
	const auto &configuration = input_module.loaded->keys[input_module.loaded->configuration];
	for (int16_t action = 0; action < NUMBER_OF_INPUT_ACTIONS; action++)
	{
		for (int16_t slot = 0; slot < NUMBER_OF_KEYS_PER_ACTION; slot++)
		{
			// The lowest action wins when a key is bound twice. By default 'Q' is found in the
			// second slot of action 4, turn left.
			if (configuration[action][slot] == key) return action;
		}
	}
	return NONE;
}

int16_t input_mouse_sensitivity(void)
{
	if (!input_module.loaded || input_module.loaded->mouse_sensitivity <= 0) return 256;
	return input_module.loaded->mouse_sensitivity;
}
