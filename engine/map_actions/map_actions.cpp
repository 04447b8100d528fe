// map_actions.cpp: map actions. Lifecycle stubs until the module is written.
#include "map_actions.h"

void map_actions_start(void) {}
void map_actions_new_map(void) {}
void map_actions_dispose_map(void) {}
