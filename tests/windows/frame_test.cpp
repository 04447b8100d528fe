// Tests of the main frame: the grey view with no map, the view image, the
// mouse and keys with and without a map, the capture, and closing.

#include "DrevlundFrameWnd.h"
#include "ToolOptionsBar.h"

#include "view_tools.h"
#include "windows_test_support.h"

#include "drevlund.h"
#include "drevlund_commands.h"
#include "vael.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

#include <memory>
#include <string>
#include <vector>

namespace {

// Drives a real CDrevlundFrameWnd with synthetic Qt events and checks what comes out the other
// side. The fixture installs recording_handlers where the view tools would be, so input that gets
// through the frame becomes a string in calls, in order of arrival, and the tests compare those
// strings. The globals are reset before the frame is built and after it is destroyed, so a test
// starts with no map and with start-up not complete, and sets those fields itself when it needs
// them.
std::vector<std::string> calls;

void record_press(uint32_t, uint16_t modifiers, int x, int y) { calls.push_back("press " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(modifiers)); }
void record_drag(uint16_t modifiers, int x, int y) { calls.push_back("drag " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(modifiers)); }
void record_release(uint16_t modifiers) { calls.push_back("release " + std::to_string(modifiers)); }
void record_double_click(uint16_t, int x, int y) { calls.push_back("double " + std::to_string(x) + "," + std::to_string(y)); }
void record_key(int key, uint16_t) { calls.push_back("key " + std::to_string(key)); }
void record_palette_button(int tool) { calls.push_back("tool " + std::to_string(tool)); }
int no_tool(void) { return 0; }

// The entries are positional and must stay in the order of the fields of view_tool_handlers.
const view_tool_handlers recording_handlers = {
	record_press, record_drag, record_release, record_double_click, record_key, record_palette_button, no_tool, nullptr,
};

class frame_test : public ::testing::Test
{
protected:
	std::unique_ptr<CDrevlundFrameWnd> frame;

	// The application object has to exist before a widget is built. The events are processed at
	// the end so that the show and the layout have taken effect before a test sends input or grabs
	// the view.
	void SetUp() override
	{
		test_application();
		drevlund_reset_globals();
		calls.clear();
		view_tools_install(&recording_handlers);
		frame = std::make_unique<CDrevlundFrameWnd>();
		frame->resize(320, 240);
		frame->show();
		process_events();
	}

	// The frame goes first, while the handlers and globals it may use are still in place. A test
	// may already have reset it; a second reset of an empty pointer does nothing.
	void TearDown() override
	{
		frame.reset();
		view_tools_install(nullptr);
		drevlund_reset_globals();
	}

	// Raises only the count and loads no document; that is enough for the frame to let input
	// through.
	void open_map() { drevlund_get_globals()->open_document_count = 1; }

	// sendEvent delivers synchronously, so calls is up to date on return. As in Qt, held is the
	// state after the event: a press includes its own button, a release leaves it out.
	void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint point = QPoint(10, 20))
	{
		QMouseEvent event(type, point, frame->view()->mapToGlobal(point), button, held, Qt::NoModifier);
		QCoreApplication::sendEvent(frame->view(), &event);
	}

	void key(int qt_key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
	{
		QKeyEvent event(QEvent::KeyPress, qt_key, modifiers);
		QCoreApplication::sendEvent(frame->view(), &event);
	}
};

TEST_F(frame_test, is_the_screen_window_and_the_view_fills_its_client_area)
{
	EXPECT_EQ(CDrevlundFrameWnd::screen_window(), frame.get());
	EXPECT_EQ(frame->centralWidget(), frame->view());
	EXPECT_EQ(frame->windowTitle(), QStringLiteral("Drevlund"));
	ASSERT_NE(frame->tool_options_bar(), nullptr);
	EXPECT_FALSE(static_cast<QWidget *>(frame->tool_options_bar())->isVisible());
	frame.reset();
	EXPECT_EQ(CDrevlundFrameWnd::screen_window(), nullptr);
}

TEST_F(frame_test, with_no_map_the_view_is_uniform_grey)
{
	QImage picture = frame->view()->grab().toImage().convertToFormat(QImage::Format_RGB32);
	ASSERT_FALSE(picture.isNull());
	for (int y = 0; y < picture.height(); y++)
	{
		for (int x = 0; x < picture.width(); x++)
		{
			// ASSERT stops at the first wrong pixel instead of reporting one failure for each.
			// RGB32 pixels read back opaque, so they compare directly with qRgb.
			ASSERT_EQ(picture.pixel(x, y), qRgb(128, 128, 128)) << x << "," << y;
		}
	}
}

TEST_F(frame_test, with_no_map_clicks_and_keys_do_nothing)
{
	mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
	EXPECT_FALSE(frame->mouse_captured());
	mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
	mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
	key(Qt::Key_Space);
	key(Qt::Key_R);
	EXPECT_TRUE(calls.empty());
}

TEST_F(frame_test, a_press_reaches_the_tool_and_captures_until_the_release)
{
	open_map();
	mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(31, 17));
	EXPECT_TRUE(frame->mouse_captured());
	mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(40, 40));
	EXPECT_FALSE(frame->mouse_captured());
	ASSERT_EQ(calls.size(), 2u);
	// rfind from position 0 can match only at the start, so this checks the point and leaves the
	// modifier number open.
	EXPECT_EQ(calls[0].rfind("press 31,17 ", 0), 0u) << calls[0];
	// The release always carries an empty modifier set.
	EXPECT_EQ(calls[1], "release 0");
}

