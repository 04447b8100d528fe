// selection_map_actions_test.cpp: the map actions made from the selection
// ("&Выбранное": data container, squad, observer movement), their names,
// their refusals and their menu state.

#include "mesh_tools_fixture.h"

#include "map_actions_window.h"
#include "observer.h"
#include "text_dialogs.h"

namespace
{

// The name dialog answers from a queue (empty cancels).
std::deque<std::string> name_answers;
// Each request leaves its prompt here, so a test can count how often a name was asked for and
// check the wording.
std::vector<std::string> name_prompts;
// The prompt is noted before the queue is looked at, so a cancelled request is recorded too. Each
// answer serves one request; false stands for Cancel and leaves the request's text alone.
bool scripted_name(text_dialog_request *request)
{
	name_prompts.push_back(request->prompt ? request->prompt : "");
	if (name_answers.empty()) return false;
	request->text = name_answers.front();
	name_answers.pop_front();
	return true;
}

// Adds a scripted name dialog to the mesh tools fixture. The queue and the prompts are globals
// that outlive a test, so SetUp empties them to keep one test's leftovers out of the next.
class selection_map_actions_test : public mesh_tools_test
{
protected:
	void SetUp() override
	{
		mesh_tools_test::SetUp();
		text_dialogs_install(scripted_name);
		name_answers.clear();
		name_prompts.clear();
	}
	void TearDown() override
	{
		// The scripted dialog is removed before the base fixture takes down what it set up, the
		// reverse of the order in SetUp.
		text_dialogs_install(nullptr);
		mesh_tools_test::TearDown();
	}

	// Goes through the actions in index order and returns the first whose name matches exactly,
	// case included, or NONE. The index is good only as long as the list of actions is unchanged.
	static int16_t find_action(const char *name)
	{
		for (int16_t index = 0; index < map_action_count(); index++)
		{
			char buffer[256];
			if (strcmp(map_action_get_name(index, buffer, sizeof(buffer)), name) == 0) return index;
		}
		return NONE;
	}

	static std::string type_of(int16_t action)
	{
		char text[MAXIMUM_FOUR_CHARACTER_CODE_TEXT];
		return map_action_get_type_text(action, text);
	}

	// A placed unit and a scenery object, both selected.
	int16_t select_unit_and_scenery()
	{
		int16_t unit = place_unit(ground_point(0.5, 0.8));
		// NONE both starts the walk over the world's objects and ends it. The walk stops at the
		// first scenery object, so the selection holds one unit and one object that is not a unit.
		for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
		{
			if (object_marker_type(index) == _marker_scenery)
			{
				object_select(index);
				break;
			}
		}
		// The menu state is brought up to date explicitly, so that enabled() answers for the
		// selection just made.
		drevlund_update_menu_state();
		return unit;
	}
};

TEST_F(selection_map_actions_test, the_menu_items_follow_the_object_selection)
{
	drevlund_update_menu_state();
	EXPECT_FALSE(enabled(_command_create_data_container));
	EXPECT_FALSE(enabled(_command_create_squad));
	// An observer movement is made from the camera, so it needs no selected object.
	EXPECT_TRUE(enabled(_command_create_observer_movement));
	select_unit_and_scenery();
	EXPECT_TRUE(enabled(_command_create_data_container));
	EXPECT_TRUE(enabled(_command_create_squad));
	EXPECT_TRUE(enabled(_command_rotate_selected));
}

TEST_F(selection_map_actions_test, refusals_and_cancel_add_nothing)
{
	int16_t unit = select_unit_and_scenery();
	int16_t count = map_action_count();
	struct row
	{
		const char *name;
		bool units;         // a unit is among the selection
		const char *answer; // null: Cancel
		const char *box;    // the refusal's words, null: none
	};
	const row rows[] = {
		{"cancel", true, nullptr, nullptr},
		{"a forbidden character", true, "ambush [north]", "ambush [north]"},
		{"no unit selected", false, "guards", "None of the selected objects is a unit"},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.name);
		// The selection is built anew for each row. In the last row only scenery is selected,
		// which is enough to enter the command but gives it no unit to work with.
		object_selection_clear();
		if (row.units) object_select(unit);
		for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
		{
			if (object_marker_type(index) == _marker_scenery) object_select(index);
		}
		count = map_action_count();
		for (int command : {_command_create_data_container, _command_create_squad})
		{
			boxes.clear();
			name_answers.clear();
			// A null answer leaves the queue empty, which scripted_name() reports as Cancel.
			if (row.answer) name_answers.push_back(row.answer);
			// The mark is cleared before each command, so the check below speaks for this command
			// alone: a refusal or a Cancel must not make the map count as changed.
			drevlund_set_modified(false);
			frame->on_command(command);
			EXPECT_EQ(map_action_count(), count);
			EXPECT_FALSE(drevlund_is_modified());
			if (row.box)
			{
				// The size is asserted first because the next line reads the first box. Cancel, in
				// contrast, has to pass without a box.
				ASSERT_EQ(boxes.size(), 1u);
				EXPECT_NE(boxes[0].find("Nothing was added"), std::string::npos) << boxes[0];
			}
			else
			{
				EXPECT_TRUE(boxes.empty());
			}
		}
	}
	// With the queue empty the name is cancelled, and the observer movement must add nothing
	// either.
	name_answers.clear();
	frame->on_command(_command_create_observer_movement);
	EXPECT_EQ(map_action_count(), count);
}

