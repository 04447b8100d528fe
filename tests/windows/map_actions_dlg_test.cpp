// map_actions_dlg_test.cpp: the map actions window offscreen, on a game
// started on the small sample map: its lists show the map's script, its
// buttons run the window's commands (with scripted dialogs) and follow the
// enabling, and a click of the Map Actions tool fills a point parameter.
#include "../cli/cli_test_support.h"
#include "windows_test_support.h"
#include "sample_game.h"

#include "Dialogs/MapActionsDlg.h"
#include "resource.h"

#include "drevlund.h"
#include "drevlund_documents.h"
#include "map_action_templates.h"
#include "map_actions_window.h"

#include "map_actions/map_actions.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Answers waiting for the scripted dialogs, taken from the front. SetUp does not empty them, so a
// test should use up what it queues.
std::vector<map_action_settings> queued_actions;
std::vector<int32_t> queued_picks;

// Plays the action dialog: true with the settings filled in stands for OK, and an empty queue
// stands for Cancel and leaves the settings untouched.
bool scripted_edit_action(map_action_settings *settings, bool)
{
	if (queued_actions.empty()) return false;
	*settings = queued_actions.front();
	// Erased only after the copy, since erasing ends the life of the element that front() refers
	// to.
	queued_actions.erase(queued_actions.begin());
	return true;
}

// Returns a position in the offered list without looking at the list, so the test must queue one
// that exists there. NONE means nothing was picked.
int32_t scripted_pick(const std::vector<std::string> &, const std::vector<std::string> &)
{
	if (queued_picks.empty()) return NONE;
	int32_t pick = queued_picks.front();
	queued_picks.erase(queued_picks.begin());
	return pick;
}

// The entries are matched by position, so their order must follow the members of
// map_actions_window_dialogs. Only the first two read queues; the lambdas give fixed answers.
const map_actions_window_dialogs scripted = {scripted_edit_action, scripted_pick, [](int32_t *, int16_t *) { return false; },
	[](std::string *) { return false; }, [](const std::vector<std::string> &, int32_t) -> int32_t { return NONE; },
	[](const char *) { return true; }, [](const char *) {}, nullptr};

class map_actions_dlg_test : public ::testing::Test
{
protected:
	scratch_folder folder{true};

	// The order matters: the application must exist before any widget, and the sample folder must
	// be written before the game starts in it. The modified flag is cleared last, so that a later
	// true comes from the test's own edits.
	void SetUp() override
	{
		test_application();
		ASSERT_TRUE(write_small_sample_folder(folder.path()));
		ASSERT_TRUE(sample_game_start(folder.path(), "green hollow"));
		map_action_templates_new_map();
		map_actions_window_reset();
		drevlund_set_modified(false);
	}
	void TearDown() override { sample_game_dispose(); }

	// Texts in row order with their leading spaces kept, because the spaces show how deep an
	// action is nested.
	static QStringList texts(QListWidget *list)
	{
		QStringList result;
		for (int row = 0; row < list->count(); row++) result << list->item(row)->text();
		return result;
	}
};

