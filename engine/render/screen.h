// screen.h: the screen layer: its devices, its drawing buffer and the three
// colour tables. Headless, the one device is a software buffer in memory;
// the front end shows that buffer in its window.
#pragma once

#include <cstdint>

enum
{
	MAXIMUM_SCREEN_DEVICES = 16,
	NUMBER_OF_SUPPORTED_RESOLUTIONS = 3,
	SCREEN_COLOR_TABLE_SIZE = 2080,
	SCREEN_BIT_DEPTH = 16,
};

struct screen_resolution
{
	int16_t width;
	int16_t height;
};
extern const screen_resolution supported_resolutions[NUMBER_OF_SUPPORTED_RESOLUTIONS];

// Allocates the preferences, the colour tables and the drawing buffer and
// logs the device found and its mode (out of memory halts).
void screen_initialize(void);
void screen_dispose(void);

// The drawing buffer: width × height 16-bit pixels, row_bytes apart; null
// before screen_initialize.
uint16_t *screen_drawing_buffer(int16_t *width, int16_t *height, int32_t *row_bytes);
uint8_t *screen_color_table(int16_t which); // 0 world, 1 visible, 2 interface