TEST_F(selection_map_actions_test, a_data_container_lists_the_selected_units)
{
	int16_t unit = select_unit_and_scenery();
	int16_t count = map_action_count();
	name_answers = {"guards"};
	drevlund_set_modified(false);
	frame->on_command(_command_create_data_container);
	ASSERT_EQ(map_action_count(), count + 1);
	ASSERT_EQ(name_prompts.size(), 1u);
	EXPECT_EQ(name_prompts[0], NEW_NAME_PROMPT);
	int16_t action = find_action("guards");
	ASSERT_NE(action, NONE);
	int16_t identifier = NONE;
	ASSERT_TRUE(map_action_get_short(action, text_to_four_character_code("subj"), _parameter_monster_identifier, 0, &identifier));
	// The container stores the unit's marker identifier, not its index among the world's objects.
	EXPECT_EQ(identifier, world_object_get(unit)->marker_identifier);
	// Reading element 1 must fail: two objects are selected, but only the unit at element 0 is
	// taken over.
	EXPECT_FALSE(map_action_get_short(action, text_to_four_character_code("subj"), _parameter_monster_identifier, 1, &identifier))
		<< "the scenery is no unit";
	EXPECT_TRUE(drevlund_is_modified());
}

TEST_F(selection_map_actions_test, a_squad_is_a_data_container_and_an_action_linked_to_it)
{
	select_unit_and_scenery();
	world_point2d center;
	// The centre is read before the command runs, so the squad is compared with the selection as
	// it was when the squad was made.
	ASSERT_TRUE(object_selection_center(&center));
	int16_t count = map_action_count();
	name_answers = {"wolves"};
	frame->on_command(_command_create_squad);
	// One name gives two actions: the container under the name itself and the squad under the name
	// with the suffix.
	ASSERT_EQ(map_action_count(), count + 2);
	int16_t container = find_action("wolves"), squad = find_action("wolves" SQUAD_NAME_SUFFIX);
	ASSERT_NE(container, NONE);
	ASSERT_NE(squad, NONE);
	EXPECT_EQ(type_of(squad), "squa");
	// Facing starts at -1 so that the expected 0 must really have been read from the action.
	int16_t link = NONE, form = 0, facing = -1;
	ASSERT_TRUE(map_action_get_short(squad, MAP_ACTION_LINK_FIELD, _parameter_action_identifier, 0, &link));
	// The link holds the container's identifier, not its index in the list.
	EXPECT_EQ(link, get_map_action(container)->identifier);
	ASSERT_TRUE(map_action_get_short(squad, text_to_four_character_code("faci"), _parameter_angle, 0, &facing));
	EXPECT_EQ(facing, 0);
	world_point2d at;
	ASSERT_TRUE(map_action_get_point(squad, text_to_four_character_code("cent"), 0, &at));
	EXPECT_EQ(at.x, center.x);
	EXPECT_EQ(at.y, center.y);
	int32_t formation = 0;
	// The formation may be stored as a long or as a short. The short is tried only when the long
	// is not there, and the variable not filled stays 0, so the sum below is the stored value: 2 +
	// 0 or 0 + 2.
	ASSERT_TRUE(map_action_get_long(squad, text_to_four_character_code("form"), _parameter_integer, 0, &formation) ||
		map_action_get_short(squad, text_to_four_character_code("form"), _parameter_integer, 0, &form));
	EXPECT_EQ(formation + form, 2);
}

TEST_F(selection_map_actions_test, an_observer_movement_goes_to_where_the_camera_stands)
{
	const observer_data *observer = observer_get();
	ASSERT_NE(observer, nullptr);
	int16_t count = map_action_count();
	name_answers = {"look at the bridge"};
	frame->on_command(_command_create_observer_movement);
	ASSERT_EQ(map_action_count(), count + 1);
	int16_t action = find_action("look at the bridge");
	ASSERT_NE(action, NONE);
	EXPECT_EQ(type_of(action), "obmo");
	world_point2d destination;
	ASSERT_TRUE(map_action_get_point(action, text_to_four_character_code("dest"), 0, &destination));
	EXPECT_EQ(destination.x, observer->position.x);
	EXPECT_EQ(destination.y, observer->position.y);
	int16_t facing = 0;
	ASSERT_TRUE(map_action_get_short(action, text_to_four_character_code("faci"), _parameter_angle, 0, &facing));
	// The angle is read as a signed 16-bit number, so one in the upper half comes back negative:
	// 40000 reads as -25536, and the cast makes it 40000 again. A difference of up to 2 is
	// allowed.
	EXPECT_NEAR(static_cast<uint16_t>(facing), observer->facing, 2);
	EXPECT_TRUE(drevlund_is_modified());
}

} // namespace
