// sample_map_actions.h: the map action script of the sample maps.
#pragma once

#include "sample_maps.h"
#include "sample_tags.h"

#include <cstdint>
#include <vector>

// The map actions section (disk order) of a sample map with these markers.
void sample_map_build_actions(int32_t mesh_width, int32_t mesh_height, const sample_map_markers &markers, std::vector<uint8_t> *section,
	int32_t *action_count);
