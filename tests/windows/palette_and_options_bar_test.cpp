// Tests of the tools palette and the tool options bar.

#include "ToolOptionsBar.h"
#include "ToolsPalette.h"

#include "view_tools.h"
#include "windows_test_support.h"

#include "resource.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

#include <memory>
#include <vector>

namespace {

// Checks the tool palette, the option list of each tool and the handlers that hold the current
// tool. A palette click only sends a command number to the callback; the pressed look comes from
// update_buttons(), which is told whether there is a map and which tool is current. The options
// bar builds its lists in create_tool_lists(), shows one at a time and reports a choice through
// the installed handlers. Those handlers are global, so the tests that install them end with a
// null install.
TEST(tools_palette, sixteen_buttons_four_by_four_with_their_tooltips)
{
	test_application();
	std::vector<int> commands;
	QWidget owner;
	CToolsPalette palette(&owner, [&commands](int command) { commands.push_back(command); });
	EXPECT_EQ(palette.objectName(), QStringLiteral("toolsWindow"));
	EXPECT_TRUE(palette.isWindow());
	const char *const tooltips[] = {"Preview", "Select Vertex", "Height Painter", "Select Cell", "Submesh", "Place Scenery",
		"Place Model", "Place Unit", "Place Observer", "Terrain Painting", "Place Projectile", "Place Sound Source",
		"Map Actions", "Place Local Projectile Group", "Place Model Animation", "Reflection Painting"};
	QWidget *bar = palette.findChild<QWidget *>(QStringLiteral("666"));
	ASSERT_NE(bar, nullptr);
	QGridLayout *grid = qobject_cast<QGridLayout *>(bar->layout());
	ASSERT_NE(grid, nullptr);
	for (int index = 0; index < TOOLS_PALETTE_BUTTON_COUNT; index++)
	{
		SCOPED_TRACE(index);
		QToolButton *button = palette.button(index);
		ASSERT_NE(button, nullptr);
		EXPECT_EQ(button->toolTip(), QString::fromUtf8(tooltips[index]));
		// Command numbers follow the button order from 32840, so button 3 sends 32843 and button
		// 15 sends 32855.
		EXPECT_EQ(button->defaultAction()->data().toInt(), 32840 + index);
		int grid_index = grid->indexOf(button);
		int row = -1, column = -1, row_span = 0, column_span = 0;
		grid->getItemPosition(grid_index, &row, &column, &row_span, &column_span);
		// The grid fills row by row: index 6 belongs in row 1, column 2.
		EXPECT_EQ(row, index / 4);
		EXPECT_EQ(column, index % 4);
	}
	// One past the last button gives null, so callers can probe an index without a range check at
	// this end.
	EXPECT_EQ(palette.button(16), nullptr);

	// The buttons must be enabled before the clicks below, because Qt ignores click() on a
	// disabled button.
	palette.update_buttons(true, 0);
	palette.button(3)->click();
	palette.button(15)->click();
	EXPECT_EQ(commands, (std::vector<int>{32843, 32855}));
	// The click alone does not press the button: the current tool does.
	EXPECT_FALSE(palette.button(3)->isChecked());
	EXPECT_TRUE(palette.button(0)->isChecked());
}

TEST(tools_palette, buttons_are_enabled_only_with_a_map_and_show_the_current_tool)
{
	test_application();
	std::vector<int> commands;
	CToolsPalette palette(nullptr, [&commands](int command) { commands.push_back(command); });
	palette.update_buttons(false, 2);
	for (int index = 0; index < TOOLS_PALETTE_BUTTON_COUNT; index++) EXPECT_FALSE(palette.button(index)->isEnabled()) << index;
	// With no map the button is disabled, so the click must not reach the callback.
	palette.button(1)->click();
	EXPECT_TRUE(commands.empty());

	palette.update_buttons(true, 9);
	for (int index = 0; index < TOOLS_PALETTE_BUTTON_COUNT; index++)
	{
		SCOPED_TRACE(index);
		EXPECT_TRUE(palette.button(index)->isEnabled());
		EXPECT_EQ(palette.button(index)->isChecked(), index == 9);
	}
}

TEST(tools_palette, closing_its_frame_hides_it)
{
	test_application();
	// An empty callback will do here, as no button is clicked.
	CToolsPalette palette(nullptr, nullptr);
	palette.show();
	process_events();
	palette.close();
	process_events();
	EXPECT_FALSE(palette.isVisible());
}

// Kept outside the tests because the handlers are plain functions, which cannot capture a local
// list.
std::vector<std::pair<int, int>> selections;
void record_selection(int tool, int selection) { selections.emplace_back(tool, selection); }
int tool_zero(void) { return 0; }
// Only the last two slots are filled: a current tool fixed at 0 and the report of a list choice.
const view_tool_handlers selection_handlers = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, tool_zero, record_selection};