TEST_F(frame_test, with_both_buttons_held_releasing_either_ends_the_drag)
{
	open_map();
	mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
	mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
	// The right button goes up while the left is still held, and that alone ends the capture. The
	// later left release finds no capture and must not record a second release.
	mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton);
	EXPECT_FALSE(frame->mouse_captured());
	mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
	std::vector<std::string> releases;
	for (const std::string &call : calls)
	{
		if (call.rfind("release", 0) == 0) releases.push_back(call);
	}
	EXPECT_EQ(releases.size(), 1u);
}

TEST_F(frame_test, the_middle_button_is_not_a_press)
{
	open_map();
	mouse(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton);
	EXPECT_FALSE(frame->mouse_captured());
	EXPECT_TRUE(calls.empty());
}

TEST_F(frame_test, double_clicks_and_keys_reach_the_tool_with_a_map)
{
	open_map();
	mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, QPoint(5, 6));
	key(Qt::Key_H);
	key(Qt::Key_F9);
	key(Qt::Key_BracketLeft);
	key(Qt::Key_0, Qt::KeypadModifier);
	// The tool gets Windows virtual-key codes, not Qt key values: F9 is 120 and the left bracket
	// 219. The keypad modifier makes the 0 key 96, where the 0 of the main row would be 48.
	const std::vector<std::string> expected = {"double 5,6", "key 72", "key 120", "key 219", "key 96"};
	EXPECT_EQ(calls, expected);
}

TEST_F(frame_test, drag_needs_the_capture)
{
	open_map();
	// A map is open but no press came first, so there is no capture and the drag must not reach
	// the tool.
	frame->drag();
	EXPECT_TRUE(calls.empty());
}

TEST_F(frame_test, the_view_image_is_made_only_after_start_up_and_follows_the_size)
{
	// start-up is not complete yet, so an explicit resize must still leave the image without
	// pixels and with an empty size.
	frame->resize_view();
	EXPECT_EQ(frame->view_image_bitmap().pixels, nullptr);
	EXPECT_TRUE(frame->view_size().isEmpty());

	drevlund_get_globals()->startup_complete = true;
	const int widths[] = {1, 2, 3, 301, 640};
	for (int width : widths)
	{
		SCOPED_TRACE(width);
		frame->view()->resize(width, 37);
		process_events();
		const view_bitmap &bitmap = frame->view_image_bitmap();
		EXPECT_EQ(frame->view_size(), QSize(width, 37));
		EXPECT_EQ(bitmap.width, width);
		EXPECT_EQ(bitmap.height, 37);
		// Two bytes a pixel, rounded up to a multiple of four. Width 1 gives 5 / 4 * 4 = 4, width
		// 3 gives 9 / 4 * 4 = 8 and width 301 gives 605 / 4 * 4 = 604, so the odd widths have two
		// bytes of padding.
		EXPECT_EQ(bitmap.row_bytes, (width * 2 + 3) / 4 * 4);
		EXPECT_NE(bitmap.pixels, nullptr);
		EXPECT_EQ(frame->view_image().format(), QImage::Format_RGB16);
	}
}

TEST_F(frame_test, with_a_map_the_paint_copies_the_view_image)
{
	drevlund_get_globals()->startup_complete = true;
	// The view got its size during SetUp, before the flag was set, so the image has to be asked
	// for here.
	frame->resize_view();
	open_map();
	const view_bitmap &bitmap = frame->view_image_bitmap();
	ASSERT_NE(bitmap.pixels, nullptr);
	// Pure red in 5-6-5, then one blue pixel at the top left.
	for (int y = 0; y < bitmap.height; y++)
	{
		// Rows are stepped in bytes because they may be padded; stepping by width in pixels would
		// drift on an odd width.
		uint16_t *row = reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(bitmap.pixels) + y * bitmap.row_bytes);
		for (int x = 0; x < bitmap.width; x++) row[x] = 0xF800;
	}
	bitmap.pixels[0] = 0x001F;
	QImage picture = frame->view()->grab().toImage().convertToFormat(QImage::Format_RGB32);
	// A full five-bit field widens to 255. The neighbouring pixel and the far corner show that the
	// copy is not shifted and reaches the whole view.
	EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 255));
	EXPECT_EQ(picture.pixel(1, 0), qRgb(255, 0, 0));
	EXPECT_EQ(picture.pixel(bitmap.width - 1, bitmap.height - 1), qRgb(255, 0, 0));
}

TEST_F(frame_test, closing_the_frame_is_the_exit_command)
{
	scratch_folder engine_folder(true);
	vael_start();
	// The close request is turned into the exit command: it sets quit and the engine's quitting
	// state, but the window itself is not closed by it.
	frame->close();
	process_events();
	EXPECT_TRUE(drevlund_get_globals()->quit);
	EXPECT_EQ(vael_game_data()->state, _game_state_quitting);
	// The frame stays until the program destroys it.
	EXPECT_TRUE(frame->isVisible());
	vael_dispose();
}

TEST_F(frame_test, the_tool_commands_reach_the_palette_handler)
{
	// The handler gets the offset from the first tool command, so +9 arrives as 9 and the last
	// command as 15. The command just below the range must not arrive at all. No map is open here,
	// so these commands do not depend on one.
	frame->on_command(_command_first_tool + 9);
	frame->on_command(_command_last_tool);
	frame->on_command(_command_first_tool - 1);
	const std::vector<std::string> expected = {"tool 9", "tool 15"};
	EXPECT_EQ(calls, expected);
}

TEST_F(frame_test, input_is_suspended_unless_the_view_or_the_overhead_view_is_active)
{
	QWidget other;
	other.show();
	other.activateWindow();
	// The activation has to be processed before the frame is asked to look at which window is
	// active.
	process_events();
	frame->update_input_focus();
	EXPECT_TRUE(frame->input_devices_suspended());
}

} // namespace
