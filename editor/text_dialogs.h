// text_dialogs.h: the small modal dialog that asks for a name (the map
// actions made from the selection). The window layer installs the real
// dialog; without it (the command-line tool, the tests) it answers Cancel.
#pragma once

#include <cstdint>
#include <string>

enum
{
	NAME_DIALOG = 177,
	MAXIMUM_NAME_DIALOG_TEXT = 255,
};

#define NEW_NAME_PROMPT "Введите новое имя:"

struct text_dialog_request
{
	int16_t resource;
	const char *caption;
	const char *prompt;
	std::string text; // shown on opening, read back on OK; never empty on OK
};

// True on OK with a text of 1 to MAXIMUM_NAME_DIALOG_TEXT characters.
typedef bool (*text_dialog_procedure)(text_dialog_request *request);
void text_dialogs_install(text_dialog_procedure procedure); // null: Cancel
bool text_dialog_ask(text_dialog_request *request);
