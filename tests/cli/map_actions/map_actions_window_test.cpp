// map_actions_window_test.cpp: the map actions window's commands, lists and
// enabling, with scripted dialogs, and the Map Actions tool's edits, on a
// game started on the small sample map.
#include "map_action_game_test.h"

#include "drevlund.h"
#include "drevlund_documents.h"
#include "map_action_templates.h"
#include "map_actions_window.h"
#include "drevlund_tools.h"
#include "render/pick.h"

#include "console/console.h"
#include "map_actions/map_actions.h"
#include "markers.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// The dialogs answer from queues; an empty queue answers Cancel.
struct scripted_dialogs
{
	// The members are static because the dialog table holds plain function pointers, which carry
	// no object. They outlive a single test, so SetUp has to empty them before each one.
	static std::deque<map_action_settings> actions;
	static std::deque<int32_t> picks;
	static std::deque<std::pair<int32_t, int16_t>> parameters;
	static std::deque<std::string> values;
	static std::vector<std::string> shown;
	static bool yes;

	// Takes the oldest scripted answer and removes it, so each opening of the dialog uses up one
	// entry. The flag is ignored. On Cancel the settings are left untouched.
	static bool edit_action(map_action_settings *settings, bool)
	{
		if (actions.empty()) return false;
		*settings = actions.front();
		actions.pop_front();
		return true;
	}
	// Records the offered names before it looks for an answer, so a test can check the list even
	// when the choice is cancelled. The answer is an index into the names. The second list is not
	// recorded.
	static int32_t choose_parameter(const std::vector<std::string> &names, const std::vector<std::string> &)
	{
		for (const std::string &name : names) shown.push_back(name);
		if (picks.empty()) return NONE;
		int32_t pick = picks.front();
		picks.pop_front();
		return pick;
	}
	// One queued pair answers both outputs: first is the field name, second the type. On Cancel
	// neither is written.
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
	// Draws from the same queue as choose_parameter, so a test that uses both must queue its picks
	// in the order the dialogs open.
	static int32_t choose(const std::vector<std::string> &choices, int32_t)
	{
		for (const std::string &choice : choices) shown.push_back(choice);
		if (picks.empty()) return NONE;
		int32_t pick = picks.front();
		picks.pop_front();
		return pick;
	}
	// Unlike the queues, the answer is not used up: once yes is set, each later question is
	// answered the same way until it is changed.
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

// The entries are matched to the fields by position, so their order must follow the declaration of
// map_actions_window_dialogs. The last entry is left null.
const map_actions_window_dialogs dialogs = {scripted_dialogs::edit_action, scripted_dialogs::choose_parameter, scripted_dialogs::edit_parameter,
	scripted_dialogs::edit_value, scripted_dialogs::choose, scripted_dialogs::confirm, scripted_dialogs::warn, nullptr};

class map_actions_window_test : public map_action_game_test
{
protected:
	void SetUp() override
	{
		// The base fixture is set up first, then the window is given the scripted dialogs and
		// reset. The modified flag is cleared last, so that what the setup did cannot pass for an
		// edit made by the test.
		map_action_game_test::SetUp();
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

	// Builds the answer of the action dialog. A null type gives NONE, an action without a
	// template; otherwise the four-letter text is turned into its code.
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

	// The window reports the state of its commands together, so this fills the whole array and
	// picks one. It asks afresh on each call, which lets a test follow the state from step to
	// step.
	static bool enabled(map_actions_window_command command)
	{
		bool states[NUMBER_OF_MAP_ACTIONS_WINDOW_COMMANDS];
		map_actions_window_enabling(states);
		return states[command];
	}

	// Queues exactly one answer and runs the command. A refused name would bring the dialog back
	// to an empty queue, which cancels, and the assertion would then fail. ASSERT_TRUE leaves this
	// helper but not the calling test.
	static void add(const char *name, const char *type)
	{
		scripted_dialogs::actions.push_back(settings(name, type));
		ASSERT_TRUE(map_actions_window_run(_map_actions_add, false)) << name;
	}
};

// The steps share one growing list, so each expectation depends on the ones before it. Changing an
// early step shifts the indices and texts expected further down.
TEST_F(map_actions_window_test, actions_are_added_edited_moved_indented_duplicated_and_deleted)
{
	EXPECT_FALSE(enabled(_map_actions_edit));
	EXPECT_FALSE(map_actions_window_run(_map_actions_add, false)); // the dialog is cancelled
	EXPECT_EQ(map_action_count(), 0);
	EXPECT_FALSE(drevlund_is_modified());

	add("march", "move");
	EXPECT_TRUE(drevlund_is_modified());
	// The line is made of the template's code in capitals, a dot and the name. An action without a
	// template shows its name alone, as "third" does below.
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
	// The exact comparison also shows that nothing before this point warned or asked. The second
	// queued answer, "wait", is the one that ends up in the list.
	EXPECT_EQ(scripted_dialogs::shown, std::vector<std::string>{"map action names must not contain any of the following characters: {}[]"});
	add("third", nullptr);
	EXPECT_EQ(action_texts(), (std::vector<std::string>{"MOVE.march", "TIMR.wait", "third"}));

	map_actions_window_select_actions({2});
	EXPECT_FALSE(enabled(_map_actions_move_down));
	// The action is at index 2 of three, so a move by ten stops at index 0 after two places. The
	// selection follows it, which the current action of 0 confirms.
	ASSERT_TRUE(map_actions_window_run(_map_actions_move_up, true)); // by ten, as far as it goes
	EXPECT_EQ(action_texts(), (std::vector<std::string>{"third", "MOVE.march", "TIMR.wait"}));
	EXPECT_EQ(map_actions_window_current_action(), 0);
	EXPECT_FALSE(enabled(_map_actions_outdent));
	ASSERT_TRUE(map_actions_window_run(_map_actions_indent, false));
	// One level of indent shows as three spaces before the name. The level belongs to the action:
	// it is still there after the move down.
	EXPECT_EQ(action_texts()[0], "   third");
	ASSERT_TRUE(map_actions_window_run(_map_actions_move_down, false));
	EXPECT_EQ(action_texts(), (std::vector<std::string>{"MOVE.march", "   third", "TIMR.wait"}));

	// Two at once: duplicated after the block, the copies selected.
	map_actions_window_select_actions({0, 1});
	EXPECT_EQ(map_actions_window_current_action(), MAP_ACTIONS_WINDOW_MANY);
	EXPECT_FALSE(enabled(_map_actions_edit));
	EXPECT_FALSE(enabled(_map_actions_add_parameter));
	// The answer queue is empty here and the command still succeeds, so duplicating several
	// actions opens no dialog. The block 0 and 1 is copied to 2 and 3, and "TIMR.wait" is pushed
	// down to 4.
	ASSERT_TRUE(map_actions_window_run(_map_actions_duplicate, false));
	EXPECT_EQ(action_texts(), (std::vector<std::string>{"MOVE.march", "   third", "MOVE.march", "   third", "TIMR.wait"}));
	EXPECT_EQ(map_actions_window_selected_actions(), (std::vector<int16_t>{2, 3}));
	scripted_dialogs::shown.clear();
	// The answer is still No from SetUp, so the command reports false. The question counts the
	// selected actions; for a single one it gives the line's text instead.
	ASSERT_FALSE(map_actions_window_run(_map_actions_delete, false)); // No
	EXPECT_EQ(scripted_dialogs::shown, std::vector<std::string>{"Are you sure you want to delete these 2 map actions?"});
	scripted_dialogs::yes = true;
	ASSERT_TRUE(map_actions_window_run(_map_actions_delete, false));
	EXPECT_EQ(action_texts(), (std::vector<std::string>{"MOVE.march", "   third", "TIMR.wait"}));
	// With 2 and 3 gone, the selection falls back to the action before the deleted block, index 1.
	// When the first action is deleted there is none before it, and the new first is selected, as
	// checked below.
	EXPECT_EQ(map_actions_window_current_action(), 1);

	// One: the copy goes right after it, and Cancel takes it away again.
	map_actions_window_select_actions({0});
	// For a single action the copy is made first and the dialog opened on it. With the queue empty
	// that is a Cancel, so the count must be back at three.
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
	// Relies on yes still being true from above. An assertion that fails returns from the test, so
	// the loop cannot spin on a refused deletion.
	while (map_action_count() > 0)
	{
		map_actions_window_select_actions({0});
		ASSERT_TRUE(map_actions_window_run(_map_actions_delete, false));
	}
	// With the list empty there is no neighbour to fall back on, so no action is current.
	EXPECT_EQ(map_actions_window_current_action(), NONE);
}

TEST_F(map_actions_window_test, parameters_and_elements_are_added_edited_and_deleted)
{
	add("march", "move");
	// Offered: the template's optional parameters, a separator, the default template's.
	scripted_dialogs::picks.push_back(1);
	// Pick 1 is the second line offered, "Spread". The template's required parameters are not in
	// the leading entries, because the action already has them. The new parameter goes behind
	// those three, at index 3, and becomes current.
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
	// Adding creates the element and then asks for its value, which is why an empty queue has to
	// take it away again two steps further down.
	ASSERT_TRUE(map_actions_window_run(_map_actions_add_element, false));
	scripted_dialogs::values.push_back("1");
	ASSERT_TRUE(map_actions_window_run(_map_actions_add_element, false));
	EXPECT_FALSE(map_actions_window_run(_map_actions_add_element, false)); // Cancel removes the new element
	// The typed 2.5 reads back as 2.501, while 1 reads back as 1.000. The expected texts are what
	// the window displays after storing the value, not what was typed.
	EXPECT_EQ(map_actions_window_element_lines(), (std::vector<std::string>{"2.501", "1.000"}));
	map_actions_window_select_element(0);
	scripted_dialogs::values.push_back("3");
	// Edit and delete both act on the selected element 0, so the value 3 goes and the second
	// element, 1.000, is what remains.
	ASSERT_TRUE(map_actions_window_run(_map_actions_edit_element, false));
	ASSERT_TRUE(map_actions_window_run(_map_actions_delete_element, false));
	EXPECT_EQ(map_actions_window_element_lines(), std::vector<std::string>{"1.000"});

	// The separator picks the line above it; a link is chosen from the actions.
	scripted_dialogs::shown.clear();
	// Index 2 is the separator, so the choice falls to index 1, "Spread", and the action gets a
	// second parameter of that name at index 4. Deleting it makes index 3 current again.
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
	// The edit replaces both the field name and the type. The stored 42 belongs to the integer
	// type and would have no meaning as a string, so the list must be empty before the text is
	// added.
	ASSERT_TRUE(map_actions_window_run(_map_actions_edit_parameter, false));
	EXPECT_EQ(map_actions_window_parameter_lines().back().text, " string cusu");
	EXPECT_TRUE(map_actions_window_element_lines().empty());
	scripted_dialogs::values.push_back("a text");
	ASSERT_TRUE(map_actions_window_run(_map_actions_add_element, false));
	EXPECT_EQ(map_actions_window_element_lines(), std::vector<std::string>{"a text"});

	// Points come from the 3D view's tool.
	map_actions_window_select_parameter(2);
	// Mode 3 is the tool's mode for points. The add command is disabled in it, since a point is
	// placed by a press in the view and not typed.
	EXPECT_EQ(map_actions_window_tool_mode(), 3);
	EXPECT_FALSE(enabled(_map_actions_add_element));
	ASSERT_TRUE(map_actions_window_hand_point({5120, 6144}, false));
	ASSERT_TRUE(map_actions_window_hand_point({7168, 6144}, false));
	EXPECT_EQ(map_actions_window_current_element(), 1);
	// This lies 30 and 16 units from the first point, close enough to count as a press on it, so
	// no third point is added. The current element goes from 1 back to 0.
	ASSERT_TRUE(map_actions_window_hand_point({5150, 6160}, false)); // near the first: selects it
	EXPECT_EQ(map_actions_window_current_element(), 0);
	// With the flag set, the current point is moved to the given place, even though that is far
	// from it. For markers the same flag removes the element instead.
	ASSERT_TRUE(map_actions_window_hand_point({1024, 1024}, true)); // moves it
	// Coordinates are shown at 512 units to one: 7168 and 6144 read as 14.001 and 12.001, and the
	// moved point's 1024 as 2.001.
	EXPECT_EQ(map_actions_window_element_lines(), (std::vector<std::string>{"#1 (2.001,2.001)", "#2 (14.001,12.001)"}));
	EXPECT_EQ(map_actions_window_marks().size(), 2u);
	// An angle has no use while a parameter of points is current, so it is refused.
	EXPECT_FALSE(map_actions_window_hand_angle(16384));
	// The 3D view's tool hands its presses through the same path.
	const map_action_tool_services *tool = map_actions_window_tool_services();
	EXPECT_EQ(tool->pick_mask(), _pick_surface_point);
	map_action_tool_hit ground = {_pick_surface_point, NONE, {9216, 9216, 0}, 0};
	ASSERT_TRUE(tool->press(&ground));
	EXPECT_EQ(map_actions_window_marks().size(), 3u);
	map_action_tool_hit nothing = {0, NONE, {}, 0};
	EXPECT_FALSE(tool->press(&nothing));

	// Units likewise, by their markers.
	map_actions_window_select_parameter(1);
	EXPECT_EQ(map_actions_window_tool_mode(), 0);
	const marker_data *unit = first_marker_of(_marker_unit);
	ASSERT_NE(unit, nullptr);
	// The identifier is that of a real unit, but the marker type does not fit the parameter. Both
	// must match, as identifiers alone do not tell the types apart here.
	EXPECT_FALSE(map_actions_window_hand_marker(_marker_sound_source, unit->identifier, false));
	EXPECT_EQ(tool->pick_mask(), _pick_object);
	ASSERT_NE(unit->object_index, NONE);
	map_action_tool_hit press = {_pick_object, unit->object_index, unit->location, 0};
	// The hit carries an object index, while the parameter holds markers. The window has to find
	// the marker that owns the object, and the added line shows that it did.
	ASSERT_TRUE(tool->press(&press));
	EXPECT_EQ(map_actions_window_element_lines(), std::vector<std::string>{"#1 soldier "});
	ASSERT_TRUE(map_actions_window_hand_marker(_marker_unit, unit->identifier, false)); // selects it
	EXPECT_EQ(map_actions_window_current_element(), 0);
	ASSERT_TRUE(map_actions_window_hand_marker(_marker_unit, unit->identifier, true));
	EXPECT_TRUE(map_actions_window_element_lines().empty());
}

// The tool in each mode: what it picks, what a press does with a hit, and
// what it says on the console when it cannot use one.
TEST_F(map_actions_window_test, the_tool_takes_markers_models_points_and_facings_by_mode)
{
	const map_action_tool_services *tool = map_actions_window_tool_services();
	// Reads the newest console line, or an empty string when there is none. It is called after
	// each press, so the message checked is the latest one.
	auto console_line = [] { return console_line_count() > 0 ? std::string(console_get_line(static_cast<int16_t>(console_line_count() - 1))) : ""; };
	map_action_tool_hit ground = {_pick_surface_point, NONE, {6144, 6144, 0}, 0};

	// Nothing to edit yet: the press says what to choose.
	EXPECT_EQ(tool->pick_mask(), 0);
	EXPECT_FALSE(tool->press(&ground));
	EXPECT_EQ(console_line(), "Map Actions: choose a map action in the map actions window first.");
	// Position 0 is already taken when the action is made, so these four parameters stand at 1 to
	// 4. The selections and the table below use those positions.
	int16_t index = action("models", nullptr);
	parameter<int16_t>(index, "modl", _parameter_model_identifier, {});
	parameter<int16_t>(index, "anim", _parameter_model_animation_identifier, {});
	parameter<angle>(index, "faci", _parameter_angle, {});
	parameter<int16_t>(index, "subj", _parameter_monster_identifier, {});
	map_actions_window_select_actions({index});
	EXPECT_FALSE(tool->press(&ground));
	EXPECT_EQ(console_line(), "Map Actions: choose a parameter of points, facings or markers first.");

	// The sample maps place no models: two markers stand in, as if their
	// objects had been placed (the window goes by the object's index).
	marker_palette_entry entry = {};
	// A palette entry is added for each of the two types before markers of that type are placed.
	entry.type = _marker_model;
	entry.definition = static_cast<tag>(NONE);
	entry.team = NONE;
	ASSERT_NE(marker_palette_add(&entry), nullptr);
	entry.type = _marker_model_animation;
	ASSERT_NE(marker_palette_add(&entry), nullptr);
	marker_data record = {};
	record.type = _marker_model;
	record.location = {3000, 4000, 100};
	// The indices 1000 and 1001 are made up and name no object in the world. They only have to
	// equal the object index in the hits of the table below, by which the marker is found.
	record.object_index = 1000;
	record.object_identifier = NONE;
	// The identifiers are kept, not the pointers. They are what the elements store, and what the
	// markers are looked up by at the end.
	const int16_t model = marker_add(&record)->identifier;
	record.type = _marker_model_animation;
	record.location = {5000, 2000, 100};
	record.object_index = 1001;
	const int16_t animation = marker_add(&record)->identifier;

	struct row
	{
		int16_t position; // of the parameter
		int16_t mode;
		uint16_t mask;
		map_action_tool_hit wrong; // a hit the mode refuses
		const char *refusal;
		map_action_tool_hit right;
		const char *element; // the element the right hit adds
	};
	const marker_data *unit = first_marker_of(_marker_unit);
	ASSERT_NE(unit, nullptr);
	const map_action_tool_hit unit_hit = {_pick_object, unit->object_index, unit->location, 0};
	// The refused hits fail in different ways: a unit where a model is wanted, bare ground where a
	// marker is wanted, and a model where a unit is wanted. The model rows leave the element text
	// null, so their text is not compared.
	const row rows[] = {
		{1, 1, _pick_model_point | _pick_object, unit_hit, "Map Actions: this parameter takes Model markers; click on one.",
			{_pick_model_point, 1000, {3000, 4000, 150}, 0}, nullptr},
		{2, 2, _pick_model_point | _pick_object, ground, "Map Actions: this parameter takes model animation markers; click on one.",
			{_pick_object, 1001, {5000, 2000, 100}, 0}, nullptr},
		{4, 0, _pick_object, {_pick_object, 1000, {3000, 4000, 100}, 0}, "Map Actions: this parameter takes Unit markers; click on one.",
			unit_hit, "#1 soldier "},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.position);
		map_actions_window_select_parameter(row.position);
		ASSERT_EQ(map_actions_window_tool_mode(), row.mode);
		EXPECT_EQ(tool->pick_mask(), row.mask);
		EXPECT_FALSE(tool->takes_facing());
		// Cleared in each round, so the flag can show that a refused press leaves the map
		// unmodified and an accepted one marks it.
		drevlund_set_modified(false);
		EXPECT_FALSE(tool->press(&row.wrong));
		EXPECT_EQ(console_line(), row.refusal);
		EXPECT_FALSE(drevlund_is_modified());
		ASSERT_TRUE(tool->press(&row.right));
		EXPECT_TRUE(drevlund_is_modified());
		ASSERT_EQ(map_actions_window_element_lines().size(), 1u);
		if (row.element)
		{
			EXPECT_EQ(map_actions_window_element_lines()[0], row.element);
		}
		EXPECT_EQ(map_actions_window_current_element(), 0);
		// Marked where the object stands, numbered by the element.
		std::vector<map_action_mark> marks = map_actions_window_marks();
		ASSERT_EQ(marks.size(), 1u);
		EXPECT_EQ(marks[0].element, 0);
		// A second press on it selects it; with Shift it goes.
		map_actions_window_select_element(NONE);
		ASSERT_TRUE(tool->press(&row.right));
		EXPECT_EQ(map_actions_window_current_element(), 0);
		map_action_tool_hit removal = row.right;
		removal.modifiers = _tool_modifier_shift;
		ASSERT_TRUE(tool->press(&removal));
		EXPECT_TRUE(map_actions_window_element_lines().empty());
		// The element is already gone, so the same Shift press now finds nothing to remove,
		// returns false and says so on the console.
		EXPECT_FALSE(tool->press(&removal));
		EXPECT_NE(console_line().find("is not in the parameter"), std::string::npos) << console_line();
	}
	// The loop left the lists empty again, so this press adds the first element afresh. It is then
	// compared with the marker's identifier, as the loop did not check the stored value.
	map_actions_window_select_parameter(1);
	ASSERT_TRUE(tool->press(&rows[0].right));
	std::vector<map_action_mark> marks = map_actions_window_marks();
	ASSERT_EQ(marks.size(), 1u);
	EXPECT_EQ(marks[0].position.x, 3000); // the marker's place: its object is not in the world
	EXPECT_EQ(map_actions_window_element_lines().size(), 1u);
	int16_t stored;
	// The elements come back as raw storage whose layout depends on the parameter's type; a marker
	// takes one int16_t here. Parameter 2 is read the same way.
	memcpy(&stored, map_action_parameter_elements(index, 1), sizeof(stored));
	EXPECT_EQ(stored, model);
	map_actions_window_select_parameter(2);
	ASSERT_TRUE(tool->press(&rows[1].right));
	memcpy(&stored, map_action_parameter_elements(index, 2), sizeof(stored));
	EXPECT_EQ(stored, animation);

