// height_painter.cpp: the height painter: its three float grids, the raise,
// flatten and filter steps, the write-back and the one-step undo.

#include "height_painter.h"

#include "drevlund_mesh_utilities.h"

#include "error_manager.h"
#include "mesh.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

// Paints heights on floating-point grids and copies the result into the mesh after each sample.
// height_painter_stroke opens or continues an undo step, measures the ticks since the last sample
// and lets raise_step, or amount_step followed by apply_filter, change working_heights; write_back
// then turns the touched points into stored heights. base_heights keeps the step's starting point
// until commit_pending_step makes the two grids equal again. The state decides which grid the mesh
// shows, so undo and redo flip the state, then put back saved surfaces or rewrite the points from
// the grid. All of this shares the single hp_globals.
enum
{
	NOISE_SEED = 0x2F6B1D35,
};

// Stored heights have 9 fractional bits in 16: -64.0 up to 63.998 mesh units.
const float MESH_UNITS_PER_STORED = 1.0f / 512.0f;
const float LOWEST_HEIGHT = -32768.0f / 512.0f;
const float HIGHEST_HEIGHT = 32767.0f / 512.0f;

// A square table of weights, row by row, with the smoothed point at its centre. sum is the total
// of the weights, so that a point far from the mesh's edge needs no second pass to find its
// divisor.
struct smoothing_kernel
{
	int16_t rows, columns;
	float sum;
	std::vector<float> weights;
};

// What prepare leaves in *storage is passed to each evaluate call and then to finish, which frees
// it. When prepare returns false neither of the others is called, so it must clean up after
// itself.
typedef bool (*filter_prepare)(float parameter, const painter_bounds *bounds, void **storage);
typedef void (*filter_finish)(void *storage);
typedef float (*filter_evaluate)(float parameter, float height, int32_t column, int32_t row, void *storage);

struct filter_procedures
{
	filter_prepare prepare;
	filter_finish finish;
	filter_evaluate evaluate;
};

// The grids hold mesh_width x mesh_height values row by row, so a point is at row * mesh_width +
// column. Outside changed_bounds the base and working heights are equal and the filter amounts are
// 0; undo and commit rely on this when they touch that rectangle alone.
struct height_painter_globals
{
	height_painter_preferences preferences;
	int16_t state;
	painter_bounds changed_bounds;
	int32_t last_sample_time;
	int16_t mesh_width, mesh_height;
	std::vector<float> base_heights;    // at the start of the undo step
	std::vector<float> filter_amounts;  // 0..1, the Filter tool's blend
	std::vector<float> working_heights; // with the step applied
	const filter_procedures *filters;
	uint32_t random_state;
	std::vector<int16_t> written;       // the write-back's stored heights
	// The mesh's own heights and normals over saved_area: as the step found
	// them (base) and as it left them (done), so that undo and redo put
	// them back instead of working the normals out again. saved_area holds
	// every cell the step changed; the copies hold only while nothing but
	// the painter changed the map (cells_change_count after its last change).
	std::vector<mesh_point_surface> base_surfaces, done_surfaces;
	painter_bounds saved_area;
	bool surfaces_hold;
	uint32_t cells_change_count;
};

static height_painter_globals *hp_globals = nullptr;

// Settings ------------------------------------------------------------------------------------

void height_painter_default_preferences(height_painter_preferences *preferences)
{
	*preferences = {};
	preferences->merge_strokes = 1;
	preferences->brush_shape = _brush_circle;
	preferences->height_tool = _height_tool_raise;
	preferences->filter_kind = _filter_elevation_adjustment;
	preferences->radius = 2.5f;
	preferences->feather = 2.5f;
	// At 30 ticks a second this raises a point at full strength by 2.5 mesh units a second.
	preferences->raise_rate = 1.0f / 12.0f;
	preferences->elevation = 0.0f;
	preferences->filter_effect_rate = 1.0f;
	preferences->filter_parameters[_filter_elevation_adjustment] = 1.0f;
	preferences->filter_parameters[_filter_absolute_elevation] = 0.0f;
	// prepare_smoothing makes a 5x5 kernel of this: 2 x 3 - 1.
	preferences->filter_parameters[_filter_smooth] = 3.01f;
	preferences->filter_parameters[_filter_noise] = 0.6f;
}