TEST(tool_options_bar, label_placeholder_and_its_size_in_dialog_units)
{
	test_application();
	QWidget owner;
	CToolOptionsBar bar(&owner);
	EXPECT_EQ(bar.objectName(), QStringLiteral("sceneryWindow"));
	EXPECT_EQ(bar.parentWidget(), &owner);
	EXPECT_FALSE(bar.isModal());
	EXPECT_EQ(bar.label()->text(), QStringLiteral("Ваша метка:"));
	EXPECT_EQ(bar.label()->objectName(), QStringLiteral("1001"));
	EXPECT_EQ(bar.placeholder()->objectName(), QStringLiteral("10000"));
	EXPECT_TRUE(bar.placeholder()->isHidden());
	QFontMetrics metrics(bar.font());
	// Horizontal dialog units are quarters of the average character width, vertical ones eighths
	// of the font height. Adding half the divisor rounds to the nearest pixel: with a width of 6,
	// (1182 + 2) / 4 gives 296 for 295.5.
	EXPECT_EQ(bar.width(), (197 * metrics.averageCharWidth() + 2) / 4);
	EXPECT_EQ(bar.height(), (26 * metrics.height() + 4) / 8);
}

TEST(tool_options_bar, one_list_per_tool_that_has_one_and_only_the_current_shown)
{
	test_application();
	selections.clear();
	view_tools_install(&selection_handlers);
	CToolOptionsBar bar(nullptr);
	bar.create_tool_lists();
	// Indexed by tool, with -1 for a tool that has no list. The numbers do not simply rise with
	// the tool: tool 10 has 139 and tool 11 has 138.
	const int identifiers[16] = {-1, -1, -1, -1, -1, 130, 131, 132, 133, -1, 139, 138, -1, 148, 150, -1};
	for (int tool = 0; tool < 16; tool++)
	{
		SCOPED_TRACE(tool);
		EXPECT_EQ(tool_option_list_identifier(tool), identifiers[tool]);
		QComboBox *list = bar.tool_list(tool);
		if (identifiers[tool] < 0)
		{
			EXPECT_EQ(list, nullptr);
			EXPECT_FALSE(bar.show_tool_list(tool));
			continue;
		}
		ASSERT_NE(list, nullptr);
		EXPECT_EQ(list->objectName(), QString::number(identifiers[tool]));
		EXPECT_TRUE(bar.show_tool_list(tool));
		for (int other = 0; other < 16; other++)
		{
			// isHidden() is asked because the bar itself is never shown here, so isVisible() would
			// be false even for the current list.
			if (bar.tool_list(other)) EXPECT_EQ(bar.tool_list(other)->isHidden(), other != tool) << other;
		}
	}
	EXPECT_EQ(tool_option_list_identifier(16), -1);
	EXPECT_EQ(tool_option_list_identifier(-1), -1);

	QComboBox *units = bar.tool_list(7);
	units->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
	// Emitting the signal stands for a user's choice. Index 2 is reported as 3, one more than its
	// place in the list.
	emit units->activated(2);
	EXPECT_EQ(selections, (std::vector<std::pair<int, int>>{{7, 3}}));
	view_tools_install(nullptr);
}

TEST(view_tools, the_stand_ins_keep_the_current_tool)
{
	view_tools_install(nullptr);
	const view_tool_handlers *tools = view_tools();
	EXPECT_EQ(tools->current_tool(), 0);
	tools->palette_button(12);
	EXPECT_EQ(tools->current_tool(), 12);
	// 16 is one past the last tool, so it is ignored and 12 stays current.
	tools->palette_button(16);
	EXPECT_EQ(tools->current_tool(), 12);
	// Installing null again also resets the current tool to 0, so a choice does not carry over.
	view_tools_install(nullptr);
	EXPECT_EQ(view_tools()->current_tool(), 0);
}

} // namespace