// One long scenario in which each step builds on the last: select an action, select its point
// parameter, add a point by a tool click, indent, then add an action and a parameter to it.
TEST_F(map_actions_dlg_test, the_window_lists_the_script_and_its_buttons_edit_it)
{
	CMapActionsDlg window(nullptr);
	window.show();
	process_events();
	// The window's own dialogs are modal; scripted ones stand in for the user.
	map_actions_window_install_dialogs(&scripted);

	// qobject_cast gives null for a missing control and for one of another class, so the single
	// ASSERT below catches both before any pointer is used.
	QListWidget *actions = qobject_cast<QListWidget *>(window.control(IDC_MAP_ACTIONS_LIST));
	QListWidget *parameters = qobject_cast<QListWidget *>(window.control(IDC_MAP_ACTIONS_PARAMETER_LIST));
	QListWidget *elements = qobject_cast<QListWidget *>(window.control(IDC_MAP_ACTIONS_ELEMENT_LIST));
	QPushButton *add = qobject_cast<QPushButton *>(window.control(IDC_MAP_ACTIONS_ADD));
	QPushButton *edit = qobject_cast<QPushButton *>(window.control(IDC_MAP_ACTIONS_EDIT));
	QAbstractButton *indent = qobject_cast<QAbstractButton *>(window.control(IDC_MAP_ACTIONS_INDENT));
	QPushButton *add_parameter = qobject_cast<QPushButton *>(window.control(IDC_MAP_ACTIONS_ADD_PARAMETER));
	ASSERT_TRUE(actions && parameters && elements && add && edit && indent && add_parameter);

	// Each nesting level shows as three spaces. Nothing is selected yet, so the buttons that need
	// an action are disabled.
	EXPECT_EQ(texts(actions), (QStringList{"ACTU.beasts wake", "   MOVE.soldiers march", "   SOUN.birdsong", "MESG.welcome", "TIMR.watch the water"}));
	EXPECT_FALSE(edit->isEnabled());
	EXPECT_FALSE(add_parameter->isEnabled());

	actions->item(1)->setSelected(true);
	process_events();
	EXPECT_TRUE(edit->isEnabled());
	EXPECT_EQ(parameters->count(), 5);
	EXPECT_EQ(parameters->item(3)->text(), QString(" Facing (faci, angle)"));
	// Row 2 is the parameter holding points. Making it current fills the element list and is what
	// lets the tool add a point further down.
	parameters->setCurrentRow(2);
	process_events();
	EXPECT_EQ(texts(elements), (QStringList{"#1 (28.000,38.001)", "#2 (34.001,40.001)"}));
	EXPECT_EQ(qobject_cast<QLabel *>(window.control(IDC_MAP_ACTIONS_DESCRIPTION))->text(), QString("Points the units walk through, in order"));

	// The Map Actions tool's clicks land in the current point parameter.
	ASSERT_EQ(map_actions_window_tool_mode(), 3);
	// The point is in world units, 512 to one, so this is (8, 9). It joins the two existing points
	// as the third element and becomes current, at row 2.
	ASSERT_TRUE(map_actions_window_hand_point({8 * 512, 9 * 512}, false));
	process_events();
	EXPECT_EQ(elements->count(), 3);
	EXPECT_EQ(elements->currentRow(), 2);
	EXPECT_TRUE(drevlund_is_modified());

	// The second action is still selected and goes from one level to two, from three leading
	// spaces to six.
	indent->click();
	process_events();
	EXPECT_EQ(actions->item(1)->text(), QString("      MOVE.soldiers march"));

	// The lower-case type code appears as the MOVE prefix in the list. The new action goes to the
	// end and becomes the selection, so the parameter list changes from the old action's five rows
	// to the three it starts with.
	map_action_settings settings = {"guard post", static_cast<int32_t>(FOUR_CHARACTER_CODE('m', 'o', 'v', 'e')), 0, 0, 0, 0};
	queued_actions.push_back(settings);
	add->click();
	process_events();
	ASSERT_EQ(actions->count(), 6);
	EXPECT_EQ(actions->item(5)->text(), QString("MOVE.guard post"));
	EXPECT_TRUE(actions->item(5)->isSelected());
	EXPECT_EQ(texts(parameters), (QStringList{" string name", " Units (subj, monster_identifier)", " Destination (dest, world_point2d)"}));

	// A point parameter from the template's optional list: the facing.
	queued_picks.push_back(0);
	// The queued 0 picks the first optional parameter. It becomes row 3 and current, and the tool
	// mode changes from 3 to 4 with it.
	add_parameter->click();
	process_events();
	EXPECT_EQ(parameters->count(), 4);
	EXPECT_EQ(parameters->currentRow(), 3);
	EXPECT_EQ(map_actions_window_tool_mode(), 4);
	map_actions_window_install_dialogs(nullptr);
}

} // namespace
