// map_actions.h: the map actions of the loaded map.
#pragma once

void map_actions_start(void);
void map_actions_new_map(void);
void map_actions_dispose_map(void);
