// tool_preference_dialogs.cpp: the rows of the tools' flags dialogs and what
// OK does with each dialog's answers.

#include "tool_preference_dialogs.h"

#include "drevlund_commands.h"
#include "drevlund_painters.h"
#include "drevlund_preferences.h"
#include "drevlund_tools.h"
#include "overhead_view.h"

#include "error_manager.h"

// Runs the preference dialog of the current tool and stores its answers only when it ends with OK.
// A static table ties each placing tool to one flags field of the preferences and to the check
// boxes that show its bits, while the Height Painter gets a dialog over a copy of its settings.
// The view parameters take the same path: fill a request, run the installed dialog, write the
// results back. Both commands reach the dialogs through one shared pointer, which has to be
// installed first; otherwise they log a line and return false.
struct tool_flags_row
{
	int tool;
	const char *caption;
	// A pointer to member, so that edit_flags can serve every row without knowing which field it
	// edits.
	int16_t drevlund_preferences::*flags;
	int box_count;
	const char *labels[MAXIMUM_TOOL_FLAG_BOXES];
	// bits[i] is the mask behind labels[i]; entries from box_count on are unused.
	int16_t bits[MAXIMUM_TOOL_FLAG_BOXES];
};

static const tool_flags_row tool_flags_rows[] = {
	{_tool_place_sound_source, "Sound Source Tool Preferences", &drevlund_preferences::sound_source_tool_flags, 3,
		{"Show Inner Radii", "Show Outer Radii", "Show All"}, {0x2, 0x4, 0x1}},
	{_tool_place_unit, "Unit Tool Preferences", &drevlund_preferences::unit_tool_flags, 1, {"Show All"}, {0x1}},
	{_tool_place_scenery, "Scenery Tool Preferences", &drevlund_preferences::scenery_tool_flags, 1, {"Show All"}, {0x1}},
	{_tool_place_model, "Model Tool Preferences", &drevlund_preferences::model_tool_flags, 2, {"Show All", "Constrain to Grid"}, {0x1, 0x2}},
	{_tool_place_model_animation, "Model Animation Tool Preferences", &drevlund_preferences::model_animation_tool_flags, 2,
		{"Show All", "Constrain to Grid"}, {0x1, 0x2}},
};

// Keeps the caller's pointer, not a copy, so the services must outlive every command that uses
// them.
static const tool_preference_dialog_services *dialogs = nullptr;

void tool_preference_dialogs_install(const tool_preference_dialog_services *services)
{
	dialogs = services;
}

static const tool_flags_row *flags_row(int tool)
{
	for (const tool_flags_row &row : tool_flags_rows)
	{
		if (row.tool == tool) return &row;
	}
	return nullptr;
}

bool tool_has_preference_dialog(int tool)
{
	return tool == _tool_height_painter || flags_row(tool) != nullptr;
}

// Needs a non-null row and an installed flags dialog; drevlund_edit_tool_preferences checks both
// beforehand.
static bool edit_flags(const tool_flags_row *row, drevlund_preferences *preferences)
{
	tool_flags_request request = {};
	request.caption = row->caption;
	request.box_count = row->box_count;
	int16_t &flags = preferences->*(row->flags);
	for (int box = 0; box < row->box_count; box++)
	{
		request.labels[box] = row->labels[box];
		request.checked[box] = (flags & row->bits[box]) != 0;
	}
	if (!dialogs->flags(&request)) return false;
	for (int box = 0; box < row->box_count; box++)
	{
		// Clearing before setting touches only the bits the row names. Sound source flags 0x13
		// with just "Show Outer Radii" checked become 0x14: 0x2 and 0x1 go, 0x4 comes, 0x10 stays.
		flags = static_cast<int16_t>(flags & ~row->bits[box]);
		if (request.checked[box]) flags = static_cast<int16_t>(flags | row->bits[box]);
	}
	return true;
}

bool drevlund_edit_tool_preferences(void)
{
	int tool = drevlund_current_tool();
	drevlund_preferences *preferences = drevlund_preferences_load();
	if (!tool_has_preference_dialog(tool) || !preferences) return false;
	if (!dialogs || !dialogs->flags || !dialogs->drawing_parameters)
	{
		log_line(__FILE__, __LINE__, "the tool preference dialogs are not installed");
		return false;
	}
	bool taken;
	if (tool == _tool_height_painter)
	{
		height_painter_preferences *settings = drevlund_height_painter_settings(preferences);
		// The dialog edits this copy, so Cancel leaves the real settings as they were.
		height_painter_preferences copy = *settings;
		taken = dialogs->drawing_parameters(&copy);
		if (taken) *settings = copy;
	}
	else
	{
		taken = edit_flags(flags_row(tool), preferences);
	}
	if (taken) drevlund_painters_settings_changed();
	return taken;
}

bool drevlund_edit_view_parameters(void)
{
	if (!dialogs || !dialogs->view_parameters)
	{
		log_line(__FILE__, __LINE__, "the view parameters dialog is not installed");
		return false;
	}
	int tool = drevlund_current_tool();
	mesh_tool_view_settings settings = *drevlund_tool_view_settings(tool);
	view_parameters_request request = {settings.wireframe_mode, settings.show_media, settings.show_objects, settings.show_models,
		overhead_view_observer_color(), overhead_view_dot_color()};
	if (!dialogs->view_parameters(&request)) return false;
	settings.wireframe_mode = request.wireframe_mode;
	settings.show_media = request.show_media;
	settings.show_objects = request.show_objects;
	settings.show_models = request.show_models;
	drevlund_tool_set_view_settings(tool, &settings);
	// The setter takes the dot colour first, the reverse of the order in the request.
	overhead_view_set_colors(request.dot_color, request.observer_color);
	return true;
}
