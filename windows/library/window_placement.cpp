// window_placement.cpp: normal rectangles, moves and the maximised state.

#include "window_placement.h"

#include <QWidget>

window_placement window_get_placement(const QWidget *window)
{
	window_placement placement = {};
	// normalGeometry() is the restored rectangle while the window is
	// maximised and the current one otherwise.
	placement.normal = window->normalGeometry();
	if (placement.normal.isEmpty()) placement.normal = window->geometry();
	// A hidden window that will come back maximised counts as maximised.
	placement.maximized = window->isMaximized();
	return placement;
}

void window_move(QWidget *window, const QPoint &position, const QSize &size)
{
	// A negative side is no more a size than a zero one.
	QSize new_size = (size.width() > 0 && size.height() > 0) ? size : window->size();
	window->setGeometry(QRect(position, new_size));
	window->raise();
}

void window_show_maximized(QWidget *window)
{
	window->showMaximized();
}
