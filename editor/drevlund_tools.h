// drevlund_tools.h: the sixteen mesh tools of the 3D view. One tool is
// current; the 3D view's presses, drags, releases, double clicks and keys
// reach it here, and each tool keeps its own view settings (wireframe mode,
// media, objects, models, level of detail) and, when it places markers, its
// option list's position in the marker palette.
//
// A press arms the press deadline (5 ticks of the 1/60-second editor
// clock); the first drag call at or after it starts the drag, and release
// ends it. A press released before the deadline never drags.
#pragma once

#include "drevlund_commands.h" // the tools' numbers
#include "world_types.h"

#include <cstdint>
#include <string>
#include <vector>

enum
{
	NUMBER_OF_MESH_TOOLS = 16,
	MESH_TOOL_PRESS_TICKS = 5,
	MESH_TOOL_HOVER_TICKS = 16,
	MESH_TOOL_FIRST_COMMAND = 32840,
	FACING_ARROW_LENGTH = 1024,     // world units
	FACING_ARROW_HEAD_LENGTH = 256,
};


// Wireframe modes of the view settings.
enum
{
	_wireframe_none = -1,
	_wireframe_triangles = 0,
	_wireframe_cells = 1,
	_wireframe_submeshes = 2,
	_wireframe_terrain_filled = 3,
	_wireframe_reflection_filled = 7,
};

// Modifier set of the mouse and key entry points.
enum
{
	_tool_modifier_alt = 0x100,
	_tool_modifier_shift = 0x200,
	_tool_modifier_right_button = 0x800,
	_tool_modifier_control = 0x1000,
};

// Drag kinds.
enum
{
	_drag_none,
	_drag_rectangle,
	_drag_facing,
	_drag_moving,
};

struct mesh_tool_view_settings
{
	int16_t wireframe_mode;
	bool show_media;
	bool show_objects;
	bool show_models;
	bool reduced_lod;
};

struct mesh_tool_definition
{
	const char *tooltip;
	int16_t marker_type;      // NONE: places no markers
	int16_t option_list;      // identifier of its list in the tool options bar, NONE: none
	bool has_preferences;     // a preferences dialog
	mesh_tool_view_settings defaults;
};

extern const mesh_tool_definition mesh_tool_table[NUMBER_OF_MESH_TOOLS];

// Virtual-key codes the tools answer.
enum
{
	_tool_key_delete = 0x2E,
	_tool_key_space = 0x20,
	_tool_key_left = 0x25,
	_tool_key_up = 0x26,
	_tool_key_right = 0x27,
	_tool_key_down = 0x28,
	_tool_key_h = 0x48,
	_tool_key_l = 0x4C,
	_tool_key_r = 0x52,
	_tool_key_1 = 0x31,
	_tool_key_6 = 0x36,
	_tool_key_numpad_0 = 0x60,
	_tool_key_f1 = 0x70,
	_tool_key_f12 = 0x7B,
	_tool_key_backtick = 0xC0,
	// The four painter adjustment pairs: ',' and '.' lower and raise the
	// rate, '[' and ']' the parameter (none of them is an accelerator).
	_tool_key_decrease_rate = 0xBC,
	_tool_key_increase_rate = 0xBE,
	_tool_key_decrease_parameter = 0xDB,
	_tool_key_increase_parameter = 0xDD,
};

// What the painters supply (drevlund_painters.h); the tests may put others
// in their place.
struct painter_services
{
	void (*begin)(int tool);  // the tool became current
	void (*end)(int tool);    // it stops being current
	void (*stroke)(int tool, const world_point2d *point, bool shift, bool right_button, uint32_t ticks);
	void (*stroke_end)(int tool);
	bool (*key)(int tool, int key_code, uint16_t modifiers); // true when the key was the painter's
};
void drevlund_tools_install_painters(const painter_services *services); // null: the real painters

// What the window layer does when the tool or the option lists change.
struct tool_window_services
{
	void (*tool_changed)(int tool);            // the palette and the tool options bar follow
	void (*option_lists_changed)(void);        // rebuild every list from the palette
	void (*edit_marker)(void);                 // the marker dialog for the selection
};
void drevlund_tools_install_windows(const tool_window_services *services);

// What the map actions window does for the Map Actions tool. A press hands
// over what it picked with the window's mask (kind 0 for nothing; index the
// object's or the model's); the window edits the current parameter and
// answers true, or says on the console why it could not. While the window takes a facing, a drag
// from the press turns a facing that release hands over.
struct map_action_tool_hit
{
	int16_t kind;
	int16_t index;
	world_point3d point;
	uint16_t modifiers;
};
struct map_action_tool_services
{
	uint16_t (*pick_mask)(void);
	bool (*press)(const map_action_tool_hit *hit);
	bool (*takes_facing)(void);
	void (*hand_facing)(angle facing);
};
void drevlund_tools_install_map_action_services(const map_action_tool_services *services); // null: none

// Lifecycle: a map opening selects tool 0 and resets the view settings.
void drevlund_tools_new_map(void);
void drevlund_tools_dispose_map(void);

int drevlund_current_tool(void);
void drevlund_select_tool(int tool);
// A palette button: selects the tool; a second click within the
// double-click time opens the marker palette for the tool's type.
void drevlund_tool_palette_button(int tool, uint32_t clock);

const mesh_tool_view_settings *drevlund_tool_view_settings(int tool);
// The view parameters dialog's answer; nothing for a tool number outside the table.
void drevlund_tool_set_view_settings(int tool, const mesh_tool_view_settings *settings);
void drevlund_tools_reset_view_settings(void);
// The render flags of the current tool's view settings.
uint32_t drevlund_tools_render_flags(void);

// The tool's 1-based option-list position, 0 when it has none.
int16_t drevlund_tool_option_position(int tool);
void drevlund_tool_set_option_position(int tool, int16_t position);
// The list's lines, one per palette entry of the tool's marker type.
std::vector<std::string> drevlund_tool_option_texts(int tool);

// The mouse and keys of the 3D view (view coordinates).
void drevlund_tool_press(uint32_t clock, uint16_t modifiers, int x, int y);
void drevlund_tool_drag(uint32_t clock, uint16_t modifiers, int x, int y);
void drevlund_tool_release(uint32_t clock, uint16_t modifiers);
void drevlund_tool_double_click(uint16_t modifiers, int x, int y);
void drevlund_tool_key(int key_code, uint16_t modifiers);
// Where the cursor is over the view (inside false: elsewhere); the hover
// pick reads it once per world step.
void drevlund_tool_set_cursor(int x, int y, bool inside);
void drevlund_tool_hover(uint32_t clock);

// The interaction state, for the overlays and the tests.
struct mesh_tool_interaction
{
	uint32_t press_deadline;  // 0 with no button down
	bool drag_started;
	int16_t drag_kind;
	bool vertex_press;
	bool vertical_drag;
	int press_x, press_y;
	int cursor_x, cursor_y;
	bool cursor_inside;
	bool has_anchor;
	world_point3d anchor;
	angle facing;
	uint32_t hover_clock;
	uint32_t last_button_clock;
	int last_button_tool;
};
const mesh_tool_interaction *drevlund_tool_interaction(void);

// The rubber band of a rectangle selection in view coordinates; false when
// none is being dragged.
bool drevlund_tool_rubber_band(int *left, int *top, int *right, int *bottom);
