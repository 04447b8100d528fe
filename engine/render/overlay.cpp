// overlay.cpp: marks drawn over the last frame.
#include "overlay.h"

#include "rasterizer.h"
#include "render_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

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

void render_overlay_project(const world_point3d *point, render_overlay_point *projected)
{
	*projected = {};
	const render_frame *frame = overlay_frame();
	if (!frame) return;
	float camera[3];
	render_to_camera(&frame->camera, float(point->x), float(point->y), float(point->z), camera);
	if (camera[2] < frame->projection.near_z) return;
	projected->in_front = raster_project(&frame->projection, camera[0], camera[1], camera[2], &projected->x, &projected->y);
	projected->inverse_z = 1.0f / camera[2];
}

void render_overlay_projected_line(const render_overlay_point *a, const render_overlay_point *b, uint16_t color)
{
	const render_frame *frame = overlay_frame();
	if (!frame || !a->in_front || !b->in_front) return;
	// Kept in locals: the pixel stores could otherwise alias the sizes and
	// make every step read them again.
	uint16_t *const pixels = frame->target.pixels;
	const float *const depth = frame->target.depth;
	const size_t pitch = static_cast<size_t>(frame->target.pitch);
	const int32_t width = frame->target.width, height = frame->target.height;
	float x0 = a->x, y0 = a->y, x1 = b->x, y1 = b->y;
	// Both ends off the same side of the view: nothing to draw.
	if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0) || (x0 >= width && x1 >= width) || (y0 >= height && y1 >= height)) return;
	float length = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
	if (!(length < 4.0f * (width + height))) return;
	int32_t steps = std::max(1, static_cast<int32_t>(length));
	float dx = (x1 - x0) / steps, dy = (y1 - y0) / steps, dw = (b->inverse_z - a->inverse_z) / steps;
	float x = x0, y = y0, w = a->inverse_z * 1.01f;
	dw *= 1.01f;
	// The stepped position drifts from the true line by well under a pixel
	// over the longest line drawn, so a line with both ends a pixel inside the
	// view never steps out of it and needs no test per step.
	bool inside = std::min(x0, x1) >= 1.0f && std::min(y0, y1) >= 1.0f && std::max(x0, x1) < width - 1.0f && std::max(y0, y1) < height - 1.0f;
	if (inside)
	{
		for (int32_t step = 0; step <= steps; step++, x += dx, y += dy, w += dw)
		{
			size_t offset = static_cast<size_t>(static_cast<int32_t>(y)) * pitch + static_cast<size_t>(static_cast<int32_t>(x));
			// A little nearer than the ground it stands on, so it is not lost in it.
			if (!(w <= depth[offset])) pixels[offset] = color;
		}
		return;
	}
	for (int32_t step = 0; step <= steps; step++, x += dx, y += dy, w += dw)
	{
		int32_t column = static_cast<int32_t>(x), row = static_cast<int32_t>(y);
		if (x < 0 || y < 0 || column >= width || row >= height) continue;
		size_t offset = static_cast<size_t>(row) * pitch + column;
		if (w <= depth[offset]) continue;
		pixels[offset] = color;
	}
}

// A 5-6-5 colour spread over 32 bits (green up high) so that its channels
// can be scaled together without running into each other.
static uint32_t spread_565(uint16_t color)
{
	return (color | static_cast<uint32_t>(color) << 16) & 0x07E0F81Fu;
}

uint32_t render_overlay_tint(uint16_t color, uint32_t opacity)
{
	uint32_t steps = std::min<uint32_t>((opacity + 1024) >> 11, RENDER_OVERLAY_TINT_STEPS);
	return steps ? steps << 16 | color : 0;
}

// Each entry's share of the blend, worked out once rather than for every
// pixel. Half is the common case: the halves of the channels add without a
// carry.
struct entry_blend
{
	uint32_t steps;  // 0: untinted
	uint32_t scaled; // the spread colour × steps, or its half
};

static struct overlay_globals
{
	std::vector<entry_blend> entry_blends; // per entry + 1, kept between frames
} overlay;

