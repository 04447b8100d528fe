// shadow_editor.cpp: lighting and smoothing of the shading bitmaps, the
// protection of submeshes and the commands around them.

#include "shadow_editor.h"

#include "drevlund_documents.h"
#include "drevlund_mesh_utilities.h"
#include "mesh_lighting.h"
#include "overhead_view.h"

#include "cseries/windows_dialogs.h"
#include "definitions.h"
#include "error_manager.h"
#include "mesh.h"
#include "render/landscape.h"
#include "shapes.h"
#include "tag_files/tag_files.h"
#include "world/models.h"
#include "world/objects.h"
#include "world/world_definitions.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

// Lengths follow from one another: 256 pixels of 64 world units make a submesh 16384 units wide.
// Light levels are 16.16 fixed point, so 0x10000 is one, while normal components count 0x4000 as
// one.
enum
{
	SIDE = SHADOW_PIXELS_PER_SUBMESH,
	SUBMESH_PIXELS = SIDE * SIDE,
	PIXEL_WORLD_SIZE = 64,
	SUBMESH_WORLD_SIZE = SIDE * PIXEL_WORLD_SIZE,
	HALF_LIGHT = 0x8000,
	FULL_LIGHT = 0x10000,
	NORMAL_ONE = 0x4000,
	// The model shaders' segment reaches 128 world units per ray step.
	MODEL_SEGMENT_STEP = -128,
	MAXIMUM_SHADOW_THREADS = 64,
};

// The two inner loops that run over a pixel row get a copy for wider
// vector units, picked when the program starts; integer arithmetic gives
// the same pixels either way.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__SANITIZE_ADDRESS__)
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VECTOR_CLONES
#endif

// Indexed by shadow_mode, so the words must stay in the enum's order.
static const char *const mode_words[NUMBER_OF_SHADOW_MODES] = {"none", "standard", "mesh", "model"};

int16_t shadow_mode_from_word(const char *word)
{
	// A null word ends the loop before strcmp sees it and so yields NONE.
	for (int16_t mode = 0; word && mode < NUMBER_OF_SHADOW_MODES; mode++)
	{
		if (strcmp(word, mode_words[mode]) == 0) return mode;
	}
	return NONE;
}

const char *shadow_mode_word(int16_t mode)
{
	return mode >= 0 && mode < NUMBER_OF_SHADOW_MODES ? mode_words[mode] : nullptr;
}

// Gives back false so that a caller can set the reason and leave in one return statement. A null
// error drops the text.
static bool fail(std::string *error, const std::string &text)
{
	if (error) *error = text;
	return false;
}

// Lighting one submesh ------------------------------------------------------------------------

// The wrap light of a normal: 0x10000 facing the light head-on, 0 facing away.
static inline int32_t wrap_light(const int32_t light[3], const mesh_normal &normal)
{
	// The products are taken in 64 bits because a light component near 0x10000 times a normal near
	// 0x4000 already reaches 2^30, and three of them are added.
	int64_t d = static_cast<int64_t>(light[0] & ~0xFF) * normal.x + static_cast<int64_t>(light[1] & ~0xFF) * normal.y +
		static_cast<int64_t>(light[2] & ~0xFF) * normal.z;
	// The light vector points the way the light travels, so a normal against it gives a negative
	// d. With d / NORMAL_ONE at -0x10000 the result is (0x10000 + 0x10000) / 2 = 0x10000; a normal
	// at right angles gives 0x8000, which is HALF_LIGHT.
	return static_cast<int32_t>((FULL_LIGHT - d / NORMAL_ONE) / 2);
}

// What every submesh of one command shares: the light, its wrap light per
// entry of the normal table and the model shaders' segment.
struct light_context
{
	// Borrowed, like casters below: both must outlive the context, which all worker threads read
	// and none changes.
	const mesh_lighting *lighting;
	int16_t mode;
	int32_t wrap[NUMBER_OF_MESH_NORMALS];
	int64_t rise;       // of the shadow ray per step, 16.16 world units
	float segment[3];   // toward the light, for the model shaders
	const std::vector<shadow_caster> *casters;
};

static void light_context_build(const mesh_lighting *lighting, int16_t mode, const std::vector<shadow_caster> *casters, light_context *context)
{
	context->lighting = lighting;
	context->mode = mode;
	context->casters = casters;
	const int32_t *light = lighting->light_direction;
	const mesh_normal *normals = mesh_normal_table();
	// Worked out once per table entry, so that lighting a pixel costs one lookup by its normal
	// index instead of a dot product.
	for (int32_t index = 0; index < NUMBER_OF_MESH_NORMALS; index++) context->wrap[index] = wrap_light(light, normals[index]);
	// A light travelling downward has a negative z, which makes the rise positive. With z at
	// -0x8000 the rise is 0x8000 × 64 = 0x200000, or 32 world units for each step.
	context->rise = -static_cast<int64_t>(light[2]) * PIXEL_WORLD_SIZE;
	// The product is kept in 16 bits, which holds it for up to 256 ray steps (256 × -128 =
	// -32768).
	int16_t k = static_cast<int16_t>(static_cast<int32_t>(lighting->shadow_ray_steps) * MODEL_SEGMENT_STEP);
	// The negative k turns the light's direction around, so the segment leads from the ground to
	// the light. A component of 0x10000 with 100 steps gives -12800 world units, twice what the
	// terrain ray covers at 64 units per step.
	for (int axis = 0; axis < 3; axis++) context->segment[axis] = static_cast<float>((static_cast<int64_t>(light[axis]) * k) >> 16);
}

