// view.cpp: render_view, the frame's pool-held lists, and what the last
// frame leaves for the picks.
#include "view.h"

#include "interface.h"
#include "landscape.h"
#include "render.h"
#include "render_frame.h"
#include "sprites.h"

#include "../error_manager.h"
#include "../cseries/cseries.h"
#include "../cseries/windows_utilities.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

enum
{
	MAXIMUM_RENDER_BUCKET_NODES = 32768,
	RENDER_NEAR_DISTANCE = 16, // world units
};

struct view_globals
{
	// Depth and ids of every pixel, in one large block (depth first) kept
	// from frame to frame; pixels: how many each holds.
	void *buffers;
	size_t buffer_pixels;
	float *depth;
	raster_id *ids;
	render_frame *last_frame; // in the pool until the next frame
	std::vector<std::array<world_point3d, 3>> model_corners; // of this frame's model triangles
	render_view_data previous; // what the changed flag compares with
	bool has_previous;
	uint32_t frame_number;
	render_stage_times times;
};

static view_globals view_state;

// The frame's lists ------------------------------------------------------------------------

// Each pixel keeps its entry + 1 in a raster_id.
static_assert(MAXIMUM_RENDER_DRAWING_ENTRIES < 65536, "a pixel's entry must fit its raster_id");

uint32_t render_frame_add_entry(render_frame *frame, const render_drawing_entry *entry)
{
	if (frame->entry_count >= frame->maximum_entries)
	{
		if (!frame->entries_full) VWARN(false, "the drawing list is full; the rest of the frame can't be picked");
		frame->entries_full = true;
		return 0;
	}
	frame->entries[frame->entry_count] = *entry;
	return static_cast<uint32_t>(++frame->entry_count);
}

uint32_t render_frame_add_model_triangle(render_frame *frame, const render_drawing_entry *entry, const world_point3d corners[3])
{
	if (view_state.model_corners.size() >= MAXIMUM_RENDER_MODEL_TRIANGLES) return 0;
	render_drawing_entry kept = *entry;
	kept.kind = _render_entry_model_triangle;
	kept.corners[0][0] = static_cast<int16_t>(view_state.model_corners.size());
	uint32_t id = render_frame_add_entry(frame, &kept);
	if (id) view_state.model_corners.push_back({corners[0], corners[1], corners[2]});
	return id;
}


// The view ------------------------------------------------------------------------------------

void render_view_new(render_view_data *view, uint16_t *buffer, int16_t width, int16_t height, int32_t row_bytes, const world_point3d *position,
	angle yaw, angle pitch)
{
	memset(view, 0, sizeof(*view));
	view->buffer = buffer;
	view->width = width;
	view->height = height;
	view->row_bytes = row_bytes;
	view->field_of_view = DEFAULT_RENDER_FIELD_OF_VIEW;
	view->aspect_x = view->aspect_y = 1.0f;
	view->position = *position;
	view->yaw = yaw;
	view->pitch = pitch;
}

static float angle_to_radians(angle value)
{
	return static_cast<float>(value) * (6.28318530718f / float(NUMBER_OF_ANGLES));
}

