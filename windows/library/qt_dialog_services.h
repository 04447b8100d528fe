// qt_dialog_services.h: the message boxes and file dialogs of the engine and
// the editor, shown as Qt dialogs.
#pragma once

class QWidget;

// Installs the Qt boxes and file dialogs; screen_window is the owner of boxes
// "owned by the 3D view" (it may be hidden, or null for no owner).
void qt_dialog_services_install(QWidget *(*screen_window)(void));

// Whether a person can see the windows: not on the offscreen and minimal
// platforms, where a box would wait for an answer that never comes (the
// headless boxes, lines on standard error, serve there).
bool window_system_has_a_viewer(void);

// The caption of a box whose caller gives none.
#define DEFAULT_MESSAGE_BOX_CAPTION "Drevlund"
