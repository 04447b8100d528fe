// view_tools.h: the entry points through which the 3D view's mouse, keys and
// tools palette reach the current tool. The mesh tools install theirs; until
// they do, the stand-ins only keep the current tool's number and the option
// lists' selections, so the palette and the option bar work on their own.
#pragma once

#include <cstdint>

enum
{
	NUMBER_OF_VIEW_TOOLS = 16,
	MAP_ACTIONS_VIEW_TOOL = 12,
	// Ticks of the editor clock (1/60 s) per second.
	EDITOR_CLOCK_TICKS_PER_SECOND = 60,
};

struct view_tool_handlers
{
	void (*press)(uint32_t clock, uint16_t modifiers, int x, int y);
	void (*drag)(uint16_t modifiers, int x, int y);
	void (*release)(uint16_t modifiers);
	void (*double_click)(uint16_t modifiers, int x, int y);
	void (*key)(int key_code, uint16_t modifiers);
	// A palette button: selects the tool and sees a second click within the
	// double-click time.
	void (*palette_button)(int tool);
	int (*current_tool)(void);
	// 1-based selection of a tool's option list.
	void (*set_option_selection)(int tool, int selection);
};

// The installed handlers; null goes back to the stand-ins.
void view_tools_install(const view_tool_handlers *handlers);
const view_tool_handlers *view_tools(void);

// The editor clock: milliseconds since the system started × 60 / 1000.
uint32_t editor_clock(void);
