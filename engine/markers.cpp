// markers.cpp: markers. Lifecycle stubs until the module is written.
#include "markers.h"

void markers_start(void) {}
void markers_new_map(void) {}
bool markers_place_all(void) { return true; }
void markers_dispose_map(void) {}
bool markers_load(const void *, int32_t, int32_t, const void *, int32_t, int32_t, int32_t) { return true; }
bool markers_serialize(std::vector<uint8_t> *palette, int32_t *palette_count, std::vector<uint8_t> *markers, int32_t *marker_count)
{
	palette->clear();
	markers->clear();
	*palette_count = *marker_count = 0;
	return true;
}
