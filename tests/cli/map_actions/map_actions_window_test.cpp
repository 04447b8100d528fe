// map_actions_window_test.cpp: the map actions window's commands, lists and
// enabling, with scripted dialogs, and the Map Actions tool's edits, on a
// game started on the small sample map.
#include "../cli_test_support.h"

#include "drevlund.h"
#include "drevlund_documents.h"
#include "map_action_templates.h"
#include "map_actions_window.h"
#include "drevlund_tools.h"
#include "render/pick.h"

#include "cseries/windows_utilities.h"
#include "error_manager.h"
#include "map_actions/map_actions.h"
#include "markers.h"
#include "vael.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

#define CODE(text) static_cast<int32_t>(FOUR_CHARACTER_CODE((text)[0], (text)[1], (text)[2], (text)[3]))

// The dialogs answer from queues; an empty queue answers Cancel.
struct scripted_dialogs
{
	static std::deque<map_action_settings> actions;
	static std::deque<int32_t> picks;
	static std::deque<std::pair<int32_t, int16_t>> parameters;
	static std::deque<std::string> values;
	static std::vector<std::string> shown;
	static bool yes;

	static bool edit_action(map_action_settings *settings, bool)
	{
		if (actions.empty()) return false;
		*settings = actions.front();
		actions.pop_front();
		return true;
	}
	static int32_t choose_parameter(const std::vector<std::string> &names, const std::vector<std::string> &)
	{
		for (const std::string &name : names) shown.push_back(name);
		if (picks.empty()) return NONE;
		int32_t pick = picks.front();
		picks.pop_front();
		return pick;
	}
	static bool edit_parameter(int32_t *field_name, int16_t *type)
	{
		if (parameters.empty()) return false;
		*field_name = parameters.front().first;
		*type = parameters.front().second;
		parameters.pop_front();
		return true;
	}
	static bool edit_value(std::string *text)
	{
		if (values.empty()) return false;
		*text = values.front();
		values.pop_front();
		return true;
	}
	static int32_t choose(const std::vector<std::string> &choices, int32_t)
	{
		for (const std::string &choice : choices) shown.push_back(choice);
		if (picks.empty()) return NONE;
		int32_t pick = picks.front();
		picks.pop_front();
		return pick;
	}
	static bool confirm(const char *text)
	{
		shown.push_back(text);
		return yes;
	}
	static void warn(const char *text) { shown.push_back(text); }
};

std::deque<map_action_settings> scripted_dialogs::actions;
std::deque<int32_t> scripted_dialogs::picks;
std::deque<std::pair<int32_t, int16_t>> scripted_dialogs::parameters;
std::deque<std::string> scripted_dialogs::values;
std::vector<std::string> scripted_dialogs::shown;
bool scripted_dialogs::yes = false;

const map_actions_window_dialogs dialogs = {scripted_dialogs::edit_action, scripted_dialogs::choose_parameter, scripted_dialogs::edit_parameter,
	scripted_dialogs::edit_value, scripted_dialogs::choose, scripted_dialogs::confirm, scripted_dialogs::warn, nullptr};

class map_actions_window_test : public ::testing::Test
{
protected:
	static scratch_folder *folder;

	static void SetUpTestSuite()
	{
		folder = new scratch_folder(true);
		ASSERT_TRUE(write_small_sample_folder(folder->path()));
		system_probe();
		error_manager_start("drevlund");
		vael_start();
		new_game_parameters parameters;
		vael_editor_game_parameters(&parameters, make_subgroup_tag("green hollow"));
		ASSERT_TRUE(vael_start_game(&parameters));
	}
	static void TearDownTestSuite()
	{
		vael_dispose();
		error_consume();
		error_manager_dispose();
		delete folder;
		folder = nullptr;
	}
	void SetUp() override
	{
		map_action_templates_new_map();
		ASSERT_TRUE(map_actions_load(nullptr, 0, 0));
		map_actions_window_install_dialogs(&dialogs);
		map_actions_window_reset();
		scripted_dialogs::actions.clear();
		scripted_dialogs::picks.clear();
		scripted_dialogs::parameters.clear();
		scripted_dialogs::values.clear();
		scripted_dialogs::shown.clear();
		scripted_dialogs::yes = false;
		drevlund_set_modified(false);
	}
	void TearDown() override { map_actions_window_install_dialogs(nullptr); }