bool height_painter_preferences_valid(const height_painter_preferences *preferences)
{
	if (!preferences) return false;
	const height_painter_preferences &p = *preferences;
	// A record from a damaged tag may hold anything: numbers that are not
	// finite would spread through the grids.
	const float numbers[] = {p.radius, p.feather, p.raise_rate, p.elevation, p.filter_effect_rate, p.filter_parameters[0],
		p.filter_parameters[1], p.filter_parameters[2], p.filter_parameters[3]};
	for (float number : numbers)
	{
		if (!std::isfinite(number)) return false;
	}
	return p.brush_shape >= 0 && p.brush_shape < NUMBER_OF_BRUSH_SHAPES && p.height_tool >= 0 && p.height_tool < NUMBER_OF_HEIGHT_TOOLS &&
		p.filter_kind >= 0 && p.filter_kind < NUMBER_OF_HEIGHT_FILTERS && p.radius > 0 && p.feather >= 0;
}

// Filters ---------------------------------------------------------------------------------------

static float evaluate_elevation_adjustment(float parameter, float height, int32_t, int32_t, void *)
{
	return height + parameter;
}

static float evaluate_absolute_elevation(float parameter, float, int32_t, int32_t, void *)
{
	return parameter;
}

static uint16_t noise_random(void)
{
	// The unsigned product wraps by definition, which the generator depends on. The result comes
	// from bits 16 to 30; the mask works because 32767 is one less than a power of two. Each call
	// moves the state on, so a noisy point gets a new height whenever a later sample covers it
	// again.
	hp_globals->random_state = hp_globals->random_state * 1103515245u + 12345u;
	return static_cast<uint16_t>((hp_globals->random_state >> 16) & MAXIMUM_HEIGHT_PAINTER_NOISE_RANDOM);
}

// Noise only raises: h + p × (0..1).
static float evaluate_noise(float parameter, float height, int32_t, int32_t, void *)
{
	return height + parameter * static_cast<float>(noise_random()) / static_cast<float>(MAXIMUM_HEIGHT_PAINTER_NOISE_RANDOM);
}

static bool prepare_smoothing(float parameter, const painter_bounds *bounds, void **storage)
{
	if (!VCHECK(bounds) || !VCHECK(storage)) return false;
	// The clamp keeps size between 1 and 127. At radius 1 the kernel is the centre alone and
	// smoothing returns the base height unchanged.
	float radius = std::clamp(parameter, MINIMUM_SMOOTHING_RADIUS, MAXIMUM_SMOOTHING_RADIUS);
	int32_t size = 2 * static_cast<int32_t>(radius) - 1;
	smoothing_kernel *kernel = new (std::nothrow) smoothing_kernel;
	if (!kernel) return false;
	try
	{
		kernel->weights.resize(static_cast<size_t>(size) * size);
	}
	catch (const std::bad_alloc &)
	{
		delete kernel;
		return false;
	}
	kernel->rows = kernel->columns = static_cast<int16_t>(size);
	kernel->sum = 0;
	int32_t center = size / 2;
	float *weight = kernel->weights.data();
	// size is odd, so both loops run from -center to center and the weights are laid down in the
	// order evaluate_smoothing reads them.
	for (int32_t di = -center; di <= size - 1 - center; di++)
	for (int32_t dj = -center; dj <= size - 1 - center; dj++)
	{
		float distance = std::sqrt(static_cast<float>(di * di + dj * dj));
		float value = 0;
		if (distance < radius)
		{
			// A smooth fall from 1 at the centre to 0 at the radius. With radius 2 the kernel is
			// 3x3: a neighbour at distance 1 has s = 0.5 and weight 0.25 x 2 = 0.5, a diagonal one
			// about 0.207, and sum comes to about 3.83.
			float s = (radius - distance) / radius;
			value = s * s * (3.0f - 2.0f * s);
		}
		*weight++ = value;
		kernel->sum += value;
	}
	*storage = kernel;
	return true;
}

