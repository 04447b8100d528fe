// value_dialogs.h: the small modal dialogs that ask for one number (a
// height, an angle, the jitter amount). The window layer installs the
// dialog; without it (the command-line tool, the tests) every dialog
// answers Cancel. The dialog keeps itself open until the text is a number
// inside the range, telling the user why otherwise (value_dialog_check).
#pragma once

#include <string>

struct value_dialog_request
{
	const char *caption;
	const char *prompt;
	double value;   // shown at first
	double minimum; // inclusive
	double maximum;
};

struct value_dialog_services
{
	// True with the value on OK, false on Cancel.
	bool (*ask)(const value_dialog_request *request, double *value);
};

void value_dialogs_install(const value_dialog_services *services);

bool value_dialog_ask(const value_dialog_request *request, double *value);

// Reads the typed text as a number inside the request's range: true with the
// value, else false with the message to show (and the value untouched).
bool value_dialog_check(const value_dialog_request *request, const char *text, double *value, std::string *message);
// The value as the dialog shows it at first ("%g").
std::string value_dialog_text(double value);
