// editor_state_sources.cpp: the tool and selection sources of the menu
// state and the overhead view.

#include "editor_state_sources.h"

#include "view_tools.h"

#include "drevlund_commands.h"
#include "overhead_view.h"

static int current_tool(void)
{
	const view_tool_handlers *tools = view_tools();
	return tools->current_tool ? tools->current_tool() : _tool_preview;
}

void editor_state_sources_install(bool install)
{
	// The selection's entries come with the selection module.
	static const editor_state_sources menu_sources = {current_tool, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
	static const overhead_tool_sources overhead_sources = {current_tool, nullptr, nullptr, nullptr};
	drevlund_commands_install_state_sources(install ? &menu_sources : nullptr);
	overhead_view_install_tool_sources(install ? &overhead_sources : nullptr);
}
