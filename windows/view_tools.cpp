// view_tools.cpp: the current tool's entry points and their stand-ins.

#include "view_tools.h"

#include "cseries/windows_utilities.h"
#include "drevlund.h"
#include "editor_windows.h"
#include "error_manager.h"
#include "map_actions_window.h"
#include "render/pick.h"

static int stand_in_tool = 0;
static int stand_in_selections[NUMBER_OF_VIEW_TOOLS];

static void stand_in_palette_button(int tool)
{
	if (!VCHECK(tool >= 0 && tool < NUMBER_OF_VIEW_TOOLS)) return;
	stand_in_tool = tool;
	// The map actions window belongs to the Map Actions tool.
	if (tool == MAP_ACTIONS_VIEW_TOOL && drevlund_get_globals()->open_document_count > 0) editor_show_window(_map_actions_window);
	else editor_hide_window(_map_actions_window);
}

// The Map Actions tool's click on the ground, for a point parameter.
static void stand_in_press(uint32_t, uint16_t modifiers, int x, int y)
{
	// A click counts only while this tool is chosen and the window's mode is 3.
	if (stand_in_tool != MAP_ACTIONS_VIEW_TOOL || map_actions_window_tool_mode() != 3) return;
	pick_begin_point(static_cast<int16_t>(x), static_cast<int16_t>(y), _pick_surface_point);
	pick_result hit;
	// Only the first result is looked at; if it is no surface point, the click does nothing.
	if (pick_next(&hit) != _pick_surface_point) return;
	const uint16_t control_or_right_button = 0x1000 | 0x800;
	map_actions_window_hand_point({hit.point.x, hit.point.y}, (modifiers & control_or_right_button) != 0);
}

static int stand_in_current_tool(void)
{
	return stand_in_tool;
}

static void stand_in_set_option_selection(int tool, int selection)
{
	if (!VCHECK(tool >= 0 && tool < NUMBER_OF_VIEW_TOOLS)) return;
	stand_in_selections[tool] = selection;
}

static const view_tool_handlers stand_in_handlers = {
	stand_in_press, nullptr, nullptr, nullptr, nullptr,
	stand_in_palette_button, stand_in_current_tool, stand_in_set_option_selection,
};
static const view_tool_handlers *installed = &stand_in_handlers;

void view_tools_install(const view_tool_handlers *handlers)
{
	// The table is not copied, so it must outlive its installation.
	installed = handlers ? handlers : &stand_in_handlers;
	if (!handlers) stand_in_tool = 0;
}

const view_tool_handlers *view_tools(void)
{
	return installed;
}

uint32_t editor_clock(void)
{
	// Multiplying first keeps short times: 50 ms gives 3 ticks, where dividing first would give 0.
	return static_cast<uint32_t>(static_cast<uint64_t>(system_milliseconds()) * EDITOR_CLOCK_TICKS_PER_SECOND / 1000);
}
