// message_text.cpp: formatted messages for the user.

#include "message_text.h"

#include <cstdarg>
#include <cstdio>

// Formats twice: the first pass measures the text and the second fills a string of that size. Each
// pass needs its own va_list; an empty or failed measurement gives an empty string.
std::string message_text(const char *format, ...)
{
	va_list arguments;
	va_start(arguments, format);
	va_list again;
	va_copy(again, arguments);
	int length = vsnprintf(nullptr, 0, format, arguments);
	va_end(arguments);
	std::string text;
	if (length > 0)
	{
		text.resize(static_cast<size_t>(length));
		vsnprintf(text.data(), text.size() + 1, format, again);
	}
	va_end(again);
	return text;
}

bool fail_with_message(std::string *error, const std::string &message)
{
	if (error) *error = message;
	return false;
}
