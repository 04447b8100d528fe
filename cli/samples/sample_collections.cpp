// sample_collections.cpp: Collections: sprites of the objects and units, and the landscape collections of the sample maps.
#include "sample_tags.h"

const sample_tag sample_collection_tags[] = {
	{nullptr, NONE, 0, 0, 0, 0, nullptr, nullptr},
};
