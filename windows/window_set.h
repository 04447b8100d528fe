// window_set.h: the six top-level windows of the editor, kept for the
// editor core, and what it does with them: show, hide and the caption.
#pragma once

#include "editor_windows.h"

class QWidget;

QWidget *editor_window_get(editor_window which); // null until created
void editor_window_set(editor_window which, QWidget *window);

// If the window is hidden, shows it without activating it.
void editor_window_show(QWidget *window);
// If the window is visible, hides it.
void editor_window_hide(QWidget *window);
// The "&Окна" commands: show without activation, then show normally
// (restored from minimised or maximised, and active).
void editor_window_bring_back(QWidget *window);

// Sets the caption of the 3D view and of the overhead view together.
void editor_set_caption(const char *caption);

// Gives the editor core the operations above, or takes them away.
void editor_window_services_install(bool install);
