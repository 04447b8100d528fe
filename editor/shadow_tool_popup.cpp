// shadow_tool_popup.cpp: the Submesh tool's menu.

#include "shadow_tool_popup.h"

#include "shadow_editor.h"
#include "shadow_map_utils.h"

#include "console/console.h"
#include "cseries/cseries.h"

#include <cstring>

// A fixed table drives the whole menu: a row ties a command to its texts and, where it has one, to
// a lighting mode or a picture kind. shadow_tool_popup_items turns the table into items for one
// submesh, shadow_tool_popup_run finds a command's row and calls the matching operation, and
// shadow_tool_popup_open joins the two through the installed chooser. Only the services pointer is
// kept between calls; protection is read afresh each time the items are built.
struct popup_row
{
	int command;
	const char *submenu;
	const char *text;
	int16_t mode;       // a lighting item's mode, NONE for the others
	int16_t image_kind; // a picture item's kind, NONE for the others
	bool import;
};

// The row order is the menu order, and items[index] always describes popup_rows[index]. The array
// size is fixed by the enum, so a row left out would still compile, as a last row with command 0
// and null text.
static const popup_row popup_rows[NUMBER_OF_SHADOW_POPUP_ITEMS] = {
	{_command_submesh_protected, nullptr, "Защищено", NONE, NONE, false},
	{_command_submesh_no_shadows, nullptr, "Нет теней", _shadow_mode_none, NONE, false},
	{_command_submesh_standard_light, nullptr, "Стандартный свет", _shadow_mode_standard_light, NONE, false},
	{_command_submesh_add_mesh_shaders, nullptr, "Добавить Mesh шейдеры", _shadow_mode_mesh_shaders, NONE, false},
	{_command_submesh_add_model_shaders, nullptr, "Добавить Модель шейдеры", _shadow_mode_model_shaders, NONE, false},
	{_command_submesh_import_shadow, "Тень карты", "Импорт...", NONE, _map_image_shadow, true},
	{_command_submesh_export_shadow, "Тень карты", "Экспорт...", NONE, _map_image_shadow, false},
	{_command_submesh_import_color, "Цвет карты", "Импорт...", NONE, _map_image_color, true},
	{_command_submesh_export_color, "Цвет карты", "Экспорт...", NONE, _map_image_color, false},
	{_command_submesh_import_displacement, "Объем карты", "Импорт...", NONE, _map_image_displacement, true},
	{_command_submesh_export_displacement, "Объем карты", "Экспорт...", NONE, _map_image_displacement, false},
	{_command_submesh_import_water_level, "Объем карты", "Импорт уровня воды...", NONE, _map_image_water_level, true},
	{_command_submesh_export_water_level, "Объем карты", "Экспорт уровня воды...", NONE, _map_image_water_level, false},
	{_command_submesh_import_terrain, "Местность карты", "Импорт...", NONE, _map_image_terrain, true},
	{_command_submesh_export_terrain, "Местность карты", "Экспорт...", NONE, _map_image_terrain, false},
};

static const shadow_popup_services *popup_services = nullptr;

// Only the pointer is kept, so the services must outlive their use here; null takes the menu away
// again.
void shadow_tool_popup_install(const shadow_popup_services *services)
{
	popup_services = services;
}

void shadow_tool_popup_items(int32_t column, int32_t row, shadow_popup_item items[NUMBER_OF_SHADOW_POPUP_ITEMS])
{
	bool is_protected = shadow_submesh_is_protected(column, row);
	for (int index = 0; index < NUMBER_OF_SHADOW_POPUP_ITEMS; index++)
	{
		const popup_row &source = popup_rows[index];
		// A protected submesh's light is its own: the lighting items are greyed.
		bool lighting = source.mode != NONE;
		// On a protected submesh the four rows with a mode are greyed and the other eleven stay
		// enabled. The protection item is among those, so the same menu can lift the protection
		// again.
		items[index] = {source.command, source.submenu, source.text, !(lighting && is_protected),
			source.command == _command_submesh_protected && is_protected};
	}
}

bool shadow_tool_popup_run(int command, int32_t column, int32_t row)
{
	shadow_popup_item items[NUMBER_OF_SHADOW_POPUP_ITEMS];
	// The items are rebuilt rather than taken from the caller, so a greyed command is refused even
	// when it did not come through the menu.
	shadow_tool_popup_items(column, row, items);
	for (int index = 0; index < NUMBER_OF_SHADOW_POPUP_ITEMS; index++)
	{
		const popup_row &source = popup_rows[index];
		if (source.command != command) continue;
		if (!items[index].enabled) return false;
		// The order of the tests matters: the protection row has neither mode nor picture kind and
		// would otherwise fall through to the export. _shadow_mode_none is a real mode, distinct
		// from NONE, and clears instead of lighting.
		if (command == _command_submesh_protected) toggle_submesh_protection(column, row);
		else if (source.mode == _shadow_mode_none) clear_shadows(column, row);
		else if (source.mode != NONE) light_submesh(column, row, source.mode);
		else if (source.import) import_map_image(source.image_kind, column, row);
		else export_map_image(source.image_kind, column, row);
		// True means the command was carried to its operation; what the operation itself made of
		// it is not looked at.
		return true;
	}
	return false;
}

void shadow_tool_popup_open(int32_t column, int32_t row, int x, int y)
{
	if (!popup_services || !popup_services->choose)
	{
		console_print_line("The Submesh tool's menu can't be shown here.");
		return;
	}
	shadow_popup_item items[NUMBER_OF_SHADOW_POPUP_ITEMS];
	shadow_tool_popup_items(column, row, items);
	int command = popup_services->choose(items, NUMBER_OF_SHADOW_POPUP_ITEMS, x, y);
	if (command) shadow_tool_popup_run(command, column, row);
}
