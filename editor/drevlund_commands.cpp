// drevlund_commands.cpp: command dispatch and the menu state.
//
// Each command is one row of the table below: its number and its work. A
// row whose work is null belongs to a module this program does not have
// yet; its item stays greyed. Which items are enabled or checked is decided
// by menu_item_enabled and menu_item_checked from the editor's state alone.

#include "drevlund_commands.h"

#include "drevlund.h"
#include "drevlund_connectors.h"
#include "drevlund_documents.h"
#include "drevlund_selection_commands.h"
#include "drevlund_tools.h"
#include "drevlund_mesh_utilities.h"
#include "drevlund_model_selection.h"
#include "drevlund_painters.h"
#include "tool_preference_dialogs.h"
#include "editor_windows.h"
#include "extract.h"
#include "model_animation_shadows.h"
#include "shadow_editor.h"
#include "shadow_map_utils.h"
#include "number_dialogs.h"
#include "overhead_view.h"

#include "cseries/windows_dialogs.h"
#include "data.h"
#include "definitions.h"
#include "error_manager.h"
#include "map_actions/map_actions.h"
#include "map_actions_export.h"
#include "markers.h"
#include "mesh.h"
#include "mesh_editing.h"
#include "observer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Runs the editor's numbered commands and works out which menu items are enabled or checked. The
// dispatcher looks a command up in command_table, gathers the state afresh, applies the same
// enable rules the menu uses, runs the row's work and then refreshes the menu. A refresh has three
// steps: gather reads the state, compute turns it into a menu_state without touching the window,
// and the update routine passes the result to the installed services. Tool and selection state
// arrives through installed callbacks, so until those are installed the menu sees nothing
// selected.
enum
{
	IDD_VALUE = 178,
	IDD_MESH_PARAMETERS = 156,
	IDD_SHIFT = 157,
	IDD_EDGE_RISE = 179,
	// Dialogs show heights in mesh units while the map stores world units: 1.0 typed is 512
	// stored, and the default edge rise of 1536 is shown as 3.
	WORLD_UNITS_PER_MESH_UNIT = 512,
};

#define MESH_PARAMETERS_CAPTION "Mesh параметры"
#define OBSERVER_EDGES_PROMPT "Края наблюдателя:"
#define SHIFT_CAPTION "Введите величину сдвига"
#define EDGE_RISE_PROMPT "Введите возрастание края mesh:"
#define VALUE_PROMPT "Введите новое число:"
#define MESH_OPERATION_FAILED_TEXT "The map could not be changed."
#define NO_OBSERVER_ENTRY_TEXT "The map has no observer in its marker palette, so no observer marker can be placed."
// The two %d take the map's width and then its height, in that order.
#define BAD_OBSERVER_EDGES_FORMAT "The observer edges must be 0 or more, and leave room on the map: left + right below %d, top + bottom below %d."

// Both pointers are kept as given and the records are not copied, so whoever installs a record
// must keep it alive. The sources may hold null entries, but the service functions are called
// without a test, so all four must be set.
static const menu_state_services *menu_services = nullptr;
static const editor_state_sources *state_sources = nullptr;

struct command_globals
{
	// Shared by the edge rise dialog, the raise command and the two accessors. It is an editor
	// setting, so changing it does not mark the map modified.
	int32_t edge_rise; // world units
};
static command_globals commands = {DEFAULT_EDGE_RISE};

void drevlund_commands_install_menu_services(const menu_state_services *services)
{
	menu_services = services;
}

void drevlund_commands_install_state_sources(const editor_state_sources *sources)
{
	state_sources = sources;
}

int32_t drevlund_edge_rise(void)
{
	return commands.edge_rise;
}

void drevlund_set_edge_rise(int32_t amount)
{
	commands.edge_rise = amount;
}

static bool map_open(void)
{
	return drevlund_get_globals()->open_document_count > 0;
}

// An operation changed the map: the document is modified.
static void mark_changed(bool changed)
{
	// False leaves the flag as it was; it must not clear it, because earlier edits may still be
	// unsaved.
	if (changed) drevlund_set_modified(true);
}

