// drevlund_resources.cpp: the editor's strings, dialog templates, icons, menus
// and accelerator tables, by number. Texts are UTF-8 and shown as written.

#include "drevlund_resources.h"

#include "main_menu.h"
#include "resource.h"

#include "drevlund_commands.h"

// Keeps the editor's resources as static arrays and gathers them in one record of pointers and row
// counts. Control rows reach the outside through the dialog template that points at them, while
// strings, icons, menus and accelerators are listed in the record directly. The menu and
// accelerator entries start out zeroed and are filled by drevlund_resource_tables, so the record
// has to be obtained through that function. drevlund_resources_install does this and passes the
// result to the resource library, from which the windows look things up by number.
#define ROW_COUNT(rows) static_cast<int>(sizeof(rows) / sizeof((rows)[0]))

// Each palette string starts with the line break because its status part is empty. The palette's
// tooltip_of keeps what follows the break: in "\nPreview" the break is at index 0, so the text
// from index 1, "Preview", is shown. The offsets follow the palette's button order, since button n
// sends _command_first_tool + n; moving a tool means changing its label there and its string here
// together. The messages at the end have no break and are whole texts.
static const string_table_row string_table[] = {
	// The palette commands: status text, then the tooltip after "\n".
	{_command_first_tool + 0, "\nPreview"},
	{_command_first_tool + 1, "\nSelect Vertex"},
	{_command_first_tool + 2, "\nHeight Painter"},
	{_command_first_tool + 3, "\nSelect Cell"},
	{_command_first_tool + 4, "\nSubmesh"},
	{_command_first_tool + 5, "\nPlace Scenery"},
	{_command_first_tool + 6, "\nPlace Model"},
	{_command_first_tool + 7, "\nPlace Unit"},
	{_command_first_tool + 8, "\nPlace Observer"},
	{_command_first_tool + 9, "\nTerrain Painting"},
	{_command_first_tool + 10, "\nPlace Projectile"},
	{_command_first_tool + 11, "\nPlace Sound Source"},
	{_command_first_tool + 12, "\nMap Actions"},
	{_command_first_tool + 13, "\nPlace Local Projectile Group"},
	{_command_first_tool + 14, "\nPlace Model Animation"},
	{_command_first_tool + 15, "\nReflection Painting"},

	{IDS_NO_WINDOW_SYSTEM, "Drevlund needs a window system and could not reach one. Set DISPLAY or WAYLAND_DISPLAY, or start the editor under xvfb-run."},
	{IDS_NO_SCREEN, "The window system offers no screen on which the editor's windows could be shown."},
	{IDS_NO_16_BIT_IMAGES, "The window system cannot draw the 16-bit images in which the 3D view is drawn."},
};

// Both ends of the range belong to it, so a difference of 15 means 16 commands, offsets 0 to 15,
// one for each palette button. The check covers the command numbers and not the rows above: a row
// left out still compiles, so a new tool needs its string added by hand.
static_assert(_command_last_tool - _command_first_tool == 15, "one string per palette command");

// The tool options bar: the per-tool lists are made over the placeholder.
static const dialog_control_row tool_options_bar_controls[] = {
	{IDC_TOOL_OPTIONS_LABEL, _control_static_text, TOOL_OPTIONS_LABEL_TEXT, 4, 9, 56, 8, 0, 0},
	{IDC_TOOL_OPTIONS_PLACEHOLDER, _control_drop_down_list, nullptr, 62, 6, 130, 120, _control_hidden, 0},
};

