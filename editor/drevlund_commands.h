// drevlund_commands.h: the editor's command numbers, the dispatcher and the
// menu state. Commands come from the main menu, the accelerators, the close
// button of the main frame and the tools palette.
#pragma once

#include <cstdint>
#include <string>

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

// The tools, in the order of the palette's buttons (command 32840 + number).
enum mesh_tool_number
{
	_tool_preview,
	_tool_select_vertex,
	_tool_height_painter,
	_tool_select_cell,
	_tool_submesh,
	_tool_place_scenery,
	_tool_place_model,
	_tool_place_unit,
	_tool_place_observer,
	_tool_terrain_painting,
	_tool_place_projectile,
	_tool_place_sound_source,
	_tool_map_actions,
	_tool_place_local_projectile_group,
	_tool_place_model_animation,
	_tool_reflection_painting,
	NUMBER_OF_MESH_TOOL_NUMBERS
};

enum
{
	NUMBER_OF_MAIN_MENU_ENTRIES = 7,
	MAXIMUM_MENU_COMMANDS = 80,
	DEFAULT_EDGE_RISE = 1536,      // world units, raised by "Поднять края mesh"
	MINIMUM_TYPED_MEDIA_HEIGHT = -10, // mesh units, in the media height dialog
	MAXIMUM_TYPED_MEDIA_HEIGHT = 10,
};

#define MESH_LIMITS_CAPTION "Current Mesh Limits"

// What the window layer offers the menu-state routine.
struct menu_state_services
{
	void (*enable_item)(int command, bool enabled);
	void (*check_item)(int command, bool checked);
	void (*enable_top_level_entry)(int position, bool enabled);
	void (*redraw_menu_bar)(void);
};

void drevlund_commands_install_menu_services(const menu_state_services *services);

// Where the menu state learns about the tools and the selection; the
// modules that own them install these. A null entry (or no record) reads
// as tool 0, nothing selected, nothing to undo.
struct editor_state_sources
{
	int (*current_tool)(void);
	int (*option_selection)(int tool); // 1-based, -1 when not set
	int32_t (*selected_object_count)(void);
	int32_t (*selected_vertex_count)(void);
	bool (*model_selected)(void);
	bool (*model_animation_selected)(void);
	bool (*undo_available)(void);
};
void drevlund_commands_install_state_sources(const editor_state_sources *sources);

// The editor state the menu follows.
struct menu_state_inputs
{
	bool map_open;
	bool modified;
	int tool;
	bool undo_available;
	int32_t selected_objects;
	int32_t selected_vertices;
	bool model_selected;
	bool model_animation_selected;
	bool observer_constrained;
	bool connecting;
	bool can_zoom_in;
	bool can_zoom_out;
};

struct menu_item_state
{
	int command;
	bool enabled;
	bool checkable; // the item carries a check mark
	bool checked;
};

struct menu_state
{
	int item_count;
	menu_item_state items[MAXIMUM_MENU_COMMANDS];
	bool top_level_enabled[NUMBER_OF_MAIN_MENU_ENTRIES];
};

// Reads the editor's state.
void drevlund_menu_state_gather(menu_state_inputs *inputs);
// Every item of the menu, enabled and checked as the state says. An item
// whose work is not in this program stays greyed.
void drevlund_menu_state_compute(const menu_state_inputs *inputs, menu_state *state);
// The item's entry in a computed state, or null.
const menu_item_state *drevlund_menu_state_item(const menu_state *state, int command);

// Runs a command; false for numbers the editor does not handle (the window
// layer's own routing then runs) and for the items whose work is not in
// this program. A command that the menu state greys is refused with a line
// in the log and does nothing (true: it was the editor's).
bool drevlund_dispatch(int command);

// Recomputes every enable and check mark of the main menu.
void drevlund_update_menu_state(void);

// The text of the mesh limits box.
std::string drevlund_mesh_limits_text(void);

// The edge-rise amount (world units) that "Поднять края mesh" sets.
int32_t drevlund_edge_rise(void);
void drevlund_set_edge_rise(int32_t amount);
