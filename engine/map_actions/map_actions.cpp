// map_actions.cpp: map actions. Lifecycle stubs until the module is written.
#include "map_actions.h"

void map_actions_start(void) {}
void map_actions_new_map(void) {}
void map_actions_dispose_map(void) {}
bool map_actions_load(const void *, int32_t, int32_t) { return true; }
bool map_actions_serialize(std::vector<uint8_t> *section, int32_t *action_count)
{
	section->clear();
	*action_count = 0;
	return true;
}