static void finish_smoothing(void *storage)
{
	VCHECK(storage);
	delete static_cast<smoothing_kernel *>(storage);
}

// The kernel's mean of the base heights around the point; at the mesh's
// edge the weights of the points that exist are renormalised.
static float evaluate_smoothing(float, float, int32_t column, int32_t row, void *storage)
{
	const smoothing_kernel *kernel = static_cast<const smoothing_kernel *>(storage);
	if (!VCHECK(hp_globals && storage)) return 0;
	int32_t width = hp_globals->mesh_width, height = hp_globals->mesh_height;
	int32_t first_row = row - kernel->rows / 2, first_column = column - kernel->columns / 2;
	float total = kernel->sum, accumulated = 0;
	const float *weight = kernel->weights.data();
	// The means are taken from the base grid, not the working one, so points already smoothed in
	// this pass or an earlier sample don't feed into their neighbours and the order of the cells
	// makes no difference.
	const float *base = hp_globals->base_heights.data();
	for (int32_t i = 0; i < kernel->rows; i++)
	{
		int32_t y = first_row + i;
		bool row_inside = y >= 0 && y < height;
		// weight moves on for points outside the mesh too, or the later weights would be matched
		// with the wrong points. With radius 2 in a corner of the mesh, 1 + 0.5 + 0.5 + 0.207
		// remains as the divisor.
		for (int32_t j = 0; j < kernel->columns; j++, weight++)
		{
			int32_t x = first_column + j;
			if (row_inside && x >= 0 && x < width) accumulated += *weight * base[static_cast<size_t>(y) * width + x];
			else total -= *weight;
		}
	}
	// The centre weight is 1 and always inside, so total is never 0.
	return accumulated / total;
}

// Indexed by filter_kind, so the rows must keep the order of the _filter_ enumerators. A null
// prepare or finish marks a filter that needs no storage.
static const filter_procedures filter_table[NUMBER_OF_HEIGHT_FILTERS] = {
	{nullptr, nullptr, evaluate_elevation_adjustment},
	{nullptr, nullptr, evaluate_absolute_elevation},
	{prepare_smoothing, finish_smoothing, evaluate_smoothing},
	{nullptr, nullptr, evaluate_noise},
};

// Lifecycle ---------------------------------------------------------------------------------------

bool height_painter_new(void)
{
	if (!VCHECK(!hp_globals)) return false;
	const mesh_cell *cells = mesh_cells();
	int16_t width = mesh_width(), height = mesh_height();
	if (!cells || width <= 0 || height <= 0) return false;

	height_painter_globals *globals = new (std::nothrow) height_painter_globals;
	if (!globals) return false;
	size_t count = static_cast<size_t>(width) * height;
	try
	{
		globals->base_heights.resize(count);
		globals->filter_amounts.assign(count, 0.0f);
		globals->working_heights.resize(count);
		globals->base_surfaces.resize(count);
		globals->done_surfaces.resize(count);
	}
	catch (const std::bad_alloc &)
	{
		delete globals;
		log_line(__FILE__, __LINE__, "couldn't allocate the height painter's grids for a %dx%d mesh", width, height);
		return false;
	}
	height_painter_default_preferences(&globals->preferences);
	globals->state = _STATE_IDLE;
	globals->changed_bounds = painter_bounds_empty();
	globals->last_sample_time = 0;
	globals->mesh_width = width;
	globals->mesh_height = height;
	globals->filters = filter_table;
	globals->random_state = NOISE_SEED;
	globals->saved_area = painter_bounds_empty();
	globals->surfaces_hold = true;
	globals->cells_change_count = mesh_cells_change_count();
	// The conversion is exact: a 16-bit height divided by 512 fits a float, so an unpainted point
	// goes back through stored_height to the number it came from. A stored 700 becomes 1.3671875
	// and then 700 again.
	for (size_t index = 0; index < count; index++) globals->base_heights[index] = cells[index].height * MESH_UNITS_PER_STORED;
	globals->working_heights = globals->base_heights;
	// The painter is published once it is complete, so the failures above leave hp_globals null.
	hp_globals = globals;
	return true;
}

