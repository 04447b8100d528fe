// drevlund_selection_commands.cpp: the selection commands of the menu.

#include "drevlund_selection_commands.h"

#include "drevlund_documents.h"
#include "drevlund_mesh_selection.h"
#include "drevlund_object_selection.h"
#include "number_dialogs.h"

#include "console/console.h"
#include "mesh.h"

#include <cmath>

static double remembered_height(bool media)
{
	int32_t column, row;
	if (!mesh_selection_remembered(&column, &row)) return 0;
	const mesh_cell *cell = mesh_get_cell(column, row);
	if (!cell) return 0;
	return (media ? cell->media_height : cell->height) / double(WORLD_ONE);
}

// Asks for one number in a range; false on Cancel.
static bool ask(int16_t resource, const char *caption, const char *prompt, double start, double minimum, double maximum, double *value)
{
	number_dialog_request request = {};
	request.resource = resource;
	request.caption = caption;
	request.prompt = prompt;
	request.field_count = 1;
	request.fields[0] = {prompt, start, false};
	request.range_checked = true;
	request.minimum = minimum;
	request.maximum = maximum;
	if (!number_dialog_ask(&request)) return false;
	// The dialog keeps itself open until the value fits; checked again here.
	if (!number_dialog_in_range(&request, request.fields[0].value)) return false;
	*value = request.fields[0].value;
	return true;
}

static bool ask_height(const char *caption, const char *prompt, double start, int32_t *height)
{
	double value = start;
	if (!ask(VALUE_DIALOG, caption, prompt, start, -double(MAXIMUM_TYPED_HEIGHT), double(MAXIMUM_TYPED_HEIGHT), &value)) return false;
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

void selection_set_height(void)
{
	int32_t height;
	if (need_vertices() && ask_height("Установить высоту", SET_HEIGHT_PROMPT, remembered_height(false), &height) && mesh_selection_set_height(height))
	{
		drevlund_set_modified(true);
	}
}

void selection_set_height_to_zero(void)
{
	if (need_vertices() && mesh_selection_set_height(0)) drevlund_set_modified(true);
}

void selection_set_media_height(void)
{
	int32_t height;
	if (need_vertices() && ask_height("Установить высоту медиа", SET_MEDIA_HEIGHT_PROMPT, remembered_height(true), &height) &&
		mesh_selection_set_media_height(height))
	{
		drevlund_set_modified(true);
	}
}

void selection_edit_jitter(void)
{
	double value = 0;
	// The amount is the editor's own setting, not the map's: nothing is modified.
	if (ask(JITTER_DIALOG, "Дрожание", JITTER_PROMPT, mesh_selection_jitter_amount() / double(WORLD_ONE), 0, MAXIMUM_JITTER_MESH_UNITS, &value))
	{
		mesh_selection_set_jitter_amount(static_cast<int32_t>(std::lround(value * double(WORLD_ONE))));
	}
}

void selection_jitter(void)
{
	if (need_vertices() && mesh_selection_jitter(mesh_selection_jitter_amount())) drevlund_set_modified(true);
}

void selection_rotate(void)
{
	double degrees = 0;
	if (need_objects() && ask(VALUE_DIALOG, "Повернуть выбранное", ROTATE_PROMPT, DEFAULT_ROTATION_DEGREES, -double(MAXIMUM_ROTATION_DEGREES),
			 double(MAXIMUM_ROTATION_DEGREES), &degrees))
	{
		object_selection_rotate(degrees);
	}
}

void selection_duplicate(void)
{
	if (need_objects()) object_selection_duplicate();
}
