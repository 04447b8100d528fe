// terrain_painter.cpp: the terrain painter's two grids, its brush samples
// and its one-step undo, and the single-triangle paint.

#include "terrain_painter.h"

#include "terrain_utils.h"

#include "error_manager.h"
#include "mesh.h"

#include <new>
#include <vector>

// Paints terrain types with a brush, keeping two grids of the map's type pairs: the base grid
// holds the terrain before the pending step, the working grid the terrain with it.
// terrain_painter_new fills both from the mesh; strokes change the working grid and copy the
// touched rectangle to the mesh. terrain_painter_end_stroke makes the step undoable, and
// terrain_painter_undo then switches which grid the mesh shows. The next stroke may first settle
// the step, making the grids agree again. paint_terrain_triangle stands apart and writes to the
// mesh directly.
struct terrain_pair
{
	int16_t secondary, primary;
};

struct terrain_painter_globals
{
	terrain_painter_preferences preferences;
	int16_t state;
	// The union of the rectangles painted since the last commit. Outside it the two grids are
	// equal, so undo and commit need to touch nothing else.
	painter_bounds changed_bounds;
	int32_t last_sample_time;
	// The mesh size when the painter was made. Both grids and the mesh are indexed with it, so the
	// painter must not be kept across a change of map size.
	int16_t mesh_width, mesh_height;
	std::vector<terrain_pair> base_terrain;
	std::vector<terrain_pair> working_terrain;
};

static terrain_painter_globals *tp_globals = nullptr;

void terrain_painter_default_preferences(terrain_painter_preferences *preferences)
{
	*preferences = {};
	preferences->merge_strokes = 1;
	preferences->brush_shape = _brush_circle;
	preferences->radius = 2.5f;
}

bool terrain_painter_preferences_valid(const terrain_painter_preferences *preferences)
{
	// radius > 0 is false for NaN; an infinite radius would only cover the map.
	return preferences && preferences->brush_shape >= 0 && preferences->brush_shape < NUMBER_OF_BRUSH_SHAPES && preferences->radius > 0;
}

bool terrain_painter_new(void)
{
	if (!VCHECK(!tp_globals)) return false;
	const mesh_cell *cells = mesh_cells();
	int16_t width = mesh_width(), height = mesh_height();
	if (!cells || width <= 0 || height <= 0) return false;
	terrain_painter_globals *globals = new (std::nothrow) terrain_painter_globals;
	if (!globals) return false;
	size_t count = static_cast<size_t>(width) * height;
	try
	{
		// Allocation can fail here and again at the copy below; both paths delete the half-built
		// painter.
		globals->base_terrain.resize(count);
	}
	catch (const std::bad_alloc &)
	{
		delete globals;
		log_line(__FILE__, __LINE__, "couldn't allocate the terrain painter's grids for a %dx%d mesh", width, height);
		return false;
	}
	terrain_painter_default_preferences(&globals->preferences);
	globals->state = _STATE_IDLE;
	globals->changed_bounds = painter_bounds_empty();
	globals->last_sample_time = 0;
	globals->mesh_width = width;
	globals->mesh_height = height;
	for (size_t index = 0; index < count; index++)
	{
		// The low four bits are the primary triangle's type, the next four the secondary's: flags
		// ending in 0x69 give secondary 6 and primary 9.
		globals->base_terrain[index] = {static_cast<int16_t>((cells[index].flags >> 4) & TERRAIN_TYPE_MASK),
			static_cast<int16_t>(cells[index].flags & TERRAIN_TYPE_MASK)};
	}
	try
	{
		globals->working_terrain = globals->base_terrain;
	}
	catch (const std::bad_alloc &)
	{
		delete globals;
		return false;
	}
	// The global is set only once both grids are complete, so a failure leaves no painter rather
	// than a partial one.
	tp_globals = globals;
	return true;
}

void terrain_painter_dispose(void)
{
	if (!VCHECK(tp_globals)) return;
	delete tp_globals;
	tp_globals = nullptr;
}

bool terrain_painter_active(void)
{
	return tp_globals != nullptr;
}

void terrain_painter_set_preferences(const terrain_painter_preferences *preferences)
{
	if (!VCHECK(tp_globals)) return;
	// Brush settings stay fixed while a stroke is under way.
	if (tp_globals->state == _STATE_PAINTING) return;
	if (terrain_painter_preferences_valid(preferences)) tp_globals->preferences = *preferences;
	else terrain_painter_default_preferences(&tp_globals->preferences);
}

const terrain_painter_preferences *terrain_painter_get_preferences(void)
{
	return tp_globals ? &tp_globals->preferences : nullptr;
}

static void write_back(const painter_bounds *bounds)
{
	if (!VCHECK(bounds)) return;
	// The state picks the grid: working while painting or done, base when undone. Callers must
	// therefore set the state first; when idle there is no source and nothing is written.
	const terrain_pair *source = nullptr;
	if (tp_globals->state == _STATE_PAINTING || tp_globals->state == _STATE_DONE) source = tp_globals->working_terrain.data();
	else if (tp_globals->state == _STATE_UNDONE) source = tp_globals->base_terrain.data();
	painter_bounds written;
	mesh_cell *cells = mesh_cells();
	if (!source || !cells || !painter_write_bounds(bounds, tp_globals->mesh_width, tp_globals->mesh_height, &written)) return;
	int32_t width = tp_globals->mesh_width;
	for (int32_t row = written.top; row < written.bottom; row++)
	for (int32_t column = written.left; column < written.right; column++)
	{
		size_t index = static_cast<size_t>(row) * width + column;
		mesh_cell &cell = cells[index];
		// Bits 8 to 15 are the cell's other flags.
		cell.flags = static_cast<uint16_t>((cell.flags & ~0xFF) | (source[index].secondary & TERRAIN_TYPE_MASK) << 4 |
			(source[index].primary & TERRAIN_TYPE_MASK));
	}
	// The right and bottom edges are exclusive, as in the loops above.
	mesh_cells_changed(written.left, written.top, written.right, written.bottom);
}

