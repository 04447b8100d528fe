// drevlund_tools.cpp: the mesh tools: the current tool, the press / drag /
// release state machine, the keys and the per-tool view settings.

#include "drevlund_tools.h"

#include "drevlund.h"
#include "drevlund_commands.h"
#include "drevlund_documents.h"
#include "drevlund_mesh_selection.h"
#include "drevlund_model_selection.h"
#include "drevlund_object_selection.h"
#include "drevlund_painters.h"
#include "editor_windows.h"
#include "shadow_editor.h"
#include "shadow_tool_popup.h"

#include "console/console.h"
#include "cseries/cseries.h"
#include "error_manager.h"
#include "markers.h"
#include "mesh.h"
#include "render/pick.h"
#include "render/view.h"
#include "tag_files/tag_files.h"
#include "world/objects.h"

#include <cstdio>
#include <cstdlib>

// Pick masks.
enum
{
	// Vertices or the ground: a press that misses a vertex still reports a surface point.
	MASK_VERTICES_AND_SURFACE = _pick_vertex | _pick_surface_point,
	MASK_OBJECTS_MODELS_SURFACE = _pick_object | _pick_model_point | _pick_surface_point,
	MASK_OBJECTS_AND_SURFACE = _pick_object | _pick_surface_point,
	// A drag must move this far (pixels) before it counts as vertical or not.
	DRAG_DECISION_PIXELS = 3,
	DOUBLE_CLICK_TICKS = 30, // half a second of the editor clock
};

// Indexed by tool number, so the rows must stand in the order of the tool numbers; the assertion
// at the end of the file checks only how many there are. Marker type NONE marks a tool that places
// nothing, and much of the code below branches on it. A marker type stands in one row only, which
// lets set_option_from_object stop at the first match.
const mesh_tool_definition mesh_tool_table[NUMBER_OF_MESH_TOOLS] = {
	{"\nPreview", NONE, NONE, false, {_wireframe_none, true, true, true, true}},
	{"\nSelect Vertex", NONE, NONE, false, {_wireframe_triangles, false, false, false, false}},
	{"\nHeight Painter", NONE, NONE, true, {_wireframe_none, false, true, true, false}},
	{"\nSelect Cell", NONE, NONE, false, {_wireframe_cells, false, false, false, false}},
	{"\nSubmesh", NONE, NONE, false, {_wireframe_submeshes, true, true, true, true}},
	{"\nPlace Scenery", _marker_scenery, 130, true, {_wireframe_none, false, true, true, true}},
	{"\nPlace Model", _marker_model, 131, true, {_wireframe_cells, true, true, true, false}},
	{"\nPlace Unit", _marker_unit, 132, true, {_wireframe_none, false, true, true, true}},
	{"\nPlace Observer", _marker_observer, 133, false, {_wireframe_none, false, true, true, true}},
	{"\nTerrain Painting", NONE, NONE, false, {_wireframe_terrain_filled, false, false, true, false}},
	{"\nPlace Projectile", _marker_projectile, 139, false, {_wireframe_none, false, true, true, true}},
	{"\nPlace Sound Source", _marker_sound_source, 138, true, {_wireframe_none, false, true, true, true}},
	{"\nMap Actions", NONE, NONE, false, {_wireframe_none, true, true, true, true}},
	{"\nPlace Local Projectile Group", _marker_local_projectile_group, 148, false, {_wireframe_none, false, true, true, true}},
	{"\nPlace Model Animation", _marker_model_animation, 150, true, {_wireframe_cells, true, true, true, false}},
	{"\nReflection Painting", NONE, NONE, false, {_wireframe_reflection_filled, true, false, true, false}},
};

// The state behind the tools. A press runs through three calls: drevlund_tool_press picks what is
// under the cursor and start_drag notes the place and a deadline; drevlund_tool_drag ignores
// movement until the deadline has passed, then acts by tool; drevlund_tool_release finishes and
// clears. A press_deadline of 0 means that no press is held, and drag, hover and rubber band all
// test it.
struct tools_globals
{
	int current;
	// Live copies of the table's defaults, one per tool; the Alt keys change the current tool's
	// copy.
	mesh_tool_view_settings settings[NUMBER_OF_MESH_TOOLS];
	int16_t option_positions[NUMBER_OF_MESH_TOOLS]; // 1-based, 0: none yet
	mesh_tool_interaction interaction;
	// Set once a drag has moved far enough to tell up-and-down from sideways; after that the
	// direction is fixed until the release.
	bool vertical_decided;
	// Once set, it stays until the next press, so later drag events of the same press mark the
	// document modified too.
	bool changed_in_drag;
};

static tools_globals tools;

// Names and messages -----------------------------------------------------------------------

static const painter_services *painters = &drevlund_painter_services;
// May be null, and so may its members; callers here test both before a call.
static const tool_window_services *tool_windows = nullptr;
static const map_action_tool_services *map_action_services = nullptr;

void drevlund_tools_install_painters(const painter_services *services)
{
	// Null puts the built-in painters back, so painters itself is never null and is called without
	// a test.
	painters = services ? services : &drevlund_painter_services;
}

void drevlund_tools_install_windows(const tool_window_services *services)
{
	// Only the pointer is kept, so the caller's table has to stay alive while it is installed.
	tool_windows = services;
}

void drevlund_tools_install_map_action_services(const map_action_tool_services *services)
{
	map_action_services = services;
}

static bool map_action_takes_facing(void)
{
	// True only with services installed, which is why drevlund_tool_release can call hand_facing
	// straight after this test.
	return tools.current == _tool_map_actions && map_action_services && map_action_services->takes_facing();
}

static bool is_painter(int tool)
{
	return tool == _tool_height_painter || tool == _tool_terrain_painting;
}

static bool map_open(void)
{
	return drevlund_get_globals()->open_document_count > 0;
}

