// vael.cpp: the engine start order.
//
// Modules take their places in this order as they come to exist; the steps
// marked "not yet" run as nothing until their module is written.

#include "vael.h"

#include "error_manager.h"
#include "cseries/windows_dialogs.h"
#include "tag_files/tag_files.h"

#include <cstring>
#include <new>

#define EXCLUSIVE_MODE_CAPTION "Error"
#define EXCLUSIVE_MODE_REFUSED_TEXT "Cannot set exclusive mode. Mordu or Drevlund is already running, or the Vael directory is marked read-only."

static game_data_record *game_data = nullptr;

void vael_start(void)
{
	// Not yet: the definitions registry, collections, string lists and fonts.

	if (!game_data)
	{
		game_data = new (std::nothrow) game_data_record;
		if (!game_data) RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for game_data.", GAME_DATA_SIZE);
	}
	if (game_data)
	{
		memset(game_data, 0, sizeof(*game_data));
		game_data->state = _game_state_none;
	}

	tag_files_initialize();
	tag_files_open(nullptr, 0, NONE);
	if (!tag_files_set_exclusive_mode())
	{
		message_box(_message_box_owner_none, EXCLUSIVE_MODE_CAPTION, EXCLUSIVE_MODE_REFUSED_TEXT, _message_box_icon_error, _message_box_buttons_ok);
		halt(-1);
	}

	// Not yet: the renderer, the world's modules, the screen, the action
	// queue and input devices, the observer and sound.

	error_consume();
	vael_dispose_game();
}

void vael_dispose(void)
{
	vael_dispose_game();
	tag_files_terminate();
	delete game_data;
	game_data = nullptr;
}

game_data_record *vael_game_data(void)
{
	return game_data;
}

bool vael_dispose_game(void)
{
	// Not yet: each module's dispose-map, in the disposal order.
	if (game_data) game_data->state = _game_state_none;
	return error_consume() != 0;
}

bool vael_foundation_tags_found(void)
{
	return tag_files_foundation_present();
}
