// fire_cells.h: the "fire cells" (burning ground) and "mirror groups" data
// arrays.
#pragma once

void fire_cells_start(void);
void fire_cells_new_map(void);
void fire_cells_dispose_map(void);
void mirror_groups_new_map(void);
void mirror_groups_dispose_map(void);
void fire_cells_dispose(void);
