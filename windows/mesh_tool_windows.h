// mesh_tool_windows.h: the mesh tools as the windows see them: the 3D
// view's mouse and keys and the palette reach the tools, and the palette and
// the tool options bar follow the current tool and the map's palette.
#pragma once

class CDrevlundFrameWnd;

// Installs the tools' entry points and the window services for the frame;
// null takes them away.
void mesh_tool_windows_install(CDrevlundFrameWnd *frame);

// Fills every tool's list in the options bar from the open map's palette
// (disabled and empty for a type without entries) and selects each tool's
// position.
void mesh_tool_windows_rebuild_lists(void);
