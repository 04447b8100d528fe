// sprites.h: the world's objects as the renderer draws them: each object's
// collection, sequence and frame give a bitmap, chosen among the
// sequence's views by the object's facing seen from the camera, drawn
// upright at the object's position with the depth of that position so
// nearer ground hides it. Connectors are lines between their posts.
#pragma once

#include <cstdint>

struct render_frame;

enum
{
	SPRITE_WORLD_UNITS_PER_PIXEL = 8, // at a collection reference's natural scale
	CONNECTOR_LINE_HEIGHT = 192,      // above the posts' positions
};

void sprites_start(void);
void sprites_new_map(void);
void sprites_dispose_map(void);
void sprites_dispose(void);

// The view of a sequence with view_count views that shows an object facing
// facing to a camera looking along camera_yaw; view 0 shows its front.
int16_t sprite_view_index(uint16_t facing, uint16_t camera_yaw, int16_t view_count);

void sprites_collect(render_frame *frame);
void sprites_draw(render_frame *frame);
void sprites_draw_connectors(render_frame *frame);
