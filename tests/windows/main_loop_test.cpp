// Tests of the main loop on the window layer: closing the frame ends it,
// the quit message ends it, and the caption comes back when a map closes.

#include "main_loop_services.h"

#include "DrevlundFrameWnd.h"
#include "library/command_menu.h"
#include "library/message_pump.h"
#include "windows_test_support.h"

#include "drevlund.h"
#include "drevlund_commands.h"
#include "vael.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTimer>

#include <memory>

namespace {

class main_loop_test : public ::testing::Test
{
protected:
	// The engine works in its own folder: it makes its tag folders and lock there.
	scratch_folder folder{true};
	std::unique_ptr<CDrevlundFrameWnd> frame;
	std::unique_ptr<message_pump> pump;

	void SetUp() override
	{
		test_application();
		drevlund_reset_globals();
		vael_start();
		frame = std::make_unique<CDrevlundFrameWnd>();
		frame->show();
		process_events();
		pump = std::make_unique<message_pump>();
	}

	void TearDown() override
	{
		pump.reset();
		frame.reset();
		drevlund_reset_globals();
		vael_dispose();
	}

	// Later, from inside the loop's message pump.
	void later(int milliseconds, std::function<void()> work)
	{
		QTimer::singleShot(milliseconds, qApp, std::move(work));
	}
};

TEST_F(main_loop_test, closing_the_frame_ends_the_loop)
{
	later(20, [this] { frame->close(); });
	drevlund_main_loop(window_main_loop_services());
	EXPECT_TRUE(drevlund_get_globals()->quit);
	EXPECT_EQ(vael_game_data()->state, _game_state_quitting);
}

TEST_F(main_loop_test, the_quit_message_ends_the_loop_without_the_exit_command)
{
	later(20, [] { QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit)); });
	drevlund_main_loop(window_main_loop_services());
	EXPECT_TRUE(drevlund_get_globals()->quit);
	EXPECT_EQ(vael_game_data()->state, _game_state_none);
}

TEST_F(main_loop_test, the_exit_item_ends_the_loop)
{
	frame->load_menu_and_accelerators();
	QAction *exit_item = frame->menu()->action(_command_exit);
	ASSERT_NE(exit_item, nullptr);
	EXPECT_EQ(exit_item->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
	later(20, [exit_item] { exit_item->trigger(); });
	drevlund_main_loop(window_main_loop_services());
	EXPECT_TRUE(drevlund_get_globals()->quit);
}

TEST_F(main_loop_test, when_the_map_closes_the_caption_comes_back)
{
	frame->setWindowTitle(QStringLiteral("mesh:river"));
	vael_game_data()->state = _game_state_running;
	drevlund_get_globals()->open_document_count = 1;
	later(20, [] {
		drevlund_get_globals()->open_document_count = 0;
		vael_game_data()->state = _game_state_none;
	});
	// Close only once the loop has seen the map go (or after two seconds), so
	// a busy machine cannot deliver both timers in one pass.
	QTimer watcher;
	int checks = 0;
	QObject::connect(&watcher, &QTimer::timeout, [this, &checks] {
		if (frame->windowTitle() == QStringLiteral("Drevlund") || ++checks > 200) frame->close();
	});
	watcher.start(10);
	drevlund_main_loop(window_main_loop_services());
	EXPECT_EQ(frame->windowTitle(), QStringLiteral("Drevlund"));
}

TEST_F(main_loop_test, with_a_map_open_the_loop_ends_when_the_game_stops_running)
{
	vael_game_data()->state = _game_state_running;
	drevlund_get_globals()->open_document_count = 1;
	later(20, [] { vael_game_data()->state = _game_state_quitting; });
	drevlund_main_loop(window_main_loop_services());
	EXPECT_FALSE(drevlund_get_globals()->quit);
}

} // namespace
