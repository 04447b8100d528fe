// terrain_utils.cpp: the terrain type table and the current painting type.

#include "terrain_utils.h"

#include "error_manager.h"

// Holds a fixed table of terrain types, indexed by type number, and the one current type used for
// painting. Name, colour and overlay queries go through lookup, which logs a number out of range
// and lets them return a harmless default. terrain_type_is_paintable makes its own silent range
// check, and set_current_terrain_type accepts only what passes it, so the current type is always a
// valid index.
struct terrain_type_definition
{
	const char *name;
	terrain_type_color_value color;
	uint16_t overlay;
	bool paintable;
};

// The position is the type number stored in the mesh flags and also the row in the Terrain Types
// window, so reordering entries would change what existing maps mean.
static const terrain_type_definition terrain_types[MAXIMUM_NUMBER_OF_TERRAIN_TYPES] = {
	{"dwarf-depth media", {0, 0, 65535}, 8191, true},
	{"human-depth media", {0, 0, 45056}, 8191, true},
	{"giant-depth media", {0, 0, 32768}, 8191, true},
	{"deep media", {0, 0, 16384}, 8191, true},
	{"sloped", {32768, 0, 0}, 32768, true},
	{"steep", {65535, 0, 0}, 12288, true},
	{"grass", {0, 0, 0}, 0, true},
	{"desert", {65535, 65535, 0}, 32768, true},
	{"rocky", {8192, 8192, 8192}, 32768, true},
	{"marsh", {32768, 16384, 0}, 32768, true},
	{"snow", {40960, 40960, 40960}, 32768, true},
	{"forest", {8192, 28672, 8192}, 32768, true},
	{"unused", {65535, 0, 65535}, 0, false},
	{"unused", {0, 0, 0}, 0, false},
	{"walking impassable", {0, 32768, 0}, 8191, true},
	{"flying impassable", {0, 65535, 0}, 8191, true},
};

static int16_t current_terrain_type = DEFAULT_TERRAIN_TYPE;

static const terrain_type_definition *lookup(int16_t terrain_type)
{
	// One unsigned comparison covers both ends: -1 becomes 4294967295 and fails just as 16 does.
	if (static_cast<unsigned int>(terrain_type) < static_cast<unsigned int>(MAXIMUM_NUMBER_OF_TERRAIN_TYPES)) return &terrain_types[terrain_type];
	log_line(__FILE__, __LINE__, "vassert: terrain type #%d not in (0,%d] - %s", terrain_type, MAXIMUM_NUMBER_OF_TERRAIN_TYPES,
		"((unsigned int)terrain_type)<(unsigned int)MAXIMUM_NUMBER_OF_TERRAIN_TYPES");
	return nullptr;
}

const char *terrain_type_name(int16_t terrain_type)
{
	const terrain_type_definition *definition = lookup(terrain_type);
	return definition ? definition->name : "";
}

terrain_type_color_value terrain_type_color(int16_t terrain_type)
{
	const terrain_type_definition *definition = lookup(terrain_type);
	return definition ? definition->color : terrain_type_color_value{0, 0, 0};
}

uint16_t terrain_type_overlay(int16_t terrain_type)
{
	const terrain_type_definition *definition = lookup(terrain_type);
	return definition ? definition->overlay : 0;
}

bool terrain_type_is_paintable(int16_t terrain_type)
{
	// The range test must come first, since && then keeps a bad number from indexing the table.
	return static_cast<unsigned int>(terrain_type) < static_cast<unsigned int>(MAXIMUM_NUMBER_OF_TERRAIN_TYPES) &&
		terrain_types[terrain_type].paintable;
}

bool terrain_type_paintable(void)
{
	return terrain_type_is_paintable(current_terrain_type);
}

int16_t get_current_terrain_type(void)
{
	return current_terrain_type;
}

bool set_current_terrain_type(int16_t terrain_type)
{
	if (!terrain_type_is_paintable(terrain_type)) return false;
	current_terrain_type = terrain_type;
	return true;
}
