// mesh.h: the loaded map (group 'mesh') and its run-time form.
#pragma once

#include "cseries/cseries.h"

void mesh_start(void); // registers the "mesh" group; the normal table
void mesh_new_map(void);
// Loads the map through the definitions cache; false when it cannot be loaded.
bool mesh_load_map(tag mesh_subgroup_tag);
void mesh_dispose_map(void);
