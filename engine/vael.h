// vael.h: the engine main module: engine start, the start and disposal of a
// game on a map, and the game record whose first word is the game state.
#pragma once

#include <cstdint>

enum game_state : int16_t
{
	_game_state_none = -1,
	_game_state_running = 2,
	_game_state_quitting = 5,
};

enum
{
	GAME_DATA_SIZE = 84,
};

struct game_data_record
{
	int16_t state;
	uint8_t simulation[GAME_DATA_SIZE - 2]; // the world's own fields
};
static_assert(sizeof(game_data_record) == GAME_DATA_SIZE, "game_data is 84 bytes");

// Starts every engine module in the fixed order and ends by disposing of the
// game, so the editor starts with no map. Fatal problems halt.
void vael_start(void);

// Returns the engine to its never-started state: the tag store closed and
// its exclusive mode released, the game record freed (tests, tools).
void vael_dispose(void);

// The game record, or null before the engine has started.
game_data_record *vael_game_data(void);

// Disposes of the game; returns whether an error was pending.
bool vael_dispose_game(void);

// Whether all five foundation install archives were found.
bool vael_foundation_tags_found(void);
