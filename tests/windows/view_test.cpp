// view_test.cpp: the 3D view draws the open map each world step into its
// image, and the keys, the wheel and the middle-button drag of the view fly
// the observer through the action queue. A sample map is opened through the
// real command on a data folder written by our own writers; the ticks come
// from the test, not from the sampling thread.

#include "DrevlundFrameWnd.h"
#include "view_input.h"
#include "window_set.h"
#include "windows_test_support.h"

#include "log_capture.h"
#include "sample_fixture.h"
#include "sample_tags.h"

#include "drevlund.h"
#include "drevlund_commands.h"
#include "drevlund_documents.h"
#include "input/action_queue.h"
#include "input/input.h"
#include "observer.h"
#include "overhead_view.h"
#include "tag_dialogs.h"
#include "tag_files/tag_files.h"
#include "vael.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace
{

// Sends Qt events to the editor's 3D view, samples ticks by hand and runs world steps, then checks
// the action records, the observer and the pixels that result. The fixture starts the engine
// without input devices, so a tick exists when a test samples one. Input tests change what is held
// and then read the next sampled record. Drawing tests first fill the image with black, so other
// colours afterwards mean that something was drawn. The main loop tests share two file-level
// counters with their callbacks and must zero them before the loop starts.
const tag mesh_group_tag = MESH_GROUP_TAG;

// Returned by scripted_picker in place of a dialog's result. open_small_map must set it before
// issuing the open command, and the value stays from one test to the next.
int32_t picker_answer = NONE;
int32_t scripted_picker(const char *, tag, tag_dialog_filter) { return picker_answer; }
const tag_dialog_services scripted_pickers = {scripted_picker, nullptr};

// The steady clock never runs backwards, so adding a hold time to this value gives a moment after
// the hold has ended, and no test has to sleep.
int64_t now_milliseconds()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class view_test : public log_capture_test
{
protected:
	std::unique_ptr<CDrevlundFrameWnd> frame;
	// Slot 0 stays null, because SetUp fills the array from index 1. TearDown still clears all the
	// editor's window entries, slot 0 included.
	std::unique_ptr<QWidget> windows[NUMBER_OF_EDITOR_WINDOWS];

	void SetUp() override
	{
		// Qt needs an application object before the first widget is made, so this comes ahead of
		// the frame and the plain windows.
		test_application();
		log_capture_test::SetUp();
		std::string error;
		ASSERT_TRUE(sample_fixture_make_data_folder(folder.path(), &error)) << error;

		// Reset before the frame is built: by the end of SetUp the globals hold a pointer to the
		// frame's image, even with no map open.
		drevlund_reset_globals();
		tag_dialogs_install(&scripted_pickers);
		frame = std::make_unique<CDrevlundFrameWnd>();
		frame->load_menu_and_accelerators();
		for (int index = 1; index < NUMBER_OF_EDITOR_WINDOWS; index++)
		{
			windows[index] = std::make_unique<QWidget>();
			editor_window_set(static_cast<editor_window>(index), windows[index].get());
		}
		editor_window_services_install(true);
		// Ticks come from the test alone.
		vael_start_with_options(FLAG(_vael_start_without_input_devices_bit));
		// The suspended state and the held keys live outside the fixture, so both are put back
		// here in case an earlier test left them changed.
		input_devices_resume();
		view_input_clear();
		drevlund_get_globals()->startup_complete = true;
		frame->resize(320, 240);
		frame->show();
		// Lets the pending show and resize events reach the widgets before a test reads the image
		// or sends input.
		process_events();
	}

	// The map is closed while the engine and the frame still exist, and the window entries are
	// nulled before the widgets they point to are deleted. GoogleTest also runs this after a fatal
	// failure in SetUp, when frame may still be null; resetting a null unique_ptr does nothing.
	void TearDown() override
	{
		if (drevlund_get_globals()->open_document_count > 0) drevlund_close_map();
		vael_dispose();
		editor_window_services_install(false);
		for (int index = 0; index < NUMBER_OF_EDITOR_WINDOWS; index++) editor_window_set(static_cast<editor_window>(index), nullptr);
		frame.reset();
		for (auto &window : windows) window.reset();
		tag_dialogs_install(nullptr);
		input_devices_resume();
		drevlund_reset_globals();
		log_capture_test::TearDown();
	}

	// Goes through the frame's command handler, as a menu choice would, with the picker's answer
	// prepared first.
	void open_small_map()
	{
		picker_answer = small_sample_map_tag();
		ASSERT_NE(picker_answer, NONE);
		frame->on_command(_command_open_map);
		ASSERT_EQ(drevlund_get_globals()->open_document_count, 1);
	}

	// The record of one tick sampled now.
	static action_record one_tick()
	{
		action_record record;
		// Empties the queue first, so the pop below returns the tick sampled here and not an older
		// one.
		while (action_queue_pop(&record)) {}
		action_queue_sample_tick();
		// Draining has overwritten the record. Clearing it means a failed pop returns no actions
		// instead of stale ones.
		record = {};
		EXPECT_TRUE(action_queue_pop(&record));
		return record;
	}

	// Sent straight to the view, the event needs no keyboard focus, and it has been handled by the
	// time the call returns, so the next sampled tick can see it.
	void key(QEvent::Type type, int qt_key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
	{
		QKeyEvent event(type, qt_key, modifiers);
		QCoreApplication::sendEvent(frame->view(), &event);
	}

	// The delta is Qt's vertical angle delta, in which 120 is one notch of an ordinary wheel.
	void wheel(int delta)
	{
		QPointF point(20, 20);
		QWheelEvent event(point, frame->view()->mapToGlobal(point), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
		QCoreApplication::sendEvent(frame->view(), &event);
	}

	// For a move, button is NoButton and held carries the drag; for a release, button names the
	// one let go and held no longer contains it. The height is fixed, so each drag is purely
	// horizontal.
	void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, int x)
	{
		QPointF point(x, 50);
		QMouseEvent event(type, point, frame->view()->mapToGlobal(point), button, held, Qt::NoModifier);
		QCoreApplication::sendEvent(frame->view(), &event);
	}

	std::set<uint16_t> image_colours() const
	{
		std::set<uint16_t> colours;
		const view_bitmap &bitmap = frame->view_image_bitmap();
		for (int y = 0; y < bitmap.height; y++)
		{
			// Rows are stepped in bytes, since a row can be longer than its pixels: 201 pixels of
			// 16 bits take 402 bytes, which a QImage pads to 404.
			const uint16_t *row = reinterpret_cast<const uint16_t *>(reinterpret_cast<const uint8_t *>(bitmap.pixels) + y * bitmap.row_bytes);
			colours.insert(row, row + bitmap.width);
		}
		return colours;
	}

	// Writes just the visible width of each row, the same pixels that image_colours reads, so an
	// undrawn image yields exactly one colour.
	void fill_image(uint16_t colour)
	{
		const view_bitmap &bitmap = frame->view_image_bitmap();
		for (int y = 0; y < bitmap.height; y++)
		{
			uint16_t *row = reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(bitmap.pixels) + y * bitmap.row_bytes);
			std::fill(row, row + bitmap.width, colour);
		}
	}
};

TEST_F(view_test, one_world_step_draws_the_map_into_the_view_image)
{
	open_small_map();
	const view_bitmap &bitmap = frame->view_image_bitmap();
	ASSERT_NE(bitmap.pixels, nullptr);
	// The renderer draws straight into the frame's image; no copy step lies between them.
	EXPECT_EQ(drevlund_get_globals()->view.pixels, bitmap.pixels);
	fill_image(0x0000);

	// The frame itself writes no check line.
	clear_log();
	action_queue_sample_tick();
	EXPECT_EQ(drevlund_world_step(), 1);
	// Sky and terrain at the least, in more than a handful of shades.
	EXPECT_GT(image_colours().size(), 8u);
	// Grabbing the widget runs its painting. Equality with the image shows that the view paints it
	// at its own size with nothing on top.
	QImage picture = frame->view()->grab().toImage().convertToFormat(QImage::Format_RGB16);
	EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB16), frame->view_image());
	EXPECT_EQ(count_lines_matching(".*([Ee]rror|assert|vwarn).*"), 0) << testing::PrintToString(log_lines());

	// A step without ticks draws nothing.
	fill_image(0x0000);
	// The result counts the ticks consumed. None was sampled since the last step, so it is 0 and
	// the black fill has to survive whole.
	EXPECT_EQ(drevlund_world_step(), 0);
	EXPECT_EQ(image_colours(), std::set<uint16_t>{0x0000});
}