// Lifecycle ----------------------------------------------------------------------------

void drevlund_tools_reset_view_settings(void)
{
	for (int tool = 0; tool < NUMBER_OF_MESH_TOOLS; tool++) tools.settings[tool] = mesh_tool_table[tool].defaults;
}

// Clears the press, drag and hover state but carries the last palette click across, so that a
// reset between two clicks does not spoil a double click.
static void reset_interaction(void)
{
	uint32_t last_button_clock = tools.interaction.last_button_clock;
	int last_button_tool = tools.interaction.last_button_tool;
	tools.interaction = {};
	tools.interaction.last_button_clock = last_button_clock;
	tools.interaction.last_button_tool = last_button_tool;
	tools.vertical_decided = false;
	tools.changed_in_drag = false;
}

// Prepares the tools for a freshly opened map and enters Preview. The current tool is overwritten
// directly, so a painter that was current is not ended here; drevlund_tools_dispose_map does that
// when the old map goes.
void drevlund_tools_new_map(void)
{
	mesh_selection_new_map();
	object_selection_new_map();
	for (int tool = 0; tool < NUMBER_OF_MESH_TOOLS; tool++)
	{
		// The lists start on the first entry of the new map's palette.
		tools.option_positions[tool] = mesh_tool_table[tool].marker_type != NONE &&
				marker_palette_count_of_type(mesh_tool_table[tool].marker_type) > 0
			? 1
			: 0;
	}
	model_ghosts_new_map();
	drevlund_tools_reset_view_settings();
	reset_interaction();
	tools.current = _tool_submesh; // anything but 0, so that 0 is entered afresh
	drevlund_select_tool(_tool_preview);
	if (tool_windows && tool_windows->option_lists_changed) tool_windows->option_lists_changed();
}

void drevlund_tools_dispose_map(void)
{
	// The painter is ended while tools.current still names it, and before the selections are
	// disposed of.
	if (is_painter(tools.current)) painters->end(tools.current);
	tools.current = _tool_preview;
	reset_interaction();
	object_selection_dispose_map();
	mesh_selection_dispose_map();
	if (tool_windows && tool_windows->tool_changed) tool_windows->tool_changed(tools.current);
}

// Tools --------------------------------------------------------------------------------

int drevlund_current_tool(void)
{
	return tools.current;
}

static void clear_selections(void)
{
	mesh_selection_clear();
	object_selection_clear();
	model_selection_clear();
}

// Switches tools. Choosing the tool that is already current still clears the selections and resets
// a model ghost, but a painter is neither ended nor begun again. On a real change the old painter
// ends before the new one begins, and both calls see tools.current already set to the new tool.
void drevlund_select_tool(int tool)
{
	if (!VASSERT(tool >= 0 && tool < NUMBER_OF_MESH_TOOLS, "tool_index>=0 && tool_index<NUMBER_OF_MESH_TOOLS")) return;
	int old = tools.current;
	tools.current = tool;
	clear_selections();
	if (is_painter(old) && old != tool) painters->end(old);
	if (is_painter(tool) && old != tool) painters->begin(tool);
	if (tool == _tool_place_model || tool == _tool_place_model_animation) model_ghost_reset(mesh_tool_table[tool].marker_type);

	// Windows are shown and hidden only while a map is open; the tool_changed call below happens
	// either way.
	if (map_open())
	{
		editor_show_window(_overhead_window);
		if (mesh_tool_table[tool].option_list != NONE) editor_show_window(_scenery_window);
		else editor_hide_window(_scenery_window);
		if (tool == _tool_terrain_painting) editor_show_window(_terrain_window);
		else editor_hide_window(_terrain_window);
		if (tool == _tool_map_actions) editor_show_window(_map_actions_window);
		else editor_hide_window(_map_actions_window);
	}
	if (tool_windows && tool_windows->tool_changed) tool_windows->tool_changed(tool);
	tools.interaction.drag_started = false;
	drevlund_update_menu_state();
}

void drevlund_tool_palette_button(int tool, uint32_t clock)
{
	if (!VASSERT(tool >= 0 && tool < NUMBER_OF_MESH_TOOLS, "tool_index>=0 && tool_index<NUMBER_OF_MESH_TOOLS")) return;
	if (!map_open()) return;
	// A double click is two clicks on the same tool at most 30 ticks apart: clocks 100 and 125
	// count, 100 and 131 do not. The unsigned difference stays right when the clock wraps. This
	// has to be worked out before the two fields are overwritten below.
	bool second_click = tools.interaction.last_button_clock != 0 && clock - tools.interaction.last_button_clock <= DOUBLE_CLICK_TICKS &&
		tools.interaction.last_button_tool == tool;
	tools.interaction.last_button_clock = clock;
	tools.interaction.last_button_tool = tool;
	if (tool != tools.current) drevlund_select_tool(tool);
	if (second_click && mesh_tool_table[tools.current].marker_type != NONE)
	{
		// Forgets the click, so that a quick third one counts as a first click and does not open
		// the palette again.
		tools.interaction.last_button_clock = 0;
		if (tool_windows && tool_windows->edit_palette) tool_windows->edit_palette(mesh_tool_table[tools.current].marker_type);
		else console_print_line("The marker palette cannot be edited without the editor's windows.");
	}
}

void drevlund_tools_edit_marker(void)
{
	if (!map_open()) return;
	if (!objects_selected())
	{
		console_print_line("Select a marker first.");
		return;
	}
	if (tool_windows && tool_windows->edit_marker) tool_windows->edit_marker();
	else console_print_line("Markers cannot be edited without the editor's windows.");
	drevlund_update_menu_state();
}

