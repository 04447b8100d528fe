// trigonometry.cpp: sine and cosine tables and the angle constants.
#include "trigonometry.h"

#include <cmath>

// Builds sine and cosine tables over one full turn, with a few angle constants, and answers
// lookups from them. trigonometry_start must run first: until then the static tables and constants
// are all zero. The ready flag is set last and makes later starts return at once.
struct trigonometry_globals
{
	int16_t sine_table[TRIGONOMETRIC_TABLE_SIZE];
	int16_t cosine_table[TRIGONOMETRIC_TABLE_SIZE];
	angle_constants constants;
	bool ready;
};

static trigonometry_globals trigonometry_module;

void trigonometry_start(void)
{
	if (trigonometry_module.ready) return;
	angle_constants &constants = trigonometry_module.constants;
	constants.pi = std::acos(-1.0);
	constants.two_pi = 2.0 * constants.pi;
	constants.radians_per_degree = constants.two_pi / 360.0;
	constants.degrees_per_radian = 360.0 / constants.two_pi;
	const double one = static_cast<double>(TRIGONOMETRIC_ONE);
	const double size = static_cast<double>(TRIGONOMETRIC_TABLE_SIZE);
	for (int index = 0; index < TRIGONOMETRIC_TABLE_SIZE; index++)
	{
		double theta = constants.two_pi * index / size;
		// Rounds to the nearest integer instead of truncating. Entry 1024 is a quarter turn, so
		// its sine is 1.0 and is stored as 16384, which fits in an int16_t.
		trigonometry_module.sine_table[index] = static_cast<int16_t>(std::lround(std::sin(theta) * one));
		trigonometry_module.cosine_table[index] = static_cast<int16_t>(std::lround(std::cos(theta) * one));
	}
	trigonometry_module.ready = true;
}

bool trigonometry_ready(void)
{
	return trigonometry_module.ready;
}

int16_t sine(angle value)
{
	// Angle 16384 shifts to entry 1024 and returns 16384. Angles 16384 to 16399 share that entry,
	// as there is no interpolation.
	return trigonometry_module.sine_table[value >> ANGLE_TO_TABLE_SHIFT];
}

int16_t cosine(angle value)
{
	return trigonometry_module.cosine_table[value >> ANGLE_TO_TABLE_SHIFT];
}

const angle_constants *world_angle_constants(void)
{
	return &trigonometry_module.constants;
}