int loop_passes = 0;
int view_invalidations = 0;

// The count goes up before it is tested, so passes run from 1. The tick comes on pass 1 and the
// quit on pass 3, which leaves a pass without a tick where a needless redraw would be counted.
bool pump_one_tick_then_quit(void)
{
	if (++loop_passes == 1) action_queue_sample_tick();
	if (loop_passes == 3) drevlund_get_globals()->quit = true;
	return true;
}
bool no_idle(int) { return false; }
void no_sleep(int) {}
void no_caption(const char *) {}
void count_invalidation(void) { view_invalidations++; }

TEST_F(view_test, the_main_loop_redraws_the_view_only_after_a_step_with_ticks)
{
	open_small_map();
	loop_passes = view_invalidations = 0;
	const main_loop_services services = {pump_one_tick_then_quit, nullptr, no_idle, nullptr, no_sleep, no_caption, count_invalidation};
	fill_image(0x0000);
	drevlund_main_loop(&services);
	EXPECT_EQ(loop_passes, 3);
	// One call for three passes: the map's first frame and the single tick fall in the same step.
	EXPECT_EQ(view_invalidations, 1);
	EXPECT_GT(image_colours().size(), 8u);
}

// The first frame waits for no tick, and the overhead view's map image for
// that frame only: it is made at the step after it.
TEST_F(view_test, a_map_opened_is_drawn_at_its_first_step_and_its_overhead_image_at_the_next)
{
	open_small_map();
	EXPECT_TRUE(overhead_view_images_pending());
	fill_image(0x0000);
	// Returns 0 although it draws, because the result counts ticks and not frames.
	EXPECT_EQ(drevlund_world_step(), 0);
	EXPECT_GT(image_colours().size(), 8u);
	EXPECT_TRUE(overhead_view_images_pending());

	fill_image(0x0000);
	// This step does the postponed overhead work. The colour check at the end shows that it leaves
	// the 3D view's image alone.
	EXPECT_EQ(drevlund_world_step(), 0);
	EXPECT_FALSE(overhead_view_images_pending());
	int32_t width = 0, height = 0;
	EXPECT_NE(overhead_view_image(&width, &height), nullptr);
	EXPECT_GT(width, 0);
	// After the first frame a step without ticks draws nothing again.
	EXPECT_EQ(image_colours(), std::set<uint16_t>{0x0000});
}

