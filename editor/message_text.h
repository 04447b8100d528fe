// message_text.h: the text of a message for the user, built like printf
// into a string, and the "false, with the reason in error" return of the
// functions that explain their failures to the user (the picture files and
// the map images).
#pragma once

#include "error_manager.h"

#include <string>

// The whole formatted text, however long.
std::string message_text(const char *format, ...) VAEL_PRINTF(1, 2);

// Puts message in error (when there is one) and returns false.
bool fail_with_message(std::string *error, const std::string &message);