// The map actions window: actions on the left, the action's parameters at
// the top right and the parameter's elements below them. The window lays the
// controls out again whenever it is resized.
static const dialog_control_row map_actions_controls[] = {
	{IDC_MAP_ACTIONS_GROUP, _control_group_box, MAP_ACTIONS_TITLE, 5, 5, 210, 220, 0, 0},
	{IDC_MAP_ACTIONS_LIST, _control_list_box_multiple, nullptr, 10, 15, 200, 165, 0, 0},
	{IDC_MAP_ACTIONS_ADD, _control_button, "Добавить...", 10, 185, 63, 14, 0, 0},
	{IDC_MAP_ACTIONS_DELETE, _control_button, "Удалить", 78, 185, 63, 14, 0, 0},
	{IDC_MAP_ACTIONS_EDIT, _control_button, "Изменить...", 146, 185, 64, 14, 0, 0},
	{IDC_MAP_ACTIONS_MOVE_UP, _control_icon_button, nullptr, 10, 205, 29, 14, 0, IDI_MOVE_UP},
	{IDC_MAP_ACTIONS_MOVE_DOWN, _control_icon_button, nullptr, 44, 205, 29, 14, 0, IDI_MOVE_DOWN},
	{IDC_MAP_ACTIONS_DUPLICATE, _control_button, "Дубликат...", 78, 205, 63, 14, 0, 0},
	{IDC_MAP_ACTIONS_INDENT, _control_icon_button, nullptr, 146, 205, 29, 14, 0, IDI_INDENT},
	{IDC_MAP_ACTIONS_OUTDENT, _control_icon_button, nullptr, 180, 205, 30, 14, 0, IDI_OUTDENT},

	{IDC_MAP_ACTIONS_PARAMETERS_GROUP, _control_group_box, "Параметры", 220, 5, 215, 107, 0, 0},
	{IDC_MAP_ACTIONS_PARAMETER_LIST, _control_list_box, nullptr, 225, 15, 205, 43, 0, 0},
	{IDC_MAP_ACTIONS_ADD_PARAMETER, _control_button, "Добавить...", 225, 93, 47, 14, 0, 0},
	{IDC_MAP_ACTIONS_DELETE_PARAMETER, _control_button, "Удалить", 277, 93, 47, 14, 0, 0},
	{IDC_MAP_ACTIONS_EDIT_PARAMETER, _control_button, "Изменить...", 329, 93, 47, 14, 0, 0},
	{IDC_MAP_ACTIONS_CUSTOM_PARAMETER, _control_button, "Обычное...", 381, 93, 49, 14, 0, 0},
	{IDC_MAP_ACTIONS_DESCRIPTION_GROUP, _control_group_box, "Описание", 225, 60, 205, 30, 0, 0},
	{IDC_MAP_ACTIONS_DESCRIPTION, _control_static_text, "If you can read this, you've got too much time on your hands.", 230, 69, 195, 18, 0, 0},

	{IDC_MAP_ACTIONS_ELEMENTS_GROUP, _control_group_box, "Элементы", 220, 117, 215, 108, 0, 0},
	{IDC_MAP_ACTIONS_ELEMENT_LIST, _control_list_box, nullptr, 225, 127, 205, 73, 0, 0},
	{IDC_MAP_ACTIONS_ADD_ELEMENT, _control_button, "Добавить...", 225, 205, 65, 14, 0, 0},
	{IDC_MAP_ACTIONS_DELETE_ELEMENT, _control_button, "Удалить", 295, 205, 65, 14, 0, 0},
	{IDC_MAP_ACTIONS_EDIT_ELEMENT, _control_button, "Изменить...", 365, 205, 65, 14, 0, 0},
};

// The tag picker and the tag namer: their captions are the prompts.
static const dialog_control_row tag_picker_controls[] = {
	{IDC_TAG_LIST, _control_list_box, nullptr, 7, 7, 150, 130, 0, 0},
	{IDOK, _control_button, "OK", 165, 7, 50, 14, _control_disabled, 0},
	{IDCANCEL, _control_button, "Cancel", 165, 24, 50, 14, 0, 0},
};

// Uses the same list identifier as the tag picker, but here the list starts disabled and the name
// is typed in the edit field above it. OK starts enabled, unlike the picker's. The list is
// shortened to make room for the field and still ends level with the picker's: 26 + 111 and 7 +
// 130 both give 137, which leaves 7 units to the bottom of the 144-unit template.
static const dialog_control_row tag_namer_controls[] = {
	{IDC_TAG_NAME, _control_edit, nullptr, 7, 7, 150, 14, 0, 0},
	{IDC_TAG_LIST, _control_list_box, nullptr, 7, 26, 150, 111, _control_disabled, 0},
	{IDOK, _control_button, "OK", 165, 7, 50, 14, 0, 0},
	{IDCANCEL, _control_button, "Cancel", 165, 24, 50, 14, 0, 0},
};

