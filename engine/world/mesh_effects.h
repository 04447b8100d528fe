// mesh_effects.h: mesh effect definitions ('meef') and the "mesh effect"
// data array of shocks moving the ground.
#pragma once

void mesh_effects_start(void);
void mesh_effects_new_map(void);
void mesh_effects_dispose_map(void);
void mesh_effects_dispose(void);
