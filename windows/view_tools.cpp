// view_tools.cpp: the current tool's entry points and their stand-ins.

#include "view_tools.h"

#include "cseries/windows_utilities.h"
#include "error_manager.h"

static int stand_in_tool = 0;
static int stand_in_selections[NUMBER_OF_VIEW_TOOLS];

static void stand_in_palette_button(int tool)
{
	if (!VCHECK(tool >= 0 && tool < NUMBER_OF_VIEW_TOOLS)) return;
	stand_in_tool = tool;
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
	nullptr, nullptr, nullptr, nullptr, nullptr,
	stand_in_palette_button, stand_in_current_tool, stand_in_set_option_selection,
};
static const view_tool_handlers *installed = &stand_in_handlers;

void view_tools_install(const view_tool_handlers *handlers)
{
	installed = handlers ? handlers : &stand_in_handlers;
	if (!handlers) stand_in_tool = 0;
}

const view_tool_handlers *view_tools(void)
{
	return installed;
}

uint32_t editor_clock(void)
{
	return static_cast<uint32_t>(static_cast<uint64_t>(system_milliseconds()) * EDITOR_CLOCK_TICKS_PER_SECOND / 1000);
}