// Samples no tick at all: pass 1 can draw the first frame, pass 2 can make the overhead image, and
// pass 3 asks to quit.
bool quit_at_the_third_pass(void)
{
	if (++loop_passes == 3) drevlund_get_globals()->quit = true;
	return true;
}

TEST_F(view_test, the_main_loop_shows_a_map_opened_without_waiting_for_a_tick)
{
	open_small_map();
	loop_passes = view_invalidations = 0;
	const main_loop_services services = {quit_at_the_third_pass, nullptr, no_idle, nullptr, no_sleep, no_caption, count_invalidation};
	fill_image(0x0000);
	drevlund_main_loop(&services);
	// Making the overhead image must not count as a redraw of the 3D view, so the total stays at
	// one.
	EXPECT_EQ(view_invalidations, 1);
	EXPECT_GT(image_colours().size(), 8u);
	EXPECT_FALSE(overhead_view_images_pending());
}

TEST_F(view_test, resizing_rebuilds_the_image_and_draws_it_at_once)
{
	open_small_map();
	frame->view()->resize(201, 99);
	process_events();
	const view_bitmap &bitmap = frame->view_image_bitmap();
	ASSERT_EQ(bitmap.width, 201);
	ASSERT_EQ(bitmap.height, 99);
	// A resize replaces the pixel memory, so the renderer's pointer and row length have to change
	// together. With the old pointer the next step would write into memory that is gone.
	EXPECT_EQ(drevlund_get_globals()->view.pixels, bitmap.pixels);
	EXPECT_EQ(drevlund_get_globals()->view.row_bytes, bitmap.row_bytes);
	// Drawn with no tick elapsed, so no uninitialised memory is ever shown.
	EXPECT_GT(image_colours().size(), 8u);

	fill_image(0x0000);
	action_queue_sample_tick();
	EXPECT_EQ(drevlund_world_step(), 1);
	EXPECT_GT(image_colours().size(), 8u);
}