// Brings the list positions back into range after the marker palette was edited.
void drevlund_tools_palette_changed(void)
{
	for (int tool = 0; tool < NUMBER_OF_MESH_TOOLS; tool++)
	{
		int16_t type = mesh_tool_table[tool].marker_type;
		if (type == NONE) continue;
		int32_t count = marker_palette_count_of_type(type);
		int16_t &position = tools.option_positions[tool];
		// Position 5 in a list cut to 3 entries becomes 3, and in an emptied list 0, which means
		// no choice. When an empty list gains entries, the next line moves 0 to 1.
		if (position > count) position = static_cast<int16_t>(count);
		if (position < 1 && count > 0) position = 1;
	}
	if (tool_windows && tool_windows->option_lists_changed) tool_windows->option_lists_changed();
	drevlund_update_menu_state();
}

const mesh_tool_view_settings *drevlund_tool_view_settings(int tool)
{
	if (tool < 0 || tool >= NUMBER_OF_MESH_TOOLS) return nullptr;
	// Points at the live settings, so the caller sees later key changes through it.
	return &tools.settings[tool];
}

void drevlund_tool_set_view_settings(int tool, const mesh_tool_view_settings *settings)
{
	if (!VASSERT(tool >= 0 && tool < NUMBER_OF_MESH_TOOLS, "tool_index>=0 && tool_index<NUMBER_OF_MESH_TOOLS") || !VCHECK(settings)) return;
	tools.settings[tool] = *settings;
}

uint32_t drevlund_tools_render_flags(void)
{
	// The renderer's bits say what to leave out, so a flag is raised when its setting is off.
	const mesh_tool_view_settings &settings = tools.settings[tools.current];
	uint32_t flags = 0;
	if (!settings.show_media) flags |= 1u << _render_view_no_media_bit;
	if (!settings.show_objects) flags |= 1u << _render_view_no_objects_bit;
	return flags;
}

// Option lists ---------------------------------------------------------------------------

int16_t drevlund_tool_option_position(int tool)
{
	if (tool < 0 || tool >= NUMBER_OF_MESH_TOOLS || mesh_tool_table[tool].marker_type == NONE) return 0;
	return tools.option_positions[tool];
}

void drevlund_tool_set_option_position(int tool, int16_t position)
{
	if (!VASSERT(tool >= 0 && tool < NUMBER_OF_MESH_TOOLS, "tool_index>=0 && tool_index<NUMBER_OF_MESH_TOOLS")) return;
	if (mesh_tool_table[tool].marker_type == NONE) return;
	int32_t count = marker_palette_count_of_type(mesh_tool_table[tool].marker_type);
	// Positions are 1-based and one outside the list is ignored, so the stored position stays
	// valid.
	if (position < 1 || position > count) return;
	bool changed = tools.option_positions[tool] != position;
	tools.option_positions[tool] = position;
	// The ghost shows the chosen entry, so it is reset when that entry changes under the current
	// model tool. Choosing the same entry again leaves it alone.
	if (changed && tool == tools.current && (tool == _tool_place_model || tool == _tool_place_model_animation))
	{
		model_ghost_reset(mesh_tool_table[tool].marker_type);
	}
}

// Builds one text per palette entry of the tool's marker type; a tool that places nothing, or a
// number out of range, gives an empty list.
std::vector<std::string> drevlund_tool_option_texts(int tool)
{
	std::vector<std::string> texts;
	if (tool < 0 || tool >= NUMBER_OF_MESH_TOOLS) return texts;
	int16_t type = mesh_tool_table[tool].marker_type;
	if (type == NONE) return texts;
	marker_palette_iterator iterator;
	marker_palette_iterator_new(&iterator, type, static_cast<tag>(NONE));
	while (const marker_palette_entry *entry = marker_palette_iterator_next(&iterator))
	{
		// The extra 32 characters leave room for the team text after the longest tag name.
		char line[MAXIMUM_TAG_NAME_LENGTH + 32];
		int32_t tag_index = entry->definition == static_cast<tag>(NONE) ? NONE : tag_file_find(marker_type_group_tag(type), entry->definition);
		const char *name = tag_index != NONE ? tag_file_get_name(tag_index) : nullptr;
		// Declared outside the block below because name may point at it until the line has been
		// formatted.
		char missing[16];
		if (!name)
		{
			// A definition the tag store lacks still gets a line: its code.
			uint32_t code = static_cast<uint32_t>(entry->definition);
			// Prints the code's bytes from the highest down: 0x61626364 gives "<abcd>".
			snprintf(missing, sizeof(missing), "<%c%c%c%c>", (code >> 24) & 0xFF, (code >> 16) & 0xFF, (code >> 8) & 0xFF, code & 0xFF);
			name = missing;
		}
		switch (type)
		{
		case _marker_observer: snprintf(line, sizeof(line), "Team %d", entry->team); break;
		case _marker_scenery:
		case _marker_unit: snprintf(line, sizeof(line), "%s (team %d)", name, entry->team); break;
		default: snprintf(line, sizeof(line), "%s", name); break;
		}
		texts.push_back(line);
	}
	return texts;
}

// The object's tool gets the object's palette position.
static void set_option_from_object(int16_t object_index)
{
	int16_t type = object_marker_type(object_index);
	for (int tool = 0; tool < NUMBER_OF_MESH_TOOLS; tool++)
	{
		// Without the test against NONE, an object with no marker type would match Preview, the
		// first row that has none.
		if (type != NONE && mesh_tool_table[tool].marker_type == type)
		{
			drevlund_tool_set_option_position(tool, object_palette_position(object_index));
			// The list that moved may belong to another tool, but the windows are told the current
			// one, which has not changed.
			if (tool_windows && tool_windows->tool_changed) tool_windows->tool_changed(tools.current);
			return;
		}
	}
}

// Mouse ------------------------------------------------------------------------------------

