// drevlund_commands.cpp: command dispatch and the menu state.

#include "drevlund_commands.h"

#include "drevlund.h"
#include "drevlund_documents.h"
#include "editor_windows.h"
#include "extract.h"
#include "shadow_map_utils.h"

#include "error_manager.h"
#include "observer.h"

static const menu_state_services *menu_services = nullptr;

void drevlund_commands_install_menu_services(const menu_state_services *services)
{
	menu_services = services;
}

// The "&Окна" commands: greyed with no map, yet when one comes anyway it
// notes the failed check and shows the window all the same.
// The "Карты" commands: the kind, and whether they import.
struct map_image_command
{
	int command;
	int16_t kind;
	bool import;
};

static const map_image_command map_image_commands[] = {
	{_command_import_shadow_map, _map_image_shadow, true},
	{_command_export_shadow_map, _map_image_shadow, false},
	{_command_import_color_map, _map_image_color, true},
	{_command_export_color_map, _map_image_color, false},
	{_command_import_reflection_map, _map_image_reflection, true},
	{_command_export_reflection_map, _map_image_reflection, false},
	{_command_import_height_map, _map_image_displacement, true},
	{_command_export_height_map, _map_image_displacement, false},
	{_command_import_water_level_map, _map_image_water_level, true},
	{_command_export_water_level_map, _map_image_water_level, false},
	{_command_import_terrain_map, _map_image_terrain, true},
	{_command_export_terrain_map, _map_image_terrain, false},
};

static bool run_map_image_command(int command)
{
	for (const map_image_command &row : map_image_commands)
	{
		if (row.command != command) continue;
		if (!VCHECK(drevlund_get_globals()->open_document_count > 0)) return true;
		if (row.import) import_map_image(row.kind, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP);
		else export_map_image(row.kind, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP);
		return true;
	}
	return false;
}

static void bring_back(editor_window window)
{
	int open_document_count = drevlund_get_globals()->open_document_count;
	VCHECK(open_document_count > 0);
	editor_bring_back_window(window);
}

bool drevlund_dispatch(int command)
{
	bool handled = true;

	if (run_map_image_command(command))
	{
		drevlund_update_menu_state();
		return true;
	}
	switch (command)
	{
	case _command_new_map:
		new_map_command();
		break;
	case _command_edit_height_range:
		if (VCHECK(drevlund_get_globals()->open_document_count > 0)) edit_map_height_range();
		break;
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
		menu_services->enable_item(_command_new_map, true);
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
		for (int position = 1; position < NUMBER_OF_MAIN_MENU_ENTRIES; position++)
		{
			menu_services->enable_top_level_entry(position, true);
		}
	}
	menu_services->redraw_menu_bar();
}
