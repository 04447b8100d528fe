// main_menu.cpp: the rows of the main menu. Its texts are Russian and are
// shown as written here.

#include "main_menu.h"

#include "drevlund_commands.h"

// Holds the main menu as one flat table, with no code that runs. Each row names its menu, an
// optional submenu, the item's text, its command number and an optional shortcut, so the tree of
// menus is spelled out by repeating titles from row to row. The macros keep those repeated titles
// identical, and rows of one menu or submenu stand next to each other in the order they are
// listed. Other code reaches the table through the array and its row count, which belong together.
#define FILE_MENU "&Файл"
#define EDIT_MENU "&Редактировать"
#define MAPS_MENU "&Карты"
// This title and the next have no ampersand, so unlike the other menu titles they mark no mnemonic
// letter.
#define MODELS_MENU "Модели"
#define MESH_MENU "Mesh"
#define SELECTED_MENU "&Выбранное"
#define WINDOWS_MENU "&Окна"

// Submenu titles, used only in the second column of the maps menu. Several of these submenus hold
// items with the same text, such as "Импорт...", so an item's text alone does not identify it; the
// command number does.
#define SHADOW_MAP "Тень карты"
#define COLOR_MAP "Цвет карты"
#define REFLECTION_MAP "Отражение карты"
#define VOLUME_MAP "Объем карты"
#define TERRAIN_MAP "Местность карты"