// Fills the derived fields; false for a view that cannot be drawn.
static bool derive_view(render_view_data *view)
{
	if (!VCHECK(view->buffer && view->width > 0 && view->height > 0 && view->width <= MAXIMUM_RASTER_WIDTH &&
			view->height <= MAXIMUM_RASTER_HEIGHT && view->row_bytes >= 2 * view->width && view->row_bytes % 2 == 0))
	{
		return false;
	}
	float field = angle_to_radians(view->field_of_view);
	if (!(field > 0.01f && field < 3.1f)) field = angle_to_radians(DEFAULT_RENDER_FIELD_OF_VIEW);
	float aspect_x = view->aspect_x > 0 ? view->aspect_x : 1.0f, aspect_y = view->aspect_y > 0 ? view->aspect_y : 1.0f;
	view->half_width = view->width * 0.5f;
	view->half_height = view->height * 0.5f;
	float focal = view->half_width / std::tan(field * 0.5f);
	view->scale_x = focal * aspect_x;
	view->scale_y = focal * aspect_y;

	// Pitch is signed: below 0 (above 0x8000) looks down.
	float yaw = angle_to_radians(view->yaw), pitch = static_cast<int16_t>(view->pitch) * (6.28318530718f / float(NUMBER_OF_ANGLES));
	float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
	float *rotation = view->rotation;
	// right, up, forward; +y is the map's next row, so facing +x has +y on its right.
	rotation[0] = -sy, rotation[1] = cy, rotation[2] = 0;
	rotation[3] = -cy * sp, rotation[4] = -sy * sp, rotation[5] = cp;
	rotation[6] = cy * cp, rotation[7] = sy * cp, rotation[8] = sp;
	view->cell = {view->position.x >> WORLD_ONE_BITS, view->position.y >> WORLD_ONE_BITS};
	view->frame_number = ++view_state.frame_number;

	bool changed = !view_state.has_previous || view->width != view_state.previous.width || view->height != view_state.previous.height ||
		view->position.x != view_state.previous.position.x || view->position.y != view_state.previous.position.y ||
		view->position.z != view_state.previous.position.z || view->yaw != view_state.previous.yaw || view->pitch != view_state.previous.pitch;
	SET_FLAG(view->flags, _render_view_changed_bit, changed);
	view_state.previous = *view;
	view_state.has_previous = true;
	return true;
}

// The sky behind everything: light at the horizon, deeper blue above, a
// dark haze below the horizon where the map has ended.
static void clear_to_sky(const render_frame *frame)
{
	const render_camera &camera = frame->camera;
	for (int32_t row = 0; row < frame->target.height; row++)
	{
		float offset = (frame->projection.center_y - (row + 0.5f)) / frame->projection.scale_y;
		float z = camera.forward[2] + camera.up[2] * offset;
		float length = std::sqrt(1.0f + offset * offset);
		float elevation = z / length;
		uint16_t color;
		if (elevation >= 0)
		{
			float t = std::min(1.0f, elevation * 2.5f);
			color = raster_pack_565(int32_t(196 - 110 * t), int32_t(214 - 82 * t), int32_t(232 - 40 * t));
		}
		else
		{
			float t = std::min(1.0f, -elevation * 4.0f);
			color = raster_pack_565(int32_t(150 - 100 * t), int32_t(160 - 105 * t), int32_t(170 - 105 * t));
		}
		uint16_t *pixels = frame->target.pixels + static_cast<size_t>(row) * frame->target.pitch;
		// A few pixels, then the row copies what it already has, doubling:
		// block copies run far faster than a loop of 16-bit stores.
		int32_t filled = std::min<int32_t>(frame->target.width, 16);
		std::fill(pixels, pixels + filled, color);
		while (filled < frame->target.width)
		{
			int32_t count = std::min(filled, frame->target.width - filled);
			memcpy(pixels + filled, pixels, sizeof(uint16_t) * static_cast<size_t>(count));
			filled += count;
		}
	}
}