// The heights and normals around one submesh, fetched once: the submesh's
// pixels, widened toward the light by the shadow ray's reach (and one more
// pixel, so that a ray's last step, rounded down, stays inside) when the
// mode follows rays.
struct shadow_window
{
	// In pixels, with left and top counted from the submesh's own corner and never above zero.
	// Pixel (c, r) of the submesh therefore lies at index (r - top) * width + c - left of both
	// arrays.
	int32_t left, top, width, height;
	std::vector<int16_t> heights;
	std::vector<uint8_t> normals; // indices into the mesh's normal table
	int32_t highest;
};

static bool gather_window(const light_context &context, int32_t column, int32_t row, shadow_window *window)
{
	const mesh_lighting *lighting = context.lighting;
	window->left = window->top = 0;
	window->width = window->height = SIDE;
	if (context.mode != _shadow_mode_standard_light)
	{
		// Two steps more than the ray takes, as a margin. For a light x of 0x8000 and 30 steps,
		// reach is 32 and kx is -16; left becomes -17 and width 0 + 1 + 17 + 256 = 274, which
		// covers columns -17 to 256.
		int64_t reach = static_cast<int64_t>(lighting->shadow_ray_steps) + 2;
		int32_t kx = static_cast<int32_t>(-((lighting->light_direction[0] * reach) >> 16));
		int32_t ky = static_cast<int32_t>(-((lighting->light_direction[1] * reach) >> 16));
		// The window grows only on the side the light comes from, by kx or ky, and by a single
		// pixel on the other side.
		window->left = std::min(kx, 0) - 1;
		window->top = std::min(ky, 0) - 1;
		window->width = std::max(kx, 0) + 1 - window->left + SIDE;
		window->height = std::max(ky, 0) + 1 - window->top + SIDE;
	}
	size_t count = static_cast<size_t>(window->width) * window->height;
	try
	{
		if (context.mode != _shadow_mode_standard_light) window->heights.resize(count);
		window->normals.resize(count);
	}
	catch (const std::bad_alloc &)
	{
		// Caught here because this runs on worker threads, where an escaping exception would end
		// the program. The false travels back through run_items to shadow_apply.
		return false;
	}
	// Standard light looks at the normals alone.
	bool heights = context.mode != _shadow_mode_standard_light;
	for (int32_t b = 0; b < window->height; b++)
	{
		size_t index = static_cast<size_t>(b) * window->width;
		// For a submesh at the map's border the window may ask for texels outside the map; those
		// positions are passed on as they are.
		mesh_surface_texel_row(column * SIDE + window->left, row * SIDE + window->top + b, window->width, heights ? &window->heights[index] : nullptr,
			&window->normals[index]);
	}
	// Lets terrain_shadowed_row stop early. Standard light never calls that function, so the zero
	// it stores is not used.
	window->highest = heights ? *std::max_element(window->heights.begin(), window->heights.end()) : 0;
	return true;
}

