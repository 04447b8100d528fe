// sprites.cpp: objects and connectors.
#include "sprites.h"

#include "render_frame.h"

#include "../connectors.h"
#include "../error_manager.h"
#include "../shapes.h"
#include "../tag_files/tag_groups.h"
#include "../world/models.h"
#include "../world/objects.h"
#include "../world/world_definitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Draws the world's objects into a frame as sprites or flat-shaded models, and connectors as
// lines. sprites_collect first puts the objects in front of the camera into the frame's depth
// buckets; sprites_draw then walks those buckets, drawing an object as a model when it has
// geometry and as a sprite otherwise. Connectors bypass the buckets and are read straight from
// their records. Sprites share a cache of tinted 5-6-5 palettes, filled on first use and forgotten
// when the map changes. Sprites and model triangles enter the drawing list before they are drawn,
// because their pixels carry the entry's id.
enum
{
	// Sprites are drawn this much nearer than their position so the ground
	// right under their feet does not cut them.
	SPRITE_DEPTH_BIAS = 256,
	CONNECTOR_COLOR = 0x8A22, // dark brown, 5-6-5
};

// Models are drawn in a weathered stone colour lit from one side.
static const float model_color[3] = {176, 164, 140};

struct sprite_palette
{
	uint16_t colors[MAXIMUM_COLORS_PER_TABLE];
	int16_t reference_index; // the collection reference it was made for, NONE: not made
};

struct sprite_globals
{
	sprite_palette palettes[MAXIMUM_COLLECTION_REFERENCE_DEFINITIONS];
};

// Null before sprites_start and after sprites_dispose, or when the allocation failed; palette_for
// then gives null, so no sprites are drawn, but models and connectors still are.
static sprite_globals *sprites;

// Palettes are cached by reference index alone, so a changed tint or colour table shows only after
// this has run. Marking the slots is enough; palette_for refills each one when it is next asked
// for.
static void forget_palettes(void)
{
	if (!sprites) return;
	for (sprite_palette &palette : sprites->palettes) palette.reference_index = NONE;
}

void sprites_start(void)
{
	if (!sprites) sprites = static_cast<sprite_globals *>(malloc(sizeof(sprite_globals)));
	if (!sprites) RECORD_ERROR(_error_out_of_memory, "couldn't allocate #%d bytes for sprite palettes.", static_cast<int>(sizeof(sprite_globals)));
	// malloc leaves the slots unset, so they must be marked as not made before palette_for reads
	// them.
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
	// With the pointer cleared, a later sprites_collect allocates the cache again instead of using
	// freed memory.
	sprites = nullptr;
}

// Scales the 16-bit angle to views and rounds to the nearest, so view 0 covers half a step on
// either side of the front. With 8 views, a relative angle of 0x4000 gives (131072 + 32768) >> 16
// = 2.
int16_t sprite_view_index(uint16_t facing, uint16_t camera_yaw, int16_t view_count)
{
	if (view_count <= 1) return 0;
	// Facing the camera is facing against its view.
	uint16_t relative = static_cast<uint16_t>(facing - camera_yaw - 0x8000);
	uint32_t view = (static_cast<uint32_t>(relative) * static_cast<uint32_t>(view_count) + 0x8000u) >> 16;
	// Rounding can reach view_count itself just before a full turn: 0xF800 with 8 views gives 8,
	// which wraps to view 0.
	return static_cast<int16_t>(view % static_cast<uint32_t>(view_count));
}

// The colours of a collection reference's collection with its tint.
static const uint16_t *palette_for(int16_t reference_index, const collection_reference *reference)
{
	if (!sprites || reference_index < 0 || reference_index >= MAXIMUM_COLLECTION_REFERENCE_DEFINITIONS) return nullptr;
	sprite_palette &palette = sprites->palettes[reference_index];
	if (palette.reference_index == reference_index) return palette.colors;
	const color_table *table = collection_get_color_table(reference->collection_index);
	// Nothing is marked as made here, so the next call looks the table up again.
	if (!table) return nullptr;
	int32_t count = std::clamp<int32_t>(table->count, 0, MAXIMUM_COLORS_PER_TABLE);
	uint32_t amount = reference->tint_amount;
	for (int32_t index = 0; index < MAXIMUM_COLORS_PER_TABLE; index++)
	{
		// Entries past the table's end become black, so a bitmap pixel with such an index doesn't
		// read leftover memory.
		if (index >= count)
		{
			palette.colors[index] = 0;
			continue;
		}
		const rgb_color &color = table->colors[index];
		// A linear blend from the table's colour at amount 0 to the tint at 65535. The two weights
		// add up to 65535, so with 16-bit channels the sum is at most 65535 * 65535, which still
		// fits in 32 unsigned bits. Full red with a tint of 0 and amount 32768 gives 32767, or 127
		// after the shift to 8 bits.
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
	// Points into the shared cache, so it holds only until the palettes are remade or freed.
	const uint16_t *palette;
	float scale; // of the collection reference, 1.0 natural
};

// Follows the chain from collection reference to sequence, view, frame instance and bitmap,
// checking each index before it is used. The choice is filled only in part when this returns
// false, so it must not be read then.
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
	// A frame number beyond the sequence shows its last frame rather than nothing.
	int32_t frame = std::clamp<int32_t>(object->frame, 0, sequence->frames_per_view - 1);
	int16_t view = sprite_view_index(object->facing, camera_yaw, sequence->number_of_views);
	int16_t instance_index = collection_get_frame_instance(collection, sequence_index, frame, view);
	if (instance_index == NONE) return false;
	const bitmap_instance *instance = collection_get_bitmap_instance(collection, instance_index);
	if (!instance || instance->bitmap_index < 0 || instance->bitmap_index >= collection_bitmap_count(collection)) return false;
	choice->bitmap = collection_get_bitmap(collection, instance->bitmap_index);
	choice->instance = instance;
	choice->palette = palette_for(object->collection_reference_index, reference);
	// The scale is 16.16 fixed point: 0x18000 gives 1.5. Zero or less counts as natural size.
	choice->scale = reference->scale > 0 ? reference->scale / 65536.0f : 1.0f;
	return choice->bitmap && choice->palette;
}

