// window_placement.h: a top-level window's normal (restored) rectangle and
// whether it is shown maximised.
//
// Rectangles are those of the client area in screen coordinates: Qt reports
// and sets them the same way before and after a window is shown and whatever
// frame the window manager draws, so a rectangle that is saved comes back
// exactly.
#pragma once

#include <QRect>

class QWidget;

struct window_placement
{
	QRect normal;
	bool maximized;
};

window_placement window_get_placement(const QWidget *window);

// Moves the window to position and brings it to the top of the z-order; the
// size changes only when both sides of size are above zero.
void window_move(QWidget *window, const QPoint &position, const QSize &size);

// Shows the window maximised over its current normal rectangle.
void window_show_maximized(QWidget *window);