// The terrain-shadowed light of pixel row r: a pixel facing the light
// (wrap light above one half) follows a ray toward it, which climbs by the
// ray's rise each step; the first sample higher than the ray blocks it and
// gives its own wrap light. Every pixel of the row steps together, so the
// step's offset is one for all of them.
VECTOR_CLONES static void terrain_shadowed_row(const light_context &context, const shadow_window &window, int32_t r, const int32_t *wrap, int32_t *out)
{
	const int32_t *light = context.lighting->light_direction;
	int32_t b = r - window.top;
	// Shifted by the window's left so that own[c] is the height of the submesh's pixel c. As left
	// is negative in the modes that follow rays, the index stays inside the array.
	const int16_t *own = &window.heights[static_cast<size_t>(b) * window.width - window.left];
	// active is 1 while a pixel's ray is still unblocked, otherwise 0. first is the step at which
	// the ray was blocked, with 0 for never, which is why steps count from 1.
	int32_t active[SIDE], first[SIDE];
	// Stays at INT32_MAX, which no 16-bit height can equal, when no pixel of the row faces the
	// light; the step loop is then skipped altogether.
	int32_t lowest = INT32_MAX;
	for (int32_t c = 0; c < SIDE; c++)
	{
		// A pixel at one half or below follows no ray and keeps its own wrap light.
		active[c] = wrap[c] > HALF_LIGHT;
		first[c] = 0;
		// Taken over the pixels that start active and not raised when some are blocked, so the
		// early stop can come late but does not cut off a ray that could still be blocked.
		if (active[c]) lowest = std::min<int32_t>(lowest, own[c]);
	}
	// The shift rounds toward minus infinity: a component of 0x8000 at step 3 gives -1.5 and so
	// -2. gather_window rounds before it negates, and its extra pixel covers the difference. The
	// blocker's lookup below must use this same rounding to find the sample that was tested.
	auto offset = [](int32_t component, int32_t step) { return static_cast<int32_t>((-static_cast<int64_t>(component) * step) >> 16); };
	for (int32_t step = 1; step <= context.lighting->shadow_ray_steps && lowest != INT32_MAX; step++)
	{
		int32_t rise = static_cast<int32_t>((context.rise * step) >> 16);
		// Above every sample of the window nothing can block a ray any more.
		if (lowest + rise >= window.highest) break;
		// The same biased pointer as own, moved by this step's offset, so that shifted[c] is the
		// sample that pixel c's ray passes over.
		const int16_t *shifted = &window.heights[static_cast<size_t>(b + offset(light[1], step)) * window.width + offset(light[0], step) - window.left];
		for (int32_t c = 0; c < SIDE; c++)
		{
			// Arithmetic on 0 and 1 instead of branches, which lets the loop run on vector units.
			// With own at 100, a rise of 32 per step and samples of 120 and 170, step 1 compares
			// 20 > 32 and passes, step 2 compares 70 > 64 and blocks. A sample level with the ray
			// does not block.
			int32_t hit = active[c] & (shifted[c] - own[c] > rise);
			first[c] = hit ? step : first[c];
			// Once blocked, a pixel stays inactive, so first keeps the nearest blocker and not a
			// later one.
			active[c] &= !hit;
		}
	}
	for (int32_t c = 0; c < SIDE; c++)
	{
		if (!first[c])
		{
			out[c] = wrap[c];
			continue;
		}
		// The window position of the sample that blocked the ray, found again from the step alone.
		// Its normal decides the light, so a pixel shadowed by a dark slope takes on that slope's
		// darkness.
		size_t index = static_cast<size_t>(b + offset(light[1], first[c])) * window.width + c - window.left + offset(light[0], first[c]);
		out[c] = context.wrap[window.normals[index]];
	}
}

// A yes-or-no test that returns at the first hit, so the order of casters and triangles does not
// matter. Each caster's box is tried first, because a miss there spares all its triangles.
bool shadow_segment_meets_casters(const std::vector<shadow_caster> &casters, const float p[3], const float d[3])
{
	for (const shadow_caster &caster : casters)
	{
		// Bounds first (slabs).
		float t0 = 0, t1 = 1;
		bool outside = false;
		for (int axis = 0; axis < 3 && !outside; axis++)
		{
			// A segment that does not move along this axis can't be divided by d; it is inside the
			// slab for its whole length or not at all.
			if (d[axis] == 0)
			{
				outside = p[axis] < caster.minimum[axis] || p[axis] > caster.maximum[axis];
				continue;
			}
			// The fractions of the segment at which it crosses the slab's two planes. They are
			// swapped when it runs toward the minimum, and t0 to t1 shrinks to the part that is
			// inside every slab tested so far.
			float a = (caster.minimum[axis] - p[axis]) / d[axis], b = (caster.maximum[axis] - p[axis]) / d[axis];
			if (a > b) std::swap(a, b);
			t0 = std::max(t0, a);
			t1 = std::min(t1, b);
			outside = t0 > t1;
		}
		if (outside) continue;
		const float *v = caster.triangles.data();
		for (size_t index = 0; index + 9 <= caster.triangles.size(); index += 9, v += 9)
		{
			// The Möller–Trumbore test: two edges from the first corner, then the hit's position
			// along them (u and w) and along the segment (t), without computing the triangle's
			// plane.
			float e1[3] = {v[3] - v[0], v[4] - v[1], v[5] - v[2]}, e2[3] = {v[6] - v[0], v[7] - v[1], v[8] - v[2]};
			float h[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
			float det = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
			// Skips a segment parallel to the triangle's plane and a triangle without area, either
			// of which would divide by almost zero. Only the size of det counts, so triangles
			// block from both sides.
			if (std::fabs(det) < 1e-6f) continue;
			float inverse = 1 / det, s[3] = {p[0] - v[0], p[1] - v[1], p[2] - v[2]};
			float u = inverse * (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]);
			if (u < 0 || u > 1) continue;
			float q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
			float w = inverse * (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]);
			// Together with the test on u this keeps the hit within the triangle: u and w are not
			// negative and their sum is at most one.
			if (w < 0 || u + w > 1) continue;
			float t = inverse * (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]);
			// Both ends of the segment count. A hit beyond p + d is too far away to cast a shadow
			// here.
			if (t >= 0 && t <= 1) return true;
		}
	}
	return false;
}

