// markers.h: markers and the marker palette of the loaded map.
#pragma once

#include <cstdint>
#include <vector>

void markers_start(void);
// Resets palette counts and resolved definitions and numbers the markers
// that have no identifier (after the map is loaded).
void markers_new_map(void);
// Prepares every palette entry and places every marker's world object.
bool markers_place_all(void);
void markers_dispose_map(void);

// The map's marker palette and markers, read from the mesh tag's sections
// (disk order, sizes checked against the counts) when the map loads; maps
// older than version 5 are converted. False (reported) on bad data.
bool markers_load(const void *palette, int32_t palette_size, int32_t palette_count, const void *markers, int32_t markers_size,
	int32_t marker_count, int32_t stored_version);
// The palette and the markers (sorted by descending type) in disk order, for
// the save.
bool markers_serialize(std::vector<uint8_t> *palette, int32_t *palette_count, std::vector<uint8_t> *markers, int32_t *marker_count);
