// sample_maps.cpp: The sample maps.
#include "sample_tags.h"

const sample_tag sample_map_tags[] = {
	{nullptr, NONE, 0, 0, 0, 0, nullptr, nullptr},
};