// The unsmoothed light levels of submesh (column, row) into pixels.
static bool light_submesh_pixels(const light_context &context, int32_t column, int32_t row, uint8_t *pixels)
{
	shadow_window window;
	// Fails only when memory for the window runs out, before any pixel is written.
	if (!gather_window(context, column, row, &window)) return false;
	const mesh_lighting *lighting = context.lighting;
	// Eight bits are dropped here and eight after the product, together the 16 of the fixed point.
	// A wrap light of 0x8000 at intensity 0x10000 gives (0x8000 × 0x100) >> 8 = 0x8000.
	int64_t intensity = lighting->light_intensity >> 8;
	const mesh_cell *cells = mesh_cells();
	int32_t mesh_columns = mesh_width();
	int32_t wrap[SIDE], shadowed_light[SIDE];
	for (int32_t r = 0; r < SIDE; r++)
	{
		int32_t b = r - window.top;
		// Biased like the height pointers, so that normals[c] belongs to the submesh's own pixel
		// c.
		const uint8_t *normals = &window.normals[static_cast<size_t>(b) * window.width - window.left];
		for (int32_t c = 0; c < SIDE; c++) wrap[c] = context.wrap[normals[c]];
		if (context.mode != _shadow_mode_standard_light) terrain_shadowed_row(context, window, r, wrap, shadowed_light);
		for (int32_t c = 0; c < SIDE; c++)
		{
			int64_t f;
			switch (context.mode)
			{
			case _shadow_mode_standard_light:
				f = (wrap[c] * intensity) >> 8;
				break;
			case _shadow_mode_mesh_shaders:
				f = (shadowed_light[c] * intensity) >> 8;
				break;
			default:
			{
				// World position of the pixel's corner; shifting it right by WORLD_ONE_BITS gives
				// the cell it lies in.
				world_distance x = column * SUBMESH_WORLD_SIZE + c * PIXEL_WORLD_SIZE, y = row * SUBMESH_WORLD_SIZE + r * PIXEL_WORLD_SIZE;
				const mesh_cell &cell = cells[static_cast<size_t>(y >> WORLD_ONE_BITS) * mesh_columns + (x >> WORLD_ONE_BITS)];
				// A cell flagged as covered is in shadow for all its pixels, which saves the
				// segment test, the costliest step of this mode.
				bool shadowed = TEST_FLAG(cell.flags, _cell_model_covered_bit);
				if (!shadowed && !context.casters->empty())
				{
					float p[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(window.heights[static_cast<size_t>(b) * window.width + c - window.left])};
					shadowed = shadow_segment_meets_casters(*context.casters, p, context.segment);
				}
				// A model's shadow replaces the pixel's light, even where terrain had already
				// shadowed it. The two do not add up.
				f = shadowed ? lighting->model_shadow_light : shadowed_light[c];
				break;
			}
			}
			// Ambient light is added after the shadows, so shadowed pixels receive it too, and
			// only the sum is limited.
			int64_t total = std::clamp<int64_t>(f + lighting->ambient_light, 0, lighting->maximum_total_light_intensity);
			// Scales 0x10000 to 255 and 0x8000 to 127. The result fits a byte as long as the
			// maximum total light is not above 0x10000.
			pixels[static_cast<size_t>(r) * SIDE + c] = static_cast<uint8_t>((total * 255) >> 16);
		}
	}
	return true;
}

// Smoothing -----------------------------------------------------------------------------------------

// Submesh (column, row) of the smoothed map: each pixel the factor-weighted
// sum of the source around it, the map's edge pixels repeating outside it.
VECTOR_CLONES static void smooth_submesh(const mesh_lighting *lighting, const uint8_t *source, int32_t map_width, int32_t map_height, int32_t column,
	int32_t row, uint8_t *pixels)
{
	int32_t radius = lighting->blur_radius, side = 2 * radius + 1;
	// One source row with radius extra pixels at each end. Clamping is done while filling it,
	// which leaves the summing loop free of edge tests.
	std::vector<int32_t> padded(static_cast<size_t>(SIDE + 2 * radius));
	int32_t sums[SIDE];
	for (int32_t r = 0; r < SIDE; r++)
	{
		std::fill(sums, sums + SIDE, 0);
		for (int32_t dy = -radius; dy <= radius; dy++)
		{
			int32_t y = std::clamp(row * SIDE + r + dy, 0, map_height - 1);
			const uint8_t *line = source + static_cast<size_t>(y) * map_width;
			for (int32_t index = 0; index < SIDE + 2 * radius; index++)
			{
				// Entry index stands for map column column * SIDE + index - radius. With a radius
				// of 2, entry 0 of the leftmost submesh would be column -2 and repeats column 0.
				padded[index] = line[std::clamp(column * SIDE + index - radius, 0, map_width - 1)];
			}
			const int32_t *factors = &lighting->factors[static_cast<size_t>(dy + radius) * side];
			// Goes factor by factor and adds the whole shifted row each time, instead of pixel by
			// pixel, so the inner loop is one plain multiply and add over 256 entries.
			for (int32_t dx = 0; dx < side; dx++)
			{
				int32_t factor = factors[dx];
				const int32_t *from = padded.data() + dx;
				for (int32_t c = 0; c < SIDE; c++) sums[c] += from[c] * factor;
			}
		}
		// Factors are 16.16, so weights that add up to 0x10000 leave an even area unchanged: 200 ×
		// 65536 >> 16 = 200. The limit of 255 keeps a larger sum from wrapping in the byte.
		for (int32_t c = 0; c < SIDE; c++) pixels[static_cast<size_t>(r) * SIDE + c] = static_cast<uint8_t>(std::min(sums[c] >> 16, 255));
	}
}