static uint16_t press_mask(int tool)
{
	switch (tool)
	{
	case _tool_preview:
	case _tool_place_model:
	case _tool_place_local_projectile_group:
	case _tool_place_model_animation: return MASK_OBJECTS_MODELS_SURFACE;
	case _tool_select_vertex:
	case _tool_select_cell: return MASK_VERTICES_AND_SURFACE;
	case _tool_height_painter:
	case _tool_submesh:
	case _tool_terrain_painting:
	case _tool_reflection_painting: return _pick_surface_point;
	case _tool_map_actions: return map_action_services ? map_action_services->pick_mask() : 0;
	default: return MASK_OBJECTS_AND_SURFACE;
	}
}

// The hit a press acts on. The ground is listed before what stands on it,
// so the walk goes on past the surface: an object wins over a model, a
// model over a vertex, a vertex over the surface point.
static int16_t best_pick(int x, int y, uint16_t mask, pick_result *best)
{
	static const int16_t priority[] = {_pick_object, _pick_model_point, _pick_vertex, _pick_surface_point};
	pick_result found[4] = {};
	bool seen[4] = {};
	pick_begin_point(static_cast<int16_t>(x), static_cast<int16_t>(y), mask);
	pick_result hit;
	while (int16_t kind = pick_next(&hit))
	{
		for (int rank = 0; rank < 4; rank++)
		{
			// Keeps the first hit of each kind. For hits in the order surface, model, object the
			// walk notes all three and the object is returned.
			if (kind == priority[rank] && !seen[rank])
			{
				seen[rank] = true;
				found[rank] = hit;
			}
		}
		if (seen[0]) break; // nothing outranks an object
	}
	for (int rank = 0; rank < 4; rank++)
	{
		if (seen[rank])
		{
			*best = found[rank];
			return priority[rank];
		}
	}
	// Nothing was hit; *best is left as the caller had it.
	return 0;
}

// Begins a held press at (x, y). The anchor is the world point that a facing is measured from;
// without one, turn_facing_toward refuses.
static void start_drag(uint32_t clock, int x, int y, const world_point3d *anchor)
{
	tools.interaction.press_x = x;
	tools.interaction.press_y = y;
	tools.interaction.has_anchor = anchor != nullptr;
	tools.interaction.anchor = anchor ? *anchor : world_point3d{0, 0, 0};
	tools.interaction.facing = 0;
	tools.interaction.press_deadline = clock + MESH_TOOL_PRESS_TICKS;
	// 0 stands for "no press", so a sum that wraps round to exactly 0 is moved to 1.
	if (tools.interaction.press_deadline == 0) tools.interaction.press_deadline = 1;
}

static world_point3d ground_point(const world_point3d &point)
{
	// Keeps x and y but takes the height from the mesh instead of from the pick.
	return {point.x, point.y, mesh_height_at(point.x, point.y, _mesh_height_ground)};
}

// A press on an unselected object replaces the selection, or adds to it with Shift. On a selected
// one Shift takes it out, and without Shift the selection stays whole, so that a group can be
// dragged by one of its members.
static void press_object(uint32_t clock, uint16_t modifiers, int x, int y, int16_t object_index)
{
	int tool = tools.current;
	const world_object *object = world_object_get(object_index);
	if (!object) return;
	bool shift = modifiers & _tool_modifier_shift;
	if (!object_is_selected(object_index))
	{
		if (!shift)
		{
			object_selection_clear();
			model_selection_clear();
		}
		int16_t type = object_marker_type(object_index);
		// Outside Preview a tool selects only objects of its own marker type. The old selection
		// has been cleared by then, so pressing a foreign object without Shift just deselects.
		if (tool == _tool_preview || (type != NONE && mesh_tool_table[tool].marker_type == type))
		{
			object_select(object_index);
			set_option_from_object(object_index);
		}
	}
	else if (shift)
	{
		object_deselect(object_index);
	}
	world_point3d anchor = object->position;
	start_drag(clock, x, y, &anchor);
}

// Preview on a model: it becomes the selected model, its tool's list
// shows its entry, and a drag from it starts a little later than others.
static void press_model(uint32_t clock, uint16_t modifiers, int x, int y, int16_t object_index)
{
	const world_object *object = world_object_get(object_index);
	if (!object) return;
	if (!(modifiers & _tool_modifier_shift)) object_selection_clear();
	model_select(object_index);
	set_option_from_object(object_index);
	world_point3d anchor = object->position;
	start_drag(clock, x, y, &anchor);
	// start_drag has already added MESH_TOOL_PRESS_TICKS, so a drag from a model waits twice that
	// long.
	tools.interaction.press_deadline += MESH_TOOL_PRESS_TICKS;
}

static void place_with_tool(uint32_t clock, uint16_t modifiers, int x, int y, const world_point3d &point, bool use_ground)
{
	int tool = tools.current;
	int16_t position = tools.option_positions[tool];
	// Below 1 means the palette holds no entry of this type.
	if (position < 1)
	{
		console_print_line("Choose a %s in the tool options bar first.", marker_type_name(mesh_tool_table[tool].marker_type));
		return;
	}
	int16_t object_index = object_place_marker(mesh_tool_table[tool].marker_type, position, &point, 0, false, use_ground);
	// A refused placing leaves the selection as it was and starts no drag.
	if (object_index == NONE) return;
	// The new object is the selection, so that dragging on turns it.
	if (!(modifiers & _tool_modifier_shift)) object_selection_clear();
	object_select(object_index);
	const world_object *object = world_object_get(object_index);
	// Turning is measured from where the object ended up, which may differ from the pressed point.
	world_point3d anchor = object ? object->position : point;
	start_drag(clock, x, y, &anchor);
}

