// drevlund_commands.cpp: command dispatch and the menu state.

#include "drevlund_commands.h"

#include "drevlund.h"
#include "drevlund_documents.h"
#include "drevlund_selection_commands.h"
#include "editor_windows.h"

#include "error_manager.h"
#include "observer.h"

static const menu_state_services *menu_services = nullptr;

void drevlund_commands_install_menu_services(const menu_state_services *services)
{
	menu_services = services;
}

// The "&Окна" commands: greyed with no map, yet when one comes anyway it
// notes the failed check and shows the window all the same.
static void bring_back(editor_window window)
{
	int open_document_count = drevlund_get_globals()->open_document_count;
	VCHECK(open_document_count > 0);
	editor_bring_back_window(window);
}

bool drevlund_dispatch(int command)
{
	bool handled = true;

	switch (command)
	{
	case _command_open_map:
		drevlund_open_map();
		break;
	case _command_close_map:
		// The close hides the map's windows once more when it went through.
		if (drevlund_close_map())
		{
			editor_hide_window(_tools_window);
			editor_hide_window(_overhead_window);
			editor_hide_window(_scenery_window);
			editor_hide_window(_terrain_window);
			editor_hide_window(_map_actions_window);
		}
		break;
	case _command_save_map:
		if (VCHECK(drevlund_get_globals()->open_document_count > 0)) drevlund_save_map();
		break;
	case _command_exit:
		drevlund_request_quit();
		break;
	case _command_constrained_observer:
		// The check mark follows the observer's mode in the menu update below.
		if (VCHECK(drevlund_get_globals()->open_document_count > 0)) observer_set_constrained(!observer_is_constrained());
		break;
	case _command_show_3d_view:
		bring_back(_screen_window);
		break;
	case _command_show_overhead_view:
		bring_back(_overhead_window);
		break;
	case _command_show_tools_palette:
		bring_back(_tools_window);
		break;
	default:
		// The other commands reach their operations as those are written.
		handled = drevlund_selection_command(command);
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
		menu_services->enable_item(_command_constrained_observer, false);
		menu_services->check_item(_command_constrained_observer, false);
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
		menu_services->enable_item(_command_save_map, drevlund_is_modified());
		menu_services->enable_item(_command_cut, false);
		menu_services->enable_item(_command_copy, false);
		menu_services->enable_item(_command_paste, false);
		menu_services->enable_item(_command_constrained_observer, true);
		menu_services->check_item(_command_constrained_observer, observer_is_constrained());
		drevlund_selection_menu_state(menu_services);
		for (int position = 1; position < NUMBER_OF_MAIN_MENU_ENTRIES; position++)
		{
			menu_services->enable_top_level_entry(position, true);
		}
	}
	menu_services->redraw_menu_bar();
}
