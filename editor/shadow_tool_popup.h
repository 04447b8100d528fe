// shadow_tool_popup.h: popup menu 158 "Теневой инструмент", the Submesh
// tool's menu for the submesh under the cursor: its protection, its light
// and the one-submesh pictures of its layers. The window layer shows the
// items and returns the chosen command; this module builds the items (with
// their checks and greying) and carries the command out.
#pragma once

#include <cstdint>

enum
{
	SHADOW_TOOL_POPUP_MENU = 158,
	_command_submesh_protected = 32870,
	_command_submesh_no_shadows = 32871,
	_command_submesh_standard_light = 32872,
	_command_submesh_add_mesh_shaders = 32873,
	_command_submesh_add_model_shaders = 32874,
	_command_submesh_import_shadow = 32875,
	_command_submesh_export_shadow = 32876,
	_command_submesh_import_color = 32877,
	_command_submesh_export_color = 32878,
	_command_submesh_import_displacement = 32879,
	_command_submesh_export_displacement = 32880,
	_command_submesh_import_water_level = 32881,
	_command_submesh_export_water_level = 32882,
	_command_submesh_import_terrain = 32883,
	_command_submesh_export_terrain = 32884,
	NUMBER_OF_SHADOW_POPUP_ITEMS = 15,
};

#define SHADOW_TOOL_POPUP_TITLE "Теневой инструмент"

struct shadow_popup_item
{
	int command;
	const char *submenu; // the submenu the item sits in; null at the top
	const char *text;
	bool enabled;
	bool checked;
};

// The items for submesh (column, row) of the loaded map, in menu order.
void shadow_tool_popup_items(int32_t column, int32_t row, shadow_popup_item items[NUMBER_OF_SHADOW_POPUP_ITEMS]);
// Carries a command of the menu out on the submesh; false for a number
// that is not one of its items or an item greyed for the submesh.
bool shadow_tool_popup_run(int command, int32_t column, int32_t row);

// The window layer's menu at view point (x, y): the chosen command, 0 when
// none was chosen.
struct shadow_popup_services
{
	int (*choose)(const shadow_popup_item *items, int count, int x, int y);
};
void shadow_tool_popup_install(const shadow_popup_services *services);
// Shows the menu for the submesh and carries out what is chosen; without a
// window layer it says so on the console.
void shadow_tool_popup_open(int32_t column, int32_t row, int x, int y);
