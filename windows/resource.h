// resource.h: the numbers of the editor's resources, controls and child
// windows. The windows are built in code from these numbers; the numbers
// themselves stay as the tag store's documentation and the commands know them.
#pragma once

enum
{
	IDR_MAINFRAME_MENU = 129,      // the main menu of the 3D view
	IDR_MAINFRAME_ACCELERATORS = 130,
	IDR_TOOLS_PALETTE = 132,       // the sixteen tool buttons
	IDD_TOOL_OPTIONS_BAR = 138,    // "sceneryWindow"
	IDR_SHADOW_TOOL_POPUP = 158,   // "Теневой инструмент"
	IDD_MAP_ACTIONS = 161,         // "Действия Карты"

	IDC_TOOL_OPTIONS_LABEL = 1001,
	IDC_TOOL_OPTIONS_PLACEHOLDER = 10000,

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
