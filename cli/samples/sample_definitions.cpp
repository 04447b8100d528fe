// sample_definitions.cpp: The definitions a game needs: interface, observer constants, wind, media, objects, units, scenery, sounds, string lists.
#include "sample_tags.h"

const sample_tag sample_definition_tags[] = {
	{nullptr, NONE, 0, 0, 0, 0, nullptr, nullptr},
};
