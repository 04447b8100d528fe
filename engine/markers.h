// markers.h: markers and the marker palette of the loaded map.
#pragma once

void markers_start(void);
// Resets palette counts and resolved definitions and numbers the markers
// that have no identifier (after the map is loaded).
void markers_new_map(void);
// Prepares every palette entry and places every marker's world object.
bool markers_place_all(void);
void markers_dispose_map(void);
