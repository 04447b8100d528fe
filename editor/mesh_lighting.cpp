// mesh_lighting.cpp: checks and preparation of the map's light.

#include "mesh_lighting.h"

#include "definitions.h"
#include "error_manager.h"
#include "mesh.h"

#include <cmath>
#include <cstdio>

// Keeps one light for the open map, or the reason why there is none, in a single static record.
// Loading clears that record, finds the definition named by the mesh header, and has it checked
// and turned into a unit direction and a table of smoothing factors. The loaded flag is set last,
// so a failure at any step leaves the getter answering null with the message of that step. The
// getter's pointer leads into the static record, whose contents change when a map is loaded or
// disposed of.
struct mesh_lighting_globals
{
	bool loaded;
	mesh_lighting lighting;
	std::string why_not; // the message when the map has no light
};

static mesh_lighting_globals lighting_globals;

// Lets a check set its message and return false in one statement; error may be null.
static bool refuse(std::string *error, const char *text)
{
	if (error) *error = text;
	return false;
}

bool mesh_lighting_normalize(const int32_t direction[3], int32_t normalized[3])
{
	int64_t square = 0;
	for (int axis = 0; axis < 3; axis++)
	{
		// Dropping the low 8 bits turns 16.16 into 8 fraction bits, so the root below has 8
		// fraction bits as well.
		int64_t component = direction[axis] >> 8;
		square += component * component;
	}
	// The floating-point root may be off by one, so the two loops settle on the largest whole
	// number whose square fits.
	int64_t root = static_cast<int64_t>(std::sqrt(static_cast<double>(square)));
	while (root * root > square) root--;
	while ((root + 1) * (root + 1) <= square) root++;
	// Rounds to the nearest whole number: the remainder exceeds root exactly when the true root
	// lies above root + 0.5.
	if (square - root * root > root) root++;
	if (root == 0) return false;
	for (int axis = 0; axis < 3; axis++)
	{
		// For (3.0, 4.0, 0) the components are 768 and 1024, the root is 1280, or 5.0, and the
		// results are 39321 and 52428, that is 0.6 and 0.8 in 16.16, truncated.
		double value = static_cast<double>(direction[axis]) / 65536.0 / (static_cast<double>(root) / 256.0) * 65536.0;
		normalized[axis] = static_cast<int32_t>(std::trunc(value));
	}
	return true;
}

// Makes every check before the first write to lighting, so a refused definition leaves it as it
// was.
bool mesh_lighting_prepare(const mesh_lighting_definition *definition, mesh_lighting *lighting, std::string *error)
{
	if (definition->maximum_total_light_intensity > MESH_LIGHTING_FIXED_ONE || definition->maximum_total_light_intensity < 0)
	{
		return refuse(error, "The map's light is unusable: its maximum total intensity must lie between 0 and 1.0.");
	}
	if (definition->shadow_ray_steps < 0) return refuse(error, "The map's light is unusable: its shadow ray has a negative number of steps.");
	if (definition->blur_radius < 0 || definition->blur_radius > MAXIMUM_MESH_LIGHTING_BLUR_RADIUS)
	{
		return refuse(error, "The map's light is unusable: its blur radius must lie between 0 and 64 pixels.");
	}
	double sigma = definition->blur_sigma;
	// A radius of 0 means no smoothing, so sigma is not looked at then. The test is written so
	// that NaN fails it too.
	if (definition->blur_radius > 0 && !(std::isfinite(sigma) && sigma > 0))
	{
		return refuse(error, "The map's light is unusable: its blur needs a positive sigma.");
	}
	int32_t direction[3];
	if (!mesh_lighting_normalize(definition->light_direction, direction))
	{
		return refuse(error, "The map's light has no direction: its light direction is zero.");
	}
	// A light along the ground or upward casts no light onto it, and the
	// shadows' ground projection divides by its fall.
	if (direction[2] >= 0) return refuse(error, "The map's light does not fall toward the ground (its z must be below 0): no shadows were computed.");

	// The table covers radius texels on both sides of the centre: a radius of 2 gives 5 x 5
	// factors, a radius of 0 a single one of 65536.
	int32_t radius = definition->blur_radius, side = 2 * radius + 1;
	std::vector<double> weights(static_cast<size_t>(side) * side);
	double sum = 0;
	for (int32_t dy = -radius; dy <= radius; dy++)
	for (int32_t dx = -radius; dx <= radius; dx++)
	{
		double weight = radius == 0 ? 1.0 : std::exp(-static_cast<double>(dy * dy + dx * dx) / (2 * sigma * sigma));
		weights[static_cast<size_t>(dy + radius) * side + (dx + radius)] = weight;
		sum += weight;
	}
	lighting->factors.resize(weights.size());
	int32_t total = 0;
	for (size_t index = 0; index < weights.size(); index++)
	{
		// With nearly equal weights and radius 1, each of the nine factors is 7281 and the total
		// 65529, so the centre gets the missing 7 and becomes 7288.
		lighting->factors[index] = static_cast<int32_t>(std::trunc(65536.0 * weights[index] / sum));
		total += lighting->factors[index];
	}
	// Truncation loses up to one unit per factor; the centre takes it back,
	// so that smoothing leaves an evenly lit area (full light included) as it is.
	lighting->factors[static_cast<size_t>(radius) * side + radius] += MESH_LIGHTING_FIXED_ONE - total;
	for (int axis = 0; axis < 3; axis++) lighting->light_direction[axis] = direction[axis];
	lighting->ambient_light = definition->ambient_light;
	lighting->light_intensity = definition->light_intensity;
	lighting->model_shadow_light = definition->model_shadow_light;
	lighting->maximum_total_light_intensity = definition->maximum_total_light_intensity;
	lighting->shadow_ray_steps = definition->shadow_ray_steps;
	lighting->blur_radius = definition->blur_radius;
	return true;
}

