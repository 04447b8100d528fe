// drevlund_commands.h: the editor's command numbers, the dispatcher and the
// menu state. Commands come from the main menu, the accelerators, the close
// button of the main frame and the tools palette.
#pragma once

enum drevlund_command
{
	_command_new_map = 32771,
	_command_open_map = 32772,
	_command_close_map = 32773,
	_command_save_map = 32775,
	_command_exit = 32776,
	_command_view_parameters = 32782,
	_command_tool_preferences = 32783,
	_command_unprotect_all_submeshes = 32784,
	_command_no_shadows = 32785,
	_command_standard_light = 32786,
	_command_add_mesh_shaders = 32787,
	_command_add_model_shaders = 32788,
	_command_import_shadow_map = 32789,
	_command_export_shadow_map = 32790,
	_command_compute_model_animation_shadows = 32791,
	_command_import_color_map = 32792,
	_command_export_color_map = 32793,
	_command_import_reflection_map = 32794,
	_command_edit_height_range = 32795,
	_command_import_height_map = 32796,
	_command_export_height_map = 32797,
	_command_import_water_level_map = 32798,
	_command_export_water_level_map = 32799,
	_command_import_terrain_map = 32800,
	_command_export_terrain_map = 32801,
	_command_set_model_location = 32802,
	_command_constrained_observer = 32803,
	_command_reset_observer = 32804,
	_command_set_height = 32805,
	_command_set_height_to_zero = 32806,
	_command_set_media_height = 32807,
	_command_set_all_media_heights = 32808,
	_command_edit_jitter = 32809,
	_command_jitter_selected_vertices = 32810,
	_command_edit_edge_rise = 32811,
	_command_raise_mesh_edges = 32812,
	_command_make_edges_impassable = 32813,
	_command_set_mesh_parameters = 32814,
	_command_shift_grid_and_markers = 32815,
	_command_compute_lod_grids = 32816,
	_command_export_map_actions = 32817,
	_command_import_map_actions = 32818,
	_command_new_connector = 32819,
	_command_remove_all_connectors = 32820,
	_command_edit_marker = 32821,
	_command_rotate_selected = 32822,
	_command_create_data_container = 32823,
	_command_create_squad = 32824,
	_command_create_observer_movement = 32825,
	_command_show_3d_view = 32826,
	_command_show_overhead_view = 32827,
	_command_show_tools_palette = 32828,
	_command_zoom_in = 32829,
	_command_zoom_out = 32830,
	_command_first_tool = 32840,
	_command_last_tool = 32855,
	_command_undo = 32861,
	_command_cut = 32862,
	_command_copy = 32863,
	_command_paste = 32864,
	_command_duplicate = 32865,
	_command_export_reflection_map = 32887,
	_command_remove_model_animation_shadows = 32888,
	_command_remove_connector_from_selection = 32889,
	_command_mesh_limits = 32891,
};

enum
{
	NUMBER_OF_MAIN_MENU_ENTRIES = 7,
};

// What the window layer offers the menu-state routine.
struct menu_state_services
{
	void (*enable_item)(int command, bool enabled);
	void (*check_item)(int command, bool checked);
	void (*enable_top_level_entry)(int position, bool enabled);
	void (*redraw_menu_bar)(void);
};

void drevlund_commands_install_menu_services(const menu_state_services *services);

// Runs a command; false for numbers the editor does not handle (the window
// layer's own routing then runs).
bool drevlund_dispatch(int command);

// Recomputes every enable and check mark of the main menu.
void drevlund_update_menu_state(void);