// Running work on every core -----------------------------------------------------------------------

// Calls work(item) for items [0, count) on thread_count threads; the
// calling thread takes part and reports progress. Returns whether every
// item succeeded.
template <typename Work> static bool run_items(int32_t count, int32_t thread_count, const shadow_progress *progress, Work work)
{
	// hardware_concurrency may return 0 when the number is unknown; one thread is used then.
	if (thread_count <= 0) thread_count = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
	// No more threads than items, and at least one even for an empty list.
	thread_count = std::clamp(thread_count, 1, std::min<int32_t>(MAXIMUM_SHADOW_THREADS, std::max(count, 1)));
	std::atomic<int32_t> next(0), done(0);
	std::atomic<bool> ok(true);
	auto worker = [&]() {
		// fetch_add hands each item to exactly one thread, in no fixed order across threads, so
		// work must not depend on another item being finished.
		for (int32_t item; (item = next.fetch_add(1)) < count;)
		{
			// A failure is remembered but does not stop the other items.
			if (!work(item)) ok = false;
			done.fetch_add(1);
		}
	};
	std::vector<std::thread> threads;
	for (int32_t index = 1; index < thread_count; index++)
	{
		try
		{
			threads.emplace_back(worker);
		}
		catch (const std::system_error &)
		{
			break; // the threads that did start share the work
		}
	}
	// The same loop as the worker's, with the progress call added: step runs on this thread alone,
	// so it needs no locking. The numbers can jump, because items finished elsewhere show up only
	// at this thread's next report.
	for (int32_t item; (item = next.fetch_add(1)) < count;)
	{
		if (!work(item)) ok = false;
		int32_t now = done.fetch_add(1) + 1;
		if (progress && progress->step) progress->step(progress->context, now, count);
	}
	// The workers hold references to this function's locals, so all of them must have ended before
	// it returns.
	for (std::thread &thread : threads) thread.join();
	// Other threads may finish the last items after this thread's last report, so the full count
	// is reported once more.
	if (progress && progress->step) progress->step(progress->context, count, count);
	return ok;
}

// The request on a landscape copy ---------------------------------------------------------------------