TEST_F(view_test, the_frame_takes_its_image_back_from_the_renderer)
{
	EXPECT_NE(drevlund_get_globals()->view.pixels, nullptr);
	// The image goes with the frame. If the globals kept its address, a later draw would write to
	// freed memory.
	frame.reset();
	EXPECT_EQ(drevlund_get_globals()->view.pixels, nullptr);
}

TEST_F(view_test, keys_hold_the_observer_actions_until_released)
{
	struct row
	{
		int qt_key;
		int action;
	};
	const row rows[] = {
		{Qt::Key_W, _action_move_forward}, {Qt::Key_Up, _action_move_forward},
		{Qt::Key_S, _action_move_backward}, {Qt::Key_Down, _action_move_backward},
		{Qt::Key_A, _action_move_left}, {Qt::Key_D, _action_move_right},
		{Qt::Key_Left, _action_turn_left}, {Qt::Key_Q, _action_turn_left},
		{Qt::Key_Right, _action_turn_right}, {Qt::Key_E, _action_turn_right},
	};
	open_small_map();
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.qt_key);
		key(QEvent::KeyPress, row.qt_key);
		action_record held = one_tick();
		// The record holds one bit per action number. Comparing the whole mask also catches a key
		// left down by the previous row.
		EXPECT_EQ(held.actions, 1u << row.action);
		for (int axis = 0; axis < NUMBER_OF_INPUT_SCALES; axis++) EXPECT_EQ(held.input_scales[axis], INPUT_SCALE_ONE);
		key(QEvent::KeyRelease, row.qt_key);
		EXPECT_EQ(one_tick().actions, 0u);
	}
}

// The whole path: a held key, the sampled ticks, the observer's movement and
// the picture drawn from where it went.
TEST_F(view_test, holding_forward_flies_the_camera_and_the_view_follows)
{
	open_small_map();
	// Free mode: the observer edges cannot stop these few ticks of flight.
	observer_set_constrained(false);
	// Draws once before anything is recorded, so the comparison picture is a real frame.
	action_queue_sample_tick();
	drevlund_world_step();
	const observer_data start = *observer_get();
	// A deep copy is needed. The renderer writes through a raw pointer, which Qt's copy-on-write
	// does not notice, so a plain QImage assignment would change along with the view.
	const QImage first = frame->view_image().copy();

	key(QEvent::KeyPress, Qt::Key_W);
	for (int tick = 0; tick < 15; tick++)
	{
		action_queue_sample_tick();
		drevlund_world_step();
	}
	key(QEvent::KeyRelease, Qt::Key_W);
	const observer_data moved = *observer_get();
	// A full turn is 65536 units, so a facing of 16384 is a quarter turn, or pi/2.
	double facing = moved.facing * 2.0 * M_PI / 65536.0;
	// Projects the movement onto the facing direction, so the test works whichever way the
	// observer starts. At a facing of 16384 the cosine is 0 and the sine 1, and the result is
	// simply the change in y.
	double along = (moved.position.x - start.position.x) * std::cos(facing) + (moved.position.y - start.position.y) * std::sin(facing);
	EXPECT_GT(along, 0.0) << "from (" << start.position.x << ", " << start.position.y << ") to (" << moved.position.x << ", "
						  << moved.position.y << ")";
	EXPECT_NE(frame->view_image(), first);

	// Let go, the camera coasts to a stop.
	for (int tick = 0; tick < 60; tick++)
	{
		action_queue_sample_tick();
		drevlund_world_step();
	}
	// One more tick must leave both coordinates exactly equal, so the coasting has to be over
	// within the 60 ticks.
	const observer_data stopped = *observer_get();
	action_queue_sample_tick();
	drevlund_world_step();
	EXPECT_EQ(observer_get()->position.x, stopped.position.x);
	EXPECT_EQ(observer_get()->position.y, stopped.position.y);
}

