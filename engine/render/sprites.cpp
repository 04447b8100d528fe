// sprites.cpp: objects and connectors.
#include "sprites.h"

#include "render_frame.h"

#include "../connectors.h"
#include "../error_manager.h"
#include "../shapes.h"
#include "../world/objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

enum
{
	// Sprites are drawn this much nearer than their position so the ground
	// right under their feet does not cut them.
	SPRITE_DEPTH_BIAS = 256,
	CONNECTOR_COLOR = 0x8A22, // dark brown, 5-6-5
};

struct sprite_palette
{
	uint16_t colors[MAXIMUM_COLORS_PER_TABLE];
	int16_t reference_index; // the collection reference it was made for, NONE: not made
};

struct sprite_globals
{
	sprite_palette palettes[MAXIMUM_COLLECTION_REFERENCE_DEFINITIONS];
};

static sprite_globals *sprites;

static void forget_palettes(void)
{
	if (!sprites) return;
	for (sprite_palette &palette : sprites->palettes) palette.reference_index = NONE;
}

void sprites_start(void)
{
	if (!sprites) sprites = static_cast<sprite_globals *>(malloc(sizeof(sprite_globals)));
	if (!sprites) RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for sprite palettes.", static_cast<int>(sizeof(sprite_globals)));
	forget_palettes();
}

void sprites_new_map(void)
{
	forget_palettes();
}

void sprites_dispose_map(void)
{
	forget_palettes();
}

void sprites_dispose(void)
{
	free(sprites);
	sprites = nullptr;
}

int16_t sprite_view_index(uint16_t facing, uint16_t camera_yaw, int16_t view_count)
{
	if (view_count <= 1) return 0;
	// Facing the camera is facing against its view.
	uint16_t relative = static_cast<uint16_t>(facing - camera_yaw - 0x8000);
	uint32_t view = (static_cast<uint32_t>(relative) * static_cast<uint32_t>(view_count) + 0x8000u) >> 16;
	return static_cast<int16_t>(view % static_cast<uint32_t>(view_count));
}

// The colours of a collection reference's collection with its tint.
static const uint16_t *palette_for(int16_t reference_index, const collection_reference *reference)
{
	if (!sprites || reference_index < 0 || reference_index >= MAXIMUM_COLLECTION_REFERENCE_DEFINITIONS) return nullptr;
	sprite_palette &palette = sprites->palettes[reference_index];
	if (palette.reference_index == reference_index) return palette.colors;
	const color_table *table = collection_get_color_table(reference->collection_index);
	if (!table) return nullptr;
	int32_t count = std::clamp<int32_t>(table->count, 0, MAXIMUM_COLORS_PER_TABLE);
	uint32_t amount = reference->tint_amount;
	for (int32_t index = 0; index < MAXIMUM_COLORS_PER_TABLE; index++)
	{
		if (index >= count)
		{
			palette.colors[index] = 0;
			continue;
		}
		const rgb_color &color = table->colors[index];
		uint32_t red = (color.red * (65535u - amount) + reference->tint_red * amount) / 65535u;
		uint32_t green = (color.green * (65535u - amount) + reference->tint_green * amount) / 65535u;
		uint32_t blue = (color.blue * (65535u - amount) + reference->tint_blue * amount) / 65535u;
		palette.colors[index] = raster_pack_565(static_cast<int32_t>(red >> 8), static_cast<int32_t>(green >> 8), static_cast<int32_t>(blue >> 8));
	}
	palette.reference_index = reference_index;
	return palette.colors;
}

// What an object shows now; false when it has nothing to show.
struct sprite_choice
{
	const bitmap_data *bitmap;
	const bitmap_instance *instance;
	const uint16_t *palette;
	float scale; // of the collection reference, 1.0 natural
};

