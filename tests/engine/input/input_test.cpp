// input_test.cpp: the default keyboard configuration drives the observer's
// actions, and the configuration in use is the one the preferences name.
#include "input/action_queue.h"
#include "input/input.h"

#include "test_support.h"
#include "vael.h"

#include <gtest/gtest.h>

namespace
{

class input_test : public ::testing::Test
{
protected:
	// As a member, the folder exists before SetUp starts the program and is destroyed after
	// TearDown has disposed of it, so whatever is written in between finds it in place.
	scratch_folder folder{true};

	void SetUp() override { vael_start_with_options(FLAG(_vael_start_without_exclusive_mode_bit) | FLAG(_vael_start_without_input_devices_bit)); }
	void TearDown() override { vael_dispose(); }
};

TEST_F(input_test, the_default_keys_fly_the_observer)
{
	struct row
	{
		int16_t key;
		int16_t action;
	};
	const row rows[] = {
		{'W', _action_move_forward}, {_key_up_arrow, _action_move_forward},
		{'S', _action_move_backward}, {_key_down_arrow, _action_move_backward},
		{'A', _action_move_left}, {'D', _action_move_right},
		{_key_left_arrow, _action_turn_left}, {'Q', _action_turn_left},
		{_key_right_arrow, _action_turn_right}, {'E', _action_turn_right},
		// Keys of the tools and modifiers drive nothing.
		{'R', NONE}, {'H', NONE}, {' ', NONE}, {_key_shift, NONE}, {NO_KEY, NONE}, {0, NONE},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.key);
		EXPECT_EQ(input_action_for_key(row.key), row.action);
	}
	EXPECT_EQ(input_mouse_sensitivity(), INPUT_SCALE_ONE);
}

TEST_F(input_test, the_configuration_in_use_decides)
{
	input_preferences *preferences = static_cast<input_preferences *>(input_preferences_record()->buffer);
	ASSERT_NE(preferences, nullptr);
	// Configuration 2 is edited while another one is in use, so W keeps its old action until the
	// configuration number changes.
	preferences->keys[2][_action_zoom_in][0] = 'W';
	// An action has two key slots here, and both must be cleared. If one kept its key, the up
	// arrow lookup below could still find move forward.
	preferences->keys[2][_action_move_forward][0] = NO_KEY;
	preferences->keys[2][_action_move_forward][1] = NO_KEY;
	EXPECT_EQ(input_action_for_key('W'), _action_move_forward);
	preferences->configuration = 2;
	EXPECT_EQ(input_action_for_key('W'), _action_zoom_in);
	EXPECT_EQ(input_action_for_key(_key_up_arrow), NONE);
	// A sensitivity of 0 is read as INPUT_SCALE_ONE, so an unset preference doesn't freeze the
	// mouse; 512 comes back as it is.
	preferences->mouse_sensitivity = 0;
	EXPECT_EQ(input_mouse_sensitivity(), INPUT_SCALE_ONE);
	preferences->mouse_sensitivity = 512;
	EXPECT_EQ(input_mouse_sensitivity(), 512);
}

} // namespace