void mesh_lighting_start(void)
{
	lighting_globals = {};
}

bool load_mesh_lighting(void)
{
	// The former map's light goes first, so that a failed load cannot leave it in use.
	mesh_lighting_dispose_map();
	lighting_globals.why_not = "There is no map open.";
	const mesh_header *header = mesh_get_header();
	if (!header) return false;
	char code[5];
	for (int index = 0; index < 4; index++)
	{
		// Takes the bytes from the highest down and shows unprintable ones as '?', so the code can
		// go into messages.
		char c = static_cast<char>(static_cast<uint32_t>(header->mesh_lighting) >> (24 - 8 * index));
		code[index] = c >= 32 && c < 127 ? c : '?';
	}
	code[4] = 0;
	definition_globals *definitions = mesh_lighting_definitions_record();
	// A header that names no lighting skips the lookup and ends in the same message as a
	// definition that cannot be found.
	int16_t index = header->mesh_lighting == static_cast<tag>(NONE) ? static_cast<int16_t>(NONE) : definitions_get(definitions, header->mesh_lighting);
	const mesh_lighting_definition *definition =
		index == NONE ? nullptr : static_cast<const mesh_lighting_definition *>(definitions_get_pointer(definitions, index));
	if (!definition)
	{
		RECORD_ERROR(_error_data_missing, MESH_LIGHTING_MISSING);
		lighting_globals.why_not = std::string("The map has no mesh lighting definition ('") + code +
			"' can't be loaded), so its light and shadows can't be computed. Nothing was changed.";
		return false;
	}
	VCHECK(index == 0);
	std::string error;
	if (!mesh_lighting_prepare(definition, &lighting_globals.lighting, &error))
	{
		RECORD_ERROR(_error_data_corrupted, "mesh lighting '%s': %s", code, error.c_str());
		lighting_globals.why_not = error + " Nothing was changed.";
		return false;
	}
	lighting_globals.loaded = true;
	lighting_globals.why_not.clear();
	return true;
}

void mesh_lighting_dispose_map(void)
{
	lighting_globals.loaded = false;
	lighting_globals.lighting = {};
	lighting_globals.why_not = "There is no map open.";
}

const mesh_lighting *mesh_lighting_get(std::string *why_not)
{
	if (lighting_globals.loaded) return &lighting_globals.lighting;
	// An empty reason occurs after mesh_lighting_start, before a map was loaded or disposed of; it
	// gets the same text as a closed map.
	if (why_not) *why_not = lighting_globals.why_not.empty() ? "There is no map open." : lighting_globals.why_not;
	return nullptr;
}
