// trigonometry.h: the world's sine and cosine tables over the 16-bit angles
// and the angle constants.
#pragma once

#include "../world_types.h"

#include <cstdint>

enum
{
	TRIGONOMETRIC_TABLE_SIZE = 4096, // entries over a full turn
	TRIGONOMETRIC_ONE = 16384,       // a table value of 1.0
	ANGLE_TO_TABLE_SHIFT = 4,        // 65536 angles onto 4096 entries
};

// Builds the tables once; later calls do nothing.
void trigonometry_start(void);
bool trigonometry_ready(void);

// Table values (TRIGONOMETRIC_ONE = 1.0) of the angle's nearest lower entry.
int16_t sine(angle value);
int16_t cosine(angle value);

// The angle constants, filled by trigonometry_start.
struct angle_constants
{
	double pi;
	double two_pi;
	double radians_per_degree; // 2π / 360
	double degrees_per_radian; // 360 / 2π
};
const angle_constants *world_angle_constants(void);
