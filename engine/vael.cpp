// vael.cpp: the engine start order, the start and disposal of a game, and
// the world's step.
//
// Each module keeps its own globals and offers start, new-map, dispose-map
// and (for some) dispose; this file only calls them in their fixed orders.

#include "vael.h"

#include "connectors.h"
#include "data.h"
#include "definitions.h"
#include "error_manager.h"
#include "fonts.h"
#include "map_actions/map_actions.h"
#include "markers.h"
#include "media.h"
#include "mesh.h"
#include "observer.h"
#include "shapes.h"
#include "string_lists.h"
#include "console/console.h"
#include "cseries/windows_dialogs.h"
#include "input/action_queue.h"
#include "input/input.h"
#include "render/interface.h"
#include "render/mesh_lighting_definitions.h"
#include "render/pick.h"
#include "render/render.h"
#include "render/screen.h"
#include "sound/sound.h"
#include "world/command_queues.h"
#include "world/explosions.h"
#include "world/fire_cells.h"
#include "world/flags.h"
#include "world/game.h"
#include "world/lightning.h"
#include "world/local_projectiles.h"
#include "world/mesh_effects.h"
#include "world/model_animations.h"
#include "world/models.h"
#include "world/objects.h"
#include "world/players.h"
#include "world/projectiles.h"
#include "world/scenery.h"
#include "world/trigonometry.h"
#include "world/units.h"
#include "world/wind.h"
#include "world/world_definitions.h"

#include <cstdio>
#include <cstring>
#include <new>

// Brings the engine's modules up in one fixed order, then moves them between two states: with a
// map and without one. Starting the engine ends in vael_dispose_game, so the first vael_start_game
// finds the mapless state it needs; a later one needs vael_dispose_game called before it. The game
// record is allocated at engine start, filled by start_game_parameters and freed by vael_dispose.
// Its state word gates vael_world_update, which drains the action queue into the observer and the
// world. No function here sets that word to running, so updates return 0 until the holder of the
// record does.
#define EXCLUSIVE_MODE_CAPTION "Error"
#define EXCLUSIVE_MODE_REFUSED_TEXT "Cannot set exclusive mode. Mordu or Drevlund is already running, or the Vael directory is marked read-only."
#define MESH_GROUP_TAG FOUR_CHARACTER_CODE('m', 'e', 's', 'h')

enum
{
	MESH_HEADER_WIND_OFFSET = 228, // the map's 'wind' subgroup tag
};

// Both pointers are null until the engine starts. The game record is owned here and deleted in
// vael_dispose, while the preferences pointer refers to a record that lives inside the game
// module.
struct vael_globals
{
	game_data_record *game_data;
	preferences_globals *game_preferences;
};

static vael_globals vael = {nullptr, nullptr};

void vael_start(void)
{
	vael_start_with_options(0);
}

