// message_pump.cpp: one pass of the message pump, commands first.

#include "message_pump.h"

#include <QApplication>
#include <QEvent>

#include <csignal>

static message_pump *the_pump = nullptr;
static volatile sig_atomic_t quit_message_posted = 0;

message_pump::message_pump()
{
	the_pump = this;
	QCoreApplication::instance()->installEventFilter(this);
}

message_pump::~message_pump()
{
	if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
	if (the_pump == this) the_pump = nullptr;
}

message_pump *message_pump::current()
{
	return the_pump;
}

void message_pump::post_quit_message()
{
	quit_message_posted = 1;
}

static void termination_signal_handler(int)
{
	message_pump::post_quit_message();
}

void message_pump::install_termination_signals()
{
	static const int termination_signals[] = {SIGTERM, SIGINT, SIGHUP};
	for (int signal_number : termination_signals)
	{
		struct sigaction action = {};
		action.sa_handler = termination_signal_handler;
		sigemptyset(&action.sa_mask);
		action.sa_flags = SA_RESTART;
		sigaction(signal_number, &action, nullptr);
	}
}

static bool is_user_input(const QEvent *event)
{
	switch (event->type())
	{
	case QEvent::MouseButtonPress:
	case QEvent::MouseButtonRelease:
	case QEvent::MouseButtonDblClick:
	case QEvent::MouseMove:
	case QEvent::KeyPress:
	case QEvent::KeyRelease:
	case QEvent::Wheel:
		return true;
	default:
		return false;
	}
}

bool message_pump::eventFilter(QObject *watched, QEvent *event)
{
	if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
	{
		// The editor ends its own loop; Qt must not end any other.
		quit_seen = true;
		return true;
	}
	// Input is held back where it enters, at its window, before Qt routes it
	// to a widget. A modal dialog or a popup opened by the command itself
	// runs its own loop and gets its input at once.
	if (pumping && command_seen && watched->isWindowType() && is_user_input(event) &&
		!QApplication::activeModalWidget() && !QApplication::activePopupWidget())
	{
		deferred_item item;
		item.window = static_cast<QWindow *>(watched);
		item.event.reset(event->clone());
		deferred.push_back(std::move(item));
		return true;
	}
	return false;
}

void message_pump::run_command(std::function<void()> command)
{
	if (pumping && command_seen)
	{
		deferred_item item;
		item.command = std::move(command);
		deferred.push_back(std::move(item));
		return;
	}
	command();
	if (pumping) command_seen = true;
}

bool message_pump::pump()
{
	pumping = true;
	command_seen = false;

	// What an earlier pass held back comes first, in its order.
	while (!deferred.empty() && !command_seen)
	{
		deferred_item item = std::move(deferred.front());
		deferred.pop_front();
		if (item.command)
		{
			item.command();
			command_seen = true;
		}
		else if (item.window)
		{
			QCoreApplication::sendEvent(item.window, item.event.get());
		}
	}
	if (!command_seen) QCoreApplication::processEvents(QEventLoop::AllEvents);

	pumping = false;
	if (quit_message_posted)
	{
		quit_message_posted = 0;
		quit_seen = true;
	}
	bool quit = quit_seen;
	quit_seen = false;
	return !quit;
}