bool shadow_apply(const mesh_lighting *lighting, const shadow_request *request, const std::vector<shadow_caster> &casters,
	mesh_landscape *landscape, shadow_result *result, std::string *error)
{
	*result = {};
	if (!mesh_is_loaded()) return fail(error, "There is no map open.");
	if (request->mode < 0 || request->mode >= NUMBER_OF_SHADOW_MODES) return fail(error, "There is no such lighting mode.");
	if (request->mode != _shadow_mode_none && !lighting) return fail(error, "The map has no light to compute its shadows with.");
	int32_t columns = mesh_submesh_width(), rows = mesh_submesh_height(), count = columns * rows;
	// Both values must be SHADOW_WHOLE_MAP; with only one of them the request fails the range test
	// below.
	bool whole = request->submesh_column == SHADOW_WHOLE_MAP && request->submesh_row == SHADOW_WHOLE_MAP;
	if (!whole && (request->submesh_column < 0 || request->submesh_row < 0 || request->submesh_column >= columns || request->submesh_row >= rows))
	{
		char text[160];
		snprintf(text, sizeof(text), "The map has no submesh %d,%d: it has %d x %d submeshes.", request->submesh_column, request->submesh_row, columns,
			rows);
		return fail(error, text);
	}
	// The landscape holds two bitmaps per submesh, and the shading bitmap is the second. The sizes
	// are checked here because the lambdas below index without any test.
	if (landscape->bitmaps.size() != static_cast<size_t>(2) * count * SUBMESH_PIXELS || landscape->protected_bitmaps.size() != static_cast<size_t>(2) * count)
	{
		return fail(error, "The landscape does not have the map's submeshes.");
	}
	// Submesh 3 has its shading in bitmap 7, which starts at byte 7 × 65536 = 458752.
	auto shading = [&](int32_t submesh) { return &landscape->bitmaps[(2 * static_cast<size_t>(submesh) + 1) * SUBMESH_PIXELS]; };
	auto is_protected = [&](int32_t submesh) { return landscape->protected_bitmaps[2 * static_cast<size_t>(submesh) + 1] != 0; };
	// Clears the flags of the whole map even when the request names one submesh, and does so
	// before the targets are chosen, so that the submeshes just released are lit as well.
	if (request->unprotect_first)
	{
		for (int32_t submesh = 0; submesh < count; submesh++)
		{
			if (is_protected(submesh)) result->unprotected++;
			landscape->protected_bitmaps[2 * static_cast<size_t>(submesh) + 1] = 0;
		}
	}
	// The submeshes this request works on.
	std::vector<int32_t> targets;
	for (int32_t submesh = 0; submesh < count; submesh++)
	{
		// Submeshes are numbered row by row: column 2 of row 1 in a map 4 wide is number 6.
		if (!whole && submesh != request->submesh_column + columns * request->submesh_row) continue;
		if (is_protected(submesh)) result->protected_skipped++;
		else targets.push_back(submesh);
	}
	int32_t target_count = static_cast<int32_t>(targets.size());
	if (request->mode == _shadow_mode_none)
	{
		// An even fill needs neither light nor smoothing, so this mode ends here.
		for (int32_t submesh : targets) memset(shading(submesh), SHADOW_FULL_LIGHT, SUBMESH_PIXELS);
		result->changed = target_count;
		if (request->progress && request->progress->step) request->progress->step(request->progress->context, target_count, target_count);
		return true;
	}
	// Still a success: the result's counts tell the caller that protection kept everything as it
	// was.
	if (target_count == 0) return true;

	// Light, then smooth from a picture of the whole map as lit.
	light_context context;
	light_context_build(lighting, request->mode, &casters, &context);
	// Each item writes only its own submesh's bitmap, so the threads share the landscape without a
	// lock.
	bool lit = run_items(target_count, request->thread_count, request->progress, [&](int32_t item) {
		int32_t submesh = targets[item];
		return light_submesh_pixels(context, submesh % columns, submesh / columns, shading(submesh));
	});
	if (!lit) return fail(error, "There is not enough memory to light the map; nothing was changed.");
	int32_t map_width = columns * SIDE, map_height = rows * SIDE;
	std::vector<uint8_t> map;
	try
	{
		map.resize(static_cast<size_t>(map_width) * map_height);
	}
	catch (const std::bad_alloc &)
	{
		return fail(error, "There is not enough memory to smooth the map's light; nothing was changed.");
	}
	// Copies every submesh, protected and untouched ones too, because smoothing reads across
	// borders. It must follow the lighting of all targets, and the separate copy lets the smoothed
	// pixels overwrite the landscape without feeding into their neighbours' sums.
	for (int32_t submesh = 0; submesh < count; submesh++)
	{
		const uint8_t *pixels = shading(submesh);
		int32_t x0 = (submesh % columns) * SIDE, y0 = (submesh / columns) * SIDE;
		for (int32_t r = 0; r < SIDE; r++) memcpy(&map[static_cast<size_t>(y0 + r) * map_width + x0], pixels + static_cast<size_t>(r) * SIDE, SIDE);
	}
	// Runs without progress, as the lighting pass has already reported the full count.
	run_items(target_count, request->thread_count, nullptr, [&](int32_t item) {
		int32_t submesh = targets[item];
		smooth_submesh(lighting, map.data(), map_width, map_height, submesh % columns, submesh / columns, shading(submesh));
		return true;
	});
	result->changed = target_count;
	return true;
}

// Model geometry --------------------------------------------------------------------------------------

// The corners of every triangle, x, y and z in turn, in model space.
static void append_triangles(const model_geometry &geometry, std::vector<float> *triangles)
{
	triangles->reserve(triangles->size() + geometry.triangles.size() * 9);
	for (const std::array<int16_t, 3> &triangle : geometry.triangles)
	{
		for (int16_t vertex : triangle)
		{
			// Vertex indices are used unchecked, so the geometry handed in must have valid ones.
			const world_point3d &point = geometry.vertices[static_cast<size_t>(vertex)];
			triangles->insert(triangles->end(), {static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z)});
		}
	}
}

bool shadow_geometry_triangles(const uint8_t *data, int32_t size, std::vector<float> *triangles)
{
	triangles->clear();
	if (size < static_cast<int32_t>(sizeof(geometry_definition))) return false;
	geometry_definition record;
	// Byte swapping works in place, so it is done on a copy: data stays in disk order, which is
	// how geometry_read receives it next to the swapped record.
	memcpy(&record, data, sizeof(record));
	byte_swap_data("geometry", &record, sizeof(record), 1, geometry_definition_codes);
	model_geometry geometry;
	if (!geometry_read(&record, data, size, &geometry)) return false;
	append_triangles(geometry, triangles);
	return true;
}