void vael_start_with_options(uint32_t flags)
{
	data_start();

	definitions_reset_registry();               // 1
	shapes_start();                             // 2
	string_lists_start();                       // 3
	strings_start();
	fonts_start();                              // 4

	// A record left by an earlier start is reused and cleared again. The nothrow form gives null
	// when memory runs out, so the failure is recorded as an error and the code below has to test
	// the pointer.
	if (!vael.game_data)                        // 5
	{
		vael.game_data = new (std::nothrow) game_data_record;
		if (!vael.game_data) RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for game_data.", GAME_DATA_SIZE);
	}
	if (vael.game_data)
	{
		memset(vael.game_data, 0, sizeof(*vael.game_data));
		// Clearing leaves 0 here, which is not one of the named states, so none (-1) has to be
		// written after the memset.
		vael.game_data->state = _game_state_none;
	}

	tag_files_initialize();                     // 6
	// Opened without plugins for now; start_game_parameters opens the store again with the list
	// that each game brings.
	tag_files_open(nullptr, 0, NONE);           // 7
	// The flag is tested first, so a tool that asked not to lock the folder never makes the
	// attempt.
	if (!TEST_FLAG(flags, _vael_start_without_exclusive_mode_bit) && !tag_files_set_exclusive_mode()) // 8
	{
		message_box(_message_box_owner_none, EXCLUSIVE_MODE_CAPTION, EXCLUSIVE_MODE_REFUSED_TEXT, _message_box_icon_error, _message_box_buttons_ok);
		halt(-1);
	}
	// The folder is ours now: the log may be made in it.
	error_manager_open_log_file();

	input_start();                              // 9
	// The pointer is kept so that vael_dispose can release what preferences_load attached to the
	// record.
	vael.game_preferences = game_preferences_record();
	preferences_load(vael.game_preferences);
	trigonometry_start();                       // 10
	render_initialize();                        // 11
	pick_start();                               // the renderer's hit test
	mesh_lighting_definitions_start();          // the landscape's light goes with the renderer
	interface_start();                          // 12
	console_start();                            // 13
	media_start();                              // 14
	models_start();                             // 15
	markers_start();                            // 16
	objects_start();                            // 17
	scenery_start();                            // 18
	projectiles_start();                        // 19
	units_start();                              // 20
	explosions_start();                         // 21
	players_start();                            // 22
	flags_start();                              // 23
	mesh_effects_start();                       // 24
	map_actions_start();                        // 25
	wind_start();                               // 26
	command_queues_start();                     // 27
	mesh_start();                               // 28
	lightning_start();                          // 29
	connectors_start();                         // 30
	fire_cells_start();                         // 31
	local_projectiles_start();                  // 32
	model_animations_start();                   // 33
	screen_initialize();                        // 34
	action_queue_start();                       // 35
	// Sampling begins after action_queue_start, because the input layer appends its ticks to that
	// queue.
	if (!TEST_FLAG(flags, _vael_start_without_input_devices_bit)) input_devices_start();
	observer_start();                           // 36
	sound_start();                              // 37
	// 38, 39: the screen saver and the cursor belong to the front end's
	// window system; the engine has neither.

	error_consume();                            // 40
	// Runs every module's dispose-map function although no map has been opened yet, so each of
	// them must accept being called in that state.
	vael_dispose_game();                        // 41
}

// Apart from the input devices, the modules go down in the reverse of their start order. Sampling
// stops first so that nothing is appended during the teardown, and the game is disposed of while
// the modules still have their memory. The game record goes last because vael_dispose_game writes
// its state word.
void vael_dispose(void)
{
	input_devices_stop();
	vael_dispose_game();
	sound_dispose();
	observer_dispose();
	screen_dispose();
	model_animations_dispose();
	local_projectiles_dispose();
	fire_cells_dispose();
	connectors_dispose();
	lightning_dispose();
	mesh_dispose();
	map_actions_dispose();
	mesh_effects_dispose();
	flags_dispose();
	players_dispose();
	explosions_dispose();
	units_dispose();
	projectiles_dispose();
	scenery_dispose();
	models_dispose();
	media_dispose();
	pick_dispose();
	render_dispose();
	input_dispose();
	shapes_dispose();
	// The pointer is null if the engine was never started or has already been disposed of, so the
	// record is released once per start.
	if (vael.game_preferences) preferences_dispose(vael.game_preferences);
	vael.game_preferences = nullptr;
	definitions_reset_registry();
	tag_files_terminate();
	delete vael.game_data;
	vael.game_data = nullptr;
}

// Hands out the live record, not a copy: writes through it take effect here, and the pointer is
// dead after vael_dispose.
game_data_record *vael_game_data(void)
{
	return vael.game_data;
}

void vael_editor_game_parameters(new_game_parameters *parameters, tag mesh)
{
	static const new_player editor_players[] = {
		{"player 1", {65535, 0, 0}, {0, 65535, 0}, 0, 0},
		{"player 2", {0, 0, 65535}, {0, 65535, 65535}, 1, 0},
	};
	// The clear also sets the random seed and the plugin list size to 0, so an editor game takes
	// the world's default seed and mounts no plugins.
	memset(parameters, 0, sizeof(*parameters));
	parameters->game_type = EDITOR_GAME_TYPE;
	parameters->difficulty_level = EDITOR_DIFFICULTY_LEVEL;
	parameters->option_flags = EDITOR_GAME_OPTIONS;
	parameters->mesh = mesh;
	// The count follows the table, 2 for its two rows. The table must not grow beyond
	// MAXIMUM_PLAYERS, because the memcpy below copies all of it into the parameters' array.
	parameters->player_count = static_cast<int16_t>(sizeof(editor_players) / sizeof(editor_players[0]));
	memcpy(parameters->players, editor_players, sizeof(editor_players));
}

