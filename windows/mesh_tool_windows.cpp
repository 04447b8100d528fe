// mesh_tool_windows.cpp: the windows around the mesh tools.

#include "mesh_tool_windows.h"

#include "DrevlundFrameWnd.h"
#include "ToolOptionsBar.h"
#include "ToolsPalette.h"
#include "view_tools.h"
#include "map_actions_window.h"

#include "drevlund.h"
#include "drevlund_tools.h"
#include "markers.h"

#include <QComboBox>
#include <QLabel>

// Connects the mesh tools to the windows in both directions. Mouse, key and palette input goes
// through the handlers to the tools, with the editor's clock added where the view gives none; the
// tools call back through the window services to show the current tool and refill the option
// lists. The frame pointer is shared by both, and null means nothing is shown.
static CDrevlundFrameWnd *tool_frame = nullptr;

static void press(uint32_t clock, uint16_t modifiers, int x, int y)
{
	drevlund_tool_press(clock, modifiers, x, y);
}

static void drag(uint16_t modifiers, int x, int y)
{
	drevlund_tool_drag(editor_clock(), modifiers, x, y);
}

static void release(uint16_t modifiers)
{
	drevlund_tool_release(editor_clock(), modifiers);
}

static void palette_button(int tool)
{
	drevlund_tool_palette_button(tool, editor_clock());
}

static void set_option_selection(int tool, int selection)
{
	drevlund_tool_set_option_position(tool, static_cast<int16_t>(selection));
}

static const view_tool_handlers handlers = {
	press, drag, release, drevlund_tool_double_click, drevlund_tool_key, palette_button, drevlund_current_tool, set_option_selection,
};

static void show_tool(int tool)
{
	if (!tool_frame) return;
	if (CToolsPalette *palette = tool_frame->tools_palette()) palette->update_buttons(drevlund_get_globals()->open_document_count > 0, tool);
	CToolOptionsBar *bar = tool_frame->tool_options_bar();
	if (!bar) return;
	bar->show_tool_list(tool);
	if (QComboBox *list = bar->tool_list(tool))
	{
		int position = drevlund_tool_option_position(tool);
		// Option positions count from 1 and list indexes from 0, so position 3 selects index 2; 0
		// selects nothing. The comparison avoids setting an index that is already current.
		if (position > 0 && list->currentIndex() != position - 1) list->setCurrentIndex(position - 1);
	}
	if (QLabel *label = bar->label())
	{
		int16_t type = mesh_tool_table[tool].marker_type;
		// A tool without a marker type leaves the previous label text standing.
		if (type != NONE) label->setText(QString::fromUtf8(marker_type_name(type)) + QLatin1Char(':'));
	}
}

void mesh_tool_windows_rebuild_lists(void)
{
	if (!tool_frame || !tool_frame->tool_options_bar()) return;
	CToolOptionsBar *bar = tool_frame->tool_options_bar();
	for (int tool = 0; tool < NUMBER_OF_MESH_TOOLS; tool++)
	{
		QComboBox *list = bar->tool_list(tool);
		if (!list) continue;
		list->clear();
		for (const std::string &text : drevlund_tool_option_texts(tool)) list->addItem(QString::fromStdString(text));
		list->setEnabled(list->count() > 0);
		int position = drevlund_tool_option_position(tool);
		// Position 0 leaves the list as filling left it: Qt makes the first item added to an empty
		// combo box current.
		if (position > 0) list->setCurrentIndex(position - 1);
	}
	show_tool(drevlund_current_tool());
}

static const tool_window_services window_services = {show_tool, mesh_tool_windows_rebuild_lists, nullptr};

void mesh_tool_windows_install(CDrevlundFrameWnd *frame)
{
	// Set before the services are installed, so a callback already finds the new frame.
	tool_frame = frame;
	view_tools_install(frame ? &handlers : nullptr);
	drevlund_tools_install_windows(frame ? &window_services : nullptr);
	drevlund_tools_install_map_action_services(frame ? map_actions_window_tool_services() : nullptr);
}