static bool choose_sprite(const world_object *object, angle camera_yaw, sprite_choice *choice)
{
	if (object->collection_reference_index == NONE) return false;
	collection_reference *reference = collection_reference_get_definition(object->collection_reference_index);
	if (!reference || reference->collection_index == NONE) return false;
	int16_t collection = reference->collection_index;
	int32_t sequence_index = object->sequence;
	if (sequence_index < 0 || sequence_index >= collection_sequence_count(collection)) return false;
	const sequence_data *sequence = collection_get_sequence(collection, sequence_index);
	if (!sequence || sequence->number_of_views <= 0 || sequence->frames_per_view <= 0) return false;
	int32_t frame = std::clamp<int32_t>(object->frame, 0, sequence->frames_per_view - 1);
	int16_t view = sprite_view_index(object->facing, camera_yaw, sequence->number_of_views);
	int16_t instance_index = collection_get_frame_instance(collection, sequence_index, frame, view);
	if (instance_index == NONE) return false;
	const bitmap_instance *instance = collection_get_bitmap_instance(collection, instance_index);
	if (!instance || instance->bitmap_index < 0 || instance->bitmap_index >= collection_bitmap_count(collection)) return false;
	choice->bitmap = collection_get_bitmap(collection, instance->bitmap_index);
	choice->instance = instance;
	choice->palette = palette_for(object->collection_reference_index, reference);
	choice->scale = reference->scale > 0 ? reference->scale / 65536.0f : 1.0f;
	return choice->bitmap && choice->palette;
}

void sprites_collect(render_frame *frame)
{
	if (!sprites) sprites_start();
	for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
	{
		const world_object *object = world_object_get(index);
		if (!object || TEST_FLAG(object->flags, _object_hidden_bit) || object->collection_reference_index == NONE) continue;
		float camera[3];
		render_to_camera(&frame->camera, float(object->position.x), float(object->position.y), float(object->position.z), camera);
		if (camera[2] < frame->projection.near_z) continue;
		render_frame_add_to_bucket(frame, _bucket_list_objects, index, camera[2]);
	}
}

void sprites_draw(render_frame *frame)
{
	for (int32_t bucket = 0; bucket < NUMBER_OF_RENDER_BUCKETS; bucket++)
	{
		for (int32_t node = frame->heads[bucket][_bucket_list_objects]; node != NONE; node = frame->nodes[node].next)
		{
			int16_t index = static_cast<int16_t>(frame->nodes[node].index);
			const world_object *object = world_object_get(index);
			sprite_choice choice;
			if (!object || !choose_sprite(object, frame->view->yaw, &choice)) continue;
			float camera[3];
			render_to_camera(&frame->camera, float(object->position.x), float(object->position.y), float(object->position.z), camera);
			float x, y;
			if (!raster_project(&frame->projection, camera[0], camera[1], camera[2], &x, &y)) continue;
			float pixels = float(SPRITE_WORLD_UNITS_PER_PIXEL) * choice.scale * frame->projection.scale_y / camera[2];
			float depth = std::max(camera[2] - float(SPRITE_DEPTH_BIAS), frame->projection.near_z);

			render_drawing_entry entry = {};
			entry.kind = _render_entry_object;
			entry.object_index = index;
			uint32_t id = render_frame_add_entry(frame, &entry);
			bool mirrored = choice.instance->flags & 1;
			float key_x = mirrored ? choice.bitmap->width - choice.instance->key_x : choice.instance->key_x;
			raster_rectangle covered = raster_sprite(&frame->target, choice.bitmap, choice.palette, x - key_x * pixels,
				y - choice.instance->key_y * pixels, pixels, mirrored, 1.0f / depth, id);
			if (!id) continue;
			render_drawing_entry &kept = frame->entries[id - 1];
			kept.corners[0][0] = covered.left;
			kept.corners[0][1] = covered.top;
			kept.corners[1][0] = covered.right;
			kept.corners[1][1] = covered.bottom;
			if (covered.left >= covered.right) SET_FLAG(kept.flags, _render_entry_not_drawn_bit, true);
		}
	}
}

void sprites_draw_connectors(render_frame *frame)
{
	for (int16_t index = 0; index < MAXIMUM_CONNECTOR_RECORDS; index++)
	{
		const connector_datum *connector = connector_get(index);
		if (!connector) continue;
		int32_t posts = std::clamp<int32_t>(connector->post_count, 0, MAXIMUM_POSTS_PER_CONNECTOR);
		for (int32_t post = 0; post < posts; post++)
		{
			if (!(connector->segment_flags & FLAG(post))) continue;
			const world_object *from = world_object_get(connector->posts[post].object_index);
			const world_object *to = world_object_get(connector->posts[post].next_object_index);
			if (!from || !to) continue;
			float a[3], b[3];
			render_to_camera(&frame->camera, float(from->position.x), float(from->position.y), float(from->position.z + CONNECTOR_LINE_HEIGHT), a);
			render_to_camera(&frame->camera, float(to->position.x), float(to->position.y), float(to->position.z + CONNECTOR_LINE_HEIGHT), b);
			raster_line(&frame->target, &frame->projection, a, b, CONNECTOR_COLOR);
		}
	}
}