// The marker palette dialog: its caption names the type.
static const dialog_control_row marker_palette_controls[] = {
	{IDC_MARKER_PALETTE_LIST, _control_list_view_report, nullptr, 7, 7, 286, 140, 0, 0},
	{IDC_MARKER_PALETTE_ADD, _control_button, "&Добавить...", 7, 153, 60, 14, 0, 0},
	{IDC_MARKER_PALETTE_DELETE, _control_button, "Удалить", 72, 153, 60, 14, _control_disabled, 0},
	{IDC_MARKER_PALETTE_EDIT, _control_button, "&Изменить", 137, 153, 60, 14, _control_disabled, 0},
	{IDOK, _control_button, "Закрыть", 233, 153, 60, 14, 0, 0},
};

// The palette entry dialog: four sections one above the other, which the
// dialog removes by type (PALETTE_ENTRY_SECTIONS in MarkerPaletteDlg.cpp
// gives their extents).
static const dialog_control_row palette_entry_controls[] = {
	{IDC_ENTRY_TAG_LABEL, _control_static_text, "Таг:", 7, 9, 40, 8, 0, 0},
	{IDC_ENTRY_TAG, _control_drop_down_list, nullptr, 50, 7, 150, 120, 0, 0},
	{IDC_ENTRY_TEAM_LABEL, _control_static_text, "Команда:", 7, 29, 40, 8, 0, 0},
	{IDC_ENTRY_TEAM, _control_edit, nullptr, 50, 27, 50, 14, 0, 0},
	{IDC_ENTRY_FIRST_OPTION + 0, _control_check_box, "Неконтролируем", 7, 47, 100, 10, 0, 0},
	{IDC_ENTRY_FIRST_OPTION + 1, _control_check_box, "Может быть продан", 7, 59, 100, 10, 0, 0},
	{IDC_ENTRY_FIRST_OPTION + 2, _control_check_box, "Может быть ветераном", 7, 71, 100, 10, 0, 0},
	{IDC_ENTRY_FIRST_OPTION + 3, _control_check_box, "Должен быть ветераном", 110, 47, 100, 10, 0, 0},
	{IDC_ENTRY_FIRST_OPTION + 4, _control_check_box, "Дикая природа", 110, 59, 100, 10, 0, 0},
	{IDC_ENTRY_HUNT_TARGET, _control_check_box, "Цель охоты", 110, 71, 100, 10, 0, 0},
	{IDC_ENTRY_NETGAME_LABEL, _control_static_text, "Появляется в сетевой:", 7, 87, 150, 8, 0, 0},
	{IDC_ENTRY_NETGAME_LIST, _control_list_box, nullptr, 7, 97, 150, 80, 0, 0},
	{IDC_ENTRY_NETGAME_ALL, _control_button, "Все", 162, 97, 48, 14, 0, 0},
	{IDC_ENTRY_NETGAME_NONE, _control_button, "Нет", 162, 114, 48, 14, 0, 0},
	{IDC_ENTRY_NETGAME_INVERT, _control_button, "Инверт", 162, 131, 48, 14, 0, 0},
	{IDOK, _control_button, "OK", 105, 185, 50, 14, 0, 0},
	{IDCANCEL, _control_button, "Cancel", 160, 185, 50, 14, 0, 0},
};

