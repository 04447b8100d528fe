// Tests of the message pump: the quit message, termination signals, and
// the pass that stops after a command.

#include "library/message_pump.h"

#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QWidget>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace {

// Posts events through Qt and checks what one pass of the pump runs, holds back and returns.
// Presses reach the widget and commands go through run_command; both append a name to this shared
// list, so its order is the order in which they ran. The list outlives a test, so the fixture
// empties it and builds a new widget and pump before the next one.
std::vector<std::string> happened;

class pressed_widget : public QWidget
{
protected:
	void mousePressEvent(QMouseEvent *) override { happened.push_back("press"); }
};

class message_pump_test : public ::testing::Test
{
protected:
	std::unique_ptr<message_pump> pump;
	std::unique_ptr<pressed_widget> target;

	void SetUp() override
	{
		test_application();
		happened.clear();
		target = std::make_unique<pressed_widget>();
		target->resize(100, 100);
		target->show();
		// The events of showing the window are worked off before the pump exists, so they don't
		// mix with the ones a test posts and counts.
		process_events();
		pump = std::make_unique<message_pump>();
	}

	void TearDown() override
	{
		// Either pointer may be empty already because a test reset it; resetting it again does
		// nothing.
		pump.reset();
		target.reset();
	}

	// A command that some event of this pass will run.
	void post_command(const std::string &name)
	{
		// The queued lambda holds this raw pointer, so the pump must outlive the delivery of the
		// command.
		message_pump *the_pump = pump.get();
		QMetaObject::invokeMethod(qApp, [the_pump, name] { the_pump->run_command([name] { happened.push_back(name); }); }, Qt::QueuedConnection);
	}

	void post_press()
	{
		QPointF point(10, 10);
		// Posted to the QWindow, from where Qt finds the widget under the point. The handle exists
		// because SetUp has shown the widget, and postEvent takes ownership of the event.
		QCoreApplication::postEvent(target->windowHandle(),
			new QMouseEvent(QEvent::MouseButtonPress, point, target->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
	}
};

TEST_F(message_pump_test, is_the_current_pump)
{
	EXPECT_EQ(message_pump::current(), pump.get());
	pump.reset();
	EXPECT_EQ(message_pump::current(), nullptr);
}

TEST_F(message_pump_test, a_pass_without_anything_waiting_goes_on)
{
	EXPECT_TRUE(pump->pump());
	EXPECT_TRUE(pump->pump());
}

TEST_F(message_pump_test, the_quit_event_is_reported_once)
{
	QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
	EXPECT_FALSE(pump->pump());
	EXPECT_TRUE(pump->pump());
}

TEST_F(message_pump_test, a_posted_quit_message_is_reported_once)
{
	message_pump::post_quit_message();
	EXPECT_FALSE(pump->pump());
	EXPECT_TRUE(pump->pump());
}

TEST_F(message_pump_test, termination_signals_become_the_quit_message)
{
	// Must come before raise: the default action of these signals would end the test process.
	message_pump::install_termination_signals();
	const int termination_signals[] = {SIGTERM, SIGINT, SIGHUP};
	for (int signal_number : termination_signals)
	{
		SCOPED_TRACE(signal_number);
		raise(signal_number);
		EXPECT_FALSE(pump->pump());
		EXPECT_TRUE(pump->pump());
	}
}

TEST_F(message_pump_test, input_waits_for_the_pass_after_a_command)
{
	post_press();
	post_command("first");
	post_press();
	post_command("second");
	post_press();

	ASSERT_TRUE(pump->pump());
	EXPECT_EQ(happened, (std::vector<std::string>{"press", "first"}));
	// The pass ended with "first", so press, "second" and press are still waiting: three.
	EXPECT_EQ(pump->deferred_count(), 3);

	ASSERT_TRUE(pump->pump());
	EXPECT_EQ(happened, (std::vector<std::string>{"press", "first", "press", "second"}));

	ASSERT_TRUE(pump->pump());
	EXPECT_EQ(happened, (std::vector<std::string>{"press", "first", "press", "second", "press"}));
	EXPECT_EQ(pump->deferred_count(), 0);
}

TEST_F(message_pump_test, outside_a_pass_a_command_runs_at_once)
{
	pump->run_command([] { happened.push_back("now"); });
	pump->run_command([] { happened.push_back("again"); });
	EXPECT_EQ(happened, (std::vector<std::string>{"now", "again"}));
	EXPECT_EQ(pump->deferred_count(), 0);
}

TEST_F(message_pump_test, held_input_for_a_window_that_went_away_is_dropped)
{
	post_command("first");
	post_press();
	ASSERT_TRUE(pump->pump());
	EXPECT_EQ(pump->deferred_count(), 1);
	// Destroys the widget and its window while the press for it is still held.
	target.reset();
	ASSERT_TRUE(pump->pump());
	EXPECT_EQ(happened, (std::vector<std::string>{"first"}));
	EXPECT_EQ(pump->deferred_count(), 0);
}

} // namespace
