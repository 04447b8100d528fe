// editor_windows.h: the editor's six top-level windows as the editor core
// sees them: which they are, and showing, hiding and the caption. The window
// layer installs the operations at start-up; without it (the command-line
// tool, the tests) they do nothing.
#pragma once

// In the order of the window-position table.
enum editor_window : int // a fixed type: callers may hand in any number, which valid() refuses
{
	_screen_window,      // the 3D view, the main frame
	_overhead_window,    // the overhead view
	_tools_window,       // the tools palette
	_map_actions_window, // the map actions window
	_scenery_window,     // the tool options bar
	_terrain_window,     // the terrain types window
	NUMBER_OF_EDITOR_WINDOWS
};

struct editor_window_services
{
	void (*show)(editor_window window);       // if hidden, show without activating
	void (*hide)(editor_window window);       // if visible, hide
	void (*bring_back)(editor_window window); // show without activating, then normally
	void (*set_caption)(const char *caption); // the 3D view's and the overhead view's
};

// Installs the window layer's operations; null removes them.
void editor_windows_install(const editor_window_services *services);

void editor_show_window(editor_window window);
void editor_hide_window(editor_window window);
void editor_bring_back_window(editor_window window);
void editor_set_windows_caption(const char *caption);

// The windows that follow the current tool while a map is open: the
// overhead view always, the tool options bar when the tool has an option
// list, the terrain types window for Terrain Painting and the map actions
// window for Map Actions.
void editor_windows_follow_tool(int tool);
// Whether the tool has an option list in the tool options bar.
bool editor_tool_has_option_list(int tool);
