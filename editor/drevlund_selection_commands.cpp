// drevlund_selection_commands.cpp: the selection commands of the menu.

#include "drevlund_selection_commands.h"

#include "drevlund_commands.h"
#include "drevlund_documents.h"
#include "drevlund_mesh_selection.h"
#include "drevlund_object_selection.h"
#include "value_dialogs.h"

#include "console/console.h"
#include "cseries/windows_dialogs.h"
#include "mesh.h"

#include <cmath>

enum
{
	MAXIMUM_JITTER_MESH_UNITS = 10,
	MAXIMUM_ROTATION_DEGREES = 360,
};

static double remembered_height(bool media)
{
	int32_t column, row;
	if (!mesh_selection_remembered(&column, &row)) return 0;
	const mesh_cell *cell = mesh_get_cell(column, row);
	if (!cell) return 0;
	return (media ? cell->media_height : cell->height) / static_cast<double>(WORLD_ONE);
}

// Asks for a height in mesh units; false on Cancel.
static bool ask_height(const char *caption, const char *prompt, double start, int32_t *height)
{
	value_dialog_request request = {caption, prompt, start, -double(MAXIMUM_TYPED_HEIGHT), double(MAXIMUM_TYPED_HEIGHT)};
	double value = start;
	if (!value_dialog_ask(&request, &value)) return false;
	*height = static_cast<int32_t>(std::lround(value * double(WORLD_ONE)));
	return true;
}

static bool need_vertices(void)
{
	if (mesh_selection_any()) return true;
	console_print_line("Select vertices first.");
	return false;
}

static bool need_objects(void)
{
	if (objects_selected()) return true;
	console_print_line("Select objects first.");
	return false;
}

bool drevlund_selection_command(int command)
{
	switch (command)
	{
	case _command_set_height:
	{
		int32_t height;
		if (need_vertices() && ask_height("Установить высоту", SET_HEIGHT_PROMPT, remembered_height(false), &height) &&
			mesh_selection_set_height(height))
		{
			drevlund_set_modified(true);
		}
		return true;
	}
	case _command_set_height_to_zero:
		if (need_vertices() && mesh_selection_set_height(0)) drevlund_set_modified(true);
		return true;
	case _command_set_media_height:
	{
		int32_t height;
		if (need_vertices() && ask_height("Установить высоту медиа", SET_MEDIA_HEIGHT_PROMPT, remembered_height(true), &height) &&
			mesh_selection_set_media_height(height))
		{
			drevlund_set_modified(true);
		}
		return true;
	}
	case _command_edit_jitter:
	{
		value_dialog_request request = {"Дрожание", JITTER_PROMPT, mesh_selection_jitter_amount() / static_cast<double>(WORLD_ONE), 0,
			MAXIMUM_JITTER_MESH_UNITS};
		double value = request.value;
		// The amount is the editor's own setting, not the map's.
		if (value_dialog_ask(&request, &value)) mesh_selection_set_jitter_amount(static_cast<int32_t>(std::lround(value * double(WORLD_ONE))));
		return true;
	}
	case _command_jitter_selected_vertices:
		if (need_vertices() && mesh_selection_jitter(mesh_selection_jitter_amount())) drevlund_set_modified(true);
		return true;
	case _command_rotate_selected:
	{
		if (!need_objects()) return true;
		value_dialog_request request = {"Повернуть выбранное", ROTATE_PROMPT, DEFAULT_ROTATION_DEGREES, -MAXIMUM_ROTATION_DEGREES,
			MAXIMUM_ROTATION_DEGREES};
		double degrees = request.value;
		if (value_dialog_ask(&request, &degrees)) object_selection_rotate(degrees);
		return true;
	}
	case _command_duplicate:
		if (need_objects()) object_selection_duplicate();
		return true;
	default:
		return false;
	}
}

void drevlund_selection_menu_state(const menu_state_services *services)
{
	bool vertices = mesh_selection_any();
	bool objects = objects_selected();
	services->enable_item(_command_duplicate, objects);
	for (int command : {_command_set_height, _command_set_height_to_zero, _command_set_media_height, _command_jitter_selected_vertices})
	{
		services->enable_item(command, vertices);
	}
	services->enable_item(_command_edit_jitter, true);
	services->enable_item(_command_rotate_selected, objects);
}
