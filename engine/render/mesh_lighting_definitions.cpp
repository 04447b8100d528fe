// mesh_lighting_definitions.cpp: the 'meli' definitions record.
#include "mesh_lighting_definitions.h"

#include "../world/world_definitions.h"

// Describes the landscape light to the shared definitions code: one static record carries its tag,
// limits, swap codes and value check, and the start and map calls pass that record on. The codes
// follow the struct's field order and must add up to its size: 28 + 4 + 4 + 28 = 64 bytes.
const byte_swap_code mesh_lighting_definition_codes[] = {_begin_bs_array, 1, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _2byte,
	_2byte, _4byte, 28, _end_bs_array};

// The limits are inclusive: radius 64 and intensity 0x10000 pass, while 65 or 0x10001 records an
// error and returns false.
static bool mesh_lighting_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	const mesh_lighting_definition *lighting = static_cast<const mesh_lighting_definition *>(data);
	// A kernel this wide could never be allocated sensibly.
	if (lighting->blur_radius < 0 || lighting->blur_radius > 64 || lighting->shadow_ray_steps < 0 ||
		lighting->maximum_total_light_intensity > MESH_LIGHTING_FIXED_ONE)
	{
		RECORD_ERROR(_error_data_corrupted, "mesh lighting has blur radius #%d, #%d shadow ray steps and maximum intensity #%d.",
			lighting->blur_radius, lighting->shadow_ray_steps, lighting->maximum_total_light_intensity);
		return false;
	}
	return true;
}

static definition_globals mesh_lighting_definitions = {"mesh lighting", MESH_LIGHTING_DEFINITION_GROUP_TAG, 1,
	MAXIMUM_MESH_LIGHTING_DEFINITIONS, MESH_LIGHTING_DEFINITION_SIZE, nullptr, mesh_lighting_postprocess, nullptr, 0,
	mesh_lighting_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr};

void mesh_lighting_definitions_start(void)
{
	definitions_start(&mesh_lighting_definitions);
}

void mesh_lighting_definitions_new_map(void)
{
	definitions_new_map(&mesh_lighting_definitions);
}

void mesh_lighting_definitions_dispose_map(void)
{
	definitions_dispose_map(&mesh_lighting_definitions);
}

// Gives out the static record itself, so a change through the pointer also reaches the calls
// above.
definition_globals *mesh_lighting_definitions_record(void)
{
	return &mesh_lighting_definitions;
}