bool shadow_caster_of_model(int16_t model_index, const world_point3d &position, angle facing, shadow_caster *caster)
{
	*caster = shadow_caster();
	const model_definition *model = static_cast<const model_definition *>(definitions_get_pointer(model_definitions_record(), model_index));
	// The geometry the model module read when the model was loaded.
	const model_geometry *geometry = model_definition_geometry(model_index);
	if (!model || !geometry) return false;
	append_triangles(*geometry, &caster->triangles);
	// Model space is scaled, turned by the facing and placed at the object.
	double scale = model->scale > 0 ? model->scale / 65536.0 : 1.0;
	// A full turn is 65536, so a facing of 0x4000 is a quarter turn: cosine 0 and sine 1 carry the
	// model point (100, 0) to (0, 100).
	double turn = facing * (2 * M_PI / 65536.0), cosine = std::cos(turn), sine = std::sin(turn);
	for (int axis = 0; axis < 3; axis++)
	{
		// An inverted box, so that the first corner sets both bounds.
		caster->minimum[axis] = INFINITY;
		caster->maximum[axis] = -INFINITY;
	}
	for (size_t index = 0; index + 3 <= caster->triangles.size(); index += 3)
	{
		// All three coordinates are read before any is overwritten, since the model-space points
		// are turned into world space in the same array.
		double x = caster->triangles[index] * scale, y = caster->triangles[index + 1] * scale, z = caster->triangles[index + 2] * scale;
		float world[3] = {static_cast<float>(position.x + x * cosine - y * sine), static_cast<float>(position.y + x * sine + y * cosine),
			static_cast<float>(position.z + z)};
		for (int axis = 0; axis < 3; axis++)
		{
			caster->triangles[index + axis] = world[axis];
			caster->minimum[axis] = std::min(caster->minimum[axis], world[axis]);
			caster->maximum[axis] = std::max(caster->maximum[axis], world[axis]);
		}
	}
	return true;
}

void shadow_gather_model_casters(std::vector<shadow_caster> *casters)
{
	casters->clear();
	for (int16_t object_index = world_object_next(NONE); object_index != NONE; object_index = world_object_next(object_index))
	{
		const world_object *object = world_object_get(object_index);
		if (!object || object->kind != _object_kind_model) continue;
		shadow_caster caster;
		// A model whose geometry is missing is left out and casts no shadow; the rest are still
		// gathered.
		if (shadow_caster_of_model(object->definition_index, object->position, object->facing, &caster)) casters->push_back(std::move(caster));
	}
}

// The loaded map -------------------------------------------------------------------------------------

bool shadow_apply_to_map(const shadow_request *request, shadow_result *result, std::string *error)
{
	*result = {};
	if (!mesh_is_loaded()) return fail(error, "There is no map open.");
	const mesh_lighting *lighting = nullptr;
	// Filling with full light needs no light settings, so a map without them can still have its
	// shadows cleared.
	if (request->mode != _shadow_mode_none)
	{
		std::string why_not;
		lighting = mesh_lighting_get(&why_not);
		if (!lighting) return fail(error, why_not);
	}
	std::vector<shadow_caster> casters;
	// Only the model mode looks at casters, so the other modes skip the work and pass an empty
	// list.
	if (request->mode == _shadow_mode_model_shaders) shadow_gather_model_casters(&casters);
	mesh_landscape landscape;
	if (!mesh_landscape_read(&landscape)) return fail(error, "The map's landscape collection can't be read; nothing was changed.");
	if (!shadow_apply(lighting, request, casters, &landscape, result, error)) return false;
	// Nothing differs from what was read, so the collection is not written and no view is
	// refreshed. Cleared flags alone are enough to need a write.
	if (result->changed == 0 && result->unprotected == 0) return true;
	if (!mesh_landscape_write(&landscape))
	{
		*result = {};
		return fail(error, "The map's landscape collection can't be written; it is as it was.");
	}
	// Only after a successful write, since these views show the stored landscape.
	landscape_invalidate(NONE);
	overhead_view_landscape_changed();
	return true;
}

bool shadow_submesh_is_protected(int32_t column, int32_t row)
{
	if (!mesh_is_loaded() || column < 0 || row < 0 || column >= mesh_submesh_width() || row >= mesh_submesh_height()) return false;
	int16_t collection_index = mesh_get_header()->resolved_indices[_mesh_landscape_collection_slot];
	if (collection_index == NONE) return false;
	// The odd index picks the shading bitmap, the same one whose flag shadow_apply honours.
	const bitmap_data *bitmap = collection_get_bitmap(collection_index, 2 * (column + mesh_submesh_width() * row) + 1);
	return bitmap && (bitmap->flags & _bitmap_protected_flag) != 0;
}