// Place Model and Place Model Animation: the ghost goes under the press
// (the hover may not have run since the cursor came) and is placed when it
// fits; the new model is selected, so that dragging on turns it.
static void place_model_with_tool(uint32_t clock, int x, int y, const world_point3d &point)
{
	int16_t type = mesh_tool_table[tools.current].marker_type;
	int16_t position = tools.option_positions[tools.current];
	world_point2d at = {point.x, point.y};
	model_ghost_update(type, position, &at);
	int16_t object_index = model_ghost_place(type, position);
	if (object_index == NONE) return;
	object_selection_clear();
	model_select(object_index);
	const world_object *object = world_object_get(object_index);
	world_point3d anchor = object ? object->position : point;
	start_drag(clock, x, y, &anchor);
}

// Handles a button going down. The best hit under the cursor is picked with the tool's mask and
// dispatched by kind, then by tool; most branches end in start_drag, which arms drevlund_tool_drag
// and drevlund_tool_release.
void drevlund_tool_press(uint32_t clock, uint16_t modifiers, int x, int y)
{
	if (!map_open()) return;
	int tool = tools.current;
	tools.interaction.vertex_press = false;
	tools.interaction.drag_kind = _drag_none;
	tools.interaction.drag_started = false;
	tools.vertical_decided = false;
	tools.changed_in_drag = false;

	uint16_t mask = press_mask(tool);
	pick_result hit = {};
	int16_t kind = 0;
	if (mask)
	{
		kind = best_pick(x, y, mask, &hit);
	}

	// Map Actions leaves the normal dispatch here: its service gets the press even when nothing
	// was hit, with kind 0 and a zeroed hit. An anchor is set only on a hit, so a press on nothing
	// cannot turn a facing.
	if (tool == _tool_map_actions)
	{
		map_action_tool_hit action_hit = {kind, kind == _pick_object ? hit.object_index : hit.model_index, hit.point, modifiers};
		if (map_action_services) map_action_services->press(&action_hit);
		else console_print_line("Map Actions: the map actions window is not available.");
		start_drag(clock, x, y, kind ? &hit.point : nullptr);
		drevlund_update_menu_state();
		return;
	}

	switch (kind)
	{
	case _pick_vertex:
		if (tool == _tool_select_vertex) mesh_selection_click_vertex(hit.column, hit.row, modifiers);
		if (tool == _tool_select_cell) mesh_selection_click_cell(hit.column, hit.row, modifiers);
		start_drag(clock, x, y, nullptr);
		// Only a press that began on a vertex can become a vertical drag that raises the
		// selection; one on bare ground always draws a rectangle.
		tools.interaction.vertex_press = true;
		break;

	case _pick_surface_point:
	{
		world_point3d point = ground_point(hit.point);
		switch (tool)
		{
		case _tool_preview:
			// This test must come before the clearing below, which would empty the selection it
			// asks about. So a plain press on the ground with objects selected only drops them,
			// while a press with none selected, or with Shift, begins a rubber band.
			if (!objects_selected() || (modifiers & _tool_modifier_shift))
			{
				start_drag(clock, x, y, &point);
				tools.interaction.drag_kind = _drag_rectangle;
			}
			else
			{
				start_drag(clock, x, y, &point);
			}
			if (!(modifiers & _tool_modifier_shift))
			{
				object_selection_clear();
				model_selection_clear();
			}
			break;
		case _tool_height_painter:
		case _tool_terrain_painting:
		{
			world_point2d mesh_point = {point.x, point.y};
			// Press and drag both pass half the editor clock, so the painter sees one time scale
			// through the whole stroke.
			painters->stroke(tool, &mesh_point, modifiers & _tool_modifier_shift, modifiers & _tool_modifier_right_button, clock / 2);
			start_drag(clock, x, y, nullptr);
			break;
		}
		case _tool_select_vertex:
			start_drag(clock, x, y, nullptr);
			break;
		case _tool_submesh:
			// The submesh under the press: a short click toggles its
			// protection, holding on opens its menu.
			start_drag(clock, x, y, &point);
			break;
		case _tool_reflection_painting:
			start_drag(clock, x, y, nullptr);
			break;
		case _tool_select_cell:
			// No vertex was near enough, so the cell comes from the point: dividing world
			// coordinates by WORLD_ONE gives column and row.
			mesh_selection_click_cell(point.x / WORLD_ONE, point.y / WORLD_ONE, modifiers);
			start_drag(clock, x, y, nullptr);
			break;
		case _tool_place_model:
		case _tool_place_model_animation:
			place_model_with_tool(clock, x, y, point);
			break;
		default:
			place_with_tool(clock, modifiers, x, y, point, true);
			break;
		}
		break;
	}

	case _pick_model_point:
		if (tool == _tool_place_local_projectile_group)
		{
			// The hit point is used with its own height and without asking for the ground, so the
			// marker can stand on the model.
			place_with_tool(clock, modifiers, x, y, hit.point, false);
		}
		else if (tool == _tool_preview)
		{
			press_model(clock, modifiers, x, y, hit.model_index);
		}
		else if (tool == _tool_place_model || tool == _tool_place_model_animation)
		{
			// On a model the ghost cannot stand; placing says so.
			place_model_with_tool(clock, x, y, hit.point);
		}
		else
		{
			start_drag(clock, x, y, &hit.point);
		}
		break;

	case _pick_object:
		press_object(clock, modifiers, x, y, hit.object_index);
		break;

	default:
		break;
	}
	drevlund_update_menu_state();
}

// The Map Actions tool's facing: from the press point toward the ground
// under the cursor; nothing is turned until release. False when the cursor
// is off the ground or on the press point.
static bool turn_facing_toward(int x, int y)
{
	if (!tools.interaction.has_anchor) return false;
	pick_begin_point(static_cast<int16_t>(x), static_cast<int16_t>(y), _pick_surface_point);
	pick_result hit;
	if (pick_next(&hit) != _pick_surface_point) return false;
	double dx = hit.point.x - tools.interaction.anchor.x, dy = hit.point.y - tools.interaction.anchor.y;
	// On the anchor itself there is no direction to take, so the last facing stays.
	if (dx == 0 && dy == 0) return false;
	tools.interaction.facing = angle_toward(dx, dy);
	tools.interaction.drag_kind = _drag_facing;
	return true;
}

