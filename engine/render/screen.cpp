// screen.cpp: the software screen device.
#include "screen.h"

#include "../error_manager.h"

#include <cstdlib>

// Keeps a single static record of a preferences block, three colour tables and a 16-bit drawing
// buffer, all zero-filled heap memory. screen_initialize sizes the buffer from the first
// resolution in this list, and the accessors then lend out the record's own pointers. Those
// pointers stay owned here and dangle once screen_dispose has run.
const screen_resolution supported_resolutions[NUMBER_OF_SUPPORTED_RESOLUTIONS] = {{640, 480}, {800, 600}, {1024, 768}};

enum
{
	SCREEN_PREFERENCES_SIZE = 16,
	NUMBER_OF_SCREEN_COLOR_TABLES = 3,
};

struct screen_globals
{
	uint8_t *screen_prefs;
	uint8_t *color_tables[NUMBER_OF_SCREEN_COLOR_TABLES]; // world, visible, interface
	uint16_t *buffer;
	int16_t width;
	int16_t height;
};

static screen_globals active_screen;

static const char *const color_table_names[NUMBER_OF_SCREEN_COLOR_TABLES] = {"world_color_table", "visible_color_table",
	"interface_color_table"};

void screen_initialize(void)
{
	// The buffer is the last thing allocated, so a non-null one means an earlier call finished;
	// calling again keeps the mode and the picture.
	if (active_screen.buffer) return;
	active_screen.screen_prefs = static_cast<uint8_t *>(calloc(1, SCREEN_PREFERENCES_SIZE));
	if (!active_screen.screen_prefs) RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for screen_prefs", SCREEN_PREFERENCES_SIZE);
	for (int which = 0; which < NUMBER_OF_SCREEN_COLOR_TABLES; which++)
	{
		active_screen.color_tables[which] = static_cast<uint8_t *>(calloc(1, SCREEN_COLOR_TABLE_SIZE));
		if (!active_screen.color_tables[which])
		{
			RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for %s", SCREEN_COLOR_TABLE_SIZE, color_table_names[which]);
		}
	}

	log_line(nullptr, 0, "Scanning for software devices...");
	log_line(nullptr, 0, "\tFound %d to use", 1);
	const screen_resolution &mode = supported_resolutions[0];
	// 640 × 480 gives 307200 pixels, or 614400 bytes at two bytes each.
	size_t pixels = static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height);
	active_screen.buffer = static_cast<uint16_t *>(calloc(pixels, sizeof(uint16_t)));
	if (!active_screen.buffer)
	{
		RECORD_ERROR(_error_out_of_memory, "allocate_drawing_buffers returned %d!", -1);
		return;
	}
	active_screen.width = mode.width;
	active_screen.height = mode.height;
	log_line(nullptr, 0, "Running %s at %d x %d, %d bit", "software", mode.width, mode.height, SCREEN_BIT_DEPTH);
}

void screen_dispose(void)
{
	free(active_screen.screen_prefs);
	for (uint8_t *table : active_screen.color_tables) free(table);
	free(active_screen.buffer);
	// Zeroing the record lets screen_initialize run again and makes the accessors return null
	// meanwhile.
	active_screen = {};
}

uint16_t *screen_drawing_buffer(int16_t *width, int16_t *height, int32_t *row_bytes)
{
	if (width) *width = active_screen.width;
	if (height) *height = active_screen.height;
	// The stride is in bytes, 1280 for a width of 640, so code stepping a uint16_t pointer must
	// halve it. Any of the three outputs may be null.
	if (row_bytes) *row_bytes = active_screen.width * static_cast<int32_t>(sizeof(uint16_t));
	return active_screen.buffer;
}

uint8_t *screen_color_table(int16_t which)
{
	if (which < 0 || which >= NUMBER_OF_SCREEN_COLOR_TABLES) return nullptr;
	return active_screen.color_tables[which];
}
