// vael.h: the engine main module: engine start, the start and disposal of a
// game on a map, the world's step from the action queue, and the game
// record whose first word is the game state.
#pragma once

#include "cseries/cseries.h"
#include "data_capacities.h"
#include "tag_files/tag_files.h"
#include "world/game.h"
#include "world/players.h"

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
	EDITOR_GAME_TYPE = 2,
	EDITOR_DIFFICULTY_LEVEL = 2,
	EDITOR_GAME_OPTIONS = 0x000C0000,
};

// new_game_parameters.option_flags
enum
{
	_game_option_no_unit_initializers_flag = 0x40,
};

// The game record (memory only): the state word, then what the start of the
// game copied from its parameters.
struct game_data_record
{
	int16_t state;
	int16_t game_type;
	int16_t difficulty_level;
	int16_t player_count;
	uint32_t option_flags;
	uint32_t random_seed;
	tag mesh;
	uint8_t simulation[GAME_DATA_SIZE - 20]; // the world's own fields
};
static_assert(sizeof(game_data_record) == GAME_DATA_SIZE, "game_data is 84 bytes");

// What a game starts from; fields not set are 0.
struct new_game_parameters
{
	int16_t game_type;        // 0..3
	int16_t difficulty_level; // 0..4
	uint32_t option_flags;
	tag mesh;                 // the map's subgroup tag
	uint32_t random_seed;     // 0: the world's default
	int16_t player_count;
	new_player players[MAXIMUM_PLAYERS];
	int32_t plugin_list_size; // bytes of plugin_list in use (0: none)
	uint8_t plugin_list[ENCODED_PLUGIN_LIST_SIZE];
};

// vael_start_with_options flags
enum
{
	// Tools that only read a data folder neither lock it nor sample input.
	_vael_start_without_exclusive_mode_bit,
	_vael_start_without_input_devices_bit,
	NUMBER_OF_VAEL_START_FLAGS
};

// Starts every engine module in the fixed order and ends by disposing of the
// game, so the editor starts with no map. Fatal problems halt.
void vael_start(void);
void vael_start_with_options(uint32_t flags);

// Returns the engine to its never-started state: the sampling thread
// stopped, the tag store closed and its exclusive mode released, the
// modules' memory and the game record freed (tests, tools).
void vael_dispose(void);

// The game record, or null before the engine has started.
game_data_record *vael_game_data(void);

// The parameters the editor opens a map with: game type 2, difficulty 2,
// options 0x000C0000 and two players.
void vael_editor_game_parameters(new_game_parameters *parameters, tag mesh);

// Starts a game on the parameters' map; false when a step failed or an
// error was pending (the error is consumed).
bool vael_start_game(const new_game_parameters *parameters);

// Disposes of the game; returns whether an error was pending.
bool vael_dispose_game(void);

// The input layer appends ticks to the action queue only while recording
// (a game runs); stopping drops what was not yet taken.
void vael_start_recording_actions(void);
void vael_stop_recording_actions(void);

// Takes every record from the action queue and advances the world by their
// ticks; returns the ticks (0 when none or no game runs).
int32_t vael_world_update(void);

// Whether all five foundation install archives were found.
bool vael_foundation_tags_found(void);