// The selected objects face the ground under the cursor as it moves.
static void turn_toward(int x, int y)
{
	// turn_facing_toward leaves the new angle in tools.interaction.facing, and the next line hands
	// it to the selection.
	if (!objects_selected() || !turn_facing_toward(x, y)) return;
	object_selection_face(tools.interaction.facing);
	tools.changed_in_drag = true;
}

// The ground point under (x, y); false when the cursor is off the ground.
static bool surface_under(int x, int y, world_point3d *point)
{
	pick_begin_point(static_cast<int16_t>(x), static_cast<int16_t>(y), _pick_surface_point);
	pick_result hit;
	if (pick_next(&hit) != _pick_surface_point) return false;
	*point = hit.point;
	return true;
}

// A selected model goes to the ground under the cursor when it fits there.
static void move_model_to(int x, int y)
{
	world_point3d point;
	if (!surface_under(x, y, &point)) return;
	world_point2d at = {point.x, point.y};
	// The anchor below follows the cursor even when the model did not move, but only a real move
	// marks the map changed.
	if (model_move_selected(&at)) tools.changed_in_drag = true;
	tools.interaction.anchor = point;
	tools.interaction.has_anchor = true;
	tools.interaction.drag_kind = _drag_moving;
}

static void turn_model_toward(int x, int y)
{
	world_point3d point;
	if (!surface_under(x, y, &point)) return;
	world_point2d at = {point.x, point.y};
	if (model_turn_selected(&at)) tools.changed_in_drag = true;
	const world_object *object = world_object_get(model_selected_object());
	// The facing is read back from the model, so the interaction reports what the model has and
	// not the raw cursor angle.
	if (object) tools.interaction.facing = object->facing;
	tools.interaction.drag_kind = _drag_facing;
}

static void move_to(int x, int y)
{
	// Selected objects come first; a selected model moves only when no object is selected.
	if (!objects_selected())
	{
		if (model_selected_object() != NONE) move_model_to(x, y);
		return;
	}
	// Only the first hit is used, and the flag passed on tells the ground from a model's surface.
	// Off both, the objects stay where they are.
	pick_begin_point(static_cast<int16_t>(x), static_cast<int16_t>(y), _pick_surface_point | _pick_model_point);
	pick_result hit;
	int16_t kind = pick_next(&hit);
	if (kind == _pick_surface_point) object_selection_move_to(&hit.point, true);
	else if (kind == _pick_model_point) object_selection_move_to(&hit.point, false);
	else return;
	tools.interaction.anchor = hit.point;
	tools.interaction.has_anchor = true;
	tools.interaction.drag_kind = _drag_moving;
	tools.changed_in_drag = true;
}

// Only adds to the selection: an object the rectangle once covered stays selected when the
// rectangle shrinks again.
static void select_objects_in(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
	pick_begin_rectangle(left, top, right, bottom, _pick_object);
	pick_result hit;
	while (pick_next(&hit) == _pick_object)
	{
		if (!object_is_selected(hit.object_index)) object_select(hit.object_index);
	}
}

// Handles movement with the button held. Nothing happens before the press deadline, so a short
// click with a shaky hand is not taken for a drag. Later calls update the cursor and then act by
// tool.
void drevlund_tool_drag(uint32_t clock, uint16_t modifiers, int x, int y)
{
	mesh_tool_interaction &state = tools.interaction;
	if (!map_open() || state.press_deadline == 0 || clock < state.press_deadline) return;
	int dx = x - state.press_x, dy = y - state.press_y;
	if (!state.drag_started) state.drag_started = true;
	// Movement of 2 pixels on both axes decides nothing. At dx 1, dy -4 a press on a vertex
	// becomes a vertical drag, and equal distances count as vertical too.
	if (!tools.vertical_decided && (std::abs(dx) >= DRAG_DECISION_PIXELS || std::abs(dy) >= DRAG_DECISION_PIXELS))
	{
		// Decided on the first movement, not on the deadline: a mouse that
		// has not moved yet says nothing about the direction.
		tools.vertical_decided = true;
		state.vertical_drag = state.vertex_press && std::abs(dy) >= std::abs(dx);
	}
	state.cursor_x = x;
	state.cursor_y = y;

	// Ordered, so that the rectangle is valid whichever way the cursor went from the press point.
	int16_t left = static_cast<int16_t>(std::min(x, state.press_x)), right = static_cast<int16_t>(std::max(x, state.press_x));
	int16_t top = static_cast<int16_t>(std::min(y, state.press_y)), bottom = static_cast<int16_t>(std::max(y, state.press_y));

	int tool = tools.current;
	switch (tool)
	{
	case _tool_select_vertex:
	case _tool_select_cell:
		if (!tools.vertical_decided) break;
		if (state.vertical_drag)
		{
			// Screen y grows downward, so moving up from 200 to 190 gives 10 times the scale as a
			// rise.
			int32_t amount = (state.press_y - y) * VERTICAL_DRAG_SCALE;
			if (amount != 0 && mesh_selection_raise(amount)) tools.changed_in_drag = true;
			// The press point moves along, so each event raises only by the new movement: 200,
			// 190, 185 raises by 10 and then by 5. Measured from the first point, the second step
			// would add 15.
			state.press_x = x;
			state.press_y = y;
		}
		else
		{
			mesh_selection_rectangle(left, top, right, bottom, modifiers);
		}
		break;
	case _tool_height_painter:
	case _tool_terrain_painting:
	{
		pick_begin_point(static_cast<int16_t>(x), static_cast<int16_t>(y), _pick_surface_point);
		pick_result hit;
		// Paints at each ground hit the pick reports, not just at the first.
		while (pick_next(&hit) == _pick_surface_point)
		{
			world_point2d point = {hit.point.x, hit.point.y};
			painters->stroke(tool, &point, modifiers & _tool_modifier_shift, modifiers & _tool_modifier_right_button, clock / 2);
		}
		break;
	}
	case _tool_map_actions:
		if (map_action_takes_facing()) turn_facing_toward(x, y);
		break;
	case _tool_submesh:
		if (state.has_anchor)
		{
			// The menu is modal: the press ends with it.
			int32_t column = state.anchor.x / SHADOW_SUBMESH_WORLD_SIZE, row = state.anchor.y / SHADOW_SUBMESH_WORLD_SIZE;
			// Cleared before the menu opens, so that drag events arriving while it is up stop at
			// the deadline test. The anchor's coordinates were read just above.
			state.has_anchor = false;
			state.press_deadline = 0;
			shadow_tool_popup_open(column, row, x, y);
		}
		break;
	case _tool_reflection_painting:
	case _tool_place_projectile:
		break;
	default:
		// The order of these cases matters: a rubber band keeps going whatever keys are held,
		// Control or the right button moves, and only then is a drag a turn. A selected model is
		// turned, or swapped with Alt, only while no object is selected.
		if (state.drag_kind == _drag_rectangle) select_objects_in(left, top, right, bottom);
		else if (modifiers & (_tool_modifier_control | _tool_modifier_right_button)) move_to(x, y);
		else if (!objects_selected() && model_selected_object() != NONE)
		{
			if (modifiers & _tool_modifier_alt)
			{
				// The chooser is modal: the press ends with it.
				state.press_deadline = 0;
				state.has_anchor = false;
				model_popup_open(x, y);
			}
			else
			{
				turn_model_toward(x, y);
			}
		}
		else turn_toward(x, y);
		break;
	}
	if (tools.changed_in_drag) drevlund_set_modified(true);
}

