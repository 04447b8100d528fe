// color_dialog.h: the platform's colour dialog, modal, with a title of the
// caller's choosing.
#pragma once

#include <cstdint>

class QWidget;

// Opens the colour dialog on red, green and blue; on OK stores the chosen
// colour there and answers true, on Cancel leaves them as they were and
// answers false. A null title keeps the dialog's own.
bool choose_color(QWidget *owner, uint8_t &red, uint8_t &green, uint8_t &blue, const char *title = nullptr);
