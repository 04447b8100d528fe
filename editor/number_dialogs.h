// number_dialogs.h: the small modal dialogs that ask for one or more numbers
// (a height, an offset, the observer edges). The window layer installs the
// real dialog; without it (the command-line tool, the tests) every dialog
// answers Cancel.
#pragma once

#include <cstdint>

enum
{
	MAXIMUM_NUMBER_DIALOG_FIELDS = 4,
	MAXIMUM_NUMBER_FIELD_TEXT = 256,
};

#define INVALID_VALUE_CAPTION "Invalid Value"
#define INVALID_VALUE_FORMAT "Please enter a value between %.3f and %.3f\n"
#define NOT_A_NUMBER_FORMAT "\"%s\" is not a number. Please enter a number.\n"

struct number_dialog_field
{
	const char *label;
	double value; // shown on opening, read back on OK
	bool whole;   // shown as "%d", else "%3.2f"
};

struct number_dialog_request
{
	int16_t resource; // the dialog's resource number
	const char *caption;
	const char *prompt; // a line above the fields, or null
	int field_count;
	number_dialog_field fields[MAXIMUM_NUMBER_DIALOG_FIELDS];
	// When set, OK with a number outside [minimum, maximum] shows the
	// "Invalid Value" box and keeps the dialog open.
	bool range_checked;
	double minimum;
	double maximum;
	// When set, OK with a field that holds anything but one number shows
	// the "Invalid Value" box and keeps the dialog open.
	bool numbers_only;
};

// True on OK, with the fields holding what was typed.
typedef bool (*number_dialog_procedure)(number_dialog_request *request);

// Installs the window layer's dialog; null goes back to answering Cancel.
void number_dialogs_install(number_dialog_procedure procedure);
bool number_dialog_ask(number_dialog_request *request);

// The number a field's text starts with (at most 256 characters are
// read), 0 when it does not start with one.
double number_field_value(const char *text);
// Whether the text is one number and nothing else (spaces around it aside).
bool number_field_is_number(const char *text);
// Whether value lies in the request's range (always true when unchecked).
bool number_dialog_in_range(const number_dialog_request *request, double value);
