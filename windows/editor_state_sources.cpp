// editor_state_sources.cpp: the tool and selection sources of the menu
// state and the overhead view.

#include "editor_state_sources.h"

#include "drevlund_commands.h"
#include "drevlund_mesh_selection.h"
#include "drevlund_object_selection.h"
#include "drevlund_painters.h"
#include "drevlund_tools.h"
#include "overhead_view.h"

// Connects the current tool and the object and mesh selections to the menu state and the overhead
// view through two constant tables of functions. One call hands over both tables or withdraws both
// with null. In either table a tool option position of 0 or less reads as -1, while 3 stays 3.
static int option_selection(int tool)
{
	int16_t position = drevlund_tool_option_position(tool);
	return position > 0 ? position : -1;
}

static void select_vertex(int32_t column, int32_t row)
{
	mesh_selection_set(column, row, true);
}

void editor_state_sources_install(bool install)
{
	static const editor_state_sources menu_sources = {
		drevlund_current_tool, option_selection, object_selection_count, mesh_selection_count, nullptr, nullptr, drevlund_painter_undo_available,
	};
	static const overhead_tool_sources overhead_sources = {drevlund_current_tool, option_selection, mesh_selection_clear, select_vertex};
	drevlund_commands_install_state_sources(install ? &menu_sources : nullptr);
	overhead_view_install_tool_sources(install ? &overhead_sources : nullptr);
}