// The marker dialog: the value fields between the difficulty and the boxes
// are removed when several markers are edited at once.
static const dialog_control_row marker_controls[] = {
	{IDC_MARKER_DIFFICULTY_LABEL, _control_static_text, "Сложность:", 7, 9, 50, 8, 0, 0},
	{IDC_MARKER_DIFFICULTY, _control_drop_down_list, nullptr, 60, 7, 100, 80, 0, 0},
	{IDC_MARKER_I_LABEL, _control_static_text, "I:", 7, 27, 12, 8, 0, 0},
	{IDC_MARKER_I, _control_edit, nullptr, 20, 25, 45, 14, 0, 0},
	{IDC_MARKER_J_LABEL, _control_static_text, "J:", 72, 27, 12, 8, 0, 0},
	{IDC_MARKER_J, _control_edit, nullptr, 85, 25, 45, 14, 0, 0},
	{IDC_MARKER_K_LABEL, _control_static_text, "K:", 137, 27, 12, 8, 0, 0},
	{IDC_MARKER_K, _control_edit, nullptr, 150, 25, 45, 14, 0, 0},
	{IDC_MARKER_Z_LABEL, _control_static_text, "Z:", 7, 45, 12, 8, 0, 0},
	{IDC_MARKER_Z, _control_edit, nullptr, 20, 43, 45, 14, 0, 0},
	{IDC_MARKER_FACING_LABEL, _control_static_text, "Отклонение:", 72, 45, 45, 8, 0, 0},
	{IDC_MARKER_FACING, _control_edit, nullptr, 120, 43, 45, 14, 0, 0},
	{IDC_MARKER_TILT_LABEL, _control_static_text, "Высота:", 7, 63, 45, 8, 0, 0},
	{IDC_MARKER_TILT, _control_edit, nullptr, 55, 61, 45, 14, 0, 0},
	{IDC_MARKER_FIRST_FLAG + 0, _control_three_state_check_box, "Невидим", 7, 82, 100, 10, 0, 0},
	{IDC_MARKER_FIRST_FLAG + 1, _control_three_state_check_box, "Каменный", 7, 94, 100, 10, 0, 0},
	{IDC_MARKER_FIRST_FLAG + 2, _control_three_state_check_box, "Взрывается сразу", 7, 106, 100, 10, 0, 0},
	{IDC_MARKER_FIRST_FLAG + 3, _control_three_state_check_box, "Наблюдатель", 7, 118, 100, 10, 0, 0},
	{IDC_MARKER_FIRST_FLAG + 4, _control_three_state_check_box, "Цель сетевой игры", 7, 130, 100, 10, 0, 0},
	{IDC_MARKER_FIRST_FLAG + 5, _control_three_state_check_box, "Возраждается", 110, 82, 105, 10, 0, 0},
	{IDC_MARKER_FIRST_FLAG + 6, _control_three_state_check_box, "Возраждается от Скрипта", 110, 94, 105, 10, 0, 0},
	{IDC_MARKER_FIRST_FLAG + 7, _control_three_state_check_box, "Возр-тся на месте смерти", 110, 106, 105, 10, 0, 0},
	{IDC_MARKER_USES_APPEARANCE, _control_three_state_check_box, "Используется появление", 110, 118, 105, 10, 0, 0},
	{IDOK, _control_button, "OK", 110, 146, 50, 14, 0, 0},
	{IDCANCEL, _control_button, "Cancel", 165, 146, 50, 14, 0, 0},
};

// Each row ties a dialog's number, caption, size and frame kind to its control rows. The pointer
// and ROW_COUNT must name the same array, or the count would not match the rows behind the
// pointer. A size has to enclose the controls plus a margin, so moving the lowest or rightmost
// control means changing it too: in the marker dialog OK ends at 146 + 14 = 160, and a margin of 7
// gives 167. The tool options bar takes its size from shared constants because its constructor
// fixes the window to the same two values.
static const dialog_template dialog_templates[] = {
	{IDD_MARKER_PALETTE, "", 300, 174, _dialog_modal_captioned_popup, marker_palette_controls, ROW_COUNT(marker_palette_controls)},
	{IDD_PALETTE_ENTRY, "Выберите маркер палитры", 217, 206, _dialog_modal_captioned_popup, palette_entry_controls,
		ROW_COUNT(palette_entry_controls)},
	{IDD_MARKER, "Редактировать маркер", 222, 167, _dialog_modal_captioned_popup, marker_controls, ROW_COUNT(marker_controls)},
	{IDD_TAG_PICKER, "", 222, 144, _dialog_modal_captioned_popup, tag_picker_controls, ROW_COUNT(tag_picker_controls)},
	{IDD_TAG_NAMER, "", 222, 144, _dialog_modal_captioned_popup, tag_namer_controls, ROW_COUNT(tag_namer_controls)},
	{IDD_TOOL_OPTIONS_BAR, "Tool Options", TOOL_OPTIONS_BAR_WIDTH_DLU, TOOL_OPTIONS_BAR_HEIGHT_DLU, _dialog_modeless_captioned_popup,
		tool_options_bar_controls, ROW_COUNT(tool_options_bar_controls)},
	{IDD_MAP_ACTIONS, MAP_ACTIONS_TITLE, 440, 230, _dialog_modeless_captioned_popup,
		map_actions_controls, ROW_COUNT(map_actions_controls)},
};

// The last field of an icon button's control row names one of these numbers, so a new icon button
// needs a row here as well. The pictures are Qt's standard ones, which the widget style supplies,
// so their look follows the style and no image files are needed.
static const icon_resource icons[] = {
	{IDI_MOVE_UP, QStyle::SP_ArrowUp},
	{IDI_MOVE_DOWN, QStyle::SP_ArrowDown},
	{IDI_INDENT, QStyle::SP_ArrowRight},
	{IDI_OUTDENT, QStyle::SP_ArrowLeft},
};

