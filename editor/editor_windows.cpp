// editor_windows.cpp: the window operations the window layer installs.

#include "editor_windows.h"

#include "drevlund_commands.h"
#include "error_manager.h"

// Passes window requests on to one installed table of callbacks, which every operation reads
// through this shared pointer. Each callback is tested before its call, so a table may leave some
// of them null.
static const editor_window_services *services = nullptr;

void editor_windows_install(const editor_window_services *window_services)
{
	// Only the pointer is kept, so the caller's table must stay alive until another or null is
	// installed.
	services = window_services;
}

static bool valid(editor_window window)
{
	return VCHECK(window >= 0 && window < NUMBER_OF_EDITOR_WINDOWS);
}

void editor_show_window(editor_window window)
{
	// The range check comes last, so a bad number is not checked when no callback would receive
	// it.
	if (services && services->show && valid(window)) services->show(window);
}

void editor_hide_window(editor_window window)
{
	if (services && services->hide && valid(window)) services->hide(window);
}

void editor_bring_back_window(editor_window window)
{
	if (services && services->bring_back && valid(window)) services->bring_back(window);
}

void editor_set_windows_caption(const char *caption)
{
	if (services && services->set_caption) services->set_caption(caption);
}

bool editor_tool_has_option_list(int tool)
{
	switch (tool)
	{
	case _tool_place_scenery:
	case _tool_place_model:
	case _tool_place_unit:
	case _tool_place_observer:
	case _tool_place_projectile:
	case _tool_place_sound_source:
	case _tool_place_local_projectile_group:
	case _tool_place_model_animation: return true;
	default: return false;
	}
}

static void show_when(editor_window window, bool shown)
{
	if (shown) editor_show_window(window);
	else editor_hide_window(window);
}

void editor_windows_follow_tool(int tool)
{
	editor_show_window(_overhead_window);
	// Each call sets all three windows without knowing the previous tool: going from Terrain
	// Painting to Map Actions hides the terrain window and shows the actions window.
	show_when(_scenery_window, editor_tool_has_option_list(tool));
	show_when(_terrain_window, tool == _tool_terrain_painting);
	show_when(_map_actions_window, tool == _tool_map_actions);
}
