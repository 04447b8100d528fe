// dialog_units.h: dialog templates give their sizes in dialog units, a
// quarter of the dialog font's average character width across and an eighth
// of its height down.
#pragma once

#include <QSize>

class QFont;

QSize dialog_units_to_pixels(const QFont &font, int width_units, int height_units);