TEST_F(view_test, two_keys_of_one_action_and_shift_for_speed)
{
	open_small_map();
	key(QEvent::KeyPress, Qt::Key_W);
	key(QEvent::KeyPress, Qt::Key_Up);
	// Up is still down, so the action goes on: holds are kept per key, not per action.
	key(QEvent::KeyRelease, Qt::Key_W);
	EXPECT_EQ(one_tick().actions, 1u << _action_move_forward);

	key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
	key(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
	action_record fast = one_tick();
	EXPECT_EQ(fast.actions, (1u << _action_move_forward) | (1u << _action_turn_left));
	// Shift doubles the scale of the turn just pressed and also of the forward movement that was
	// already held.
	EXPECT_EQ(fast.input_scales[_observer_axis_along], 2 * INPUT_SCALE_ONE);
	EXPECT_EQ(fast.input_scales[_observer_axis_turn], 2 * INPUT_SCALE_ONE);

	// A key repeat's release is not the key coming up.
	QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
	QCoreApplication::sendEvent(frame->view(), &repeat);
	// Masked to one bit, because Left is still held and its turn is in the record too.
	EXPECT_EQ(one_tick().actions & (1u << _action_move_forward), 1u << _action_move_forward);
}

TEST_F(view_test, losing_the_focus_lets_go_of_every_key)
{
	open_small_map();
	key(QEvent::KeyPress, Qt::Key_W);
	key(QEvent::KeyPress, Qt::Key_E);
	// The wheel's hold ends by time and not by a release, so it is included here: losing the focus
	// has to drop it at once.
	wheel(120);
	EXPECT_NE(one_tick().actions, 0u);
	QFocusEvent focus_out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
	QCoreApplication::sendEvent(frame->view(), &focus_out);
	EXPECT_EQ(one_tick().actions, 0u);
	// The keys were forgotten: another key alone is held afterwards.
	key(QEvent::KeyPress, Qt::Key_S);
	EXPECT_EQ(one_tick().actions, 1u << _action_move_backward);
}

TEST_F(view_test, the_wheel_zooms_for_a_few_ticks_by_its_notches)
{
	struct row
	{
		int delta;
		int action;
		int16_t scale;
	};
	// The scale is the delta divided by 120, raised to at least one notch and cut at the maximum:
	// 240 gives 2, 30 gives 1, and -100000, about 833 notches, gives the limit. The sign picks the
	// action and the scale stays positive.
	const row rows[] = {
		{120, _action_zoom_in, INPUT_SCALE_ONE},
		{-120, _action_zoom_out, INPUT_SCALE_ONE},
		{240, _action_zoom_in, 2 * INPUT_SCALE_ONE},
		{-100000, _action_zoom_out, static_cast<int16_t>(int(MAXIMUM_VIEW_INPUT_WHEEL_NOTCHES) * INPUT_SCALE_ONE)},
		{30, _action_zoom_in, INPUT_SCALE_ONE}, // part of a notch still zooms
	};
	open_small_map();
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.delta);
		// Without this, a row could add to the previous row's notches.
		view_input_clear();
		wheel(row.delta);
		action_record record = one_tick();
		EXPECT_EQ(record.actions, 1u << row.action);
		EXPECT_EQ(record.input_scales[_observer_axis_zoom], row.scale);
		// The hold runs out a few ticks later.
		view_input_update(now_milliseconds() + VIEW_INPUT_WHEEL_HOLD_MILLISECONDS + 1);
		EXPECT_EQ(one_tick().actions, 0u);
	}
	// Notches in a row add up; turning back starts over.
	view_input_clear();
	wheel(120);
	wheel(120);
	EXPECT_EQ(one_tick().input_scales[_observer_axis_zoom], 2 * INPUT_SCALE_ONE);
	// Netting two notches in against one out would leave a zoom in. Dropping the old total gives a
	// zoom out of one notch.
	wheel(-120);
	action_record back = one_tick();
	EXPECT_EQ(back.actions, 1u << _action_zoom_out);
	EXPECT_EQ(back.input_scales[_observer_axis_zoom], INPUT_SCALE_ONE);
}