	static map_action_settings settings(const char *name, const char *type)
	{
		map_action_settings result = {name, type ? CODE(type) : NONE, 0, 0.0, 1.5, 0};
		return result;
	}

	static std::vector<std::string> action_texts(void)
	{
		std::vector<std::string> texts;
		for (const map_actions_window_line &line : map_actions_window_action_lines()) texts.push_back(line.text);
		return texts;
	}

	static bool enabled(map_actions_window_command command)
	{
		bool states[NUMBER_OF_MAP_ACTIONS_WINDOW_COMMANDS];
		map_actions_window_enabling(states);
		return states[command];
	}

	static void add(const char *name, const char *type)
	{
		scripted_dialogs::actions.push_back(settings(name, type));
		ASSERT_TRUE(map_actions_window_run(_map_actions_add, false)) << name;
	}
};

scratch_folder *map_actions_window_test::folder = nullptr;

TEST_F(map_actions_window_test, actions_are_added_edited_moved_indented_duplicated_and_deleted)
{
	EXPECT_FALSE(enabled(_map_actions_edit));
	EXPECT_FALSE(map_actions_window_run(_map_actions_add, false)); // the dialog is cancelled
	EXPECT_EQ(map_action_count(), 0);
	EXPECT_FALSE(drevlund_is_modified());

	add("march", "move");
	EXPECT_TRUE(drevlund_is_modified());
	EXPECT_EQ(action_texts(), std::vector<std::string>{"MOVE.march"});
	EXPECT_EQ(map_actions_window_current_action(), 0);
	// The template's required parameters come with it, and cannot be edited or deleted.
	std::vector<map_actions_window_line> parameters = map_actions_window_parameter_lines();
	ASSERT_EQ(parameters.size(), 3u);
	EXPECT_EQ(parameters[0].text, " string name");
	EXPECT_EQ(parameters[1].text, " Units (subj, monster_identifier)");
	EXPECT_TRUE(parameters[1].marked);
	EXPECT_EQ(parameters[2].text, " Destination (dest, world_point2d)");
	map_actions_window_select_parameter(2);
	EXPECT_EQ(map_actions_window_description(), "Points the units walk through, in order");
	EXPECT_FALSE(enabled(_map_actions_delete_parameter));
	EXPECT_FALSE(enabled(_map_actions_edit_parameter));

	// A name with a bracket is refused and the dialog comes again.
	scripted_dialogs::actions.push_back(settings("wait [1]", "timr"));
	scripted_dialogs::actions.push_back(settings("wait", "timr"));
	ASSERT_TRUE(map_actions_window_run(_map_actions_add, false));
	EXPECT_EQ(scripted_dialogs::shown, std::vector<std::string>{"map action names must not contain any of the following characters: {}[]"});
	add("third", nullptr);
	EXPECT_EQ(action_texts(), (std::vector<std::string>{"MOVE.march", "TIMR.wait", "third"}));

	map_actions_window_select_actions({2});
	EXPECT_FALSE(enabled(_map_actions_move_down));
	ASSERT_TRUE(map_actions_window_run(_map_actions_move_up, true)); // by ten, as far as it goes
	EXPECT_EQ(action_texts(), (std::vector<std::string>{"third", "MOVE.march", "TIMR.wait"}));
	EXPECT_EQ(map_actions_window_current_action(), 0);
	EXPECT_FALSE(enabled(_map_actions_outdent));
	ASSERT_TRUE(map_actions_window_run(_map_actions_indent, false));
	EXPECT_EQ(action_texts()[0], "   third");
	ASSERT_TRUE(map_actions_window_run(_map_actions_move_down, false));
	EXPECT_EQ(action_texts(), (std::vector<std::string>{"MOVE.march", "   third", "TIMR.wait"}));

	// Two at once: duplicated after the block, the copies selected.
	map_actions_window_select_actions({0, 1});
	EXPECT_EQ(map_actions_window_current_action(), MAP_ACTIONS_WINDOW_MANY);
	EXPECT_FALSE(enabled(_map_actions_edit));
	EXPECT_FALSE(enabled(_map_actions_add_parameter));
	ASSERT_TRUE(map_actions_window_run(_map_actions_duplicate, false));
	EXPECT_EQ(action_texts(), (std::vector<std::string>{"MOVE.march", "   third", "MOVE.march", "   third", "TIMR.wait"}));
	EXPECT_EQ(map_actions_window_selected_actions(), (std::vector<int16_t>{2, 3}));
	scripted_dialogs::shown.clear();
	ASSERT_FALSE(map_actions_window_run(_map_actions_delete, false)); // No
	EXPECT_EQ(scripted_dialogs::shown, std::vector<std::string>{"Are you sure you want to delete these 2 map actions?"});
	scripted_dialogs::yes = true;
	ASSERT_TRUE(map_actions_window_run(_map_actions_delete, false));
	EXPECT_EQ(action_texts(), (std::vector<std::string>{"MOVE.march", "   third", "TIMR.wait"}));
	EXPECT_EQ(map_actions_window_current_action(), 1);

	// One: the copy goes right after it, and Cancel takes it away again.
	map_actions_window_select_actions({0});
	EXPECT_FALSE(map_actions_window_run(_map_actions_duplicate, false));
	EXPECT_EQ(map_action_count(), 3);
	scripted_dialogs::actions.push_back(settings("march again", "move"));
	ASSERT_TRUE(map_actions_window_run(_map_actions_duplicate, false));
	EXPECT_EQ(action_texts(), (std::vector<std::string>{"MOVE.march", "MOVE.march again", "   third", "TIMR.wait"}));

	scripted_dialogs::shown.clear();
	map_actions_window_select_actions({0});
	ASSERT_TRUE(map_actions_window_run(_map_actions_delete, false));
	EXPECT_EQ(scripted_dialogs::shown, std::vector<std::string>{"Are you sure you want to delete 'MOVE.march'?"});
	EXPECT_EQ(map_actions_window_current_action(), 0); // the new first
	while (map_action_count() > 0)
	{
		map_actions_window_select_actions({0});
		ASSERT_TRUE(map_actions_window_run(_map_actions_delete, false));
	}
	EXPECT_EQ(map_actions_window_current_action(), NONE);
}