// Ends a press. A drag finishes by handing over its facing, if it made one; a short click with
// Submesh toggles the protection instead.
void drevlund_tool_release(uint32_t clock, uint16_t)
{
	mesh_tool_interaction &state = tools.interaction;
	// Runs on each release while a painter is current, whether or not the deadline for a drag was
	// reached.
	if (is_painter(tools.current)) painters->stroke_end(tools.current);
	if (state.drag_started)
	{
		state.drag_started = false;
		// Only a drag that turned hands a facing: holding still sets none.
		if (state.drag_kind == _drag_facing && map_action_takes_facing()) map_action_services->hand_facing(state.facing);
		drevlund_update_menu_state();
	}
	else if (state.press_deadline != 0 && clock < state.press_deadline && tools.current == _tool_submesh && state.has_anchor)
	{
		// World coordinates divided by the submesh size give the submesh that was pressed.
		int32_t column = state.anchor.x / SHADOW_SUBMESH_WORLD_SIZE, row = state.anchor.y / SHADOW_SUBMESH_WORLD_SIZE;
		toggle_submesh_protection(column, row);
		// The state is read back after the toggle, so the line reports the result.
		console_print_line("Submesh %d,%d is %s.", column, row, shadow_submesh_is_protected(column, row) ? "protected" : "no longer protected");
	}
	state.facing = 0;
	state.has_anchor = false;
	state.drag_kind = _drag_none;
	// Back to 0 means no press is held: further drag events are ignored, and the cursor and the
	// ghost follow the mouse again.
	state.press_deadline = 0;
	tools.vertical_decided = false;
}

void drevlund_tool_double_click(uint16_t modifiers, int x, int y)
{
	if (!map_open()) return;
	// Drops the press that the first click may have left, so that no drag goes on behind the
	// marker dialog.
	reset_interaction();
	// With a painter current only the ground can be hit, so a double click there never opens a
	// marker.
	uint16_t mask = is_painter(tools.current) ? static_cast<uint16_t>(_pick_surface_point) : static_cast<uint16_t>(MASK_OBJECTS_MODELS_SURFACE);
	pick_result hit;
	if (best_pick(x, y, mask, &hit) == _pick_object && !(modifiers & _tool_modifier_shift) && objects_selected()) drevlund_tools_edit_marker();
}

// Tells the view which rectangle to draw. On false the four outputs are not written.
bool drevlund_tool_rubber_band(int *left, int *top, int *right, int *bottom)
{
	const mesh_tool_interaction &state = tools.interaction;
	if (!state.drag_started || state.press_deadline == 0) return false;
	// Preview bands from the moment the drag starts. The vertex and cell tools wait until the
	// direction is known and it is not vertical, so no band flashes up before a raise.
	bool rectangle = (tools.current == _tool_preview && state.drag_kind == _drag_rectangle) ||
		((tools.current == _tool_select_vertex || tools.current == _tool_select_cell) && tools.vertical_decided && !state.vertical_drag);
	if (!rectangle) return false;
	*left = std::min(state.press_x, state.cursor_x);
	*right = std::max(state.press_x, state.cursor_x);
	*top = std::min(state.press_y, state.cursor_y);
	*bottom = std::max(state.press_y, state.cursor_y);
	return true;
}

const mesh_tool_interaction *drevlund_tool_interaction(void)
{
	return &tools.interaction;
}

// Hover ------------------------------------------------------------------------------------

void drevlund_tool_set_cursor(int x, int y, bool inside)
{
	// While a press is held, drevlund_tool_drag moves the cursor instead, keeping it in step with
	// the rectangle being dragged.
	if (tools.interaction.press_deadline == 0)
	{
		tools.interaction.cursor_x = x;
		tools.interaction.cursor_y = y;
	}
	tools.interaction.cursor_inside = inside;
}