// A whole-map operation: done, the map is modified; refused, the user
// reads why (the error manager holds the reason).
static void mesh_operation_done(bool done)
{
	if (done)
	{
		drevlund_set_modified(true);
		return;
	}
	// The pending message is read first and consumed only after the box has used it. Consuming it
	// earlier could pull the text away, and leaving it pending could make a later failure show
	// this reason.
	const char *reason = error_pending_message();
	message_box(_message_box_owner_screen_window, nullptr, reason && reason[0] ? reason : MESH_OPERATION_FAILED_TEXT, _message_box_icon_warning,
		_message_box_buttons_ok);
	error_consume();
}

// Whole numbers of world units from mesh units, truncated toward zero.
static int32_t world_from_mesh_units(double value)
{
	// The fraction is dropped, not rounded: 1.5 becomes 768, and -0.001 becomes -0.512 and then 0.
	// The limits are tested while the value is still a double, because converting an out-of-range
	// double to an integer is undefined in C++.
	double world = std::trunc(value * static_cast<double>(WORLD_UNITS_PER_MESH_UNIT));
	if (world > INT32_MAX) return INT32_MAX;
	if (world < INT32_MIN) return INT32_MIN;
	return static_cast<int32_t>(world);
}

// The work of the commands -----------------------------------------------------------

static void open_map(void) { drevlund_open_map(); }

static void close_map(void)
{
	// The close hides the map's windows once more when it went through.
	if (drevlund_close_map())
	{
		editor_hide_window(_tools_window);
		editor_hide_window(_overhead_window);
		editor_hide_window(_scenery_window);
		editor_hide_window(_terrain_window);
		editor_hide_window(_map_actions_window);
	}
}

static void save_map(void) { drevlund_save_map(); }
static void exit_editor(void) { drevlund_request_quit(); }

static void toggle_constrained_observer(void)
{
	observer_set_constrained(!observer_is_constrained());
}

// An observer marker where the camera stands, facing its way, from the
// Place Observer list's entry (the first observer entry when none is chosen).
static void reset_observer(void)
{
	const observer_data *observer = observer_get();
	if (!observer) return;
	// The list selection is 1-based and -1 when not set, while palette positions start at 0:
	// selection 3 gives position 2, and anything below 1 gives position 0.
	int selection = state_sources && state_sources->option_selection ? state_sources->option_selection(_tool_place_observer) : -1;
	int16_t position = selection >= 1 ? static_cast<int16_t>(selection - 1) : 0;
	// A selection can point past the observer entries, so the first entry is tried next. Only when
	// that is missing too is the user told that no marker can be placed.
	if (!marker_palette_entry_at(_marker_observer, position)) position = 0;
	if (!marker_palette_entry_at(_marker_observer, position))
	{
		message_box(_message_box_owner_screen_window, nullptr, NO_OBSERVER_ENTRY_TEXT, _message_box_icon_warning, _message_box_buttons_ok);
		return;
	}
	marker_data record = {};
	record.type = _marker_observer;
	record.palette_index = position;
	record.difficulty = _difficulty_timid;
	record.location.x = observer->position.x;
	record.location.y = observer->position.y;
	// The height is the ground under the camera, not the camera's own z, so the marker stands on
	// the mesh however high the view is.
	record.location.z = mesh_height_at(observer->position.x, observer->position.y, _mesh_height_ground);
	record.facing = observer->facing;
	// The new marker starts with no object attached. marker_place is then given the pointer that
	// marker_add returned, not this local record.
	record.object_index = NONE;
	record.object_identifier = NONE;
	marker_data *marker = marker_add(&record);
	// When the marker cannot be added, the map has not changed, so the modified flag is left
	// alone.
	if (!marker) return;
	marker_place(marker);
	drevlund_set_modified(true);
}

static void set_all_media_heights(void)
{
	// The dialog takes mesh units from -10 to 10, which the conversion turns into -5120 to 5120
	// world units. A dialog that returns false leaves the map untouched.
	number_dialog_request request = {IDD_VALUE, VALUE_PROMPT, nullptr, 1, {{"Число:", 0, false}}, true, MINIMUM_TYPED_MEDIA_HEIGHT,
		MAXIMUM_TYPED_MEDIA_HEIGHT, true};
	if (!number_dialog_ask(&request)) return;
	mesh_operation_done(mesh_set_all_media_heights(world_from_mesh_units(request.fields[0].value)));
}

