// connectors.cpp: connectors. Lifecycle stubs until the module is written.
#include "connectors.h"

void connectors_start(void) {}
void connectors_new_map(void) {}
void connectors_mark_cells(void) {}
void connectors_dispose_map(void) {}
