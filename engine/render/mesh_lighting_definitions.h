// mesh_lighting_definitions.h: the landscape's light ('meli', one per map):
// the direction and strength of the sun the editor's lighting tools shade
// the landscape and the model animations' shadows with.
#pragma once

#include "../cseries/byte_swapping.h"
#include "../cseries/cseries.h"
#include "../definitions.h"
#include "../tag_files/tag_groups.h"

#include <cstdint>


enum
{
	MESH_LIGHTING_DEFINITION_SIZE = 64,
	MAXIMUM_MESH_LIGHTING_DEFINITIONS = 1,
	MESH_LIGHTING_FIXED_ONE = 0x10000,
};

/* mesh lighting ('meli', version 1, 64 bytes); 16.16 values
   offset size meaning
      0   12  light_direction: x, y, z (i32 ×3), the way the light travels
     12    4  ambient_light
     16    4  light_intensity
     20    4  model_shadow_light: directional term of a pixel in a model's shadow
     24    4  maximum_total_light_intensity: at most 1.0
     28    2  shadow_ray_steps
     30    2  blur_radius: half-width of the smoothing kernel
     32    4  blur_sigma: IEEE float, pixels (swapped as a 32-bit word)
     36   28  reserved
   description: _4byte ×7, _2byte ×2, _4byte, 28 */
struct mesh_lighting_definition
{
	int32_t light_direction[3];
	int32_t ambient_light;
	int32_t light_intensity;
	int32_t model_shadow_light;
	int32_t maximum_total_light_intensity;
	int16_t shadow_ray_steps;
	int16_t blur_radius;
	float blur_sigma;
	uint8_t reserved[28];
};
static_assert(sizeof(mesh_lighting_definition) == MESH_LIGHTING_DEFINITION_SIZE);

extern const byte_swap_code mesh_lighting_definition_codes[];

void mesh_lighting_definitions_start(void);
void mesh_lighting_definitions_new_map(void);
void mesh_lighting_definitions_dispose_map(void);
definition_globals *mesh_lighting_definitions_record(void);
