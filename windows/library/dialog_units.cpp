// dialog_units.cpp: dialog units to pixels.

#include "dialog_units.h"

#include <QFontMetrics>

QSize dialog_units_to_pixels(const QFont &font, int width_units, int height_units)
{
	QFontMetrics metrics(font);
	int base_width = metrics.averageCharWidth();
	int base_height = metrics.height();
	if (base_width <= 0) base_width = 6;
	if (base_height <= 0) base_height = 13;
	// Rounded to the nearest pixel, as the platform's own conversion does.
	return QSize((width_units * base_width + 2) / 4, (height_units * base_height + 4) / 8);
}
