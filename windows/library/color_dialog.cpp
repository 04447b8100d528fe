// color_dialog.cpp: the colour dialog on QColorDialog.

#include "color_dialog.h"

#include <QColorDialog>

bool choose_color(QWidget *owner, uint8_t &red, uint8_t &green, uint8_t &blue, const char *title)
{
	QColorDialog dialog(QColor(red, green, blue), owner);
	// The widget dialog looks the same everywhere and can be driven in tests.
	dialog.setOption(QColorDialog::DontUseNativeDialog, true);
	if (title) dialog.setWindowTitle(QString::fromUtf8(title));
	dialog.setModal(true);
	if (dialog.exec() != QDialog::Accepted) return false;

	QColor chosen = dialog.selectedColor();
	if (!chosen.isValid()) return false;
	red = static_cast<uint8_t>(chosen.red());
	green = static_cast<uint8_t>(chosen.green());
	blue = static_cast<uint8_t>(chosen.blue());
	return true;
}
