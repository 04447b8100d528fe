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
