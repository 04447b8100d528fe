// CWinApp.h: the application object of our window layer: it owns the Qt
// application, the message pump and the profile settings, and gives the
// program the three operations initialise-instance, run and exit-instance.
#pragma once

#include "message_pump.h"
#include "profile_settings.h"

#include <QString>

#include <memory>

class QApplication;
class QWidget;

class CWinApp
{
public:
	// Creates the Qt application unless one exists (the tests make their
	// own). When no window system can be reached, no_display is called with
	// Qt's message instead; it must end the process.
	CWinApp(int &argument_count, char **arguments, void (*no_display)(const char *message));
	virtual ~CWinApp();
	CWinApp(const CWinApp &) = delete;
	CWinApp &operator=(const CWinApp &) = delete;

	static CWinApp *current(); // the application object, or null

	// Start-up: true on success (a failure may also end the process).
	virtual bool init_instance() = 0;
	// What runs after start-up; returns the process exit code.
	virtual int run();
	// Ends the window layer's work; returns the exit code.
	virtual int exit_instance();

	// Idle work, called with 0, 1, 2, … while it returns true.
	virtual bool on_idle(int count);

	// One pass of the message pump; false when the quit message was seen.
	bool pump_message() { return pump.pump(); }
	message_pump &messages() { return pump; }

	// The profile: company key and application key.
	void set_registry_key(const QString &company, const QString &application);
	int get_profile_int(const char *section, const QString &key, int default_value) const;
	void write_profile_int(const char *section, const QString &key, int value);
	profile_settings &profile() { return settings; }

	QWidget *main_window = nullptr;

private:
	std::unique_ptr<QApplication> application;
	message_pump pump;
	profile_settings settings;
};
