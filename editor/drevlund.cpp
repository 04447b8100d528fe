// drevlund.cpp: the editor's state and main loop.

#include "drevlund.h"

#include "drevlund_documents.h"

#include "vael.h"

static drevlund_globals globals = {};

drevlund_globals *drevlund_get_globals(void)
{
	return &globals;
}

void drevlund_reset_globals(void)
{
	globals = {};
}

static bool game_running(void)
{
	game_data_record *game = vael_game_data();
	return game && game->state == _game_state_running;
}

int drevlund_world_step(void)
{
	// The render and the hover highlight follow the world update as those
	// modules come to exist.
	return vael_world_update();
}

void drevlund_main_loop(const main_loop_services *services)
{
	bool map_was_open = false;

	for (;;)
	{
		if (globals.quit || (globals.open_document_count > 0 && !game_running())) return;

		if (!services->pump_messages())
		{
			globals.quit = true;
			continue;
		}
		if (globals.open_document_count > 0 && services->update_input_focus) services->update_input_focus();
		for (int count = 0; services->idle(count); count++)
		{
			services->sleep_milliseconds(MAIN_LOOP_IDLE_SLEEP_MILLISECONDS);
		}
		if (services->drag) services->drag();

		if (globals.open_document_count > 0)
		{
			drevlund_world_step();
			map_was_open = true;
		}
		else if (map_was_open)
		{
			services->set_caption(DREVLUND_CAPTION);
			services->invalidate_view();
			map_was_open = false;
		}
	}
}

bool drevlund_request_quit(void)
{
	// The open map closes first, with its save prompt, which may keep it open.
	if (globals.open_document_count > 0 && !drevlund_close_map()) return false;

	game_data_record *game = vael_game_data();
	if (game) game->state = _game_state_quitting;
	globals.quit = true;
	return true;
}