static void edit_edge_rise(void)
{
	// The stored amount is divided by 512 for display and multiplied back afterwards: 1536 appears
	// as 3, and typing 2.5 stores 1280. Only the setting changes here; the mesh follows when
	// raise_mesh_edges runs.
	number_dialog_request request = {IDD_EDGE_RISE, EDGE_RISE_PROMPT, nullptr, 1,
		{{"", static_cast<double>(commands.edge_rise) / static_cast<double>(WORLD_UNITS_PER_MESH_UNIT), false}}, false, 0, 0};
	if (!number_dialog_ask(&request)) return;
	commands.edge_rise = world_from_mesh_units(request.fields[0].value);
}

static void raise_mesh_edges(void) { mesh_operation_done(mesh_set_edge_height(commands.edge_rise)); }
static void make_edges_impassable(void) { mesh_operation_done(mesh_make_border_impassable()); }

static void set_mesh_parameters(void)
{
	mesh_header *header = mesh_get_header();
	if (!header) return;
	number_dialog_request request = {IDD_MESH_PARAMETERS, MESH_PARAMETERS_CAPTION, OBSERVER_EDGES_PROMPT, 4,
		{{"Лево:", static_cast<double>(header->observer_edge_left), true}, {"Право:", static_cast<double>(header->observer_edge_right), true},
			{"Верх:", static_cast<double>(header->observer_edge_top), true}, {"Низ:", static_cast<double>(header->observer_edge_bottom), true}},
		false, 0, 0};
	if (!number_dialog_ask(&request)) return;
	// Truncation comes before the range test, so the numbers tested are exactly the ones stored.
	// Typing 4.9 is tested and stored as 4.
	double left = std::trunc(request.fields[0].value), right = std::trunc(request.fields[1].value);
	double top = std::trunc(request.fields[2].value), bottom = std::trunc(request.fields[3].value);
	// Edges that leave the camera no place on the map would lock it.
	int32_t width = mesh_width(), height = mesh_height();
	// The sums must stay strictly below the size. On a map 128 wide, 60 + 67 passes and 60 + 68 is
	// refused, because it would leave no column for the camera. Adding as doubles also keeps huge
	// typed numbers from overflowing.
	if (left < 0 || right < 0 || top < 0 || bottom < 0 || left + right >= width || top + bottom >= height)
	{
		char text[256];
		snprintf(text, sizeof(text), BAD_OBSERVER_EDGES_FORMAT, width, height);
		message_box(_message_box_owner_screen_window, INVALID_VALUE_CAPTION, text, _message_box_icon_error, _message_box_buttons_ok);
		return;
	}
	// All four edges have been tested by now, so a refused dialog never leaves the header half
	// changed.
	header->observer_edge_left = static_cast<int16_t>(left);
	header->observer_edge_right = static_cast<int16_t>(right);
	header->observer_edge_top = static_cast<int16_t>(top);
	header->observer_edge_bottom = static_cast<int16_t>(bottom);
	drevlund_set_modified(true);
}

static void shift_grid_and_markers(void)
{
	number_dialog_request request = {IDD_SHIFT, SHIFT_CAPTION, nullptr, 2, {{"dx", DEFAULT_MESH_SHIFT, true}, {"dy", DEFAULT_MESH_SHIFT, true}},
		false, 0, 0};
	if (!number_dialog_ask(&request)) return;
	// dx is typed as the view shows the map, mirrored against world x.
	// Any offset beyond the map's size empties it; the shift refuses those.
	double dx = std::clamp(std::trunc(request.fields[0].value), -32768.0, 32767.0);
	double dy = std::clamp(std::trunc(request.fields[1].value), -32768.0, 32767.0);
	// Only dx changes sign: typing dx 5, dy 3 shifts the map by -5 in x and 3 in y. The negation
	// is done in 32 bits, so -32768 becomes 32768 without overflow.
	mesh_operation_done(mesh_shift_grid_and_markers(-static_cast<int32_t>(dx), static_cast<int32_t>(dy)));
}

static void compute_lod_grids(void) { mesh_operation_done(mesh_rebuild_lod()); }

static void new_connector(void)
{
	// One command serves as a switch: the first call starts a connector and the next one finishes
	// it. Starting changes nothing in the map; finishing marks it modified only if a connector was
	// really added.
	if (drevlund_connectors_connecting()) mark_changed(drevlund_connector_finish());
	else drevlund_connector_start();
}

static void remove_all_connectors(void) { mark_changed(drevlund_connectors_clear()); }

