// game.h: the game type's per-game state and the "game" preference record.
#pragma once

#include "../preferences.h"

#include <cstdint>

enum
{
	NUMBER_OF_GAME_TYPES = 4,
	NUMBER_OF_GAME_DIFFICULTY_LEVELS = 5,
	GAME_PREFERENCES_SIZE = 1276,
	GAME_PREFERENCES_VERSION = 1,
	GAME_PLAYER_NAME_LENGTH = 31,
};

/* "game" preference record (1276 bytes, version 1): the settings of the
   last game started.
   offset size meaning
      0   32  player_name: NUL-terminated
     32    2  difficulty_level: 0..4
     34    2  game_type: 0..3
     36    2  flags
     38    2  unused
     40 1236  unused
   description: 32, _2byte ×4, 1236 */
struct game_preferences
{
	char player_name[GAME_PLAYER_NAME_LENGTH + 1];
	int16_t difficulty_level;
	int16_t game_type;
	uint16_t flags;
	int16_t unused_word;
	uint8_t unused[1236];
};
static_assert(sizeof(game_preferences) == GAME_PREFERENCES_SIZE);

extern const byte_swap_code game_preferences_codes[];
preferences_globals *game_preferences_record(void);

// The per-game state of the game type: begun once everything is placed,
// ended when the game is disposed.
void game_type_new_map(int16_t game_type);
void game_type_dispose_map(void);
int16_t game_type_current(void); // NONE between games