// The ghost of the current placing tool under the cursor.
static void update_ghost(void)
{
	int16_t type = mesh_tool_table[tools.current].marker_type;
	world_point3d point;
	const mesh_tool_interaction &state = tools.interaction;
	if (!state.cursor_inside || state.press_deadline != 0 || !surface_under(state.cursor_x, state.cursor_y, &point))
	{
		// Off the ground, or while a press drags: the ghost waits.
		if (state.press_deadline == 0) model_ghost_reset_position(type);
		return;
	}
	world_point2d at = {point.x, point.y};
	model_ghost_update(type, tools.option_positions[tools.current], &at);
}

// Called as the editor idles over the view. The two model tools move their ghost at each call;
// tools that select or place objects highlight the object under the cursor, at a limited rate.
void drevlund_tool_hover(uint32_t clock)
{
	switch (tools.current)
	{
	case _tool_select_vertex:
	case _tool_height_painter:
	case _tool_select_cell:
	case _tool_submesh:
	case _tool_terrain_painting:
	case _tool_map_actions:
	case _tool_reflection_painting:
		return;
	case _tool_place_model:
	case _tool_place_model_animation:
		update_ghost();
		return;
	default:
		break;
	}
	// Skips the pick until MESH_TOOL_HOVER_TICKS have gone by since the last one. A hover_clock of
	// 0 means no pick yet, which is why a clock of 0 is stored as 1 below.
	if (tools.interaction.hover_clock != 0 && clock - tools.interaction.hover_clock < MESH_TOOL_HOVER_TICKS) return;
	tools.interaction.hover_clock = clock ? clock : 1;
	int16_t found = NONE;
	if (tools.interaction.cursor_inside)
	{
		pick_begin_point(static_cast<int16_t>(tools.interaction.cursor_x), static_cast<int16_t>(tools.interaction.cursor_y), _pick_object);
		pick_result hit;
		if (pick_next(&hit) == _pick_object) found = hit.object_index;
	}
	// NONE is handed on too, when the cursor is outside or over no object, so that an old
	// highlight does not stay.
	object_set_highlight(found);
}

// Keys -------------------------------------------------------------------------------------

static const char *const wireframe_messages[] = {
	"Wireframe mode: None", "Wireframe mode: Triangles", "Wireframe mode: Cells", "Wireframe mode: Submeshes",
	"Wireframe mode: Terrain-filled triangles", "Wireframe mode: Reflection-filled triangles",
};
// Runs parallel to wireframe_messages: the same index names a mode in both, and both need an entry
// for each key from 1 to 6.
static const int16_t wireframe_modes[] = {
	_wireframe_none, _wireframe_triangles, _wireframe_cells, _wireframe_submeshes, _wireframe_terrain_filled, _wireframe_reflection_filled,
};

// Keys are taken in layers: Alt combinations change the view settings, Control combinations are
// left alone, and plain keys go through the switch. What the switch does not return on reaches the
// current painter.
void drevlund_tool_key(int key_code, uint16_t modifiers)
{
	if (!map_open()) return;
	int tool = tools.current;
	bool alt = modifiers & _tool_modifier_alt;

	if (alt && key_code >= _tool_key_1 && key_code <= _tool_key_6)
	{
		// The distance from the 1 key is the index: Alt+1 gives 0, no wireframe.
		int index = key_code - _tool_key_1;
		tools.settings[tool].wireframe_mode = wireframe_modes[index];
		console_print_line("%s", wireframe_messages[index]);
		return;
	}
	if (alt && key_code == _tool_key_l)
	{
		tools.settings[tool].reduced_lod = !tools.settings[tool].reduced_lod;
		console_print_line("Reduced LOD: %s", tools.settings[tool].reduced_lod ? "ON" : "OFF");
		return;
	}
	if (alt) return;
	if (modifiers & _tool_modifier_control) return; // the accelerators' keys

	switch (key_code)
	{
	case _tool_key_space:
		// Space switches between Select Vertex and Preview; from another tool it goes to Select
		// Vertex first.
		drevlund_select_tool(tool == _tool_select_vertex ? _tool_preview : _tool_select_vertex);
		return;
	case _tool_key_left:
	case _tool_key_right:
		if (tool == _tool_place_model && tools.option_positions[tool] > 0) model_ghost_turn(_marker_model, key_code == _tool_key_left);
		return;
	case _tool_key_up:
	case _tool_key_down:
		// Works with any tool, as long as the selection module raises something.
		if (mesh_selection_raise(key_code == _tool_key_up ? VERTEX_RAISE_STEP : -VERTEX_RAISE_STEP)) drevlund_set_modified(true);
		return;
	case _tool_key_delete:
		// Delete tries the objects, then the selected model, and reaches the painter below only
		// when neither was there to delete.
		if (objects_selected())
		{
			object_selection_delete();
			drevlund_update_menu_state();
			return;
		}
		if (model_selection_delete())
		{
			drevlund_update_menu_state();
			return;
		}
		break; // the painters' undo
	case _tool_key_h:
	{
		int32_t column, row;
		if (mesh_selection_any() && mesh_selection_remembered(&column, &row))
		{
			const mesh_cell *cell = mesh_get_cell(column, row);
			console_print_line("Vertex height %.2f", cell ? cell->height / static_cast<double>(WORLD_ONE) : 0.0);
		}
		return;
	}
	case _tool_key_r:
		// Resets the settings of all tools, not just the current one.
		drevlund_tools_reset_view_settings();
		console_print_line("View settings reset");
		return;
	case _tool_key_backtick:
	case _tool_key_numpad_0:
		mesh_selection_clear();
		drevlund_update_menu_state();
		return;
	default:
		break;
	}
	if (is_painter(tool)) painters->key(tool, key_code, modifiers);
}

static_assert(static_cast<int>(NUMBER_OF_MESH_TOOLS) == static_cast<int>(NUMBER_OF_MESH_TOOL_NUMBERS), "one row per tool number");