static void show_mesh_limits(void)
{
	std::string text = drevlund_mesh_limits_text();
	message_box(_message_box_owner_none, MESH_LIMITS_CAPTION, text.c_str(), _message_box_icon_information, _message_box_buttons_ok);
}

// The "&Окна" commands: greyed with no map, yet when one comes anyway it
// notes the failed check and shows the window all the same.
// The "Карты" commands: the map pictures of the whole map.
static void import_shadow_map(void) { import_map_image(_map_image_shadow, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP); }
static void export_shadow_map(void) { export_map_image(_map_image_shadow, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP); }
static void no_shadows(void) { clear_shadows(SHADOW_WHOLE_MAP, SHADOW_WHOLE_MAP); }
static void standard_light(void) { light_map(_shadow_mode_standard_light); }
static void add_mesh_shaders(void) { light_map(_shadow_mode_mesh_shaders); }
static void add_model_shaders(void) { light_map(_shadow_mode_model_shaders); }
static void import_color_map(void) { import_map_image(_map_image_color, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP); }
static void export_color_map(void) { export_map_image(_map_image_color, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP); }
static void import_reflection_map(void) { import_map_image(_map_image_reflection, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP); }
static void export_reflection_map(void) { export_map_image(_map_image_reflection, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP); }
// The height map commands use the displacement image kind, for import and export alike.
static void import_height_map(void) { import_map_image(_map_image_displacement, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP); }
static void export_height_map(void) { export_map_image(_map_image_displacement, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP); }
static void import_water_level_map(void) { import_map_image(_map_image_water_level, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP); }
static void export_water_level_map(void) { export_map_image(_map_image_water_level, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP); }
static void import_terrain_map(void) { import_map_image(_map_image_terrain, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP); }
static void export_terrain_map(void) { export_map_image(_map_image_terrain, MAP_IMAGE_WHOLE_MAP, MAP_IMAGE_WHOLE_MAP); }

static void undo_painter_stroke(void) { drevlund_painter_undo(); }
static void edit_view_parameters(void) { drevlund_edit_view_parameters(); }
static void edit_tool_preferences(void) { drevlund_edit_tool_preferences(); }

// Without a map: New, Open and Exit.
static bool enabled_without_map(int command)
{
	return command == _command_new_map || command == _command_open_map || command == _command_exit;
}

static void bring_back(editor_window window)
{
	int open_document_count = drevlund_get_globals()->open_document_count;
	// The outcome of the check is not used, so the window comes back whether or not a map is open.
	// The show commands rely on this, because the dispatcher lets them through even while they are
	// greyed.
	VCHECK(open_document_count > 0);
	editor_bring_back_window(window);
}

static void show_3d_view(void) { bring_back(_screen_window); }
static void show_overhead_view(void) { bring_back(_overhead_window); }
static void show_tools_palette(void) { bring_back(_tools_window); }
static void zoom_in(void) { overhead_view_zoom_in(); }
static void zoom_out(void) { overhead_view_zoom_out(); }

// The table -----------------------------------------------------------------------------

struct command_entry
{
	int command;
	void (*work)(void); // null: not in this program yet, greyed
};