// The geometry a model or model animation object is drawn from and its
// scale; null for any other object and for models without triangles.
static const model_geometry *object_geometry(const world_object *object, float *scale)
{
	int16_t model_index = NONE;
	if (object->kind == _object_kind_model)
	{
		model_index = object->definition_index;
	}
	else if (object->kind == _object_kind_model_animation)
	{
		const model_animation_definition *animation = static_cast<const model_animation_definition *>(
			definitions_loaded(definitions_of_group(MODEL_ANIMATION_DEFINITION_GROUP_TAG), object->definition_index));
		if (animation) model_index = animation->model_index;
	}
	// Objects of other kinds arrive here with NONE, so this lookup has to give null for it. The
	// scale is written only when geometry is found.
	const model_geometry *geometry = model_definition_geometry(model_index);
	if (!geometry) return nullptr;
	const model_definition *model =
		static_cast<const model_definition *>(definitions_loaded(definitions_of_group(MODEL_DEFINITION_GROUP_TAG), model_index));
	*scale = model && model->scale > 0 ? model->scale / 65536.0f : 1.0f;
	return geometry;
}

// A model's triangles, turned by its facing and standing at its position,
// each kept in the drawing list with its world corners so that the picks
// find the model. Faces turned away from the camera are left out.
static void draw_model(render_frame *frame, int16_t index, const world_object *object, const model_geometry *geometry, float scale)
{
	float turn = object->facing * (6.28318530718f / float(NUMBER_OF_ANGLES));
	// The scale is folded into the sine and cosine, so x and y are turned and scaled in one step;
	// z needs its own factor below.
	float cosine = std::cos(turn) * scale, sine = std::sin(turn) * scale;
	static const float light[3] = {-0.48f, -0.36f, 0.8f};
	for (const std::array<int16_t, 3> &triangle : geometry->triangles)
	{
		world_point3d corners[3];
		float world[3][3];
		for (int corner = 0; corner < 3; corner++)
		{
			const world_point3d &vertex = geometry->vertices[static_cast<size_t>(triangle[static_cast<size_t>(corner)])];
			world[corner][0] = object->position.x + vertex.x * cosine - vertex.y * sine;
			world[corner][1] = object->position.y + vertex.x * sine + vertex.y * cosine;
			world[corner][2] = object->position.z + vertex.z * scale;
			// The rounded corners are only for the picks; drawing uses the unrounded ones, so
			// small models keep their shape.
			corners[corner] = {static_cast<world_distance>(std::lround(world[corner][0])), static_cast<world_distance>(std::lround(world[corner][1])),
				static_cast<world_distance>(std::lround(world[corner][2]))};
		}
		float u[3], v[3], normal[3];
		for (int axis = 0; axis < 3; axis++)
		{
			u[axis] = world[1][axis] - world[0][axis];
			v[axis] = world[2][axis] - world[0][axis];
		}
		// The cross product of two edges, so the order of the corners decides which side is the
		// front. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), a face seen from above.
		normal[0] = u[1] * v[2] - u[2] * v[1];
		normal[1] = u[2] * v[0] - u[0] * v[2];
		normal[2] = u[0] * v[1] - u[1] * v[0];
		float toward_camera = 0;
		for (int axis = 0; axis < 3; axis++) toward_camera += normal[axis] * (frame->camera.position[axis] - world[0][axis]);
		// Written as a negation so that edge-on triangles, triangles without area and NaN are
		// dropped too. Coming before the entry is added, it also saves room in the drawing list.
		if (!(toward_camera > 0)) continue;
		float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
		float lit = length > 0 ? (normal[0] * light[0] + normal[1] * light[1] + normal[2] * light[2]) / length : 0;
		// The light vector has length 1, so lit is the cosine of the angle to it. Brightness runs
		// from 0.45 for faces turned away to 1.0; a face pointing straight up has lit 0.8 and
		// brightness 0.89.
		float brightness = 0.45f + 0.55f * std::max(lit, 0.0f);
		uint16_t color = raster_pack_565(static_cast<int32_t>(model_color[0] * brightness), static_cast<int32_t>(model_color[1] * brightness),
			static_cast<int32_t>(model_color[2] * brightness));

		raster_vertex vertices[3] = {};
		for (int corner = 0; corner < 3; corner++)
		{
			float camera[3];
			render_to_camera(&frame->camera, world[corner][0], world[corner][1], world[corner][2], camera);
			vertices[corner].x = camera[0];
			vertices[corner].y = camera[1];
			vertices[corner].z = camera[2];
		}
		render_drawing_entry entry = {};
		entry.object_index = index;
		// Fills in the entry's kind and where its corners are kept. The id is the entry's index
		// plus 1, or 0 when a list is full; the triangle is then still drawn but can't be picked.
		uint32_t id = render_frame_add_model_triangle(frame, &entry, corners);
		bool drawn = raster_flat_triangle(&frame->target, &frame->projection, vertices, color, id);
		if (id && !drawn) SET_FLAG(frame->entries[id - 1].flags, _render_entry_not_drawn_bit, true);
	}
}

