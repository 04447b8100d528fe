// window_positions.h: where the six editor windows stand, kept in the
// profile's "Window Positions" section. Each key is a window's stem followed
// by "X", "Y", "Width", "Height" or "Maximized"; the default is used for a
// key that is absent.
#pragma once

#include "window_set.h"

class profile_settings;
class QWidget;

#define WINDOW_POSITIONS_SECTION "Window Positions"

struct window_position_row
{
	const char *stem;
	bool size_stored;
	int default_x;
	int default_y;
	int default_width; // rows with size: 0 keeps the window's own size
	int default_height;
};

extern const window_position_row window_position_table[NUMBER_OF_EDITOR_WINDOWS];

// For each row in order: moves the window to (X, Y) and brings it to the
// top; for rows with size, sets the size when both Width and Height are
// above zero and then shows it maximised when "Maximized" is non-zero (a
// hidden window becomes maximised when it is next shown). Null windows are
// skipped.
void window_positions_restore(const profile_settings &profile, QWidget *const windows[NUMBER_OF_EDITOR_WINDOWS]);

// For each row in order: writes the normal (restored) rectangle's X and Y;
// for rows with size also Width, Height and whether the window is maximised.
// Returns false when the settings could not be written.
bool window_positions_save(profile_settings &profile, QWidget *const windows[NUMBER_OF_EDITOR_WINDOWS]);