// Step 2: the tag store remounted with the map's plugins, then the
// parameters copied into the game record.
static void start_game_parameters(const new_game_parameters *parameters)
{
	// There is no return value: vael_start_game learns of a refusal from the pending error it
	// checks at step 4. Each early return comes before the first write to the game record, which
	// then keeps its old fields.
	int16_t plugin_indices[MAXIMUM_ENCODED_PLUGINS];
	int16_t plugin_count = 0;
	char missing[256] = "";
	// The list's size comes from outside; the decoder takes at most its block.
	int32_t list_size = parameters->plugin_list_size;
	if (list_size < 0 || list_size > ENCODED_PLUGIN_LIST_SIZE)
	{
		RECORD_ERROR(_error_data_corrupted, "the game's plugin list is #%d bytes long (at most #%d).", list_size, ENCODED_PLUGIN_LIST_SIZE);
		return;
	}
	// An empty list skips the decoder and leaves the count at 0, so the store is still reopened
	// below, without the plugins of the game before.
	if (list_size > 0 &&
		!tag_files_decode_plugin_list(parameters->plugin_list, list_size, plugin_indices, &plugin_count, missing, sizeof(missing)))
	{
		RECORD_ERROR(_error_data_missing, "the map needs plugins that are not installed:\r%s", missing);
		return;
	}
	if (!tag_files_open(plugin_indices, plugin_count, NONE)) return;

	// The flag is a mask, not a bit number. The editor's options 0x000C0000 do not contain 0x40,
	// so an editor game does prepare the initializers.
	if (!(parameters->option_flags & _game_option_no_unit_initializers_flag)) units_prepare_initializers();
	world_set_random_seed(parameters->random_seed);

	game_data_record *game = vael.game_data;
	if (!VCHECK(game)) return;
	VCHECK(parameters->game_type >= 0 && parameters->game_type < NUMBER_OF_GAME_TYPES);
	VCHECK(parameters->difficulty_level >= 0 && parameters->difficulty_level < NUMBER_OF_GAME_DIFFICULTY_LEVELS);
	game->game_type = parameters->game_type;
	game->difficulty_level = parameters->difficulty_level;
	game->player_count = parameters->player_count;
	game->option_flags = parameters->option_flags;
	// Read back from the world instead of copied, because a parameter of 0 stands for the default
	// seed and the record should hold the one in effect.
	game->random_seed = world_random_seed();
	game->mesh = parameters->mesh;
}

// The map's wind as its header names it, NONE when no map is loaded.
static tag map_wind(void)
{
	definition_globals *meshes = definitions_of_group(MESH_GROUP_TAG);
	// The size test keeps the read below inside the definition: it takes the four bytes at 228 to
	// 231, which a shorter record might not have.
	if (!meshes || meshes->count <= 0 || meshes->size < MESH_HEADER_SIZE) return static_cast<tag>(NONE);
	const uint8_t *header = static_cast<const uint8_t *>(definitions_get_pointer(meshes, 0));
	if (!header) return static_cast<tag>(NONE);
	tag wind;
	// Copied as bytes, so the header needs no particular alignment for a tag.
	memcpy(&wind, header + MESH_HEADER_WIND_OFFSET, sizeof(wind));
	return wind;
}

