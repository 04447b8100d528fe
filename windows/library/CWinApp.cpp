// CWinApp.cpp: the application object.

#include "CWinApp.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

static CWinApp *the_application = nullptr;
static void (*no_display_handler)(const char *message) = nullptr;
static QtMessageHandler previous_message_handler = nullptr;

// While the Qt application is made, a fatal message means that no window
// system could be reached: Qt would abort, the program ends in its own way.
static void start_up_message_handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
	if (type == QtFatalMsg && no_display_handler)
	{
		no_display_handler(message.toLocal8Bit().constData());
		std::_Exit(1); // in case the handler returned
	}
	if (previous_message_handler) previous_message_handler(type, context, message);
}

// Making the Qt application, guarded. A member initialiser, so that the pump,
// which needs the application, is made after it.
static std::unique_ptr<QApplication> make_application(int &argument_count, char **arguments, void (*no_display)(const char *))
{
	if (QCoreApplication::instance()) return nullptr;
	no_display_handler = no_display;
	previous_message_handler = qInstallMessageHandler(start_up_message_handler);
	std::unique_ptr<QApplication> application = std::make_unique<QApplication>(argument_count, arguments);
	qInstallMessageHandler(previous_message_handler);
	no_display_handler = nullptr;
	return application;
}

CWinApp::CWinApp(int &argument_count, char **arguments, void (*no_display)(const char *message))
	: application(make_application(argument_count, arguments, no_display)),
	  settings(QString(), QString())
{
	the_application = this;
	// The editor decides when it quits, not the last window that closes.
	QGuiApplication::setQuitOnLastWindowClosed(false);
}

CWinApp::~CWinApp()
{
	if (the_application == this) the_application = nullptr;
}

CWinApp *CWinApp::current()
{
	return the_application;
}

int CWinApp::run()
{
	while (pump_message())
	{
		for (int count = 0; on_idle(count); count++) {}
	}
	return exit_instance();
}

int CWinApp::exit_instance()
{
	return 0;
}

bool CWinApp::on_idle(int count)
{
	// Objects whose deletion was deferred go now.
	if (count == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	return false;
}

void CWinApp::set_registry_key(const QString &company, const QString &application_key)
{
	settings = profile_settings(company, application_key);
}

int CWinApp::get_profile_int(const char *section, const QString &key, int default_value) const
{
	return settings.read_int(section, key, default_value);
}

void CWinApp::write_profile_int(const char *section, const QString &key, int value)
{
	settings.write_int(section, key, value);
}
