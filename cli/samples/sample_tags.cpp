// sample_tags.cpp: the list of sample tag tables.
#include "sample_tags.h"

const sample_tag *const sample_tag_tables[] = {sample_definition_tags, sample_collection_tags, sample_map_tags, nullptr};
