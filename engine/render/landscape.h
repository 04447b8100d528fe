// landscape.h: the landscape and its media as the renderer draws them. The
// ground is cut into blocks of 8 × 8 cells; each visible block is drawn at
// a grid step of 1, 2, 4 or 8 cells chosen by its distance (farther away,
// up to a submesh of dry blocks is drawn as one piece at a step of up to
// 32), with skirts hanging from the edges it shares with a block of another
// step so no gap shows between them. The texture of a submesh is its
// texture bitmap seen through the map's landscape shading table with its
// shading bitmap as the light level (value >> 2), kept as 5-6-5 pixels with
// smaller levels for distant ground and built again when told that a bitmap
// changed.
#pragma once

#include "shading_tables.h"

#include <cstdint>

struct mesh_cell;
struct render_frame;

enum
{
	LANDSCAPE_BLOCK_CELLS = 8,
	MAXIMUM_LANDSCAPE_STEP = 8,
	LANDSCAPE_TEXTURE_BITS = 8, // 256 texels a side
	LANDSCAPE_TEXELS_PER_CELL = 8,
	NUMBER_OF_LANDSCAPE_TEXTURE_LEVELS = 9,
};

// Where the renderer reads the map; normally the loaded map (below), the
// tests give their own.
struct render_landscape_source
{
	int16_t width, height; // mesh points, multiples of 32
	int16_t submesh_width, submesh_height;
	const mesh_cell *cells; // row-major
	const struct color_table *colors;
	shading_parameters shading;
	// The texture (kind 0) or shading (kind 1) bitmap of a submesh, 256 × 256
	// row-major; null when it is missing (drawn grey).
	const uint8_t *(*bitmap)(int32_t submesh_index, int16_t kind, void *context);
	void *context;
	bool has_media;
	uint16_t media_tint[3]; // 16-bit channels
	int16_t media_tint_amount;
};

// The loaded map as a source; false without one.
bool landscape_source_from_mesh(render_landscape_source *source);

void landscape_start(void);
void landscape_new_map(void);
void landscape_dispose_map(void); // frees the textures
void landscape_dispose(void);

// Replaces the map the renderer reads (null: the loaded map again). The
// source must live until it is replaced.
void landscape_set_source(const render_landscape_source *source);
// A submesh's texture or shading bitmap changed (NONE: every submesh).
void landscape_invalidate(int32_t submesh_index);
// The heights or media of the source's points [i0, i1) × [j0, j1) changed:
// the blocks over them take their height range and media state afresh at
// the next frame. Watches the loaded map's changes (mesh_cells_changed);
// a test or a tool that changes the cells of its own source calls it.
void landscape_cells_changed(int32_t i0, int32_t j0, int32_t i1, int32_t j1);

// The frame's steps, in order.
void landscape_collect(render_frame *frame);
void landscape_rasterize_maps(render_frame *frame, int16_t mode);
void landscape_draw(render_frame *frame);
void landscape_draw_media(render_frame *frame);

// The map's landscape shading table (64 rows of 256 5-6-5 pixels), null
// without a map.
const uint16_t *landscape_shading_table(void);
// The ground height of mesh point (i, j) of the current source, clamped to
// the map; 0 without one.
int32_t landscape_point_height(int32_t i, int32_t j);