	// Facings: a press on the ground starts the drag, release hands the facing.
	map_actions_window_select_parameter(3);
	ASSERT_EQ(map_actions_window_tool_mode(), 4);
	EXPECT_EQ(tool->pick_mask(), _pick_surface_point);
	EXPECT_TRUE(tool->takes_facing());
	const map_action_tool_hit nothing = {0, NONE, {}, 0};
	EXPECT_FALSE(tool->press(&nothing));
	EXPECT_EQ(console_line(), "Map Actions: press on the ground and drag toward the facing.");
	drevlund_set_modified(false);
	// The press is accepted, but it stores nothing: the map stays unmodified until a facing is
	// handed over.
	EXPECT_TRUE(tool->press(&ground));
	EXPECT_FALSE(drevlund_is_modified());
	tool->hand_facing(16384);
	// A full turn is 65536, so 8192 reads as 45.00 and 49152 as 270.00. The first facing, 16384,
	// was added and made current, and this one overwrites it. With nothing selected, the next is
	// added as a second element.
	tool->hand_facing(8192); // the new one is current: replaced
	EXPECT_EQ(map_actions_window_element_lines(), std::vector<std::string>{"45.00"});
	map_actions_window_select_element(NONE);
	tool->hand_facing(49152);
	EXPECT_EQ(map_actions_window_element_lines(), (std::vector<std::string>{"45.00", "270.00"}));
	EXPECT_TRUE(drevlund_is_modified());
	EXPECT_TRUE(map_actions_window_marks().empty()); // facings are not marked

	// Only markers of the map are marked: an element naming none is left out.
	map_actions_window_select_parameter(4);
	ASSERT_TRUE(tool->press(&unit_hit));
	int16_t missing = 31000;
	// Grows the list from one element to two and writes the second directly, since a press could
	// not produce an identifier without a marker.
	ASSERT_TRUE(map_action_set_parameter_count(index, 4, 2));
	memcpy(static_cast<int16_t *>(map_action_parameter_elements(index, 4)) + 1, &missing, sizeof(missing));
	marks = map_actions_window_marks();
	ASSERT_EQ(marks.size(), 1u);
	const world_object *object = world_object_get(unit->object_index);
	ASSERT_NE(object, nullptr);
	// The unit's object is in the world, so the mark takes the object's position; the model above,
	// without one, was marked at its marker's place.
	EXPECT_EQ(marks[0].position.x, object->position.x);

	// Takes the two added markers out of the map again, each found by its type and identifier, so
	// that none with a made-up object index stays behind.
	for (int16_t type : {_marker_model_animation, _marker_model})
	{
		marker_data *added = marker_find_by_identifier(type, type == _marker_model ? model : animation);
		ASSERT_NE(added, nullptr);
		marker_delete(added);
	}
}

} // namespace
