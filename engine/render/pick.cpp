// pick.cpp: hit tests over the last frame's drawing list.
#include "pick.h"

#include "landscape.h"
#include "view.h"

#include "../cseries/cseries.h"
#include "../error_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The tests of one entry, in the order they are tried.
enum
{
	_pick_step_first_corner,
	_pick_step_triangle = 3, // after the three corners
	NUMBER_OF_PICK_STEPS
};

// One entry's corners as the pick sees them.
struct pick_corners
{
	int32_t entry_index; // NONE: nothing kept
	bool projected[3];   // false behind the camera
	float screen[3][2];
	world_point3d world[3];
};

struct pick_globals
{
	bool active;
	bool rectangle;
	uint16_t mask;
	int16_t left, top, right, bottom; // a point pick keeps its point in left, top
	uint32_t frame_number;            // the frame the pick was begun on
	int32_t entry_index;              // where the walk goes on
	int16_t step;
	pick_corners corners;
};

static pick_globals pick_state;

static void pick_reset(void)
{
	memset(&pick_state, 0, sizeof(pick_state));
	pick_state.corners.entry_index = NONE;
}

void pick_start(void)
{
	pick_reset();
}

void pick_new_map(void)
{
	pick_reset();
}

void pick_dispose_map(void)
{
	pick_reset();
}

void pick_dispose(void)
{
	pick_reset();
}

// Starts a walk over the last frame; false (nothing to pick) without one.
static bool begin(uint16_t mask, bool rectangle)
{
	pick_reset();
	const render_view_data *view = render_last_view();
	if (!view || view->width <= 0 || view->height <= 0) return false;
	pick_state.active = true;
	pick_state.rectangle = rectangle;
	pick_state.mask = mask;
	pick_state.frame_number = view->frame_number;
	return true;
}

void pick_begin_point(int16_t x, int16_t y, uint16_t mask)
{
	if (!begin(mask, false)) return;
	const render_view_data *view = render_last_view();
	pick_state.left = std::clamp<int16_t>(x, 0, static_cast<int16_t>(view->width - 1));
	pick_state.top = std::clamp<int16_t>(y, 0, static_cast<int16_t>(view->height - 1));
}

void pick_begin_rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t mask)
{
	if (mask & (_pick_surface_point | _pick_model_point))
	{
		VHALT_TEXT("can't pick triangles by rectangle");
		pick_reset();
		return;
	}
	if (!begin(mask, true)) return;
	const render_view_data *view = render_last_view();
	// A drag may run either way.
	if (left > right) std::swap(left, right);
	if (top > bottom) std::swap(top, bottom);
	// The right edge is inside the rectangle and the bottom edge is not, so
	// the whole view is (0, 0, width - 1, height).
	pick_state.left = std::clamp<int16_t>(left, 0, static_cast<int16_t>(view->width - 1));
	pick_state.right = std::clamp<int16_t>(right, 0, static_cast<int16_t>(view->width - 1));
	pick_state.top = std::clamp<int16_t>(top, 0, view->height);
	pick_state.bottom = std::clamp<int16_t>(bottom, 0, view->height);
}

// Projects the corners of a mesh or model triangle once for all its tests;
// false when the entry has no corners to give.
static bool entry_corners(const render_drawing_entry *entry, int32_t entry_index)
{
	pick_corners &corners = pick_state.corners;
	if (corners.entry_index == entry_index) return true;
	corners.entry_index = NONE;
	if (entry->kind == _render_entry_mesh_triangle)
	{
		for (int corner = 0; corner < 3; corner++)
		{
			int32_t column = entry->corners[corner][0], row = entry->corners[corner][1];
			corners.world[corner] = {column * WORLD_ONE, row * WORLD_ONE, landscape_point_height(column, row)};
		}
	}
	else if (entry->kind != _render_entry_model_triangle || !render_model_triangle_corners(entry_index, corners.world))
	{
		return false;
	}
	for (int corner = 0; corner < 3; corner++)
	{
		float *screen = corners.screen[corner];
		corners.projected[corner] = render_project_point(&corners.world[corner], &screen[0], &screen[1]) && std::isfinite(screen[0]) &&
			std::isfinite(screen[1]);
	}
	corners.entry_index = entry_index;
	return true;
}

static bool vertex_matches(int corner)
{
	const pick_corners &corners = pick_state.corners;
	if (!corners.projected[corner]) return false;
	// The pixel the vertex falls in.
	float x = std::floor(corners.screen[corner][0]), y = std::floor(corners.screen[corner][1]);
	if (pick_state.rectangle)
	{
		return x >= pick_state.left && x <= pick_state.right && y >= pick_state.top && y < pick_state.bottom;
	}
	const float distance = PICK_VERTEX_DISTANCE;
	return std::fabs(x - pick_state.left) < distance && std::fabs(y - pick_state.top) < distance;
}