TEST_F(view_test, a_middle_button_drag_orbits_by_its_direction)
{
	open_small_map();
	mouse(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, 100);
	// The orbit drag works without the frame's mouse capture.
	EXPECT_FALSE(frame->mouse_captured());
	mouse(QEvent::MouseMove, Qt::NoButton, Qt::MiddleButton, 140);
	action_record right = one_tick();
	EXPECT_EQ(right.actions, 1u << _action_orbit_right);
	// Only the sign is checked, since the scale depends on the real time between the two events.
	EXPECT_GT(right.input_scales[_observer_axis_orbit], 0);
	mouse(QEvent::MouseMove, Qt::NoButton, Qt::MiddleButton, 90);
	EXPECT_EQ(one_tick().actions, 1u << _action_orbit_left);
	mouse(QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton, 90);
	EXPECT_EQ(one_tick().actions, 0u);
	// Moving without the button orbits nothing.
	mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, 10);
	EXPECT_EQ(one_tick().actions, 0u);
}

TEST_F(view_test, the_orbit_speed_follows_the_drag_speed_and_stops_with_the_mouse)
{
	struct row
	{
		int pixels;
		int milliseconds;
		int16_t scale;
	};
	// VIEW_INPUT_ORBIT_FULL_SPEED_PIXELS per tick is full speed.
	const row rows[] = {
		{8, 33, INPUT_SCALE_ONE}, {16, 33, 2 * INPUT_SCALE_ONE}, {8, 66, INPUT_SCALE_ONE / 2}, {4, 0, INPUT_SCALE_ONE / 2},
		{1, 1000, 1}, {100000, 33, MAXIMUM_INPUT_SCALE},
	};
	// Speed is pixels per 33 milliseconds, with 8 as full speed: 8 in 66 gives half. An elapsed
	// time of 0 counts as one tick, so 4 pixels also give half. The last row is cut at the maximum
	// scale.
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.pixels);
		view_input_clear();
		// Times are passed in by hand, so the expected scales are exact and do not depend on how
		// fast the test runs.
		view_input_middle_button(true, 0, 5000);
		view_input_mouse_move(-row.pixels, 5000 + row.milliseconds);
		const view_input_state *state = view_input_update(5000 + row.milliseconds);
		EXPECT_EQ(state->actions, 1u << _action_orbit_left);
		EXPECT_EQ(state->input_scales[_observer_axis_orbit], row.scale);
		// The button is still down here; a mouse that rests for the hold time is enough to end the
		// orbit.
		state = view_input_update(5000 + row.milliseconds + VIEW_INPUT_ORBIT_HOLD_MILLISECONDS);
		EXPECT_EQ(state->actions, 0u);
	}
}

TEST_F(view_test, with_no_map_the_keys_and_the_wheel_hold_nothing)
{
	key(QEvent::KeyPress, Qt::Key_W);
	wheel(120);
	mouse(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, 100);
	mouse(QEvent::MouseMove, Qt::NoButton, Qt::MiddleButton, 140);
	// Reads the held state directly, after a key, a wheel notch and a drag have all been sent
	// without a map.
	EXPECT_EQ(view_input_update(now_milliseconds())->actions, 0u);
}

TEST_F(view_test, losing_the_activation_suspends_the_input_layer)
{
	open_small_map();
	key(QEvent::KeyPress, Qt::Key_W);
	// Emitting the signal by hand imitates the program losing activation, without needing another
	// window.
	emit qApp->applicationStateChanged(Qt::ApplicationInactive);
	EXPECT_TRUE(input_devices_suspended());
	EXPECT_TRUE(frame->input_devices_suspended());
	EXPECT_EQ(one_tick().actions, 0u);

	// Back with the 3D view active, the devices run again with no key held.
	emit qApp->applicationStateChanged(Qt::ApplicationActive);
	frame->activateWindow();
	process_events();
	// Some platforms refuse activation, and the rest depends on it, so the test is skipped instead
	// of failing.
	if (QApplication::activeWindow() != frame.get()) GTEST_SKIP() << "the platform did not activate the frame";
	frame->update_input_focus();
	EXPECT_FALSE(input_devices_suspended());
	// W never got a release event, so a forward movement here would mean that the suspension had
	// kept the key.
	EXPECT_EQ(one_tick().actions, 0u);
}

} // namespace
