// connectors.h: connector definitions ('conn') and the run-time connectors.
#pragma once

#include <cstdint>
#include <vector>

void connectors_start(void); // "connector definitions" and "connectors"
void connectors_new_map(void);
void connectors_mark_cells(void); // run-time cell marks of the map's connectors
void connectors_dispose_map(void);

// The map's connectors from the mesh tag's section (disk order, 64 bytes
// each). False (reported) on bad data.
bool connectors_load(const void *section, int32_t section_size, int32_t connector_count);
// The connectors in disk order, for the save.
bool connectors_serialize(std::vector<uint8_t> *section, int32_t *connector_count);
