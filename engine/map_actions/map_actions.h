// map_actions.h: the map actions of the loaded map.
#pragma once

#include <cstdint>
#include <vector>

void map_actions_start(void);
void map_actions_new_map(void);
void map_actions_dispose_map(void);

// The map's actions from the mesh tag's section: action_count records of 64
// bytes and then the parameter bytes, in disk order. False (reported) on bad
// data.
bool map_actions_load(const void *section, int32_t section_size, int32_t action_count);
// The same section in disk order, for the save.
bool map_actions_serialize(std::vector<uint8_t> *section, int32_t *action_count);
