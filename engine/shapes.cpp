// shapes.cpp: collections. Lifecycle stubs until the module is written.
#include "shapes.h"

void shapes_start(void) {}
void collections_new_map(void) {}
void collections_dispose_map(void) {}