// The stage clock: the steady clock unless a caller names another (the
// benchmarks take the thread's processor time on a shared machine).
static int64_t steady_microseconds(void)
{
	return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static int64_t (*stage_clock)(void) = steady_microseconds;

void render_set_stage_clock(int64_t (*microseconds)(void))
{
	stage_clock = microseconds ? microseconds : steady_microseconds;
}

static int32_t microseconds_since(int64_t *start)
{
	int64_t now = stage_clock();
	int32_t elapsed = static_cast<int32_t>(now - *start);
	*start = now;
	return elapsed;
}

static size_t buffer_bytes(size_t pixels)
{
	return pixels * (sizeof(float) + sizeof(raster_id));
}

static void free_buffers(void)
{
	large_block_free(view_state.buffers);
	view_state.buffers = nullptr;
	view_state.buffer_pixels = 0;
	view_state.depth = nullptr;
	view_state.ids = nullptr;
}

// Room for the depth and ids of this many pixels; false, with a warning,
// when the memory can't be had (the frame is not drawn then).
static bool grow_buffers(size_t pixels)
{
	free_buffers();
	void *buffers = large_block_allocate(buffer_bytes(pixels));
	if (!VWARN(buffers, "no memory for the depth and ids of the frame")) return false;
	view_state.buffers = buffers;
	view_state.buffer_pixels = pixels;
	view_state.depth = static_cast<float *>(buffers);
	view_state.ids = reinterpret_cast<raster_id *>(view_state.depth + pixels);
	// The ids are never cleared between frames (the depth says which count),
	// but they are read all the same: once, so no read finds them unset.
	memset(view_state.ids, 0, sizeof(raster_id) * pixels);
	return true;
}

void render_view(render_view_data *view)
{
	if (!VCHECK(view)) return;
	int64_t frame_start = stage_clock(), stage_start = frame_start;
	view_state.last_frame = nullptr;
	view_state.model_corners.clear();
	render_reset_pool();
	if (!derive_view(view)) return;

	render_frame *frame = static_cast<render_frame *>(render_allocate(sizeof(render_frame)));
	if (!frame) return;
	memset(frame, 0, sizeof(*frame));
	frame->view = static_cast<render_view_data *>(render_allocate(sizeof(render_view_data)));
	if (!frame->view) return;
	*frame->view = *view;
	frame->maximum_nodes = MAXIMUM_RENDER_BUCKET_NODES;
	frame->nodes = static_cast<render_bucket_node *>(render_allocate(static_cast<int32_t>(sizeof(render_bucket_node)) * frame->maximum_nodes));
	frame->maximum_entries = MAXIMUM_RENDER_DRAWING_ENTRIES;
	frame->entries = static_cast<render_drawing_entry *>(render_allocate(static_cast<int32_t>(sizeof(render_drawing_entry)) * frame->maximum_entries));
	if (!frame->nodes || !frame->entries) return;
	for (int32_t bucket = 0; bucket < NUMBER_OF_RENDER_BUCKETS; bucket++)
	{
		for (int32_t list = 0; list < NUMBER_OF_BUCKET_LISTS; list++) frame->heads[bucket][list] = frame->tails[bucket][list] = NONE;
	}

	int32_t pitch = view->row_bytes / 2;
	size_t pixels = static_cast<size_t>(pitch) * view->height;
	if (view_state.buffer_pixels < pixels && !grow_buffers(pixels)) return;
	// 0.0f is all zero bytes: memset clears at the memory's speed, where a
	// loop over floats does not.
	memset(view_state.depth, 0, sizeof(float) * pixels);
	// The ids are not cleared: every opaque write sets depth and id together,
	// so an id counts only where the depth says this frame drew.
	frame->target = {view->buffer, view_state.depth, view_state.ids, pitch, view->width, view->height};
	frame->projection = {view->half_width, view->half_height, view->scale_x, view->scale_y, float(RENDER_NEAR_DISTANCE)};
	render_camera &camera = frame->camera;
	camera.position[0] = float(view->position.x);
	camera.position[1] = float(view->position.y);
	camera.position[2] = float(view->position.z);
	memcpy(camera.right, view->rotation, sizeof(camera.right));
	memcpy(camera.up, view->rotation + 3, sizeof(camera.up));
	memcpy(camera.forward, view->rotation + 6, sizeof(camera.forward));
	if (!TEST_FLAG(view->flags, _render_view_keep_buffer_bit)) clear_to_sky(frame);
	view_state.times.clear = microseconds_since(&stage_start);

	if (!TEST_FLAG(view->flags, _render_view_no_pre_effects_bit)) render_run_pre_effects(frame->view);
	landscape_collect(frame);
	if (!TEST_FLAG(view->flags, _render_view_no_objects_bit)) sprites_collect(frame);
	view_state.times.collect = microseconds_since(&stage_start);
	landscape_rasterize_maps(frame, _rasterize_shadow_maps);
	landscape_rasterize_maps(frame, _rasterize_light_maps);
	view_state.times.maps = microseconds_since(&stage_start);
	landscape_draw(frame);
	view_state.times.landscape = microseconds_since(&stage_start);
	if (!TEST_FLAG(view->flags, _render_view_no_objects_bit)) sprites_draw(frame);
	if (!TEST_FLAG(view->flags, _render_view_no_connectors_bit)) sprites_draw_connectors(frame);
	view_state.times.objects = microseconds_since(&stage_start);
	if (!TEST_FLAG(view->flags, _render_view_no_media_bit)) landscape_draw_media(frame);
	view_state.times.media = microseconds_since(&stage_start);
	if (!TEST_FLAG(view->flags, _render_view_no_post_effects_bit)) render_run_post_effects(frame->view);
	view_state.times.total = microseconds_since(&frame_start);
	view_state.last_frame = frame;
}

// What the last frame left -------------------------------------------------------------------

const render_drawing_entry *render_drawing_list(int32_t *count)
{
	const render_frame *frame = view_state.last_frame;
	if (count) *count = frame ? frame->entry_count : 0;
	return frame ? frame->entries : nullptr;
}

bool render_model_triangle_corners(int32_t entry_index, world_point3d corners[3])
{
	const render_frame *frame = view_state.last_frame;
	if (!frame || !corners || entry_index < 0 || entry_index >= frame->entry_count) return false;
	const render_drawing_entry &entry = frame->entries[entry_index];
	int32_t kept = entry.corners[0][0];
	if (entry.kind != _render_entry_model_triangle || kept < 0 || static_cast<size_t>(kept) >= view_state.model_corners.size()) return false;
	for (int corner = 0; corner < 3; corner++) corners[corner] = view_state.model_corners[static_cast<size_t>(kept)][corner];
	return true;
}

render_frame *render_view_last_frame(void)
{
	return view_state.last_frame;
}

int32_t render_pixel_entry(int16_t x, int16_t y)
{
	const render_frame *frame = view_state.last_frame;
	if (!frame || x < 0 || y < 0 || x >= frame->target.width || y >= frame->target.height) return NONE;
	size_t offset = static_cast<size_t>(y) * frame->target.pitch + x;
	if (!(frame->target.depth[offset] > 0)) return NONE;
	uint32_t id = frame->target.ids[offset];
	return id ? static_cast<int32_t>(id - 1) : NONE;
}

const render_view_data *render_last_view(void)
{
	return view_state.last_frame ? view_state.last_frame->view : nullptr;
}

bool render_project_point(const world_point3d *point, float *screen_x, float *screen_y)
{
	const render_frame *frame = view_state.last_frame;
	if (!frame || !point) return false;
	float camera[3];
	render_to_camera(&frame->camera, float(point->x), float(point->y), float(point->z), camera);
	return raster_project(&frame->projection, camera[0], camera[1], camera[2], screen_x, screen_y);
}

bool render_unproject_pixel(int16_t x, int16_t y, world_point3d *point)
{
	const render_frame *frame = view_state.last_frame;
	if (!frame || !point || x < 0 || y < 0 || x >= frame->target.width || y >= frame->target.height) return false;
	float inverse_z = frame->target.depth[static_cast<size_t>(y) * frame->target.pitch + x];
	if (!(inverse_z > 0)) return false;
	float z = 1.0f / inverse_z;
	float cx = (x + 0.5f - frame->projection.center_x) * z / frame->projection.scale_x;
	float cy = (frame->projection.center_y - (y + 0.5f)) * z / frame->projection.scale_y;
	const render_camera &camera = frame->camera;
	float world[3];
	for (int axis = 0; axis < 3; axis++) world[axis] = camera.position[axis] + cx * camera.right[axis] + cy * camera.up[axis] + z * camera.forward[axis];
	point->x = static_cast<world_distance>(std::lround(world[0]));
	point->y = static_cast<world_distance>(std::lround(world[1]));
	point->z = static_cast<world_distance>(std::lround(world[2]));
	return true;
}

const render_stage_times *render_last_stage_times(void)
{
	return &view_state.times;
}

void render_view_forget_frame(void)
{
	view_state.last_frame = nullptr;
}

void render_view_dispose(void)
{
	view_state.last_frame = nullptr;
	view_state.model_corners = {};
	free_buffers();
	view_state.has_previous = false;
}