void height_painter_dispose(void)
{
	if (!VCHECK(hp_globals)) return;
	// The pending undo step goes with the grids; the mesh needs nothing more, since write_back has
	// already given it each sample.
	delete hp_globals;
	hp_globals = nullptr;
}

bool height_painter_active(void)
{
	return hp_globals != nullptr;
}

void height_painter_set_preferences(const height_painter_preferences *preferences)
{
	if (!VCHECK(hp_globals)) return;
	// A stroke keeps the settings it began with.
	if (hp_globals->state == _STATE_PAINTING) return;
	if (height_painter_preferences_valid(preferences)) hp_globals->preferences = *preferences;
	else height_painter_default_preferences(&hp_globals->preferences);
	// The validity test asks only that this number be finite, so a record with 0.2 or 200 is
	// accepted and brought to 1 or 64 here. The stored setting is then the one the kernel uses.
	float &smoothing = hp_globals->preferences.filter_parameters[_filter_smooth];
	smoothing = std::clamp(smoothing, MINIMUM_SMOOTHING_RADIUS, MAXIMUM_SMOOTHING_RADIUS);
	// The filter blends from the base heights: its next stroke always starts a step of its own.
	if (hp_globals->preferences.height_tool == _height_tool_filter) hp_globals->last_sample_time -= PAINTER_MERGE_TICKS + 1;
}

const height_painter_preferences *height_painter_get_preferences(void)
{
	// The pointer reaches into the painter itself: later settings show through it, and it must not
	// be kept past height_painter_dispose.
	return hp_globals ? &hp_globals->preferences : nullptr;
}

// Samples -------------------------------------------------------------------------------------------

static float *shown_grid(void)
{
	// The grid the mesh ought to show in this state. In the idle state there is none, and
	// write_back then leaves the mesh alone.
	switch (hp_globals->state)
	{
	case _STATE_PAINTING:
	case _STATE_DONE: return hp_globals->working_heights.data();
	case _STATE_UNDONE: return hp_globals->base_heights.data();
	default: return nullptr;
	}
}

