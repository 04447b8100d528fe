// window_positions.cpp: restoring and saving the window positions.

#include "window_positions.h"

#include "library/profile_settings.h"
#include "library/window_placement.h"

#include <QString>
#include <QWidget>

// Moves window places between the profile and the widgets. Restoring and saving walk this table
// and the caller's array with the same index, so the rows must stay in the order of that array.
// The stems form the profile keys, so changing one makes positions saved under the old stem go
// unread.
const window_position_row window_position_table[NUMBER_OF_EDITOR_WINDOWS] = {
	{"screenWindow", true, 200, 50, 640, 480},
	{"overheadWindow", false, 640, 50, 0, 0},
	{"toolsWindow", false, 0, 480, 0, 0},
	{"mapActionsWindow", true, 0, 320, 0, 0},
	{"sceneryWindow", false, 640, 0, 0, 0},
	{"terrainWindow", false, 640, 50, 0, 0},
};

// The screenWindow row with "X" gives the key "screenWindowX".
static QString key(const window_position_row &row, const char *suffix)
{
	return QString::fromUtf8(row.stem) + QString::fromUtf8(suffix);
}

void window_positions_restore(const profile_settings &profile, QWidget *const windows[NUMBER_OF_EDITOR_WINDOWS])
{
	for (int index = 0; index < NUMBER_OF_EDITOR_WINDOWS; index++)
	{
		const window_position_row &row = window_position_table[index];
		QWidget *window = windows[index];
		if (!window) continue;

		QPoint position(profile.read_int(WINDOW_POSITIONS_SECTION, key(row, "X"), row.default_x),
			profile.read_int(WINDOW_POSITIONS_SECTION, key(row, "Y"), row.default_y));
		// Stays invalid for rows without a stored size, so those windows are only moved.
		QSize size;
		if (row.size_stored)
		{
			size = QSize(profile.read_int(WINDOW_POSITIONS_SECTION, key(row, "Width"), row.default_width),
				profile.read_int(WINDOW_POSITIONS_SECTION, key(row, "Height"), row.default_height));
		}
		// Placement comes before maximising, so that the window has a normal rectangle to go back
		// to.
		window_move(window, position, size);

		if (row.size_stored && profile.read_int(WINDOW_POSITIONS_SECTION, key(row, "Maximized"), 0) != 0)
		{
			if (window->isVisible()) window_show_maximized(window);
			else window->setWindowState(window->windowState() | Qt::WindowMaximized);
		}
	}
}

bool window_positions_save(profile_settings &profile, QWidget *const windows[NUMBER_OF_EDITOR_WINDOWS])
{
	for (int index = 0; index < NUMBER_OF_EDITOR_WINDOWS; index++)
	{
		const window_position_row &row = window_position_table[index];
		QWidget *window = windows[index];
		// A missing window's keys are left as they were, so its last saved position survives.
		if (!window) continue;

		window_placement placement = window_get_placement(window);
		profile.write_int(WINDOW_POSITIONS_SECTION, key(row, "X"), placement.normal.left());
		profile.write_int(WINDOW_POSITIONS_SECTION, key(row, "Y"), placement.normal.top());
		if (row.size_stored)
		{
			profile.write_int(WINDOW_POSITIONS_SECTION, key(row, "Width"), placement.normal.width());
			profile.write_int(WINDOW_POSITIONS_SECTION, key(row, "Height"), placement.normal.height());
			profile.write_int(WINDOW_POSITIONS_SECTION, key(row, "Maximized"), placement.maximized ? 1 : 0);
		}
	}
	// One flush after the loop covers all rows, and its result is the only failure reported.
	return profile.flush();
}
