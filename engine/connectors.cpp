// connectors.cpp: connectors. Lifecycle stubs until the module is written.
#include "connectors.h"

void connectors_start(void) {}
void connectors_new_map(void) {}
void connectors_mark_cells(void) {}
void connectors_dispose_map(void) {}
bool connectors_load(const void *, int32_t, int32_t) { return true; }
bool connectors_serialize(std::vector<uint8_t> *section, int32_t *connector_count)
{
	section->clear();
	*connector_count = 0;
	return true;
}