void sprites_collect(render_frame *frame)
{
	if (!sprites) sprites_start();
	for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
	{
		const world_object *object = world_object_get(index);
		float scale;
		if (!object || TEST_FLAG(object->flags, _object_hidden_bit)) continue;
		// An object with neither a collection nor geometry has nothing to draw. The scale is not
		// needed here; sprites_draw fetches it again.
		if (object->collection_reference_index == NONE && !object_geometry(object, &scale)) continue;
		float camera[3];
		render_to_camera(&frame->camera, float(object->position.x), float(object->position.y), float(object->position.z), camera);
		// Judged by the object's position alone. It also keeps the depth that sprites_draw divides
		// by at near_z or more.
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
			if (!object) continue;
			float scale;
			if (const model_geometry *geometry = object_geometry(object, &scale))
			{
				draw_model(frame, index, object, geometry, scale);
				continue;
			}
			sprite_choice choice;
			if (!choose_sprite(object, frame->view->yaw, &choice)) continue;
			float camera[3];
			render_to_camera(&frame->camera, float(object->position.x), float(object->position.y), float(object->position.z), camera);
			float x, y;
			if (!raster_project(&frame->projection, camera[0], camera[1], camera[2], &x, &y)) continue;
			// Screen pixels per bitmap pixel. At natural scale with scale_y 512 and depth 1024
			// this is 8 * 512 / 1024 = 4.
			float pixels = float(SPRITE_WORLD_UNITS_PER_PIXEL) * choice.scale * frame->projection.scale_y / camera[2];
			// The bias could carry a close sprite behind the camera: depth 100 would become -156.
			// Holding it at near_z keeps the 1 / depth below positive and finite.
			float depth = std::max(camera[2] - float(SPRITE_DEPTH_BIAS), frame->projection.near_z);

			render_drawing_entry entry = {};
			entry.kind = _render_entry_object;
			entry.object_index = index;
			uint32_t id = render_frame_add_entry(frame, &entry);
			bool mirrored = choice.instance->flags & 1;
			// The key point is the bitmap pixel that lands on the object's position. Mirroring
			// moves it to the other side: in a bitmap 40 wide, key_x 10 becomes 30.
			float key_x = mirrored ? choice.bitmap->width - choice.instance->key_x : choice.instance->key_x;
			raster_rectangle covered = raster_sprite(&frame->target, choice.bitmap, choice.palette, x - key_x * pixels,
				y - choice.instance->key_y * pixels, pixels, mirrored, 1.0f / depth, id);
			// The list was full: the sprite is on the screen but has no entry to complete.
			if (!id) continue;
			render_drawing_entry &kept = frame->entries[id - 1];
			// The rectangle is known only after drawing, so it is written into the kept entry, not
			// the local copy.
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
		// Keeps a bad count from reading past the posts array.
		int32_t posts = std::clamp<int32_t>(connector->post_count, 0, MAXIMUM_POSTS_PER_CONNECTOR);
		for (int32_t post = 0; post < posts; post++)
		{
			// Each bit stands for the segment that starts at the post of the same number.
			if (!(connector->segment_flags & FLAG(post))) continue;
			const world_object *from = world_object_get(connector->posts[post].object_index);
			const world_object *to = world_object_get(connector->posts[post].next_object_index);
			// A segment is left out when the object at either end is gone.
			if (!from || !to) continue;
			float a[3], b[3];
			render_to_camera(&frame->camera, float(from->position.x), float(from->position.y), float(from->position.z + CONNECTOR_LINE_HEIGHT), a);
			render_to_camera(&frame->camera, float(to->position.x), float(to->position.y), float(to->position.z + CONNECTOR_LINE_HEIGHT), b);
			// The ends are passed in camera space, not projected, since one may lie behind the
			// camera. No entry is added, so connectors never appear in the drawing list.
			raster_line(&frame->target, &frame->projection, a, b, CONNECTOR_COLOR);
		}
	}
}
