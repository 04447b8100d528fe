// resource.h: the numbers of the editor's resources, controls and child
// windows. The tables behind them (strings, dialog templates, icons, menus)
// are in drevlund_resources.cpp; the windows are built from those tables.
#pragma once

enum
{
	IDR_MAINFRAME_MENU = 129,      // the main menu of the 3D view
	IDR_MAINFRAME_ACCELERATORS = 130,
	IDD_TAG_PICKER = 131,          // chooses a tag of one group
	IDR_TOOLS_PALETTE = 132,       // the sixteen tool buttons
	IDD_TOOL_OPTIONS_BAR = 138,    // "sceneryWindow"
	IDD_MARKER_PALETTE = 146,      // the palette entries of one marker type
	IDD_MARKER = 147,              // "Редактировать маркер"
	IDD_PALETTE_ENTRY = 159,       // "Выберите маркер палитры"
	IDD_TAG_NAMER = 148,           // names a new tag of one group
	IDR_SHADOW_TOOL_POPUP = 158,   // "Теневой инструмент"
	IDD_MAP_ACTIONS = 161,         // "Действия Карты"

	IDI_MOVE_UP = 162,             // the map actions window's small buttons
	IDI_MOVE_DOWN = 164,
	IDI_INDENT = 165,
	IDI_OUTDENT = 166,

	// The display probe's messages (strings).
	IDS_NO_WINDOW_SYSTEM = 201,
	IDS_NO_SCREEN = 202,
	IDS_NO_16_BIT_IMAGES = 203,

	IDOK = 1,
	IDCANCEL = 2,
	IDC_TAG_LIST = 1000,           // the pickers' list of names
	IDC_TAG_NAME = 1004,           // the namer's edit box
	IDC_TOOL_OPTIONS_LABEL = 1001,
	IDC_TOOL_OPTIONS_PLACEHOLDER = 10000,

	// The map actions window (dialog 161).
	IDC_MAP_ACTIONS_PARAMETERS_GROUP = 1080,
	IDC_MAP_ACTIONS_ELEMENTS_GROUP = 1081,
	IDC_MAP_ACTIONS_LIST = 1082,
	IDC_MAP_ACTIONS_ADD = 1083,
	IDC_MAP_ACTIONS_DUPLICATE = 1084,
	IDC_MAP_ACTIONS_EDIT = 1085,
	IDC_MAP_ACTIONS_DELETE = 1086,
	IDC_MAP_ACTIONS_MOVE_UP = 1087,
	IDC_MAP_ACTIONS_MOVE_DOWN = 1088,
	IDC_MAP_ACTIONS_PARAMETER_LIST = 1089,
	IDC_MAP_ACTIONS_ADD_PARAMETER = 1090,
	IDC_MAP_ACTIONS_CUSTOM_PARAMETER = 1091,
	IDC_MAP_ACTIONS_EDIT_PARAMETER = 1092,
	IDC_MAP_ACTIONS_DELETE_PARAMETER = 1093,
	IDC_MAP_ACTIONS_ELEMENT_LIST = 1094,
	IDC_MAP_ACTIONS_ADD_ELEMENT = 1095,
	IDC_MAP_ACTIONS_EDIT_ELEMENT = 1096,
	IDC_MAP_ACTIONS_DELETE_ELEMENT = 1097,
	IDC_MAP_ACTIONS_INDENT = 1098,
	IDC_MAP_ACTIONS_OUTDENT = 1099,
	IDC_MAP_ACTIONS_DESCRIPTION = 1100,
	IDC_MAP_ACTIONS_DESCRIPTION_GROUP = 1101,
	IDC_MAP_ACTIONS_GROUP = 1110,

	// The marker palette dialog (146).
	IDC_MARKER_PALETTE_ADD = 1012,
	IDC_MARKER_PALETTE_DELETE = 1013,
	IDC_MARKER_PALETTE_EDIT = 1014,
	IDC_MARKER_PALETTE_LIST = 1015,

	// The marker dialog (147): the value fields, their labels, the boxes.
	IDC_MARKER_I = 1016,
	IDC_MARKER_DIFFICULTY = 1017,
	IDC_MARKER_J = 1018,
	IDC_MARKER_K = 1019,
	IDC_MARKER_Z = 1020,
	IDC_MARKER_FACING = 1021,
	IDC_MARKER_TILT = 1022,
	IDC_MARKER_FIRST_FLAG = 1023,   // 1023 … 1030: flags 0 … 7
	IDC_MARKER_USES_APPEARANCE = 1037, // flag 8
	IDC_MARKER_DIFFICULTY_LABEL = 1216,
	IDC_MARKER_I_LABEL = 1217,
	IDC_MARKER_J_LABEL = 1218,
	IDC_MARKER_K_LABEL = 1219,
	IDC_MARKER_Z_LABEL = 1220,
	IDC_MARKER_FACING_LABEL = 1221,
	IDC_MARKER_TILT_LABEL = 1222,

	// The palette entry dialog (159).
	IDC_ENTRY_TAG = 1066,
	IDC_ENTRY_TAG_LABEL = 1067,
	IDC_ENTRY_TEAM = 1068,
	IDC_ENTRY_TEAM_LABEL = 1069,
	IDC_ENTRY_FIRST_OPTION = 1070,  // 1070 … 1074: unit options 0 … 4
	IDC_ENTRY_HUNT_TARGET = 1104,   // unit option 5
	IDC_ENTRY_NETGAME_LABEL = 1105,
	IDC_ENTRY_NETGAME_LIST = 1107,
	IDC_ENTRY_NETGAME_ALL = 1109,
	IDC_ENTRY_NETGAME_NONE = 1110,
	IDC_ENTRY_NETGAME_INVERT = 1111,

	ID_TOOLS_PALETTE_BAR = 666,    // child identifier of the palette's tool bar
};

// Size of the tool options bar's template, in dialog units.
enum
{
	TOOL_OPTIONS_BAR_WIDTH_DLU = 197,
	TOOL_OPTIONS_BAR_HEIGHT_DLU = 26,
};

#define TOOL_OPTIONS_LABEL_TEXT "Ваша метка:"
#define OVERHEAD_VIEW_TITLE "Overhead View"
#define TERRAIN_TYPES_TITLE "Terrain Types"
#define MAP_ACTIONS_TITLE "Действия Карты"
