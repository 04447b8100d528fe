// Fuzz harness for the renderer: a one-submesh map whose heights, cell
// flags, media heights, texture and shading bytes come from the input, seen
// from a camera the input places anywhere (inside the ground, past the map,
// looking straight up or down), plus a sprite of input pixels. Every frame
// must stay inside its buffers whatever the map and the camera are.

#include "bitmaps.h"
#include "error_manager.h"
#include "mesh.h"
#include "shapes.h"
#include "render/landscape.h"
#include "render/rasterizer.h"
#include "render/render.h"
#include "render/sprites.h"
#include "render/view.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct fuzz_input
{
	const uint8_t *data;
	size_t size, position;
	uint8_t byte(void) { return size ? data[position++ % size] : 0; }
	int16_t word(void) { return static_cast<int16_t>(byte() << 8 | byte()); }
};

const uint8_t *fuzz_bitmap(int32_t submesh, int16_t kind, void *context)
{
	const std::vector<uint8_t> *bitmaps = static_cast<const std::vector<uint8_t> *>(context);
	return submesh == 0 ? bitmaps->data() + size_t(kind) * 65536 : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool started = false;
	if (!started)
	{
		render_initialize();
		landscape_start();
		sprites_start();
		started = true;
	}
	if (size < 16 || size > (1u << 20)) return 0;
	fuzz_input input = {data, size, 0};

	const int16_t points = MESH_POINTS_PER_SUBMESH;
	std::vector<mesh_cell> cells(size_t(points) * points);
	for (mesh_cell &cell : cells)
	{
		cell = {};
		cell.height = input.word();
		cell.flags = static_cast<uint16_t>(input.word());
		cell.media_height = input.word();
	}
	std::vector<uint8_t> bitmaps(2 * 65536);
	for (size_t index = 0; index < bitmaps.size(); index++) bitmaps[index] = data[(index * 7919) % size];
	color_table colors;
	memset(&colors, 0, sizeof(colors));
	colors.count = input.word();
	for (rgb_color &color : colors.colors) color = {uint16_t(input.word()), uint16_t(input.word()), uint16_t(input.word()), 0};

	render_landscape_source source = {};
	source.width = source.height = points;
	source.submesh_width = source.submesh_height = 1;
	source.cells = cells.data();
	source.colors = &colors;
	source.shading = {input.word(), input.word(), {0, 0, 3932}, {65535, 41287, 0}, static_cast<int32_t>(input.word()) << 8};
	source.bitmap = fuzz_bitmap;
	source.context = &bitmaps;
	source.has_media = input.byte() & 1;
	source.media_tint_amount = input.word();
	landscape_set_source(&source);

	const int16_t width = 48, height = 32;
	std::vector<uint16_t> pixels(size_t(width) * height);
	world_point3d position = {input.word() * 4, input.word() * 4, input.word() * 2};
	render_view_data view;
	render_view_new(&view, pixels.data(), width, height, width * 2, &position, static_cast<angle>(input.word()), static_cast<angle>(input.word()));
	view.field_of_view = static_cast<angle>(input.word());
	render_view(&view);
	int32_t count;
	render_drawing_list(&count);
	world_point3d point;
	render_unproject_pixel(static_cast<int16_t>(input.byte() % width), static_cast<int16_t>(input.byte() % height), &point);

	// A sprite of input pixels at an input place and scale.
	int16_t sprite_width = static_cast<int16_t>(1 + input.byte() % 64), sprite_height = static_cast<int16_t>(1 + input.byte() % 64);
	std::vector<uint8_t> sprite_pixels(size_t(sprite_width) * sprite_height);
	for (uint8_t &pixel : sprite_pixels) pixel = input.byte();
	std::vector<uint8_t *> rows(static_cast<size_t>(sprite_height));
	for (int16_t row = 0; row < sprite_height; row++) rows[size_t(row)] = sprite_pixels.data() + size_t(row) * sprite_width;
	bitmap_data bitmap = {};
	bitmap.width = sprite_width;
	bitmap.height = sprite_height;
	bitmap.bytes_per_row = sprite_width;
	bitmap.pixel_depth = PIXEL8_BITS;
	bitmap.rows = rows.data();
	uint16_t palette[256];
	for (int index = 0; index < 256; index++) palette[index] = static_cast<uint16_t>(index * 257);
	std::vector<float> depth(size_t(width) * height);
	render_target target = {pixels.data(), depth.data(), nullptr, width, width, height};
	raster_sprite(&target, &bitmap, palette, input.word() / 64.0f, input.word() / 64.0f, (1 + input.byte()) / 16.0f, input.byte() & 1, 0.5f, 1);

	landscape_set_source(nullptr);
	// Each input starts from nothing: the textures' memory goes back too.
	landscape_dispose_map();
	error_consume();
	return 0;
}
