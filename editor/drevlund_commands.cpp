// drevlund_commands.cpp: command dispatch and the menu state.

#include "drevlund_commands.h"

#include "drevlund.h"

static const menu_state_services *menu_services = nullptr;

void drevlund_commands_install_menu_services(const menu_state_services *services)
{
	menu_services = services;
}

bool drevlund_dispatch(int command)
{
	bool handled = true;

	switch (command)
	{
	case _command_exit:
		drevlund_request_quit();
		break;
	default:
		// The other commands reach their operations as those are written.
		handled = false;
		break;
	}
	if (handled) drevlund_update_menu_state();
	return handled;
}

void drevlund_update_menu_state(void)
{
	if (!menu_services) return;

	const drevlund_globals *editor = drevlund_get_globals();
	if (editor->open_document_count <= 0)
	{
		// New builds a map from a picture; it stays greyed until that exists.
		menu_services->enable_item(_command_new_map, false);
		menu_services->enable_item(_command_open_map, true);
		menu_services->enable_item(_command_close_map, false);
		menu_services->enable_item(_command_save_map, false);
		for (int position = 1; position < NUMBER_OF_MAIN_MENU_ENTRIES; position++)
		{
			menu_services->enable_top_level_entry(position, false);
		}
	}
	else
	{
		menu_services->enable_item(_command_new_map, false);
		menu_services->enable_item(_command_open_map, false);
		menu_services->enable_item(_command_close_map, true);
		menu_services->enable_item(_command_cut, false);
		menu_services->enable_item(_command_copy, false);
		menu_services->enable_item(_command_paste, false);
		for (int position = 1; position < NUMBER_OF_MAIN_MENU_ENTRIES; position++)
		{
			menu_services->enable_top_level_entry(position, true);
		}
	}
	menu_services->redraw_menu_bar();
}
