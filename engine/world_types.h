// world_types.h: positions and angles shared by the map, the world and the
// renderer. 512 world units make one cell; heights are 16-bit world units;
// angles are 16-bit, 65536 to a full turn.
#pragma once

#include <cstdint>

enum
{
	WORLD_ONE = 512, // world units in one cell
	WORLD_ONE_BITS = 9,
	NUMBER_OF_ANGLES = 65536,
};

typedef int32_t world_distance;
typedef int16_t world_height;
typedef uint16_t angle;

struct world_point2d
{
	world_distance x, y;
};

struct world_point3d
{
	world_distance x, y, z;
};

struct world_rectangle2d
{
	world_distance x0, y0, x1, y1; // minimum x, minimum y, maximum x, maximum y
};
