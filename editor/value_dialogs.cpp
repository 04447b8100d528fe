// value_dialogs.cpp: the number dialogs' installation and their check.

#include "value_dialogs.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Passes number questions to an installed dialog and supplies the text check and formatting that
// such a dialog needs. With no dialog installed, asking returns false and leaves the value alone.
static const value_dialog_services *installed_services = nullptr;

void value_dialogs_install(const value_dialog_services *services)
{
	installed_services = services;
}

bool value_dialog_ask(const value_dialog_request *request, double *value)
{
	if (!installed_services || !installed_services->ask) return false;
	return installed_services->ask(request, value);
}

bool value_dialog_check(const value_dialog_request *request, const char *text, double *value, std::string *message)
{
	char range[160];
	snprintf(range, sizeof(range), "between %s and %s", value_dialog_text(request->minimum).c_str(), value_dialog_text(request->maximum).c_str());

	// Null text counts as empty, which the test below rejects.
	const char *start = text ? text : "";
	while (*start == ' ' || *start == '\t') start++;
	char *end = nullptr;
	errno = 0;
	double number = std::strtod(start, &end);
	while (end && (*end == ' ' || *end == '\t')) end++;
	// Refuses blank text, trailing characters as in "12abc", overflow such as 1e999, and the "inf"
	// and "nan" that strtod itself accepts.
	if (!*start || end == start || (end && *end) || errno == ERANGE || !std::isfinite(number))
	{
		*message = std::string("Please type a number ") + range + ".";
		return false;
	}
	if (number < request->minimum || number > request->maximum)
	{
		*message = std::string("The value must lie ") + range + ".";
		return false;
	}
	*value = number;
	return true;
}

std::string value_dialog_text(double value)
{
	char text[64];
	// %g keeps six significant digits, so 1234567 appears as 1.23457e+06.
	snprintf(text, sizeof(text), "%g", value);
	return text;
}