// The shadow tool popup: the submesh under the cursor.
#define SHADOW_MAP "Тень карты"
// The headings are macros so that all rows of a group carry exactly the same text.
#define COLOR_MAP "Цвет карты"
#define VOLUME_MAP "Объем карты"
#define TERRAIN_MAP "Местность карты"

// The second field is the group heading, null for the five entries that stand outside a group.
// Captions repeat between groups, so only the command number tells them apart: "Импорт..." is
// 32875 for the shadow map but 32877 for the colour map. The numbers run without a gap from 32870
// to 32884, and the rows of one group stand next to each other.
static const command_menu_row shadow_tool_popup_rows[] = {
	{nullptr, nullptr, "Защищено", 32870, nullptr},
	{nullptr, nullptr, "Нет теней", 32871, nullptr},
	{nullptr, nullptr, "Стандартный свет", 32872, nullptr},
	{nullptr, nullptr, "Добавить Mesh шейдеры", 32873, nullptr},
	{nullptr, nullptr, "Добавить Модель шейдеры", 32874, nullptr},
	{nullptr, SHADOW_MAP, "Импорт...", 32875, nullptr},
	{nullptr, SHADOW_MAP, "Экспорт...", 32876, nullptr},
	{nullptr, COLOR_MAP, "Импорт...", 32877, nullptr},
	{nullptr, COLOR_MAP, "Экспорт...", 32878, nullptr},
	{nullptr, VOLUME_MAP, "Импорт...", 32879, nullptr},
	{nullptr, VOLUME_MAP, "Экспорт...", 32880, nullptr},
	{nullptr, VOLUME_MAP, "Импорт уровня воды...", 32881, nullptr},
	{nullptr, VOLUME_MAP, "Экспорт уровня воды...", 32882, nullptr},
	{nullptr, TERRAIN_MAP, "Импорт...", 32883, nullptr},
	{nullptr, TERRAIN_MAP, "Экспорт...", 32884, nullptr},
};

// The main menu's row count is defined in another file, so the menu entries
// are filled when the tables are asked for.
static menu_resource_entry menus[2];
// An accelerator table has the same entry type as a menu because it is read from menu rows.
// Another table needs a larger array here and an assignment in drevlund_resource_tables.
static menu_resource_entry accelerators[1];

// Holds the addresses and lengths of the arrays, not copies, so entries filled in later show
// through it without any change to the record. The lengths come from the array sizes: the record
// reports two menus and one accelerator table even while those entries are still zero.
static resource_tables tables = {
	string_table, ROW_COUNT(string_table),
	dialog_templates, ROW_COUNT(dialog_templates),
	icons, ROW_COUNT(icons),
	menus, ROW_COUNT(menus),
	accelerators, ROW_COUNT(accelerators),
};

// Fills the entries at run time because the main menu's row count has its value in another file,
// and the order in which C++ initialises variables of different files is not fixed. A repeated
// call writes the same values again and returns the same pointer.
const resource_tables *drevlund_resource_tables(void)
{
	// The main menu's rows carry its accelerators, so table 130 reads the same rows.
	menus[0] = {IDR_MAINFRAME_MENU, nullptr, main_menu_rows, main_menu_row_count};
	// These rows are defined above, so their count can be taken from the array itself, here 15.
	menus[1] = {IDR_SHADOW_TOOL_POPUP, "Теневой инструмент", shadow_tool_popup_rows, ROW_COUNT(shadow_tool_popup_rows)};
	// A row added to the main menu therefore needs no change here, since both entries take the
	// count from main_menu_row_count.
	accelerators[0] = {IDR_MAINFRAME_ACCELERATORS, nullptr, main_menu_rows, main_menu_row_count};
	// The record is static and lasts for the whole run; the caller must not free it.
	return &tables;
}

// Has to run before the windows are built: CToolOptionsBar builds itself from its template and
// CToolsPalette reads its tooltips in their constructors.
void drevlund_resources_install(void)
{
	// Goes through the function instead of passing the record directly, since otherwise the menu
	// and accelerator entries could still be empty.
	resource_tables_install(drevlund_resource_tables());
}