// The point under the pick inside the kept triangle (edges included),
// interpolated in screen space; false outside or for a triangle with no area.
static bool triangle_point(world_point3d *point)
{
	const pick_corners &corners = pick_state.corners;
	if (!corners.projected[0] || !corners.projected[1] || !corners.projected[2]) return false;
	// The pixel's centre, as the rasterizer samples it.
	double x = pick_state.left + 0.5, y = pick_state.top + 0.5;
	const float(*s)[2] = corners.screen;
	double area = (double(s[1][0]) - s[0][0]) * (double(s[2][1]) - s[0][1]) - (double(s[1][1]) - s[0][1]) * (double(s[2][0]) - s[0][0]);
	if (!(std::fabs(area) > 1e-9)) return false;
	double weights[3];
	for (int corner = 0; corner < 3; corner++)
	{
		const float *a = s[(corner + 1) % 3], *b = s[(corner + 2) % 3];
		weights[corner] = ((a[0] - x) * (b[1] - y) - (a[1] - y) * (b[0] - x)) / area;
		if (weights[corner] < 0) return false;
	}
	double world[3] = {};
	for (int corner = 0; corner < 3; corner++)
	{
		world[0] += weights[corner] * corners.world[corner].x;
		world[1] += weights[corner] * corners.world[corner].y;
		world[2] += weights[corner] * corners.world[corner].z;
	}
	point->x = static_cast<world_distance>(std::lround(world[0]));
	point->y = static_cast<world_distance>(std::lround(world[1]));
	point->z = static_cast<world_distance>(std::lround(world[2]));
	return true;
}

// The object's drawn pixels are [left, right) × [top, bottom).
static bool object_matches(const render_drawing_entry *entry)
{
	int32_t left = entry->corners[0][0], top = entry->corners[0][1], right = entry->corners[1][0], bottom = entry->corners[1][1];
	if (left >= right || top >= bottom) return false;
	if (pick_state.rectangle)
	{
		return left <= pick_state.right && right > pick_state.left && top < pick_state.bottom && bottom > pick_state.top;
	}
	return pick_state.left >= left && pick_state.left < right && pick_state.top >= top && pick_state.top < bottom;
}

// One test of an entry; the kind it found, or 0.
static int16_t test_entry(const render_drawing_entry *entry, int32_t entry_index, int16_t step, pick_result *result)
{
	uint16_t mask = pick_state.mask;
	switch (entry->kind)
	{
	case _render_entry_mesh_triangle:
		if (step < _pick_step_triangle)
		{
			if (!(mask & _pick_vertex) || !entry_corners(entry, entry_index) || !vertex_matches(step)) return 0;
			result->column = entry->corners[step][0];
			result->row = entry->corners[step][1];
			return _pick_vertex;
		}
		if (step != _pick_step_triangle || pick_state.rectangle || !(mask & _pick_surface_point)) return 0;
		if (!entry_corners(entry, entry_index) || !triangle_point(&result->point)) return 0;
		result->point.z = 0; // callers take heights from the ground
		return _pick_surface_point;

	case _render_entry_model_triangle:
		if (step != _pick_step_first_corner || pick_state.rectangle || !(mask & _pick_model_point)) return 0;
		if (!entry_corners(entry, entry_index) || !triangle_point(&result->point)) return 0;
		result->model_index = entry->object_index;
		return _pick_model_point;

	case _render_entry_object:
		if (step != _pick_step_first_corner || !(mask & _pick_object) || !object_matches(entry)) return 0;
		result->object_index = entry->object_index;
		return _pick_object;
	}
	return 0;
}

int16_t pick_next(pick_result *result)
{
	if (!VCHECK(result)) return 0;
	*result = {0, NONE, NONE, {0, 0, 0}, NONE, NONE};
	if (!pick_state.active) return 0;
	// A new frame has a new list; this walk is over.
	const render_view_data *view = render_last_view();
	int32_t count = 0;
	const render_drawing_entry *entries = render_drawing_list(&count);
	if (!view || !entries || view->frame_number != pick_state.frame_number)
	{
		pick_reset();
		return 0;
	}
	for (; pick_state.entry_index < count; pick_state.entry_index++, pick_state.step = 0)
	{
		const render_drawing_entry *entry = &entries[pick_state.entry_index];
		if (TEST_FLAG(entry->flags, _render_entry_not_drawn_bit)) continue;
		while (pick_state.step < NUMBER_OF_PICK_STEPS)
		{
			int16_t kind = test_entry(entry, pick_state.entry_index, pick_state.step++, result);
			if (kind)
			{
				result->kind = kind;
				return kind;
			}
		}
	}
	pick_reset();
	return 0;
}
