// explosions.cpp: running explosions.
#include "explosions.h"

#include "world_definitions.h"
#include "../data_capacities.h"

// Takes one array of 768-byte explosion slots through the shared world_array calls: a start, a new
// map and its disposal for each game, and a final dispose at engine shutdown.
enum
{
	EXPLOSION_SLOT_SIZE = 768,
};

struct explosion_globals
{
	data_array array;
};

static explosion_globals explosion_module = {{"explosion", MAXIMUM_EXPLOSIONS, EXPLOSION_SLOT_SIZE, 0}};

void explosions_start(void)
{
	world_array_start(&explosion_module.array);
}

void explosions_new_map(void)
{
	world_array_new_map(&explosion_module.array);
}

void explosions_dispose_map(void)
{
	world_array_dispose_map(&explosion_module.array);
}

void explosions_dispose(void)
{
	world_array_dispose(&explosion_module.array);
}