// A false result does not undo the steps already taken. The caller must still run
// vael_dispose_game before another start, since command_queues_new_map, for one, asserts that its
// queues are closed.
bool vael_start_game(const new_game_parameters *parameters)
{
	bool failed = false;
	if (!VCHECK(parameters)) return false;

	strings_new_map();                          // 1
	start_game_parameters(parameters);          // 2

	collections_new_map();                      // 3
	fonts_new_map();
	sound_new_map();
	interface_new_map();
	command_queues_new_map();
	action_queue_new_map();

	// Catches errors from the parameters and from the modules of step 3. Those modules have
	// already begun their map by now, even when the start is refused here.
	if (error_pending_kind() != _error_none) failed = true; // 4

	if (!failed)
	{
		render_new_map();                       // 5
		pick_new_map();
		mesh_lighting_definitions_new_map();

		local_projectiles_new_map();            // 6
		models_new_map();
		model_animations_new_map();
		map_actions_new_map();
		objects_new_map();
		scenery_new_map();
		projectiles_new_map();
		units_new_map();
		explosions_new_map();
		mesh_effects_new_map();
		media_new_map();
		connectors_new_map();
		lightning_new_map();
		fire_cells_new_map();                   // not named in the order; with the other effects
		mirror_groups_new_map();

		mesh_new_map();                         // 7
		failed = !mesh_load_map(parameters->mesh);
	}
	if (!failed)
	{
		// Has to follow the loading of the mesh, because the markers are kept in it.
		markers_new_map();                      // 8
		// A failure here does not hold back the two calls that follow; it stops the start from
		// step 10 on.
		failed = !players_new_map(parameters->players, parameters->player_count); // 9
		flags_new_map();
		console_new_map();
	}
	if (!failed) failed = !observer_new_map();  // 10
	// map_wind reads the loaded map's header, so this cannot move ahead of step 7.
	if (!failed) failed = !wind_new_map(map_wind()); // 11
	if (!failed) failed = !markers_place_all(); // 12
	// The pending error is tested as well as the flag, since a step can record an error and still
	// report success.
	if (!failed && error_pending_kind() == _error_none) // 13
	{
		units_build_visibility();
		game_type_new_map(parameters->game_type);
		connectors_mark_cells();
	}
	// Covers errors raised by the last three calls too. The error is then consumed, so that it is
	// not mistaken for one of the next start.
	if (error_pending_kind() != _error_none) failed = true; // 14
	error_consume();
	return !failed;
}

bool vael_dispose_game(void)
{
	// Set before anything is torn down, so vael_world_update already returns 0. The record is null
	// here if its allocation failed.
	if (vael.game_data) vael.game_data->state = _game_state_none;
	vael_stop_recording_actions();

	sound_dispose_map();
	observer_dispose_map();
	game_type_dispose_map();
	media_dispose_map();
	models_dispose_map();
	mirror_groups_dispose_map();
	markers_dispose_map();                      // the markers live in the mesh
	mesh_dispose_map();
	command_queues_dispose_map();
	wind_dispose_map();
	lightning_dispose_map();
	connectors_dispose_map();
	mesh_effects_dispose_map();
	fire_cells_dispose_map();
	map_actions_dispose_map();
	flags_dispose_map();
	teams_dispose_map();
	players_dispose_map();
	units_dispose_map();
	explosions_dispose_map();
	projectiles_dispose_map();
	local_projectiles_dispose_map();
	model_animations_dispose_map();
	scenery_dispose_map();
	objects_dispose_map();
	strings_dispose_map();
	fonts_dispose_map();
	collections_dispose_map();
	interface_dispose_map();
	console_dispose_map();
	mesh_lighting_definitions_dispose_map();
	pick_dispose_map();
	render_dispose_map();
	// The engine's own dialog system is not used by the editor, so no
	// dialog of it can be open here.

	return error_consume() != 0;
}

// vael_start_game does not call this, so recording is a separate step for the caller;
// vael_dispose_game turns it off again.
void vael_start_recording_actions(void)
{
	action_queue_set_recording(true);
}

void vael_stop_recording_actions(void)
{
	action_queue_set_recording(false);
}

int32_t vael_world_update(void)
{
	// In every state but running the queue is left undrained, quitting included.
	if (!vael.game_data || vael.game_data->state != _game_state_running) return 0;
	int32_t ticks = 0;
	action_record record;
	// The observer sees each record by itself, but the world advances once by the sum. Records of
	// 2, 1 and 3 ticks give three observer_tick calls and one world_update(6); an empty queue
	// gives world_update(0).
	while (action_queue_pop(&record))
	{
		observer_tick(&record);
		ticks += record.tick_count;
	}
	world_update(ticks);
	return ticks;
}

bool vael_foundation_tags_found(void)
{
	return tag_files_foundation_present();
}
