// fire_cells.cpp: fire cells and mirror groups.
#include "fire_cells.h"

#include "world_definitions.h"
#include "../data_capacities.h"

// Manages two world arrays that are started and finally disposed of together but opened and closed
// for a map by separate calls.
enum
{
	FIRE_CELL_SLOT_SIZE = 20,
	MIRROR_GROUP_SLOT_SIZE = 36,
};

struct fire_cell_globals
{
	data_array fire_cells;
	data_array mirror_groups;
};

static fire_cell_globals fire_cell_module = {
	{"fire cells", MAXIMUM_FIRE_CELLS, FIRE_CELL_SLOT_SIZE, 0},
	{"mirror groups", MAXIMUM_MIRROR_GROUPS, MIRROR_GROUP_SLOT_SIZE, 0},
};

void fire_cells_start(void)
{
	world_array_start(&fire_cell_module.fire_cells);
	world_array_start(&fire_cell_module.mirror_groups);
}

void fire_cells_new_map(void)
{
	world_array_new_map(&fire_cell_module.fire_cells);
}

void fire_cells_dispose_map(void)
{
	world_array_dispose_map(&fire_cell_module.fire_cells);
}

// Kept apart from the fire cells' calls: vael_dispose_game closes the mirror groups before the
// mesh and the fire cells after it, so joining the two would change that order.
void mirror_groups_new_map(void)
{
	world_array_new_map(&fire_cell_module.mirror_groups);
}

void mirror_groups_dispose_map(void)
{
	world_array_dispose_map(&fire_cell_module.mirror_groups);
}

void fire_cells_dispose(void)
{
	world_array_dispose(&fire_cell_module.fire_cells);
	world_array_dispose(&fire_cell_module.mirror_groups);
}
