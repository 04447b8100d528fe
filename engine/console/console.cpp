// console.cpp: a ring of the last printed lines.
#include "console.h"

#include <cstdarg>
#include <cstdio>

// Stores printed lines in a ring and keeps flags for an open edit line and menu. first_line is the
// slot of the oldest line and line_count the number kept, so line n sits in slot (first_line + n)
// modulo 16. print_count goes up with each print, apart from the ring.
struct console_globals
{
	char lines[MAXIMUM_CONSOLE_LINES][MAXIMUM_CONSOLE_LINE_LENGTH + 1];
	int16_t first_line;
	int16_t line_count;
	bool edit_line_open;
	bool menu_open;
	uint32_t print_count;
};

static console_globals console_module;

void console_start(void)
{
	console_module = {};
}

void console_new_map(void)
{
	console_module.edit_line_open = false;
	console_module.menu_open = false;
}

void console_dispose_map(void)
{
	console_module.edit_line_open = false;
	console_module.menu_open = false;
}

void console_print_line(const char *format, ...)
{
	if (!format) return;
	console_module.print_count++;
	int16_t slot;
	if (console_module.line_count < MAXIMUM_CONSOLE_LINES)
	{
		slot = static_cast<int16_t>((console_module.first_line + console_module.line_count++) % MAXIMUM_CONSOLE_LINES);
	}
	else
	{
		// When full, the oldest slot is overwritten and the next becomes the oldest: with
		// first_line 15, the text goes to slot 15 and first_line wraps to 0.
		slot = console_module.first_line;
		console_module.first_line = static_cast<int16_t>((console_module.first_line + 1) % MAXIMUM_CONSOLE_LINES);
	}
	va_list arguments;
	va_start(arguments, format);
	vsnprintf(console_module.lines[slot], sizeof(console_module.lines[slot]), format, arguments);
	va_end(arguments);
}

void console_clear(void)
{
	// print_count is left alone, so a reader comparing it doesn't take a clear for new lines.
	console_module.first_line = 0;
	console_module.line_count = 0;
}

int16_t console_line_count(void)
{
	return console_module.line_count;
}

const char *console_get_line(int16_t line_index)
{
	if (line_index < 0 || line_index >= console_module.line_count) return nullptr;
	return console_module.lines[(console_module.first_line + line_index) % MAXIMUM_CONSOLE_LINES];
}

bool console_edit_line_open(void)
{
	return console_module.edit_line_open;
}

void console_open_edit_line(void)
{
	console_module.edit_line_open = true;
}

uint32_t console_print_count(void)
{
	return console_module.print_count;
}