// The order of rows sets the order of items in menu_state and has no effect on dispatch, which
// searches by number. A new row is enabled whenever a map is open unless menu_item_enabled gets a
// case for it. The tool numbers 32840 to 32855 have no row.
static const command_entry command_table[] = {
	{_command_new_map, new_map_command},
	{_command_open_map, open_map},
	{_command_close_map, close_map},
	{_command_save_map, save_map},
	{_command_exit, exit_editor},
	{_command_undo, undo_painter_stroke},
	{_command_cut, nullptr},
	{_command_copy, nullptr},
	{_command_paste, nullptr},
	{_command_duplicate, selection_duplicate},
	{_command_view_parameters, edit_view_parameters},
	{_command_tool_preferences, edit_tool_preferences},
	{_command_unprotect_all_submeshes, unprotect_all_submeshes},
	{_command_no_shadows, no_shadows},
	{_command_standard_light, standard_light},
	{_command_add_mesh_shaders, add_mesh_shaders},
	{_command_add_model_shaders, add_model_shaders},
	{_command_import_shadow_map, import_shadow_map},
	{_command_export_shadow_map, export_shadow_map},
	{_command_compute_model_animation_shadows, compute_model_animation_shadows},
	{_command_remove_model_animation_shadows, remove_model_animation_shadows},
	{_command_import_color_map, import_color_map},
	{_command_export_color_map, export_color_map},
	{_command_import_reflection_map, import_reflection_map},
	{_command_export_reflection_map, export_reflection_map},
	{_command_edit_height_range, edit_map_height_range},
	{_command_import_height_map, import_height_map},
	{_command_export_height_map, export_height_map},
	{_command_import_water_level_map, import_water_level_map},
	{_command_export_water_level_map, export_water_level_map},
	{_command_import_terrain_map, import_terrain_map},
	{_command_export_terrain_map, export_terrain_map},
	{_command_set_model_location, model_location_command},
	{_command_constrained_observer, toggle_constrained_observer},
	{_command_reset_observer, reset_observer},
	{_command_set_height, selection_set_height},
	{_command_set_height_to_zero, selection_set_height_to_zero},
	{_command_set_media_height, selection_set_media_height},
	{_command_set_all_media_heights, set_all_media_heights},
	{_command_edit_jitter, selection_edit_jitter},
	{_command_jitter_selected_vertices, selection_jitter},
	{_command_edit_edge_rise, edit_edge_rise},
	{_command_raise_mesh_edges, raise_mesh_edges},
	{_command_make_edges_impassable, make_edges_impassable},
	{_command_set_mesh_parameters, set_mesh_parameters},
	{_command_shift_grid_and_markers, shift_grid_and_markers},
	{_command_compute_lod_grids, compute_lod_grids},
	{_command_export_map_actions, drevlund_export_map_actions},
	{_command_import_map_actions, drevlund_import_map_actions},
	{_command_new_connector, new_connector},
	{_command_remove_connector_from_selection, selection_remove_connectors},
	{_command_remove_all_connectors, remove_all_connectors},
	{_command_mesh_limits, show_mesh_limits},
	{_command_edit_marker, drevlund_tools_edit_marker},
	{_command_rotate_selected, selection_rotate},
	{_command_create_data_container, selection_create_data_container},
	{_command_create_squad, selection_create_squad},
	{_command_create_observer_movement, selection_create_observer_movement},
	{_command_show_3d_view, show_3d_view},
	{_command_show_overhead_view, show_overhead_view},
	{_command_show_tools_palette, show_tools_palette},
	{_command_zoom_in, zoom_in},
	{_command_zoom_out, zoom_out},
};
enum
{
	NUMBER_OF_COMMAND_ENTRIES = sizeof(command_table) / sizeof(command_table[0]),
};
// drevlund_menu_state_compute writes one item per row without a bounds test, so the table must fit
// in the items array of 80.
static_assert(static_cast<int>(NUMBER_OF_COMMAND_ENTRIES) <= static_cast<int>(MAXIMUM_MENU_COMMANDS));

// Returns the first row with the number, so a second row with the same number would never run.
// Null means that the dispatcher leaves the command to its caller.
static const command_entry *find_command(int command)
{
	for (const command_entry &entry : command_table)
	{
		if (entry.command == command) return &entry;
	}
	return nullptr;
}

// The menu state ------------------------------------------------------------------------


// With a map open, in the order of the rules.
static bool menu_item_enabled(int command, const menu_state_inputs *in)
{
	switch (command)
	{
	// New and Open are greyed while a map is open, so the current map must be closed first.
	case _command_new_map:
	case _command_open_map: return false;
	case _command_close_map: return true;
	case _command_save_map: return in->modified;
	// Undo depends on the tool as well as on the stroke: it greys when the user leaves the height
	// and terrain painters, even if a stroke could still be undone.
	case _command_undo: return in->undo_available && (in->tool == _tool_height_painter || in->tool == _tool_terrain_painting);
	case _command_cut:
	case _command_copy:
	case _command_paste: return false;
	case _command_duplicate: return in->selected_objects > 0;
	case _command_tool_preferences: return tool_has_preference_dialog(in->tool);
	case _command_compute_model_animation_shadows:
	case _command_remove_model_animation_shadows: return in->model_animation_selected;
	case _command_set_model_location: return in->model_selected;
	case _command_set_height:
	case _command_set_height_to_zero:
	case _command_set_media_height:
	case _command_jitter_selected_vertices: return in->selected_vertices > 0;
	case _command_remove_connector_from_selection: return in->selected_objects > 0;
	case _command_create_observer_movement: return true;
	// Editing a marker needs a selected one too; it never keeps an
	// enable left over from an earlier selection.
	case _command_create_data_container:
	case _command_create_squad:
	case _command_rotate_selected:
	case _command_edit_marker: return in->selected_objects > 0;
	case _command_zoom_in: return in->can_zoom_in;
	case _command_zoom_out: return in->can_zoom_out;
	// Commands without a case of their own need nothing beyond an open map. A command that depends
	// on a selection must be listed above, or it will be enabled with nothing selected.
	default: return true;
	}
}

