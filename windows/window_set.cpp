// window_set.cpp: the editor's windows.

#include "window_set.h"

#include "error_manager.h"

#include <QPointer>
#include <QWidget>

// Keeps the editor's windows by number and gives the editor core operations on them. The service
// functions turn a number into a widget and pass it to the matching window function, which accepts
// null for a window not yet created. The pointers do not own the widgets and become null by
// themselves when a widget is destroyed.
static QPointer<QWidget> windows[NUMBER_OF_EDITOR_WINDOWS];

QWidget *editor_window_get(editor_window which)
{
	if (!VCHECK(which >= 0 && which < NUMBER_OF_EDITOR_WINDOWS)) return nullptr;
	return windows[which];
}

void editor_window_set(editor_window which, QWidget *window)
{
	if (!VCHECK(which >= 0 && which < NUMBER_OF_EDITOR_WINDOWS)) return;
	windows[which] = window;
}

void editor_window_show(QWidget *window)
{
	if (!window || window->isVisible()) return;
	// The old value is put back after showing, so later shows by other code activate the window or
	// not as before.
	bool was_set = window->testAttribute(Qt::WA_ShowWithoutActivating);
	window->setAttribute(Qt::WA_ShowWithoutActivating, true);
	window->show();
	window->setAttribute(Qt::WA_ShowWithoutActivating, was_set);
}

void editor_window_hide(QWidget *window)
{
	if (window && window->isVisible()) window->hide();
}

void editor_window_bring_back(QWidget *window)
{
	if (!window) return;
	editor_window_show(window);
	// Showing normally restores a minimised or maximised window and
	// activates it.
	window->showNormal();
	window->raise();
	window->activateWindow();
}

void editor_set_caption(const char *caption)
{
	// A null caption clears the titles.
	QString text = QString::fromUtf8(caption ? caption : "");
	if (QWidget *screen = windows[_screen_window]) screen->setWindowTitle(text);
	if (QWidget *overhead = windows[_overhead_window]) overhead->setWindowTitle(text);
}

static void service_show(editor_window which)
{
	editor_window_show(editor_window_get(which));
}

static void service_hide(editor_window which)
{
	editor_window_hide(editor_window_get(which));
}

static void service_bring_back(editor_window which)
{
	editor_window_bring_back(editor_window_get(which));
}

void editor_window_services_install(bool install)
{
	// Static because the core is handed its address, which must stay valid after this function
	// returns.
	static const editor_window_services services = {service_show, service_hide, service_bring_back, editor_set_caption};
	editor_windows_install(install ? &services : nullptr);
}
