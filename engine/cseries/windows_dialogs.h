// windows_dialogs.h: the boxes and file dialogs the engine and the editor
// show the user. The window layer installs its own services at start-up;
// without them (the command-line tool, the tests) a box is a line on
// standard error and every question is answered in the safe way (No, Cancel).
#pragma once

enum message_box_owner
{
	_message_box_owner_none,          // the desktop
	_message_box_owner_screen_window, // the 3D view
};

enum message_box_icon
{
	_message_box_icon_warning,
	_message_box_icon_error,
	_message_box_icon_information,
};

enum message_box_buttons
{
	_message_box_buttons_ok,
	_message_box_buttons_yes_no,
	_message_box_buttons_yes_no_cancel,
};

enum message_box_result
{
	_message_box_result_ok,
	_message_box_result_yes,
	_message_box_result_no,
	_message_box_result_cancel,
};

enum
{
	MAXIMUM_FILE_DIALOG_PATH_LENGTH = 1024,
};

struct file_dialog_request
{
	const char *title;
	const char *suggested_name;
	const char *filter_name;  // "Bitmap files"
	const char *filter_pattern; // "*.bmp"
	const char *default_extension; // "bmp"
	bool must_exist;        // open: the file must exist
	bool confirm_overwrite; // save: ask before replacing
};

struct dialog_services
{
	// caption null means the platform's default caption.
	message_box_result (*message_box)(message_box_owner owner, const char *caption, const char *text, message_box_icon icon, message_box_buttons buttons);
	// Returns false when the user cancels; path receives a native path.
	bool (*open_file)(const file_dialog_request *request, char *path, int path_size);
	bool (*save_file)(const file_dialog_request *request, char *path, int path_size);
};

// Installs the window layer's services; null goes back to the headless ones.
void dialog_services_install(const dialog_services *services);

message_box_result message_box(message_box_owner owner, const char *caption, const char *text, message_box_icon icon, message_box_buttons buttons);
bool file_dialog_open(const file_dialog_request *request, char *path, int path_size);
bool file_dialog_save(const file_dialog_request *request, char *path, int path_size);