static bool menu_item_checked(int command, const menu_state_inputs *in)
{
	// Inputs may come from a caller other than the gather routine, so the marks are switched off
	// here rather than relying on the other fields being clear.
	if (!in->map_open) return false;
	switch (command)
	{
	case _command_constrained_observer: return in->observer_constrained;
	case _command_new_connector: return in->connecting;
	default: return false;
	}
}

void drevlund_menu_state_gather(menu_state_inputs *inputs)
{
	*inputs = {};
	inputs->map_open = map_open();
	// With no map the remaining fields keep their cleared values: nothing modified, nothing
	// selected, no zoom. The map-dependent modules are not asked at all.
	if (!inputs->map_open) return;
	inputs->modified = drevlund_is_modified();
	const editor_state_sources *sources = state_sources;
	if (sources)
	{
		// Each callback is tested on its own, so a record that is only partly filled works. A
		// missing one gives the same value as the cleared field, and _tool_preview is 0.
		inputs->tool = sources->current_tool ? sources->current_tool() : _tool_preview;
		inputs->undo_available = sources->undo_available && sources->undo_available();
		inputs->selected_objects = sources->selected_object_count ? sources->selected_object_count() : 0;
		inputs->selected_vertices = sources->selected_vertex_count ? sources->selected_vertex_count() : 0;
		inputs->model_selected = sources->model_selected && sources->model_selected();
		inputs->model_animation_selected = sources->model_animation_selected && sources->model_animation_selected();
	}
	inputs->observer_constrained = observer_is_constrained();
	inputs->connecting = drevlund_connectors_connecting();
	inputs->can_zoom_in = overhead_view_can_zoom_in();
	inputs->can_zoom_out = overhead_view_can_zoom_out();
}

// Works from the inputs and the table alone, so the result can be examined without a window. The
// previous content of state does not matter, because the count restarts at zero and every entry up
// to it is filled.
void drevlund_menu_state_compute(const menu_state_inputs *inputs, menu_state *state)
{
	state->item_count = 0;
	for (const command_entry &entry : command_table)
	{
		menu_item_state &item = state->items[state->item_count++];
		item.command = entry.command;
		if (!inputs->map_open) item.enabled = enabled_without_map(entry.command);
		else item.enabled = menu_item_enabled(entry.command, inputs);
		// This comes after the rules and overrides them, since a rule may allow a command that has
		// nothing to run.
		if (!entry.work) item.enabled = false;
		item.checkable = entry.command == _command_constrained_observer || entry.command == _command_new_connector;
		item.checked = menu_item_checked(entry.command, inputs);
	}
	for (int position = 0; position < NUMBER_OF_MAIN_MENU_ENTRIES; position++)
	{
		// Without a map, entry 0 stays enabled and entries 1 to 6 are greyed.
		state->top_level_enabled[position] = position == 0 || inputs->map_open;
	}
}

const menu_item_state *drevlund_menu_state_item(const menu_state *state, int command)
{
	for (int index = 0; index < state->item_count; index++)
	{
		if (state->items[index].command == command) return &state->items[index];
	}
	return nullptr;
}

void drevlund_update_menu_state(void)
{
	// Before the window layer has installed its services there is no menu to set, so commands can
	// run without one.
	if (!menu_services) return;
	menu_state_inputs inputs;
	drevlund_menu_state_gather(&inputs);
	// Static to keep the large record off the stack. Every call recomputes it, so nothing carries
	// over from the last refresh.
	static menu_state state;
	drevlund_menu_state_compute(&inputs, &state);
	for (int index = 0; index < state.item_count; index++)
	{
		menu_services->enable_item(state.items[index].command, state.items[index].enabled);
		// Only the constrained observer and new connector items carry a mark; the others are never
		// sent a check state.
		if (state.items[index].checkable) menu_services->check_item(state.items[index].command, state.items[index].checked);
	}
	for (int position = 0; position < NUMBER_OF_MAIN_MENU_ENTRIES; position++)
	{
		menu_services->enable_top_level_entry(position, state.top_level_enabled[position]);
	}
	// One redraw after all the changes, so the bar is drawn from the complete new state.
	menu_services->redraw_menu_bar();
}

