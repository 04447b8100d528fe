// console.h: the console of the 3D view: the last lines printed (tool
// messages), drawn over the view; and its menu and edit line, closed when a
// game ends.
#pragma once

#include "../error_manager.h"

#include <cstdint>

enum
{
	MAXIMUM_CONSOLE_LINES = 16,
	MAXIMUM_CONSOLE_LINE_LENGTH = 127,
};

void console_start(void);
void console_new_map(void);
// Closes the menu and the edit line; the printed lines stay.
void console_dispose_map(void);

// Prints one line (longer ones are cut); the oldest line goes when full.
void console_print_line(const char *format, ...) VAEL_PRINTF(1, 2);
void console_clear(void);
// Lines printed since start, so that a reader can tell new lines from old.
uint32_t console_print_count(void);
int16_t console_line_count(void);
// Line 0 is the oldest kept; null outside [0, count).
const char *console_get_line(int16_t line_index);

bool console_edit_line_open(void);
void console_open_edit_line(void);
