// mesh.cpp: the loaded map. Lifecycle stubs until the module is written.
#include "mesh.h"

void mesh_start(void) {}
void mesh_new_map(void) {}
bool mesh_load_map(tag) { return false; }
void mesh_dispose_map(void) {}