// Dispatch -------------------------------------------------------------------------------

static bool is_show_command(int command)
{
	// These three are exempt from the greyed test in the dispatcher; bring_back does its own check
	// instead.
	return command == _command_show_3d_view || command == _command_show_overhead_view || command == _command_show_tools_palette;
}

bool drevlund_dispatch(int command)
{
	const command_entry *entry = find_command(command);
	// This test comes before the enable rules, so a row without work returns false and is not
	// logged as greyed.
	if (!entry || !entry->work) return false;

	menu_state_inputs inputs;
	drevlund_menu_state_gather(&inputs);
	// The state is read again here, not taken from the last refresh. For example, a duplicate
	// command sent just after the selection was emptied sees selected_objects 0 and is refused.
	bool enabled = inputs.map_open ? menu_item_enabled(command, &inputs) : enabled_without_map(command);
	if (!enabled && !is_show_command(command))
	{
		// An accelerator can arrive before the menu caught up with the state.
		log_line(__FILE__, __LINE__, "command %d is greyed now and was not run", command);
		drevlund_update_menu_state();
		// True means the command was recognized, not that it ran, so the caller does not route it
		// any further.
		return true;
	}
	entry->work();
	// The work may have changed the selection, the modified flag or the open map, all of which the
	// menu depends on.
	drevlund_update_menu_state();
	return true;
}

// The mesh limits box -----------------------------------------------------------------

static definition_globals *definitions_named(const char *name)
{
	for (int16_t position = 0; position < definitions_registered_count(); position++)
	{
		definition_globals *definitions = definitions_registered(position);
		// The whole name must match, so "model" does not find "model animation". An empty slot is
		// skipped.
		if (definitions && strcmp(definitions->name, name) == 0) return definitions;
	}
	return nullptr;
}

static void append_definitions_line(std::string *text, const char *name)
{
	definition_globals *definitions = definitions_named(name);
	// Definitions that are not registered give 0 / 0, and a count below zero is shown as 0, so the
	// line always appears.
	int count = definitions && definitions->count > 0 ? definitions->count : 0;
	int maximum = definitions ? definitions->maximum_count : 0;
	char line[160];
	// The word is added only when the name lacks it: "artifact" with 3 of 64 gives "artifact
	// definitions: 3 / 64".
	snprintf(line, sizeof(line), "%s %s: %d / %d\n", name, strstr(name, "definitions") ? "" : "definitions", count, maximum);
	*text += line;
}

static void append_data_array_line(std::string *text, const char *name)
{
	int count = 0, maximum = 0;
	for (int16_t position = 0; position < data_active_array_count(); position++)
	{
		const data_array *array = data_active_array(position);
		// The first active array with the name supplies both numbers; if none has it, the line
		// reads 0 / 0.
		if (array && strcmp(array->name, name) == 0)
		{
			count = array->total_count;
			maximum = array->maximum_count;
			break;
		}
	}
	char line[160];
	// The plural is made by adding an s, so "model" gives "models: 12 / 256". A name passed here
	// must be singular.
	snprintf(line, sizeof(line), "%ss: %d / %d\n", name, count, maximum);
	*text += line;
}

std::string drevlund_mesh_limits_text(void)
{
	std::string text;
	// The order of these calls is the order of the lines in the box. "model" and "object" each
	// appear twice on purpose, once as a data array and once as definitions, which are counted
	// separately.
	for (const char *name : {"ambient sound", "artifact", "collection", "collection reference", "local physics", "local projectile",
			 "local proj group", "lightning systems"})
	{
		append_definitions_line(&text, name);
	}
	append_data_array_line(&text, "map action");
	append_definitions_line(&text, "mesh_effect");
	append_data_array_line(&text, "model");
	for (const char *name : {"model", "model animation", "monster", "object", "projectile", "projectile group", "scenery", "unit"})
	{
		append_definitions_line(&text, name);
	}
	append_data_array_line(&text, "object");
	char line[80];
	snprintf(line, sizeof(line), "MA params size: %d / %d\n", static_cast<int>(map_action_parameter_bytes_used()), PARAMETER_BUFFER_SIZE);
	text += line;
	return text;
}
