// markers.cpp: markers. Lifecycle stubs until the module is written.
#include "markers.h"

void markers_start(void) {}
void markers_new_map(void) {}
bool markers_place_all(void) { return true; }
void markers_dispose_map(void) {}
