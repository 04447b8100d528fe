// terrain_utils.h: the table of the 16 terrain types (name, display colour,
// overlay weight) and the current painting type that the terrain painter,
// the flood fill and the Terrain Types window share. The current type is
// always paintable (every type but the two unused ones) and outlives the
// painter.
#pragma once

#include <cstdint>

enum
{
	MAXIMUM_NUMBER_OF_TERRAIN_TYPES = 16,
	MAXIMUM_TERRAIN_TYPE_NAME_LENGTH = 19,
	NUMBER_OF_PAINTABLE_TERRAIN_TYPES = 14,
	DEFAULT_TERRAIN_TYPE = 6, // grass
};

struct terrain_type_color_value
{
	uint16_t red, green, blue;
};

// A type of 16 or more is reported (a check line) and gives "", black and 0.
const char *terrain_type_name(int16_t terrain_type);
terrain_type_color_value terrain_type_color(int16_t terrain_type);
// The opacity over the terrain in the terrain-filled view (fraction of 65536; 0: not drawn).
uint16_t terrain_type_overlay(int16_t terrain_type);
bool terrain_type_is_paintable(int16_t terrain_type);

// Whether the current type is paintable (always true; the setters see to it).
bool terrain_type_paintable(void);
int16_t get_current_terrain_type(void);
// False, and the current type unchanged, for a type that cannot be painted.
bool set_current_terrain_type(int16_t terrain_type);