TEST_F(map_actions_window_test, parameters_and_elements_are_added_edited_and_deleted)
{
	add("march", "move");
	// Offered: the template's optional parameters, a separator, the default template's.
	scripted_dialogs::picks.push_back(1);
	ASSERT_TRUE(map_actions_window_run(_map_actions_add_parameter, false));
	ASSERT_GE(scripted_dialogs::shown.size(), 4u);
	EXPECT_EQ(scripted_dialogs::shown[0], "Facing");
	EXPECT_EQ(scripted_dialogs::shown[1], "Spread");
	EXPECT_EQ(scripted_dialogs::shown[2], std::string(20, '-'));
	EXPECT_EQ(scripted_dialogs::shown[3], "Linked actions");
	EXPECT_EQ(map_actions_window_parameter_lines().back().text, " Spread (rang, world_distance)");
	EXPECT_EQ(map_actions_window_current_parameter(), 3);
	EXPECT_TRUE(enabled(_map_actions_delete_parameter));

	// A typed value: added with its dialog, edited, deleted.
	scripted_dialogs::values.push_back("2.5");
	ASSERT_TRUE(map_actions_window_run(_map_actions_add_element, false));
	scripted_dialogs::values.push_back("1");
	ASSERT_TRUE(map_actions_window_run(_map_actions_add_element, false));
	EXPECT_FALSE(map_actions_window_run(_map_actions_add_element, false)); // Cancel removes the new element
	EXPECT_EQ(map_actions_window_element_lines(), (std::vector<std::string>{"2.501", "1.000"}));
	map_actions_window_select_element(0);
	scripted_dialogs::values.push_back("3");
	ASSERT_TRUE(map_actions_window_run(_map_actions_edit_element, false));
	ASSERT_TRUE(map_actions_window_run(_map_actions_delete_element, false));
	EXPECT_EQ(map_actions_window_element_lines(), std::vector<std::string>{"1.000"});

	// The separator picks the line above it; a link is chosen from the actions.
	scripted_dialogs::shown.clear();
	scripted_dialogs::picks.push_back(2);
	ASSERT_TRUE(map_actions_window_run(_map_actions_add_parameter, false));
	EXPECT_EQ(map_actions_window_parameter_lines().back().text, " Spread (rang, world_distance)");
	ASSERT_TRUE(map_actions_window_run(_map_actions_delete_parameter, false));
	EXPECT_EQ(map_actions_window_current_parameter(), 3);
	scripted_dialogs::picks.push_back(3);
	ASSERT_TRUE(map_actions_window_run(_map_actions_add_parameter, false));
	scripted_dialogs::shown.clear();
	scripted_dialogs::picks.push_back(2);
	ASSERT_TRUE(map_actions_window_run(_map_actions_add_element, false));
	EXPECT_EQ(scripted_dialogs::shown, (std::vector<std::string>{"<none>", "-", "  MOVE.march"}));
	EXPECT_EQ(map_actions_window_element_lines(), std::vector<std::string>{"march"});

	// A custom parameter, its type changed: the elements go.
	scripted_dialogs::parameters.push_back({CODE("cust"), _parameter_integer});
	ASSERT_TRUE(map_actions_window_run(_map_actions_custom_parameter, false));
	EXPECT_EQ(map_actions_window_parameter_lines().back().text, " integer cust");
	scripted_dialogs::values.push_back("42");
	ASSERT_TRUE(map_actions_window_run(_map_actions_add_element, false));
	scripted_dialogs::parameters.push_back({CODE("cusu"), _parameter_string});
	ASSERT_TRUE(map_actions_window_run(_map_actions_edit_parameter, false));
	EXPECT_EQ(map_actions_window_parameter_lines().back().text, " string cusu");
	EXPECT_TRUE(map_actions_window_element_lines().empty());
	scripted_dialogs::values.push_back("a text");
	ASSERT_TRUE(map_actions_window_run(_map_actions_add_element, false));
	EXPECT_EQ(map_actions_window_element_lines(), std::vector<std::string>{"a text"});

	// Points come from the 3D view's tool.
	map_actions_window_select_parameter(2);
	EXPECT_EQ(map_actions_window_tool_mode(), 3);
	EXPECT_FALSE(enabled(_map_actions_add_element));
	ASSERT_TRUE(map_actions_window_hand_point({5120, 6144}, false));
	ASSERT_TRUE(map_actions_window_hand_point({7168, 6144}, false));
	EXPECT_EQ(map_actions_window_current_element(), 1);
	ASSERT_TRUE(map_actions_window_hand_point({5150, 6160}, false)); // near the first: selects it
	EXPECT_EQ(map_actions_window_current_element(), 0);
	ASSERT_TRUE(map_actions_window_hand_point({1024, 1024}, true)); // moves it
	EXPECT_EQ(map_actions_window_element_lines(), (std::vector<std::string>{"#1 (2.001,2.001)", "#2 (14.001,12.001)"}));
	EXPECT_EQ(map_actions_window_points().size(), 2u);
	EXPECT_FALSE(map_actions_window_hand_angle(16384));
	// The 3D view's tool hands its presses through the same path.
	EXPECT_EQ(map_actions_window_tool_pick_mask(), _pick_surface_point);
	map_action_tool_hit ground = {_pick_surface_point, NONE, {9216, 9216, 0}, 0};
	ASSERT_TRUE(map_actions_window_tool_press(&ground));
	EXPECT_EQ(map_actions_window_points().size(), 3u);
	map_action_tool_hit nothing = {0, NONE, {}, 0};
	EXPECT_FALSE(map_actions_window_tool_press(&nothing));

	// Units likewise, by their markers.
	map_actions_window_select_parameter(1);
	EXPECT_EQ(map_actions_window_tool_mode(), 0);
	marker_iterator iterator;
	marker_iterator_new(&iterator, _marker_unit, NONE, NONE);
	const marker_data *unit = marker_iterator_next(&iterator);
	ASSERT_NE(unit, nullptr);
	EXPECT_FALSE(map_actions_window_hand_marker(_marker_sound_source, unit->identifier, false));
	EXPECT_EQ(map_actions_window_tool_pick_mask(), _pick_object);
	ASSERT_NE(unit->object_index, NONE);
	map_action_tool_hit press = {_pick_object, unit->object_index, unit->location, 0};
	ASSERT_TRUE(map_actions_window_tool_press(&press));
	EXPECT_EQ(map_actions_window_element_lines(), std::vector<std::string>{"#1 soldier "});
	ASSERT_TRUE(map_actions_window_hand_marker(_marker_unit, unit->identifier, false)); // selects it
	EXPECT_EQ(map_actions_window_current_element(), 0);
	ASSERT_TRUE(map_actions_window_hand_marker(_marker_unit, unit->identifier, true));
	EXPECT_TRUE(map_actions_window_element_lines().empty());
}

} // namespace