void render_overlay_tint_entries(const uint32_t *entry_tints, int32_t count)
{
	const render_frame *frame = overlay_frame();
	if (!frame || !frame->target.ids || !entry_tints || count <= 0) return;
	const uint32_t half = RENDER_OVERLAY_TINT_STEPS / 2;
	// Index 0 (no entry) and untinted entries keep their pixels.
	std::vector<entry_blend> &blends = overlay.entry_blends;
	blends.resize(static_cast<size_t>(count) + 1);
	blends[0] = {0, 0};
	bool any = false;
	for (int32_t index = 0; index < count; index++)
	{
		uint32_t tint = entry_tints[index];
		uint32_t steps = std::min<uint32_t>(tint >> 16, RENDER_OVERLAY_TINT_STEPS);
		uint16_t color = static_cast<uint16_t>(tint);
		blends[static_cast<size_t>(index) + 1] = {steps, !steps ? 0 : steps == half ? (color & 0xF7DEu) >> 1 : spread_565(color) * steps};
		any = any || steps;
	}
	if (!any) return;
	const entry_blend *blend_of = blends.data();
	const uint32_t limit = static_cast<uint32_t>(count);
	// Kept in locals: the pixel stores could otherwise alias the sizes.
	uint16_t *const all_pixels = frame->target.pixels;
	const raster_id *const all_ids = frame->target.ids;
	const float *const all_depth = frame->target.depth;
	const size_t pitch = static_cast<size_t>(frame->target.pitch);
	const int32_t width = frame->target.width, height = frame->target.height;
	for (int32_t row = 0; row < height; row++)
	{
		size_t offset = static_cast<size_t>(row) * pitch;
		uint16_t *pixels = all_pixels + offset;
		const raster_id *ids = all_ids + offset;
		const float *depth = all_depth + offset;
		for (int32_t column = 0; column < width; column++)
		{
			uint32_t id = ids[column];
			if (id > limit) continue;
			const entry_blend &blend = blend_of[id];
			// Ids are not cleared between frames: only a drawn pixel's counts.
			if (!blend.steps || !(depth[column] > 0)) continue;
			if (blend.steps == half)
			{
				pixels[column] = static_cast<uint16_t>(((pixels[column] & 0xF7DEu) >> 1) + blend.scaled);
				continue;
			}
			uint32_t mixed = ((blend.scaled + spread_565(pixels[column]) * (RENDER_OVERLAY_TINT_STEPS - blend.steps)) >> 5) & 0x07E0F81Fu;
			pixels[column] = static_cast<uint16_t>(mixed | mixed >> 16);
		}
	}
}

uint32_t render_overlay_frame_number(void)
{
	const render_view_data *view = render_last_view();
	return view ? view->frame_number : 0;
}

enum
{
	OVERLAY_DIGIT_WIDTH = 5,
	OVERLAY_DIGIT_HEIGHT = 7,
};

// Each row's five pixels, the leftmost in bit 4.
static const uint8_t overlay_digits[10][OVERLAY_DIGIT_HEIGHT] = {
	{0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},
	{0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}, {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
	{0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},
	{0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};

void render_overlay_screen_number(int32_t number, int32_t x, int32_t y, uint16_t color)
{
	const render_frame *frame = overlay_frame();
	if (!frame || number < 0) return;
	const render_target &target = frame->target;
	char text[16];
	int length = snprintf(text, sizeof(text), "%d", number);
	if (length <= 0) return;
	int32_t left = x - (length * (OVERLAY_DIGIT_WIDTH + 1) - 1) / 2, top = y - OVERLAY_DIGIT_HEIGHT / 2;
	auto plot = [&target](int32_t column, int32_t row, uint16_t value) {
		if (column < 0 || row < 0 || column >= target.width || row >= target.height) return;
		target.pixels[static_cast<size_t>(row) * target.pitch + column] = value;
	};
	// The rim first, then the digits over it.
	for (int pass = 0; pass < 2; pass++)
	{
		for (int index = 0; index < length; index++)
		{
			const uint8_t *rows = overlay_digits[text[index] - '0'];
			int32_t digit_left = left + index * (OVERLAY_DIGIT_WIDTH + 1);
			for (int32_t row = 0; row < OVERLAY_DIGIT_HEIGHT; row++)
			for (int32_t column = 0; column < OVERLAY_DIGIT_WIDTH; column++)
			{
				if (!(rows[row] & (0x10 >> column))) continue;
				if (pass == 1)
				{
					plot(digit_left + column, top + row, color);
					continue;
				}
				for (int32_t dy = -1; dy <= 1; dy++)
				for (int32_t dx = -1; dx <= 1; dx++) plot(digit_left + column + dx, top + row + dy, 0);
			}
		}
	}
}
