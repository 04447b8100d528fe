// map_actions_window.h: what the map actions window does, apart from how it
// looks: its selection, the lines of its three lists, which buttons are
// enabled, its commands with their small dialogs, and the edits the 3D
// view's Map Actions tool hands it. The window layer installs the dialogs;
// without them every dialog answers Cancel.
#pragma once

#include "world_types.h"

#include <cstdint>
#include <string>
#include <vector>

#define MAP_ACTION_NEW_NAME "new action"
#define MAP_ACTION_NAME_FORBIDDEN_CHARACTERS "{}[]"
#define MAP_ACTION_NAME_WARNING_FORMAT "map action names must not contain any of the following characters: %s"
#define DELETE_MAP_ACTION_FORMAT "Are you sure you want to delete '%s'?"
#define DELETE_MAP_ACTIONS_FORMAT "Are you sure you want to delete these %d map actions?"
#define MAP_ACTION_TYPE_NONE_TEXT "NONE"

enum
{
	MAP_ACTIONS_WINDOW_MANY = -2, // the current action when several are selected
	MAP_ACTIONS_SHIFT_STEPS = 10,
	MAP_ACTION_POINT_SELECT_DISTANCE = 50, // world units
	MAP_ACTION_PARAMETER_SEPARATOR_LENGTH = 20,
};

enum map_actions_window_command
{
	_map_actions_add,
	_map_actions_delete,
	_map_actions_edit,
	_map_actions_move_up,
	_map_actions_move_down,
	_map_actions_duplicate,
	_map_actions_indent,
	_map_actions_outdent,
	_map_actions_add_parameter,
	_map_actions_delete_parameter,
	_map_actions_edit_parameter,
	_map_actions_custom_parameter,
	_map_actions_add_element,
	_map_actions_delete_element,
	_map_actions_edit_element,
	NUMBER_OF_MAP_ACTIONS_WINDOW_COMMANDS
};

// The editable settings of the edit-action dialog.
struct map_action_settings
{
	std::string name;
	int32_t type; // NONE for none
	int16_t deactivation_mode;
	double trigger_lower_seconds, trigger_upper_seconds;
	uint32_t flags; // the five editable bits
};

struct map_actions_window_dialogs
{
	// Each returns false on Cancel.
	bool (*edit_action)(map_action_settings *settings, bool new_action);
	// The picked line of names (a separator line among them), NONE on Cancel.
	int32_t (*choose_parameter)(const std::vector<std::string> &names, const std::vector<std::string> &comments);
	bool (*edit_parameter)(int32_t *field_name, int16_t *type);
	bool (*edit_value)(std::string *text);
	// The picked position, NONE on Cancel.
	int32_t (*choose)(const std::vector<std::string> &choices, int32_t selected);
	bool (*confirm)(const char *text); // Yes
	void (*warn)(const char *text);
	// Opens the marker edit dialog; null while there is none.
	void (*edit_marker)(int16_t marker_type, int16_t identifier);
};

void map_actions_window_install_dialogs(const map_actions_window_dialogs *dialogs);

// Nothing selected (a map opened or closed).
void map_actions_window_reset(void);

// Selection: the current action is an index, NONE, or MANY.
void map_actions_window_select_actions(const std::vector<int16_t> &indices);
const std::vector<int16_t> &map_actions_window_selected_actions(void);
int16_t map_actions_window_current_action(void);
void map_actions_window_select_parameter(int16_t position);
int16_t map_actions_window_current_parameter(void);
void map_actions_window_select_element(int16_t element);
int16_t map_actions_window_current_element(void);

// The lists, rebuilt after every change.
struct map_actions_window_line
{
	std::string text;
	bool marked; // actions: initially active; parameters: required
};
std::vector<map_actions_window_line> map_actions_window_action_lines(void);
std::vector<map_actions_window_line> map_actions_window_parameter_lines(void);
std::vector<std::string> map_actions_window_element_lines(void);
// The comment of the current parameter ("" for none).
std::string map_actions_window_description(void);

// Which commands are enabled now.
void map_actions_window_enabling(bool enabled[NUMBER_OF_MAP_ACTIONS_WINDOW_COMMANDS]);

// Runs a button's command (shift: move by ten); false when it did nothing
// (disabled, cancelled, or the map has no room).
bool map_actions_window_run(map_actions_window_command command, bool shift);

// The edit-action dialog's lists: "NONE" and the template names, sorted.
std::vector<std::string> map_actions_window_type_names(void);
// The warning for a name the dialog must refuse, "" for a good one.
std::string map_action_name_problem(const std::string &name);
map_action_settings map_action_get_settings(int16_t index);
bool map_action_store_settings(int16_t index, const map_action_settings &settings);

// The 3D view's Map Actions tool. Its mode by the current parameter: 0
// object markers, 1 model markers, 2 model animation markers, 3 points,
// 4 angles, NONE for none.
int16_t map_actions_window_tool_mode(void);
// A ground point clicked in mode 3: selects a point within 50 world units,
// else moves the current point (move_current: Control or the right button
// held) or appends one. False when not in mode 3 or the map has no room.
bool map_actions_window_hand_point(world_point2d point, bool move_current);
// A facing given in mode 4: replaces the current element or appends one.
bool map_actions_window_hand_angle(angle facing);
// A placed object's marker in modes 0..2: selects (or with remove removes)
// the element naming it, else appends its identifier unless remove.
bool map_actions_window_hand_marker(int16_t marker_type, int16_t identifier, bool remove);
// The Map Actions tool's services (drevlund_tools.h): what a press picks
// in the current mode (objects, models, the ground), what it does with it,
// and the facing a drag turns in mode 4. A press the window cannot use says
// why on the console.
struct map_action_tool_services;
const map_action_tool_services *map_actions_window_tool_services(void);
// What the tool marks in the 3D view: in modes 0..2 where the objects the
// current parameter's elements name stand (elements naming no marker are
// left out), in mode 3 its points at the ground's height (clamped into the
// map); element is the element's position. Nothing in the other modes.
struct map_action_mark
{
	int16_t element;
	world_point3d position;
};
std::vector<map_action_mark> map_actions_window_marks(void);
