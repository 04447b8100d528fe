// game.cpp: the game type's state and the game preferences.
#include "game.h"

#include "../cseries/cseries.h"

#include <cstdio>

// Holds the current game type and the game preference record, whose defaults and validity test are
// supplied as callbacks. The engine start loads that record through game_preferences_record. The
// game type is set near the end of a successful game start and goes back to NONE on disposal.
const byte_swap_code game_preferences_codes[] = {_begin_bs_array, 1, 32, _2byte, _2byte, _2byte, _2byte, 1236, _end_bs_array};

static void game_preferences_defaults(void *buffer)
{
	game_preferences *preferences = static_cast<game_preferences *>(buffer);
	snprintf(preferences->player_name, sizeof(preferences->player_name), "%s", "player");
	preferences->difficulty_level = 2;
}

static bool game_preferences_valid(const void *buffer)
{
	const game_preferences *preferences = static_cast<const game_preferences *>(buffer);
	// Both fields are signed, so each needs a lower bound too; the highest values accepted are
	// difficulty 4 and game type 3.
	return preferences->difficulty_level >= 0 && preferences->difficulty_level < NUMBER_OF_GAME_DIFFICULTY_LEVELS && preferences->game_type >= 0 &&
		preferences->game_type < NUMBER_OF_GAME_TYPES;
}

struct game_globals
{
	preferences_globals preferences;
	int16_t game_type;
};

static game_globals game_module = {
	{"game", GAME_PREFERENCES_SIZE, GAME_PREFERENCES_VERSION, game_preferences_defaults, game_preferences_valid, game_preferences_codes,
		PREFERENCES_GLOBALS_VERSION_CODE, nullptr},
	NONE,
};

preferences_globals *game_preferences_record(void)
{
	return &game_module.preferences;
}

void game_type_new_map(int16_t game_type)
{
	game_module.game_type = game_type;
}

void game_type_dispose_map(void)
{
	game_module.game_type = NONE;
}

int16_t game_type_current(void)
{
	return game_module.game_type;
}
