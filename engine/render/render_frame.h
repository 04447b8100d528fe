// render_frame.h: what the renderer's own files share while one frame is
// drawn (not for other modules): the target, the camera, the buckets and
// the drawing list, all of it in the frame's memory pool.
#pragma once

#include "rasterizer.h"
#include "../cseries/cseries.h"
#include "view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

enum
{
	NUMBER_OF_RENDER_BUCKETS = 106,
	NUMBER_OF_BUCKET_LISTS = 1,
	BUCKET_DISTANCE_SCALE = 64, // bucket = sqrt(distance / this)
};

// The landscape keeps its blocks' order itself (a large map has more
// blocks in view than the frame has nodes).
enum
{
	_bucket_list_objects,
};

struct render_camera
{
	float position[3];
	float right[3], up[3], forward[3];
};

// One drawable in a bucket list.
struct render_bucket_node
{
	int32_t next; // NONE ends the list
	int32_t index; // the block or object
	float distance;
};

struct render_frame
{
	render_view_data *view; // the pool's copy
	render_target target;
	raster_projection projection;
	render_camera camera;

	render_bucket_node *nodes;
	int32_t node_count, maximum_nodes;
	int32_t heads[NUMBER_OF_RENDER_BUCKETS][NUMBER_OF_BUCKET_LISTS];
	int32_t tails[NUMBER_OF_RENDER_BUCKETS][NUMBER_OF_BUCKET_LISTS];

	render_drawing_entry *entries;
	int32_t entry_count, maximum_entries;
	bool entries_full;
};

inline void render_to_camera(const render_camera *camera, float x, float y, float z, float out[3])
{
	float dx = x - camera->position[0], dy = y - camera->position[1], dz = z - camera->position[2];
	out[0] = dx * camera->right[0] + dy * camera->right[1] + dz * camera->right[2];
	out[1] = dx * camera->up[0] + dy * camera->up[1] + dz * camera->up[2];
	out[2] = dx * camera->forward[0] + dy * camera->forward[1] + dz * camera->forward[2];
}

// Adds an entry to the drawing list; its pixel id (index + 1), or 0 when
// the list is full (the thing is still drawn, it just cannot be picked).
uint32_t render_frame_add_entry(render_frame *frame, const render_drawing_entry *entry);
// Adds a model triangle with its world corners (kept beside the list);
// its pixel id as above, 0 when either is full.
uint32_t render_frame_add_model_triangle(render_frame *frame, const render_drawing_entry *entry, const world_point3d corners[3]);
// The last frame while it lasts, null before the first (the renderer's
// tests add entries to it).
render_frame *render_view_last_frame(void);
// The bucket of a distance from the camera.
inline int32_t render_frame_bucket(float distance)
{
	int32_t bucket = static_cast<int32_t>(std::sqrt(std::max(distance, 0.0f) / float(BUCKET_DISTANCE_SCALE)));
	return std::clamp<int32_t>(bucket, 0, NUMBER_OF_RENDER_BUCKETS - 1);
}
// Appends a drawable to a bucket list by its distance from the camera.
inline void render_frame_add_to_bucket(render_frame *frame, int16_t list, int32_t index, float distance)
{
	if (frame->node_count >= frame->maximum_nodes) return;
	int32_t bucket = render_frame_bucket(distance);
	int32_t node = frame->node_count++;
	frame->nodes[node] = {NONE, index, distance};
	int32_t &tail = frame->tails[bucket][list];
	if (tail == NONE) frame->heads[bucket][list] = node;
	else frame->nodes[tail].next = node;
	tail = node;
}
