// windows_dialogs.cpp: the dialog services and their headless stand-ins.

#include "windows_dialogs.h"

#include <cstdio>

// Routes message boxes and file dialogs through one replaceable table of function pointers, which
// starts as the headless table. The headless box prints a line to standard error and picks its
// answer from the buttons offered, while the headless file dialog reports a cancel. Installing
// another table redirects the calls that follow.
static message_box_result headless_message_box(message_box_owner, const char *caption, const char *text, message_box_icon icon, message_box_buttons buttons)
{
	const char *kind = icon == _message_box_icon_error ? "error" : icon == _message_box_icon_warning ? "warning" : "note";
	fprintf(stderr, "%s: %s%s%s\n", kind, caption ? caption : "", caption ? ": " : "", text ? text : "");
	switch (buttons)
	{
	case _message_box_buttons_yes_no: return _message_box_result_no;
	case _message_box_buttons_yes_no_cancel: return _message_box_result_cancel;
	default: return _message_box_result_ok;
	}
}

static bool headless_file_dialog(const file_dialog_request *, char *path, int path_size)
{
	// Leaves an empty string behind, so a caller that looks at path after a cancel finds no stale
	// name.
	if (path && path_size > 0) path[0] = 0;
	return false;
}

static const dialog_services headless_services = {headless_message_box, headless_file_dialog, headless_file_dialog};
static const dialog_services *current_services = &headless_services;

void dialog_services_install(const dialog_services *services)
{
	// Only the pointer is kept, so the caller's table must outlive its use. It is never null,
	// which lets the wrappers below call through it unchecked.
	current_services = services ? services : &headless_services;
}

message_box_result message_box(message_box_owner owner, const char *caption, const char *text, message_box_icon icon, message_box_buttons buttons)
{
	return current_services->message_box(owner, caption, text, icon, buttons);
}

bool file_dialog_open(const file_dialog_request *request, char *path, int path_size)
{
	return current_services->open_file(request, path, path_size);
}

bool file_dialog_save(const file_dialog_request *request, char *path, int path_size)
{
	return current_services->save_file(request, path, path_size);
}