bool shadow_toggle_submesh_protection(int32_t column, int32_t row, std::string *error)
{
	if (!mesh_is_loaded()) return fail(error, "There is no map open.");
	if (column < 0 || row < 0 || column >= mesh_submesh_width() || row >= mesh_submesh_height())
	{
		return fail(error, "There is no submesh there.");
	}
	mesh_landscape landscape;
	if (!mesh_landscape_read(&landscape)) return fail(error, "The map's landscape collection can't be read; nothing was changed.");
	// A reference into the landscape copy, so flipping it changes what the write below stores.
	uint8_t &flag = landscape.protected_bitmaps[2 * static_cast<size_t>(column + mesh_submesh_width() * row) + 1];
	flag = !flag;
	if (!mesh_landscape_write(&landscape)) return fail(error, "The map's landscape collection can't be written; it is as it was.");
	return true;
}

// The editor's commands -----------------------------------------------------------------------------

static const shadow_progress_services *progress_services = nullptr;

void shadow_progress_install(const shadow_progress_services *services)
{
	// Keeps the pointer and not a copy, so the services must live as long as commands may run.
	// Null turns progress off.
	progress_services = services;
}

static void error_box(const std::string &text)
{
	message_box(_message_box_owner_screen_window, "Error", text.c_str(), _message_box_icon_error, _message_box_buttons_ok);
}

static void note_box(const std::string &text)
{
	message_box(_message_box_owner_screen_window, "Warning", text.c_str(), _message_box_icon_warning, _message_box_buttons_ok);
}

static void show_progress(void *, int32_t done, int32_t total)
{
	// Passes run_items' reports to the installed services, which take no context.
	if (progress_services && progress_services->step) progress_services->step(done, total);
}

static void run_command(int16_t mode, int32_t column, int32_t row, bool unprotect)
{
	shadow_request request = {mode, column, row, unprotect, SHADOW_ALL_CORES, nullptr};
	shadow_progress progress = {show_progress, nullptr};
	bool whole = column == SHADOW_WHOLE_MAP;
	// Only lighting the whole map shows progress; a single submesh or a plain fill runs without
	// it.
	bool show = whole && mode != _shadow_mode_none && progress_services && progress_services->begin;
	if (show)
	{
		char caption[96];
		snprintf(caption, sizeof(caption), "Lighting %d submeshes...", mesh_submesh_width() * mesh_submesh_height());
		progress_services->begin(caption, mesh_submesh_width() * mesh_submesh_height());
		request.progress = &progress;
	}
	shadow_result result;
	std::string error;
	bool done = shadow_apply_to_map(&request, &result, &error);
	// Comes before the result is looked at, so that the progress display is closed on failure too
	// and before a box opens.
	if (show && progress_services->end) progress_services->end();
	if (!done)
	{
		error_box(error);
		return;
	}
	if (result.changed > 0 || result.unprotected > 0)
	{
		drevlund_set_modified(true);
		drevlund_set_shading_changed(true);
		return;
	}
	// Reached when the command succeeded but changed nothing, which means that protection held
	// back every submesh it was aimed at.
	if (unprotect) note_box("No submesh is protected.");
	else if (whole) note_box("Every submesh is protected: nothing was changed. \"Снять защиту всех submeshes\" lifts the protection.");
	else note_box("This submesh is protected: nothing was changed. A short click with the Submesh tool lifts its protection.");
}

void unprotect_all_submeshes(void)
{
	if (!mesh_is_loaded()) return;
	mesh_landscape landscape;
	shadow_result result = {};
	if (!mesh_landscape_read(&landscape))
	{
		error_box("The map's landscape collection can't be read; nothing was changed.");
		return;
	}
	// Starts at 1 and goes in twos to touch the shading bitmaps' flags only.
	for (size_t index = 1; index < landscape.protected_bitmaps.size(); index += 2)
	{
		if (landscape.protected_bitmaps[index]) result.unprotected++;
		landscape.protected_bitmaps[index] = 0;
	}
	if (result.unprotected == 0)
	{
		note_box("No submesh is protected.");
		return;
	}
	if (!mesh_landscape_write(&landscape))
	{
		error_box("The map's landscape collection can't be written; it is as it was.");
		return;
	}
	drevlund_set_modified(true);
	drevlund_set_shading_changed(true);
}

void clear_shadows(int32_t column, int32_t row)
{
	run_command(_shadow_mode_none, column, row, false);
}

void light_map(int16_t mode)
{
	run_command(mode, SHADOW_WHOLE_MAP, SHADOW_WHOLE_MAP, false);
}

void light_submesh(int32_t column, int32_t row, int16_t mode)
{
	run_command(mode, column, row, false);
}

void toggle_submesh_protection(int32_t column, int32_t row)
{
	std::string error;
	if (!shadow_toggle_submesh_protection(column, row, &error))
	{
		error_box(error);
		return;
	}
	// Flipping the flag leaves the light levels alone, so the shading is not marked as changed.
	drevlund_set_modified(true);
}