// A null second column puts the item directly in its menu; a null last column means no shortcut.
// The text after a tab is only a label, apart from the shortcut itself: the undo row shows
// "Ctrl-Z" but binds "Ctrl+Z", and the zoom-in row shows "+" but binds "=". When a shortcut
// changes, both columns need the change. The rows of the file menu have a shortcut but no tab
// label. A new row belongs beside the others of its menu and submenu, with the title macro rather
// than a retyped string.
const command_menu_row main_menu_rows[] = {
	{FILE_MENU, nullptr, "&Новая карта...", _command_new_map, "Ctrl+N"},
	{FILE_MENU, nullptr, "&Открыть карту...", _command_open_map, "Ctrl+O"},
	{FILE_MENU, nullptr, "&Закрыть карту", _command_close_map, "Ctrl+W"},
	{FILE_MENU, nullptr, "&Сохранить карту", _command_save_map, "Ctrl+S"},
	{FILE_MENU, nullptr, "&Выход", _command_exit, "Ctrl+Q"},

	{EDIT_MENU, nullptr, "&Аннулировать\tCtrl-Z", _command_undo, "Ctrl+Z"},
	{EDIT_MENU, nullptr, "&Вырезать\tCtrl-X", _command_cut, "Ctrl+X"},
	{EDIT_MENU, nullptr, "К&опировать\tCtrl-C", _command_copy, "Ctrl+C"},
	{EDIT_MENU, nullptr, "&Вставить\tCtrl-V", _command_paste, "Ctrl+V"},
	{EDIT_MENU, nullptr, "&Дубликат\tCtrl-D", _command_duplicate, "Ctrl+D"},
	{EDIT_MENU, nullptr, "&Посмотреть параметры...", _command_view_parameters, nullptr},
	{EDIT_MENU, nullptr, "&Параметры инструмента...", _command_tool_preferences, nullptr},

	{MAPS_MENU, SHADOW_MAP, "Снять защиту всех submeshes", _command_unprotect_all_submeshes, nullptr},
	{MAPS_MENU, SHADOW_MAP, "Нет теней", _command_no_shadows, nullptr},
	{MAPS_MENU, SHADOW_MAP, "Стандартный свет", _command_standard_light, nullptr},
	{MAPS_MENU, SHADOW_MAP, "Добавить mesh шейдеры", _command_add_mesh_shaders, nullptr},
	{MAPS_MENU, SHADOW_MAP, "Добавить model шейдеры", _command_add_model_shaders, nullptr},
	{MAPS_MENU, SHADOW_MAP, "Импорт...", _command_import_shadow_map, nullptr},
	{MAPS_MENU, SHADOW_MAP, "Экспорт...", _command_export_shadow_map, nullptr},
	{MAPS_MENU, SHADOW_MAP, "Посчитать тени моделей анимаций", _command_compute_model_animation_shadows, nullptr},
	{MAPS_MENU, SHADOW_MAP, "Убрать тени моделей анимаций", _command_remove_model_animation_shadows, nullptr},
	{MAPS_MENU, COLOR_MAP, "Импорт...", _command_import_color_map, nullptr},
	{MAPS_MENU, COLOR_MAP, "Экспорт...", _command_export_color_map, nullptr},
	{MAPS_MENU, REFLECTION_MAP, "Импорт...", _command_import_reflection_map, nullptr},
	{MAPS_MENU, REFLECTION_MAP, "Экспорт...", _command_export_reflection_map, nullptr},
	{MAPS_MENU, VOLUME_MAP, "Редактировать высоту...", _command_edit_height_range, nullptr},
	{MAPS_MENU, VOLUME_MAP, "Импорт...", _command_import_height_map, nullptr},
	{MAPS_MENU, VOLUME_MAP, "Экспорт...", _command_export_height_map, nullptr},
	{MAPS_MENU, VOLUME_MAP, "Импорт уровня воды...", _command_import_water_level_map, nullptr},
	{MAPS_MENU, VOLUME_MAP, "Экспорт уровня воды...", _command_export_water_level_map, nullptr},
	{MAPS_MENU, TERRAIN_MAP, "Импорт...", _command_import_terrain_map, nullptr},
	{MAPS_MENU, TERRAIN_MAP, "Экспорт...", _command_export_terrain_map, nullptr},

	{MODELS_MENU, nullptr, "Установить локацию модели...", _command_set_model_location, nullptr},

	{MESH_MENU, nullptr, "Ограниченный наблюдатель", _command_constrained_observer, nullptr},
	{MESH_MENU, nullptr, "Сбросить наблюдателя", _command_reset_observer, nullptr},
	{MESH_MENU, nullptr, "Установить высоту...", _command_set_height, nullptr},
	{MESH_MENU, nullptr, "Установить высоту к нулю", _command_set_height_to_zero, nullptr},
	{MESH_MENU, nullptr, "Установить высоту медиа...", _command_set_media_height, nullptr},
	{MESH_MENU, nullptr, "Установить высоту всех медиа...", _command_set_all_media_heights, nullptr},
	{MESH_MENU, nullptr, "Редактировать дрожание...", _command_edit_jitter, nullptr},
	{MESH_MENU, nullptr, "Дрожание выбранных вершин\tCtrl-J", _command_jitter_selected_vertices, "Ctrl+J"},
	{MESH_MENU, nullptr, "Редактировать край подъема mesh...", _command_edit_edge_rise, nullptr},
	{MESH_MENU, nullptr, "Поднять края mesh", _command_raise_mesh_edges, nullptr},
	{MESH_MENU, nullptr, "Сделать mesh края непроходимыми", _command_make_edges_impassable, nullptr},
	{MESH_MENU, nullptr, "Установить mesh параметры...", _command_set_mesh_parameters, nullptr},
	{MESH_MENU, nullptr, "Сдвиг сетки и маркеров...", _command_shift_grid_and_markers, nullptr},
	{MESH_MENU, nullptr, "Вычислить сетки LOD\tCtrl-R", _command_compute_lod_grids, "Ctrl+R"},
	{MESH_MENU, nullptr, "Экспорт Действия Карты...", _command_export_map_actions, nullptr},
	{MESH_MENU, nullptr, "Импорт Действия Карты...", _command_import_map_actions, nullptr},
	{MESH_MENU, nullptr, "Создать новый соединитель", _command_new_connector, nullptr},
	{MESH_MENU, nullptr, "Удалить соединитель из выбранного", _command_remove_connector_from_selection, nullptr},
	{MESH_MENU, nullptr, "Удалить все соединители", _command_remove_all_connectors, nullptr},
	{MESH_MENU, nullptr, "Mesh Лимит...", _command_mesh_limits, nullptr},

	{SELECTED_MENU, nullptr, "Редактировать маркер...", _command_edit_marker, nullptr},
	{SELECTED_MENU, nullptr, "Повернуть выбранное...", _command_rotate_selected, nullptr},
	{SELECTED_MENU, nullptr, "Создать Data Container...", _command_create_data_container, nullptr},
	{SELECTED_MENU, nullptr, "Создать Отряд...", _command_create_squad, nullptr},
	{SELECTED_MENU, nullptr, "Создать передвижение наблюдателя...", _command_create_observer_movement, nullptr},

	{WINDOWS_MENU, nullptr, "Визуальные", _command_show_3d_view, nullptr},
	{WINDOWS_MENU, nullptr, "Миникарта", _command_show_overhead_view, nullptr},
	{WINDOWS_MENU, nullptr, "Инструменты", _command_show_tools_palette, nullptr},
	{WINDOWS_MENU, nullptr, "Приблизить\t+", _command_zoom_in, "="},
	{WINDOWS_MENU, nullptr, "Отдалить\t-", _command_zoom_out, "-"},
};

// Computed here because the header declares the array without a size, so sizeof cannot be applied
// to it elsewhere. The size of the whole array over the size of one row gives the number of rows,
// now 63, and follows by itself when rows are added or removed. Both constants need the extern
// declarations from the header: a const at file scope would otherwise be private to this file.
const int main_menu_row_count = static_cast<int>(sizeof(main_menu_rows) / sizeof(main_menu_rows[0]));
