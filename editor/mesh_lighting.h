// mesh_lighting.h: the map's light, as the lighting tools use it: the
// 'meli' definition the mesh header names, checked, with its direction
// normalized to unit length and the factor table of its Gaussian smoothing.
// Loaded when a map opens; a map whose definition is missing or unusable
// has no light, and the lighting commands say why instead of working.
#pragma once

#include "render/mesh_lighting_definitions.h"

#include <cstdint>
#include <string>
#include <vector>

enum
{
	MAXIMUM_MESH_LIGHTING_BLUR_RADIUS = 64,
};

#define MESH_LIGHTING_MISSING "mesh lighting missing."

struct mesh_lighting
{
	int32_t light_direction[3]; // 16.16, unit length, z < 0
	int32_t ambient_light;
	int32_t light_intensity;
	int32_t model_shadow_light;
	int32_t maximum_total_light_intensity;
	int16_t shadow_ray_steps;
	int16_t blur_radius;
	// (2r + 1)² factors, row-major from (−r, −r); 16.16, summing to 1.0.
	std::vector<int32_t> factors;
};

// Checks a definition and builds the light from it. False with the reason
// in error (a light that does not fall toward the ground, a kernel that is
// too wide or has no spread, a negative ray, a maximum above 1.0).
bool mesh_lighting_prepare(const mesh_lighting_definition *definition, mesh_lighting *lighting, std::string *error);

// The direction normalized as stored lights are: each component over the
// integer length of the components' top 24 bits. False for a zero vector.
bool mesh_lighting_normalize(const int32_t direction[3], int32_t normalized[3]);

void mesh_lighting_start(void);
// Loads the definition the loaded map's header names through the
// definitions cache; a missing one is recorded as "mesh lighting missing."
// (Data Missing). Returns whether the map has a usable light.
bool load_mesh_lighting(void);
void mesh_lighting_dispose_map(void);

// The loaded map's light; null, with the user's message in why_not, when
// it has none.
const mesh_lighting *mesh_lighting_get(std::string *why_not);
