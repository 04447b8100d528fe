// shadow_tool_windows.h: the windows of the lighting commands: the Submesh
// tool's popup menu at the cursor and the progress dialog of whole-map
// lighting.
#pragma once

class CDrevlundFrameWnd;
class QMenu;

// Installs both for the frame (its 3D view places the menu); null uninstalls.
void shadow_tool_windows_install(CDrevlundFrameWnd *frame, QMenu *popup);
