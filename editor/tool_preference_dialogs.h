// tool_preference_dialogs.h: "&Параметры инструмента..." and "&Посмотреть
// параметры...": the current tool's preferences (the check boxes of the
// placing tools, the Height Painter's drawing parameters) and the view
// parameters of the current tool. The window layer installs the dialogs;
// without them the commands say so in the log and change nothing.
#pragma once

#include "height_painter.h"

#include <cstdint>

enum
{
	MAXIMUM_TOOL_FLAG_BOXES = 3,
};

// The flags dialog: up to three labelled check boxes.
struct tool_flags_request
{
	const char *caption;
	int box_count;
	const char *labels[MAXIMUM_TOOL_FLAG_BOXES];
	bool checked[MAXIMUM_TOOL_FLAG_BOXES];
};

// The view parameters of a tool; the colours are 0x00BBGGRR.
struct view_parameters_request
{
	int16_t wireframe_mode;
	bool show_media, show_objects, show_models;
	uint32_t observer_color, dot_color;
};

struct tool_preference_dialog_services
{
	bool (*flags)(tool_flags_request *request);
	bool (*drawing_parameters)(height_painter_preferences *settings);
	bool (*view_parameters)(view_parameters_request *request);
};
void tool_preference_dialogs_install(const tool_preference_dialog_services *services); // null: none

// Whether the tool has a preferences dialog.
bool tool_has_preference_dialog(int tool);
// The current tool's dialog; true when it ended with OK and the settings
// were taken.
bool drevlund_edit_tool_preferences(void);
bool drevlund_edit_view_parameters(void);