// The stored height of a value: trunc(value × 512) held inside 16 bits.
static int16_t stored_height(float value)
{
	// Truncation goes toward zero on both sides: 1.3 gives 665.6 and so 665, and -0.003 gives
	// -1.536 and so -1. A value that is not a number fails to equal itself and becomes 0, because
	// converting it to an integer would be undefined.
	double scaled = std::trunc(static_cast<double>(value) * 512.0);
	if (!(scaled == scaled)) return 0;
	return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// Saved surfaces ------------------------------------------------------------------------------

static bool mesh_changed_elsewhere(void)
{
	// The size is compared as well as the count, since the saved surfaces are laid out with the
	// painter's own width.
	return mesh_cells_change_count() != hp_globals->cells_change_count || mesh_width() != hp_globals->mesh_width ||
		mesh_height() != hp_globals->mesh_height;
}

static void save_surfaces(std::vector<mesh_point_surface> &surfaces, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
	// Empty rectangles are normal: save_base_surfaces passes them when the area has not grown on
	// some side. A failed save gives up the copies for the whole step, and undo then falls back on
	// the height grids.
	if (left >= right || top >= bottom) return;
	int32_t width = hp_globals->mesh_width;
	if (!mesh_save_point_surfaces(left, top, right - left, bottom - top, surfaces.data() + static_cast<size_t>(top) * width + left, width))
		hp_globals->surfaces_hold = false;
}

static bool restore_surfaces(const std::vector<mesh_point_surface> &surfaces)
{
	const painter_bounds &area = hp_globals->saved_area;
	int32_t width = hp_globals->mesh_width;
	return mesh_restore_point_surfaces(area.left, area.top, area.right - area.left, area.bottom - area.top,
		surfaces.data() + static_cast<size_t>(area.top) * width + area.left, width);
}

// Before a sample writes the points of *written: the cells whose normals
// it may change (one more all round) that the step has not touched yet
// still show the step's base; they join the saved area.
static void save_base_surfaces(const painter_bounds *written)
{
	height_painter_globals &g = *hp_globals;
	if (!g.surfaces_hold) return;
	// With an empty saved area there are no copies that could be stale, so changes made to the map
	// before the step's first sample don't matter.
	if (!painter_bounds_is_empty(&g.saved_area) && mesh_changed_elsewhere())
	{
		g.surfaces_hold = false;
		return;
	}
	// The limits are worked out in 32 bits and held inside the mesh before they are narrowed.
	// Points in rows 0 to 3 and columns 4 to 8, the ends excluded, reach rows 0 to 4 and columns 3
	// to 9.
	painter_bounds reach = {static_cast<int16_t>(std::max(written->top - 1, 0)), static_cast<int16_t>(std::max(written->left - 1, 0)),
		static_cast<int16_t>(std::min<int32_t>(written->bottom + 1, g.mesh_height)), static_cast<int16_t>(std::min<int32_t>(written->right + 1, g.mesh_width))};
	painter_bounds grown = g.saved_area;
	painter_bounds_add(&grown, &reach);
	if (painter_bounds_is_empty(&g.saved_area))
	{
		save_surfaces(g.base_surfaces, grown.left, grown.top, grown.right, grown.bottom);
	}
	else
	{
		// Four strips cover the grown area without the old one, whose cells may already be
		// painted; saving those again would put painted surfaces in the base copy. If the old area
		// is 10 to 20 both ways and the new one 8 to 22, the top and bottom strips span columns 8
		// to 22 and the side strips take rows 10 to 20. old refers to saved_area itself, which is
		// why that is replaced after the strips are saved.
		const painter_bounds &old = g.saved_area;
		save_surfaces(g.base_surfaces, grown.left, grown.top, grown.right, old.top);
		save_surfaces(g.base_surfaces, grown.left, old.bottom, grown.right, grown.bottom);
		save_surfaces(g.base_surfaces, grown.left, old.top, old.left, old.bottom);
		save_surfaces(g.base_surfaces, old.right, old.top, grown.right, old.bottom);
	}
	g.saved_area = grown;
}

// Write-back ----------------------------------------------------------------------------------

static void write_back(const painter_bounds *bounds)
{
	if (!VCHECK(bounds)) return;
	VASSERT(hp_globals->state >= 0 && hp_globals->state < _NUMBER_OF_STATES, "hp_globals->state>=0 && hp_globals->state<_NUMBER_OF_STATES");
	const float *source = shown_grid();
	painter_bounds written;
	if (!source || !painter_write_bounds(bounds, hp_globals->mesh_width, hp_globals->mesh_height, &written)) return;
	int32_t columns = written.right - written.left, rows = written.bottom - written.top;
	// The buffer stays with the painter so that its memory is reused from sample to sample. It is
	// packed to the rectangle's width, unlike the grids, whose rows are mesh_width apart.
	std::vector<int16_t> &heights = hp_globals->written;
	heights.resize(static_cast<size_t>(columns) * rows);
	for (int32_t row = 0; row < rows; row++)
	{
		const float *from = source + static_cast<size_t>(written.top + row) * hp_globals->mesh_width + written.left;
		int16_t *to = heights.data() + static_cast<size_t>(row) * columns;
		for (int32_t column = 0; column < columns; column++) to[column] = stored_height(from[column]);
	}
	// This must come before the mesh is written, while untouched cells still show the base. Undo
	// and redo also pass through here, in other states, and must not replace the base copies.
	if (hp_globals->state == _STATE_PAINTING) save_base_surfaces(&written);
	mesh_set_point_heights(written.left, written.top, columns, rows, heights.data(), false);
	// Taken after the painter's own write, so that this change isn't mistaken for someone else's.
	hp_globals->cells_change_count = mesh_cells_change_count();
}

// Closes the step for good: the grid the mesh shows is copied over the other, so a finished step
// becomes the new base and an undone one is forgotten. The amounts go back to 0, or the next
// filter stroke would begin partly applied. The state is left for height_painter_stroke to set.
static void commit_pending_step(void)
{
	height_painter_globals &g = *hp_globals;
	if (g.state != _STATE_DONE && g.state != _STATE_UNDONE) return;
	if (!painter_bounds_is_empty(&g.changed_bounds))
	{
		if (g.state == _STATE_DONE) painter_copy_rectangle(g.base_heights.data(), g.working_heights.data(), g.mesh_width, &g.changed_bounds);
		else painter_copy_rectangle(g.working_heights.data(), g.base_heights.data(), g.mesh_width, &g.changed_bounds);
		for (int32_t row = g.changed_bounds.top; row < g.changed_bounds.bottom; row++)
		{
			float *amounts = g.filter_amounts.data() + static_cast<size_t>(row) * g.mesh_width;
			std::fill(amounts + g.changed_bounds.left, amounts + g.changed_bounds.right, 0.0f);
		}
	}
	g.changed_bounds = painter_bounds_empty();
	g.saved_area = painter_bounds_empty();
	// A new step may try saving surfaces again even if the last one had to give up.
	g.surfaces_hold = true;
}

static void check_bounds(const painter_bounds *bounds)
{
	VASSERT(bounds->top >= 0 && bounds->bottom <= hp_globals->mesh_height && bounds->top < bounds->bottom,
		"bounds->top>=0 && bounds->bottom<=hp_globals->mesh_height && bounds->top<bounds->bottom");
	VASSERT(bounds->left >= 0 && bounds->right <= hp_globals->mesh_width && bounds->left < bounds->right,
		"bounds->left>=0 && bounds->right<=hp_globals->mesh_width && bounds->left<bounds->right");
}

static float brush_weight(painter_point point, int32_t column, int32_t row)
{
	const height_painter_preferences &p = hp_globals->preferences;
	float distance = painter_brush_distance(p.brush_shape, point.x - static_cast<float>(column), point.y - static_cast<float>(row));
	return painter_brush_weight(distance, p.radius, p.feather);
}

// Raise and Flatten move the working heights; the heights stay within
// what a mesh point can hold, so that a hill raised past the top comes
// down again as soon as it is lowered.
static void raise_step(bool lower, painter_point point, int32_t dt, const painter_bounds *bounds)
{
	const height_painter_preferences &p = hp_globals->preferences;
	// The change follows elapsed time, not the number of samples. At a rate of 1/12, 3 ticks give
	// k = 0.25, and a point with weight 0.5 moves by 0.125.
	float k = p.raise_rate * static_cast<float>(dt);
	if (lower) k = -k;
	bool flatten = p.height_tool == _height_tool_flatten;
	float elevation = p.elevation;
	for (int32_t row = bounds->top; row < bounds->bottom; row++)
	{
		float *heights = hp_globals->working_heights.data() + static_cast<size_t>(row) * hp_globals->mesh_width;
		for (int32_t column = bounds->left; column < bounds->right; column++)
		{
			float w = brush_weight(point, column, row);
			if (w <= 0) continue;
			float h = heights[column];
			// Flatten stops at the elevation instead of crossing it: with a target of 2, a point
			// at 1.9 and a move of 0.25 ends at 2, not 2.15. With lower, k is negative and points
			// move away from the target, while one exactly on it stays.
			if (!flatten) h += w * k;
			else if (h < elevation) h = std::min(h + w * k, elevation);
			else if (h > elevation) h = std::max(h - w * k, elevation);
			heights[column] = std::clamp(h, LOWEST_HEIGHT, HIGHEST_HEIGHT);
		}
	}
}

static void amount_step(bool lower, painter_point point, int32_t dt, const painter_bounds *bounds)
{
	float m = hp_globals->preferences.filter_effect_rate * static_cast<float>(dt);
	for (int32_t row = bounds->top; row < bounds->bottom; row++)
	{
		float *amounts = hp_globals->filter_amounts.data() + static_cast<size_t>(row) * hp_globals->mesh_width;
		for (int32_t column = bounds->left; column < bounds->right; column++)
		{
			float a = amounts[column];
			// Points that can't change further are passed over before the costlier brush weight is
			// worked out.
			if (lower ? a <= 0 : a >= 1) continue;
			float w = brush_weight(point, column, row);
			if (w <= 0) continue;
			// The amount grows toward the brush weight and never falls while raising.
			amounts[column] = lower ? std::max(a - w * m, 0.0f) : std::max(a, std::min(a + w * m, w));
		}
	}
}

// Works out the heights afresh from the base and the accumulated amounts, so repeated samples
// don't apply the filter on top of itself. Adding 1 to a base of 3 with amount 0.25 gives 0.25 x 4
// + 0.75 x 3 = 3.25. It overwrites the working heights inside the bounds, so a raise merged into
// the same step would be lost there.
static void apply_filter(const painter_bounds *bounds)
{
	int16_t kind = hp_globals->preferences.filter_kind;
	const filter_procedures &filter = hp_globals->filters[kind];
	float parameter = hp_globals->preferences.filter_parameters[kind];
	void *storage = nullptr;
	// Without its kernel the sample's amounts stay, but the heights wait for the next sample.
	if (filter.prepare && !filter.prepare(parameter, bounds, &storage)) return;
	int32_t width = hp_globals->mesh_width;
	for (int32_t row = bounds->top; row < bounds->bottom; row++)
	{
		size_t first = static_cast<size_t>(row) * width;
		const float *base = hp_globals->base_heights.data() + first;
		const float *amounts = hp_globals->filter_amounts.data() + first;
		float *working = hp_globals->working_heights.data() + first;
		for (int32_t column = bounds->left; column < bounds->right; column++)
		{
			float h = base[column], a = amounts[column];
			// An amount of 0 gives back the exact base height without calling the filter, so
			// untouched points use up no noise numbers.
			working[column] = a == 0 ? h : a * filter.evaluate(parameter, h, column, row, storage) + (1 - a) * h;
		}
	}
	if (filter.finish) filter.finish(storage);
}

void height_painter_stroke(bool lower, painter_point point, int32_t time)
{
	if (!VCHECK(hp_globals)) return;
	height_painter_globals &g = *hp_globals;
	if (g.state != _STATE_PAINTING)
	{
		// Without a commit the stroke joins the last step: the base stays as it was and one undo
		// takes back both strokes.
		if (painter_commits_before_stroke(g.state, g.preferences.merge_strokes != 0, time, g.last_sample_time)) commit_pending_step();
		g.state = _STATE_PAINTING;
		g.last_sample_time = time - 1; // the first sample counts one tick
	}
	// The difference is taken in 64 bits because two distant 32-bit times could overflow. A first
	// sample at time 100 counts 1 tick, and the next at 103 counts 3.
	int64_t dt = static_cast<int64_t>(time) - g.last_sample_time;
	painter_bounds bounds;
	// A clock that went back paints nothing rather than the opposite way.
	if (dt > 0 && dt <= INT32_MAX &&
		painter_brush_bounds(point, g.preferences.radius + g.preferences.feather, g.mesh_width, g.mesh_height, &bounds))
	{
		check_bounds(&bounds);
		switch (g.preferences.height_tool)
		{
		case _height_tool_raise:
		case _height_tool_flatten:
			raise_step(lower, point, static_cast<int32_t>(dt), &bounds);
			break;
		case _height_tool_filter:
			// The amounts must grow first, since apply_filter blends with them.
			amount_step(lower, point, static_cast<int32_t>(dt), &bounds);
			apply_filter(&bounds);
			break;
		default:
			break;
		}
		write_back(&bounds);
		painter_bounds_add(&g.changed_bounds, &bounds);
	}
	// Moved on even when nothing was painted, so that time spent with the brush off the mesh isn't
	// applied in one jump when it returns.
	g.last_sample_time = time;
}

void height_painter_end_stroke(void)
{
	if (!VCHECK(hp_globals)) return;
	// Nothing is written or committed here: the step stays open to undo, and the next stroke
	// decides whether to join it.
	if (hp_globals->state == _STATE_PAINTING) hp_globals->state = _STATE_DONE;
}

void height_painter_undo(void)
{
	if (!VCHECK(hp_globals)) return;
	// The state flips first because shown_grid chooses the grid by it if the points must be
	// rewritten. During a stroke, or with no step, the call ends here.
	if (hp_globals->state == _STATE_DONE) hp_globals->state = _STATE_UNDONE;
	else if (hp_globals->state == _STATE_UNDONE) hp_globals->state = _STATE_DONE;
	else return;
	height_painter_globals &g = *hp_globals;
	if (painter_bounds_is_empty(&g.changed_bounds)) return;
	bool saved = g.surfaces_hold && !painter_bounds_is_empty(&g.saved_area) && !mesh_changed_elsewhere();
	if (saved && g.state == _STATE_UNDONE)
	{
		// The painted surfaces are saved just before they are replaced, which redo needs. If that
		// save fails, surfaces_hold turns false and the heights are rewritten from the base grid
		// instead.
		save_surfaces(g.done_surfaces, g.saved_area.left, g.saved_area.top, g.saved_area.right, g.saved_area.bottom);
		saved = g.surfaces_hold && restore_surfaces(g.base_surfaces);
	}
	else if (saved)
	{
		saved = restore_surfaces(g.done_surfaces);
	}
	if (!saved)
	{
		// Someone else changed the map since: work it out again from the grids.
		g.surfaces_hold = false;
		write_back(&g.changed_bounds);
	}
	// Restoring surfaces may count as a change to the cells, so the count is taken again; a stale
	// one would make the next redo distrust its copies.
	g.cells_change_count = mesh_cells_change_count();
}

int16_t height_painter_undo_state(void)
{
	return hp_globals ? painter_undo_state(hp_globals->state) : static_cast<int16_t>(_painter_undo_nothing);
}

int16_t height_painter_state(void)
{
	return hp_globals ? hp_globals->state : static_cast<int16_t>(_STATE_IDLE);
}

static bool inside(int32_t column, int32_t row)
{
	// Also false without a painter, which lets the two readers below index their grids with no
	// check of their own.
	return hp_globals && column >= 0 && row >= 0 && column < hp_globals->mesh_width && row < hp_globals->mesh_height;
}

float height_painter_working_height(int32_t column, int32_t row)
{
	return inside(column, row) ? hp_globals->working_heights[static_cast<size_t>(row) * hp_globals->mesh_width + column] : 0.0f;
}

float height_painter_filter_amount(int32_t column, int32_t row)
{
	return inside(column, row) ? hp_globals->filter_amounts[static_cast<size_t>(row) * hp_globals->mesh_width + column] : 0.0f;
}

void height_painter_seed_noise(uint32_t seed)
{
	if (hp_globals) hp_globals->random_state = seed;
}
