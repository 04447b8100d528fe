// shading_tables.h: the shading tables of collections: for each of the 64
// shading levels one row of 256 screen pixels, the collection's colours
// faded toward a dark or a light colour. The landscape's table is built from
// the map header's shading fields when a map loads.
#pragma once

#include <cstdint>

struct color_table;

enum
{
	NUMBER_OF_SHADING_LEVELS = 64,
	SHADING_LEVEL_BITS = 6,
	SHADING_TABLE_COLORS = 256,
	SHADING_TABLE_ROW_SIZE = SHADING_TABLE_COLORS * 2,                   // 16-bit pixels
	SHADING_TABLE_SIZE = NUMBER_OF_SHADING_LEVELS * SHADING_TABLE_ROW_SIZE, // 32768
};

// Screen pixel formats, named by their depth.
enum
{
	_pixel_format_555 = 15,
	_pixel_format_565 = 16,
	_pixel_format_8888 = 32,
};

// The fade of a shading table (the mesh header's shading fields): the
// levels below the mid level go toward the dark colour by up to
// dark_amount / 256, those above it toward the light colour by up to
// light_amount / 256. midpoint is 16.16 of the level range.
struct shading_parameters
{
	int16_t dark_amount;
	int16_t light_amount;
	uint16_t dark_color[3];
	uint16_t light_color[3];
	int32_t midpoint;
};

// The level whose row keeps the colour table's colours.
int32_t shading_mid_level(int32_t midpoint);

// Packs 8-bit channels into a pixel of the format; 0 for an unknown format.
uint32_t shading_pack_pixel(int16_t pixel_format, uint32_t red, uint32_t green, uint32_t blue);

// Fills table with NUMBER_OF_SHADING_LEVELS rows of 256 pixels (uint16_t for
// the 16-bit formats, uint32_t for 32-bit), colour-table order. Colours past
// the table's count are black. False, after "bit depth #%d is invalid", for
// any other format; table is left alone then.
bool shading_table_build(const color_table *colors, const shading_parameters *parameters, int16_t pixel_format, void *table);
