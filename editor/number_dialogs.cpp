// number_dialogs.cpp: the number dialogs the window layer installs.

#include "number_dialogs.h"

#include <cstdlib>
#include <cstring>

// Hands a number dialog request to the installed procedure and turns typed text into numbers. With
// nothing installed, asking answers false, the same as Cancel.
static number_dialog_procedure installed = nullptr;

void number_dialogs_install(number_dialog_procedure procedure)
{
	installed = procedure;
}

bool number_dialog_ask(number_dialog_request *request)
{
	if (!request || request->field_count < 1 || request->field_count > MAXIMUM_NUMBER_DIALOG_FIELDS) return false;
	return installed ? installed(request) : false;
}

double number_field_value(const char *text)
{
	if (!text) return 0;
	char buffer[MAXIMUM_NUMBER_FIELD_TEXT + 1];
	// strncpy writes no terminator when the text fills the whole count, so the extra last byte is
	// set by hand and longer text is cut there.
	strncpy(buffer, text, MAXIMUM_NUMBER_FIELD_TEXT);
	buffer[MAXIMUM_NUMBER_FIELD_TEXT] = 0;
	char *end = nullptr;
	double value = strtod(buffer, &end);
	// strtod also reads "nan" and "inf", which are no numbers to a map maker.
	if (end == buffer || value != value || value > 1e300 || value < -1e300) return 0;
	return value;
}

bool number_field_is_number(const char *text)
{
	if (!text || strlen(text) > MAXIMUM_NUMBER_FIELD_TEXT) return false;
	char *end = nullptr;
	double value = strtod(text, &end);
	// Empty or blank text leaves end at text, so it fails here; "12 3" gets through and fails at
	// the final check, where end stops on the 3.
	if (end == text || value != value || value > 1e300 || value < -1e300) return false;
	while (*end == ' ' || *end == '\t') end++;
	return *end == 0;
}

bool number_dialog_in_range(const number_dialog_request *request, double value)
{
	return !request->range_checked || (value >= request->minimum && value <= request->maximum);
}
