// message_pump.h: the main loop's message pump. One pass delivers the
// events that wait and stops after the first command, so that every menu or
// key command is followed by a world step before the next event is handled;
// input that arrives after the command in the same pass, and any further
// command, waits for the next pass in its order.
//
// The quit message is Qt's quit event posted to the application, or one of
// the termination signals (SIGTERM, SIGINT, SIGHUP): a pass that sees it
// reports it instead of ending the process, and the editor then quits as it
// does on the quit message, saving its window positions.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <deque>
#include <functional>
#include <memory>

class message_pump : public QObject
{
public:
	message_pump();
	~message_pump() override;
	message_pump(const message_pump &) = delete;
	message_pump &operator=(const message_pump &) = delete;

	// The pump of this process, or null before one exists.
	static message_pump *current();

	// One pass; false when the quit message was seen.
	bool pump();

	// Runs a command now, or queues it for the next pass when a command has
	// already run in this one. Outside a pass it runs at once.
	void run_command(std::function<void()> command);

	// Makes the next pass report the quit message. Safe in a signal handler.
	static void post_quit_message();

	// SIGTERM, SIGINT and SIGHUP become the quit message.
	static void install_termination_signals();

	// Events and commands held back for the next pass.
	int deferred_count() const { return static_cast<int>(deferred.size()); }

protected:
	bool eventFilter(QObject *watched, QEvent *event) override;

private:
	struct deferred_item
	{
		QPointer<QWindow> window;     // with event: where it goes
		std::unique_ptr<QEvent> event;
		std::function<void()> command; // or a command to run
	};

	std::deque<deferred_item> deferred;
	bool pumping = false;
	bool command_seen = false;
	bool quit_seen = false;
};
