// drevlund_mesh_drawing.h: the editor's marks over the 3D view, drawn after
// the world into the same frame: the mesh overlay of the current tool's
// wireframe mode with the selected vertices, frames around the selected and
// the highlighted objects, the facing arrow of a turning drag and the
// rubber band of a rectangle selection. And the console lines the view
// shows for a few seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum
{
	CONSOLE_LINE_SHOW_TICKS = 4 * 60, // editor clock ticks a line stays over the view
	MAXIMUM_SHOWN_CONSOLE_LINES = 6,
};

// Over the last rendered frame, with the current tool's settings.
void drevlund_draw_overlays(void);
// The mesh overlay of a wireframe mode with the selected-vertex marks, over
// the given cells (width × height mesh points; the open map's when null).
struct mesh_cell;
void drevlund_draw_mesh_overlay(int16_t wireframe_mode, const mesh_cell *cells = nullptr, int32_t width = 0, int32_t height = 0);

enum
{
	VIEW_LABEL_WIDTH = 60, // pixels of the box a label is centred in
	VIEW_LABEL_HEIGHT = 20,
	MAXIMUM_LABEL_DISTANCE = 30720, // world units, horizontally from the camera
};

// A text the window draws over the view, centred in its box (view pixels),
// in the colour of red, green, blue.
struct view_label
{
	int left, top, width, height;
	std::string text;
	uint8_t red, green, blue;
};
// The labels of the last rendered frame: with Place Sound Source current,
// each sound source's ambient sound tag over it, when it stands in front of
// the camera and nearer than MAXIMUM_LABEL_DISTANCE.
std::vector<view_label> drevlund_view_labels(void);

// The console lines printed in the last CONSOLE_LINE_SHOW_TICKS, oldest
// first, at most MAXIMUM_SHOWN_CONSOLE_LINES.
std::vector<std::string> drevlund_console_shown_lines(uint32_t clock);
