// map_action_marks.h: the marks of the Map Actions tool over the 3D view:
// the current parameter's objects as numbered diamonds, its points as
// numbered crosses, and the same positions handed to the overhead view.
#pragma once

#include <cstdint>

enum
{
	MAP_ACTION_MARK_DISTANCE = 30720, // world units, horizontally from the camera
	MAP_ACTION_DIAMOND_HALF_WIDTH = 10, // pixels
	MAP_ACTION_DIAMOND_HALF_HEIGHT = 15,
	MAP_ACTION_CROSS_HALF_SIZE = 10,
};

// Over the last rendered frame in the colour of labels; the overhead view's list is refilled even
// when nothing is drawn (the marks are too far or behind the camera).
void map_action_marks_draw(uint16_t color);
