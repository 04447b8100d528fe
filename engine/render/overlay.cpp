// overlay.cpp: marks drawn over the last frame.
#include "overlay.h"

#include "rasterizer.h"
#include "render_frame.h"

#include <algorithm>
#include <cmath>

uint16_t render_overlay_color(int32_t red, int32_t green, int32_t blue)
{
	return raster_pack_565(red, green, blue);
}

// The frame to draw over, or null.
static const render_frame *overlay_frame(void)
{
	const render_frame *frame = render_view_last_frame();
	if (!frame || !frame->target.pixels || !frame->target.depth) return nullptr;
	return frame;
}

void render_overlay_world_line(const world_point3d *a, const world_point3d *b, uint16_t color)
{
	const render_frame *frame = overlay_frame();
	if (!frame) return;
	float p[3], q[3];
	render_to_camera(&frame->camera, float(a->x), float(a->y), float(a->z), p);
	render_to_camera(&frame->camera, float(b->x), float(b->y), float(b->z), q);
	raster_line(&frame->target, &frame->projection, p, q, color);
}

void render_overlay_world_triangle(const world_point3d corners[3], uint16_t color, int32_t alpha)
{
	const render_frame *frame = overlay_frame();
	if (!frame) return;
	raster_vertex vertices[3] = {};
	for (int corner = 0; corner < 3; corner++)
	{
		float camera[3];
		render_to_camera(&frame->camera, float(corners[corner].x), float(corners[corner].y), float(corners[corner].z), camera);
		// A little nearer than the ground it covers, so the depth test keeps it.
		vertices[corner].x = camera[0] * 0.99f;
		vertices[corner].y = camera[1] * 0.99f;
		vertices[corner].z = camera[2] * 0.99f;
	}
	raster_blended_triangle(&frame->target, &frame->projection, vertices, color, alpha);
}

void render_overlay_screen_line(float x0, float y0, float x1, float y1, uint16_t color)
{
	const render_frame *frame = overlay_frame();
	if (!frame) return;
	const render_target &target = frame->target;
	float length = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
	if (!(length < 4.0f * (target.width + target.height))) return;
	int32_t steps = std::max(1, static_cast<int32_t>(std::ceil(length)));
	for (int32_t step = 0; step <= steps; step++)
	{
		float t = static_cast<float>(step) / steps;
		int32_t x = static_cast<int32_t>(std::floor(x0 + t * (x1 - x0))), y = static_cast<int32_t>(std::floor(y0 + t * (y1 - y0)));
		if (x < 0 || y < 0 || x >= target.width || y >= target.height) continue;
		target.pixels[static_cast<size_t>(y) * target.pitch + x] = color;
	}
}

void render_overlay_screen_frame(int32_t left, int32_t top, int32_t right, int32_t bottom, uint16_t color)
{
	float l = float(left), t = float(top), r = float(right), b = float(bottom);
	render_overlay_screen_line(l, t, r, t, color);
	render_overlay_screen_line(r, t, r, b, color);
	render_overlay_screen_line(r, b, l, b, color);
	render_overlay_screen_line(l, b, l, t, color);
}