// Settles the pending step so that the grids agree again: a done step becomes part of the base
// grid, while an undone one is dropped from the working grid and can no longer be redone. Without
// a commit the next stroke joins the pending step, and one undo takes back both.
static void commit_pending_step(void)
{
	terrain_painter_globals &g = *tp_globals;
	if (g.state != _STATE_DONE && g.state != _STATE_UNDONE) return;
	if (!painter_bounds_is_empty(&g.changed_bounds))
	{
		if (g.state == _STATE_DONE) painter_copy_rectangle(g.base_terrain.data(), g.working_terrain.data(), g.mesh_width, &g.changed_bounds);
		else painter_copy_rectangle(g.working_terrain.data(), g.base_terrain.data(), g.mesh_width, &g.changed_bounds);
	}
	g.changed_bounds = painter_bounds_empty();
}

void terrain_painter_stroke(painter_point point, int32_t time)
{
	if (!VCHECK(tp_globals)) return;
	terrain_painter_globals &g = *tp_globals;
	if (g.state != _STATE_PAINTING)
	{
		if (painter_commits_before_stroke(g.state, g.preferences.merge_strokes != 0, time, g.last_sample_time)) commit_pending_step();
		g.state = _STATE_PAINTING;
		// Setting the clock back one tick gives the first sample a dt of 1, so a single click
		// paints.
		g.last_sample_time = time - 1;
	}
	// Widened to 64 bits so the subtraction can't overflow. A second sample in the same tick has a
	// dt of 0 and paints nothing.
	int64_t dt = static_cast<int64_t>(time) - g.last_sample_time;
	painter_bounds bounds;
	if (dt > 0 && painter_brush_bounds(point, g.preferences.radius, g.mesh_width, g.mesh_height, &bounds))
	{
		VASSERT(bounds.top >= 0 && bounds.bottom <= g.mesh_height && bounds.top < bounds.bottom,
			"bounds->top>=0 && bounds->bottom<=tp_globals->mesh_height && bounds->top<bounds->bottom");
		VASSERT(bounds.left >= 0 && bounds.right <= g.mesh_width && bounds.left < bounds.right,
			"bounds->left>=0 && bounds->right<=tp_globals->mesh_width && bounds->left<bounds->right");
		int16_t type = get_current_terrain_type();
		for (int32_t row = bounds.top; row < bounds.bottom; row++)
		for (int32_t column = bounds.left; column < bounds.right; column++)
		{
			float distance = painter_brush_distance(g.preferences.brush_shape, point.x - static_cast<float>(column), point.y - static_cast<float>(row));
			// The radius is inclusive: at 2.5 a distance of exactly 2.5 still paints. Both
			// triangles of the cell take the type.
			if (distance <= g.preferences.radius) g.working_terrain[static_cast<size_t>(row) * g.mesh_width + column] = {type, type};
		}
		write_back(&bounds);
		painter_bounds_add(&g.changed_bounds, &bounds);
	}
	g.last_sample_time = time;
}

void terrain_painter_end_stroke(void)
{
	if (!VCHECK(tp_globals)) return;
	if (tp_globals->state == _STATE_PAINTING) tp_globals->state = _STATE_DONE;
}

void terrain_painter_undo(void)
{
	if (!VCHECK(tp_globals)) return;
	// The state flips before write_back, which chooses its grid by it. No grid is altered, so
	// calling again redoes the step; while idle or during a stroke the call does nothing.
	if (tp_globals->state == _STATE_DONE) tp_globals->state = _STATE_UNDONE;
	else if (tp_globals->state == _STATE_UNDONE) tp_globals->state = _STATE_DONE;
	else return;
	if (!painter_bounds_is_empty(&tp_globals->changed_bounds)) write_back(&tp_globals->changed_bounds);
}

int16_t terrain_painter_undo_state(void)
{
	return tp_globals ? painter_undo_state(tp_globals->state) : static_cast<int16_t>(_painter_undo_nothing);
}

int16_t terrain_painter_state(void)
{
	return tp_globals ? tp_globals->state : static_cast<int16_t>(_STATE_IDLE);
}

bool paint_terrain_triangle(const world_point2d *point)
{
	if (!VCHECK(point)) return false;
	mesh_cell *cells = mesh_cells();
	int32_t width = mesh_width(), height = mesh_height();
	// The shift rounds down, so a point just left of or above the map gives -1 and is refused; a
	// division would round it to cell 0.
	int32_t i = point->x >> WORLD_ONE_BITS, j = point->y >> WORLD_ONE_BITS;
	if (!cells || i < 0 || j < 0 || i >= width || j >= height || !terrain_type_paintable()) return false;
	mesh_cell &cell = cells[static_cast<size_t>(j) * width + i];
	// The type goes into the flags unmasked, which relies on the current type staying within 0 to
	// 15; a larger one would spill into neighbouring bits.
	uint16_t type = static_cast<uint16_t>(get_current_terrain_type());
	if (mesh_point_in_primary_triangle(point->x, point->y)) cell.flags = static_cast<uint16_t>((cell.flags & ~0x0F) | type);
	else cell.flags = static_cast<uint16_t>((cell.flags & ~0xF0) | type << 4);
	mesh_cells_changed(i, j, i + 1, j + 1);
	return true;
}
