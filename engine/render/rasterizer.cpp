// rasterizer.cpp: clipping, projection and the triangle, sprite and line
// fills.
//
// Edges are walked in exact integer arithmetic on 28.4 fixed-point
// vertices, each edge always from its upper to its lower end, so two
// triangles that share an edge agree on every pixel of it: a pixel whose
// centre lies exactly on an edge belongs to the triangle on its right (and
// below, for a horizontal edge), and no pixel is drawn twice or missed.
#include "rasterizer.h"

#include "../bitmaps.h"
#include "../error_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

enum
{
	SUBPIXEL_ONE = 1 << RASTER_SUBPIXEL_BITS,
	SUBPIXEL_HALF = SUBPIXEL_ONE / 2,
	MAXIMUM_CLIPPED_VERTICES = 3 + 5,
	NUMBER_OF_CLIP_PLANES = 5,
};

static raster_statistics raster_counts;

const raster_statistics *raster_get_statistics(void)
{
	return &raster_counts;
}

void raster_reset_statistics(void)
{
	raster_counts = {};
}

uint16_t raster_pack_565(int32_t red, int32_t green, int32_t blue)
{
	red = std::clamp(red, 0, 255);
	green = std::clamp(green, 0, 255);
	blue = std::clamp(blue, 0, 255);
	return static_cast<uint16_t>((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
}

uint16_t raster_blend_565(uint16_t under, uint16_t over, int32_t alpha)
{
	// Spread the channels apart so one multiply blends all three.
	uint32_t a = (under | static_cast<uint32_t>(under) << 16) & 0x07E0F81Fu;
	uint32_t b = (over | static_cast<uint32_t>(over) << 16) & 0x07E0F81Fu;
	uint32_t scaled = static_cast<uint32_t>(alpha) >> 3; // 0..32
	// Each field has five spare bits above it, so both products fit.
	uint32_t mixed = ((a * (32 - scaled) + b * scaled) >> 5) & 0x07E0F81Fu;
	return static_cast<uint16_t>(mixed | mixed >> 16);
}

// Clipping ---------------------------------------------------------------------------------

struct clip_vertex
{
	float x, y, z, u, v;
};

static inline float clip_distance(const render_target *target, const raster_projection *projection, const clip_vertex &vertex, int plane)
{
	const float guard = RASTER_GUARD_BAND;
	switch (plane)
	{
	case 0: return vertex.z - projection->near_z;
	case 1: return vertex.x * projection->scale_x + (projection->center_x + guard) * vertex.z;
	case 2: return (target->width + guard - projection->center_x) * vertex.z - vertex.x * projection->scale_x;
	case 3: return (projection->center_y + guard) * vertex.z - vertex.y * projection->scale_y;
	default: return vertex.y * projection->scale_y + (target->height + guard - projection->center_y) * vertex.z;
	}
}

// The point where the edge meets the plane, always computed from the inside
// end, so both triangles of a shared edge get the same point.
static clip_vertex clip_intersection(const clip_vertex &inside, float inside_distance, const clip_vertex &outside, float outside_distance)
{
	float t = inside_distance / (inside_distance - outside_distance);
	clip_vertex result;
	result.x = inside.x + t * (outside.x - inside.x);
	result.y = inside.y + t * (outside.y - inside.y);
	result.z = inside.z + t * (outside.z - inside.z);
	result.u = inside.u + t * (outside.u - inside.u);
	result.v = inside.v + t * (outside.v - inside.v);
	return result;
}

// Clips the triangle to the view; the number of polygon vertices (0 when
// nothing is left).
static int clip_triangle(const render_target *target, const raster_projection *projection, const raster_vertex source[3],
	clip_vertex polygon[MAXIMUM_CLIPPED_VERTICES])
{
	int count = 3;
	for (int index = 0; index < 3; index++)
	{
		polygon[index] = {source[index].x, source[index].y, source[index].z, source[index].u, source[index].v};
	}
	for (int plane = 0; plane < NUMBER_OF_CLIP_PLANES && count > 0; plane++)
	{
		float distances[MAXIMUM_CLIPPED_VERTICES];
		bool any_outside = false, any_inside = false;
		for (int index = 0; index < count; index++)
		{
			distances[index] = clip_distance(target, projection, polygon[index], plane);
			if (distances[index] < 0) any_outside = true;
			else any_inside = true;
		}
		if (!any_outside) continue;
		if (!any_inside) return 0;
		clip_vertex clipped[MAXIMUM_CLIPPED_VERTICES];
		int clipped_count = 0;
		for (int index = 0; index < count; index++)
		{
			int next = index + 1 == count ? 0 : index + 1;
			bool inside = distances[index] >= 0, next_inside = distances[next] >= 0;
			if (inside) clipped[clipped_count++] = polygon[index];
			if (inside != next_inside)
			{
				clipped[clipped_count++] = inside ? clip_intersection(polygon[index], distances[index], polygon[next], distances[next])
												  : clip_intersection(polygon[next], distances[next], polygon[index], distances[index]);
			}
		}
		count = clipped_count;
		memcpy(polygon, clipped, sizeof(clip_vertex) * static_cast<size_t>(count));
	}
	return count;
}

bool raster_project(const raster_projection *projection, float x, float y, float z, float *screen_x, float *screen_y)
{
	if (z < projection->near_z) return false;
	*screen_x = projection->center_x + x * projection->scale_x / z;
	*screen_y = projection->center_y - y * projection->scale_y / z;
	return true;
}

// Edge walking -------------------------------------------------------------------------------

struct screen_vertex
{
	int32_t x, y; // 28.4
	float w;      // 1/z
	float uw, vw; // u/z, v/z
};

// The floor of numerator / denominator (denominator > 0) and what is left,
// exactly. Edge set-up runs two of these per edge, and a divide instruction
// is slow: the quotient is estimated with the denominator's reciprocal in
// double precision (off by at most a few while both numbers stay far below
// 2^50) and corrected with exact integer arithmetic, so one division serves
// the edge.
static inline int64_t floor_divide(int64_t numerator, int64_t denominator, double reciprocal, int64_t *remainder)
{
	const int64_t exact_limit = int64_t(1) << 50;
	if (denominator <= 0)
	{
		// Never for an edge that spans a row; nothing sensible to give.
		*remainder = 0;
		return 0;
	}
	int64_t quotient;
	if (numerator > -exact_limit && numerator < exact_limit && denominator < exact_limit)
	{
		// Truncated, not floored: the correction below puts it right, and
		// floor is a library call on the baseline instruction set.
		quotient = static_cast<int64_t>(static_cast<double>(numerator) * reciprocal);
	}
	else
	{
		quotient = numerator / denominator;
	}
	int64_t left = numerator - quotient * denominator;
	while (left < 0)
	{
		quotient--;
		left += denominator;
	}
	while (left >= denominator)
	{
		quotient++;
		left -= denominator;
	}
	*remainder = left;
	return quotient;
}

// The first pixel column whose centre lies on or right of the edge, row by
// row, exactly.
struct edge_walker
{
	int64_t column;
	int64_t error; // column × denominator − numerator, in [0, denominator)
	int64_t denominator;
	int64_t step_quotient, step_remainder;

	void start(const screen_vertex &top, const screen_vertex &bottom, int32_t row)
	{
		int64_t dy = static_cast<int64_t>(bottom.y) - top.y;
		int64_t dx = static_cast<int64_t>(bottom.x) - top.x;
		denominator = SUBPIXEL_ONE * dy;
		double reciprocal = denominator > 0 ? 1.0 / static_cast<double>(denominator) : 0.0;
		int64_t numerator = (static_cast<int64_t>(top.x) - SUBPIXEL_HALF) * dy + dx * (static_cast<int64_t>(row) * SUBPIXEL_ONE + SUBPIXEL_HALF - top.y);
		// The first column: the ceiling of the quotient.
		int64_t left;
		column = floor_divide(numerator, denominator, reciprocal, &left);
		if (left) column++;
		error = column * denominator - numerator;
		int64_t step = dx * SUBPIXEL_ONE;
		step_quotient = floor_divide(step, denominator, reciprocal, &step_remainder);
	}
	void next(void)
	{
		// Without a branch: whether the error wraps changes from row to row
		// in no pattern the processor can learn.
		error -= step_remainder;
		int64_t wrapped = error >> 63; // all ones when negative
		column += step_quotient - wrapped;
		error += denominator & wrapped;
	}
};

// The ceiling of (y − ½) / 1 in pixels: the denominator is a power of two,
// so a shift of the sum floors it exactly.
static_assert(SUBPIXEL_ONE == 1 << RASTER_SUBPIXEL_BITS);
static int32_t first_row_at_or_below(int32_t y)
{
	return static_cast<int32_t>((static_cast<int64_t>(y) - SUBPIXEL_HALF + SUBPIXEL_ONE - 1) >> RASTER_SUBPIXEL_BITS);
}

// Calls shader.span(row, left, right) for every row of the triangle with its
// covered columns [left, right), clipped to the target.
template <class shader_type>
static void walk_triangle(const render_target *target, const screen_vertex *a, const screen_vertex *b, const screen_vertex *c, shader_type &shader)
{
	if (b->y < a->y) std::swap(a, b);
	if (c->y < a->y) std::swap(a, c);
	if (c->y < b->y) std::swap(b, c);
	int64_t cross = (static_cast<int64_t>(b->x) - a->x) * (static_cast<int64_t>(c->y) - a->y) -
		(static_cast<int64_t>(c->x) - a->x) * (static_cast<int64_t>(b->y) - a->y);
	if (cross == 0) return;
	bool long_edge_left = cross > 0;

	int32_t row_top = first_row_at_or_below(a->y), row_middle = first_row_at_or_below(b->y), row_bottom = first_row_at_or_below(c->y);
	int32_t first_row = std::max<int32_t>(row_top, 0), last_row = std::min<int32_t>(row_bottom, target->height);
	if (first_row >= last_row) return;

	edge_walker long_edge, short_edge;
	long_edge.start(*a, *c, first_row);
	bool upper = first_row < row_middle;
	if (upper) short_edge.start(*a, *b, first_row);
	else short_edge.start(*b, *c, first_row);

	for (int32_t row = first_row; row < last_row; row++)
	{
		if (upper && row == row_middle)
		{
			upper = false;
			short_edge.start(*b, *c, row);
		}
		int64_t left = long_edge_left ? long_edge.column : short_edge.column;
		int64_t right = long_edge_left ? short_edge.column : long_edge.column;
		if (left < 0) left = 0;
		if (right > target->width) right = target->width;
		if (left < right) shader.span(row, static_cast<int32_t>(left), static_cast<int32_t>(right));
		long_edge.next();
		short_edge.next();
	}
}

// The attribute planes of a triangle: value at a pixel centre
// = base + dx × (x − origin_x) + dy × (y − origin_y).
struct attribute_plane
{
	float base, dx, dy;
	float at(float x, float y, float origin_x, float origin_y) const { return base + dx * (x - origin_x) + dy * (y - origin_y); }
};

// inverse: 1 / the triangle's screen_determinant, worked out once for its
// planes.
static attribute_plane make_plane(const screen_vertex *v, float value0, float value1, float value2, double inverse)
{
	double x1 = (v[1].x - v[0].x) / double(SUBPIXEL_ONE), y1 = (v[1].y - v[0].y) / double(SUBPIXEL_ONE);
	double x2 = (v[2].x - v[0].x) / double(SUBPIXEL_ONE), y2 = (v[2].y - v[0].y) / double(SUBPIXEL_ONE);
	double d1 = double(value1) - value0, d2 = double(value2) - value0;
	attribute_plane plane;
	plane.base = value0;
	plane.dx = static_cast<float>((d1 * y2 - d2 * y1) * inverse);
	plane.dy = static_cast<float>((d2 * x1 - d1 * x2) * inverse);
	return plane;
}

static double screen_determinant(const screen_vertex *v)
{
	double x1 = (v[1].x - v[0].x) / double(SUBPIXEL_ONE), y1 = (v[1].y - v[0].y) / double(SUBPIXEL_ONE);
	double x2 = (v[2].x - v[0].x) / double(SUBPIXEL_ONE), y2 = (v[2].y - v[0].y) / double(SUBPIXEL_ONE);
	return x1 * y2 - x2 * y1;
}

// Shaders ----------------------------------------------------------------------------------

// Truncating division of a texel step by a chunk's pixel count (1 to
// RASTER_SPAN_LENGTH), as the / operator gives it, without a divide
// instruction: |value| times ceil(2^35 / count), shifted down by 35, is
// exact for every |value| below 2^31 and count up to 16, and fits in 64
// bits for |value| below 2^25, which texel steps are.
static_assert(RASTER_SPAN_LENGTH <= 16);
struct chunk_reciprocals
{
	uint64_t of[RASTER_SPAN_LENGTH + 1];
};
constexpr chunk_reciprocals make_chunk_reciprocals()
{
	chunk_reciprocals table = {};
	for (uint64_t count = 1; count <= RASTER_SPAN_LENGTH; count++) table.of[count] = ((uint64_t(1) << 35) + count - 1) / count;
	return table;
}
constexpr chunk_reciprocals chunk_reciprocal = make_chunk_reciprocals();

static inline int32_t divide_by_count(int32_t value, int32_t count)
{
	uint64_t magnitude = value < 0 ? uint64_t(-int64_t(value)) : uint64_t(value);
	if (magnitude >> 25) return value / count; // never for texels in range (below 257 × 65536)
	int32_t quotient = static_cast<int32_t>((magnitude * chunk_reciprocal.of[count]) >> 35);
	return value < 0 ? -quotient : quotient;
}

// The pixels of one chunk: depth test and write, the texel, the id. The
// four kinds are separate loops so none of them tests its kind per pixel.
template <bool dithered, bool with_ids>
static inline void textured_chunk(uint16_t *pixel_row, float *depth_row, raster_id *id_row, int32_t x, int32_t end, float depth, float depth_step,
	int32_t u, int32_t v, int32_t du, int32_t dv, const uint16_t *texels, int32_t stride, const int32_t (*pattern)[2], raster_id id)
{
	// The dither offsets of this pixel and the next, swapped from pixel to
	// pixel in registers.
	int32_t offset_u = pattern[x & 1][0], offset_v = pattern[x & 1][1];
	int32_t next_offset_u = pattern[(x + 1) & 1][0], next_offset_v = pattern[(x + 1) & 1][1];
	for (; x < end; x++)
	{
		if (depth > depth_row[x])
		{
			depth_row[x] = depth;
			if (dithered)
			{
				pixel_row[x] = texels[((v + offset_v) >> 16) * stride + ((u + offset_u) >> 16)];
			}
			else
			{
				pixel_row[x] = texels[(v >> 16) * stride + (u >> 16)];
			}
			if (with_ids) id_row[x] = id;
		}
		depth += depth_step;
		u += du;
		v += dv;
		if (dithered)
		{
			std::swap(offset_u, next_offset_u);
			std::swap(offset_v, next_offset_v);
		}
	}
}

// What a textured triangle's spans share.
struct textured_setup
{
	const render_target *target;
	attribute_plane w, uw, vw;
	float origin_x, origin_y;
	const uint16_t *texels;
	int32_t stride;
	float maximum; // largest texel coordinate
	bool dithered;
	raster_id id;
	int32_t pixels;
};

// Every pixel of a span goes through the depth test; the texture is sampled
// nearest, with an ordered 2 × 2 offset when magnified so close ground
// blends like a filtered texture. One kind per triangle, so no span tests
// its kind.
template <bool dither_pixels, bool write_ids>
struct textured_shader : textured_setup
{
	void span(int32_t row, int32_t left, int32_t right)
	{
		static const int32_t dither[4][2] = {{0x4000, 0}, {0x8000, 0xC000}, {0xC000, 0x8000}, {0, 0x4000}};
		float fx = left + 0.5f, fy = row + 0.5f;
		float w0 = w.at(fx, fy, origin_x, origin_y), uw0 = uw.at(fx, fy, origin_x, origin_y), vw0 = vw.at(fx, fy, origin_x, origin_y);
		size_t offset = static_cast<size_t>(row) * target->pitch;
		uint16_t *pixel_row = target->pixels + offset;
		float *depth_row = target->depth + offset;
		raster_id *id_row = write_ids ? target->ids + offset : nullptr;
		const int32_t(*pattern)[2] = dither + ((row & 1) << 1);
		pixels += right - left;

		float z0 = 1.0f / w0;
		float u0 = std::clamp(uw0 * z0, 0.0f, maximum), v0 = std::clamp(vw0 * z0, 0.0f, maximum);
		for (int32_t x = left; x < right;)
		{
			int32_t count = std::min<int32_t>(RASTER_SPAN_LENGTH, right - x);
			float w1 = w0 + w.dx * count, uw1 = uw0 + uw.dx * count, vw1 = vw0 + vw.dx * count;
			float z1 = 1.0f / w1;
			float u1 = std::clamp(uw1 * z1, 0.0f, maximum), v1 = std::clamp(vw1 * z1, 0.0f, maximum);
			int32_t u = static_cast<int32_t>(u0 * 65536.0f), v = static_cast<int32_t>(v0 * 65536.0f);
			int32_t du = divide_by_count(static_cast<int32_t>((u1 - u0) * 65536.0f), count);
			int32_t dv = divide_by_count(static_cast<int32_t>((v1 - v0) * 65536.0f), count);
			int32_t end = x + count;
			textured_chunk<dither_pixels, write_ids>(pixel_row, depth_row, id_row, x, end, w0, w.dx, u, v, du, dv, texels, stride, pattern, id);
			x = end;
			w0 = w1;
			uw0 = uw1;
			vw0 = vw1;
			u0 = u1;
			v0 = v1;
		}
	}
};

// Walks the triangle with the shader of its kind; the pixels it filled.
static int32_t walk_textured_triangle(const render_target *target, const screen_vertex triangle[3], const textured_setup &setup)
{
	int32_t pixels = 0;
	auto walk = [&](auto shader) {
		static_cast<textured_setup &>(shader) = setup;
		walk_triangle(target, &triangle[0], &triangle[1], &triangle[2], shader);
		pixels = shader.pixels - setup.pixels;
	};
	bool with_ids = target->ids != nullptr;
	if (setup.dithered)
	{
		if (with_ids) walk(textured_shader<true, true>{});
		else walk(textured_shader<true, false>{});
	}
	else
	{
		if (with_ids) walk(textured_shader<false, true>{});
		else walk(textured_shader<false, false>{});
	}
	return pixels;
}

struct flat_shader
{
	const render_target *target;
	attribute_plane w;
	float origin_x, origin_y;
	uint16_t color;
	int32_t alpha; // 256 and more: opaque, writes depth and ids
	raster_id id;
	int32_t pixels;

	void span(int32_t row, int32_t left, int32_t right)
	{
		float depth = w.at(left + 0.5f, row + 0.5f, origin_x, origin_y);
		size_t offset = static_cast<size_t>(row) * target->pitch;
		uint16_t *pixel_row = target->pixels + offset;
		float *depth_row = target->depth + offset;
		raster_id *id_row = target->ids ? target->ids + offset : nullptr;
		pixels += right - left;
		for (int32_t x = left; x < right; x++, depth += w.dx)
		{
			if (depth <= depth_row[x]) continue;
			if (alpha >= 256)
			{
				pixel_row[x] = color;
				depth_row[x] = depth;
				if (id_row) id_row[x] = id;
			}
			else
			{
				pixel_row[x] = raster_blend_565(pixel_row[x], color, alpha);
			}
		}
	}
};

// Triangles ----------------------------------------------------------------------------------

// The one projection every path uses, so a vertex lands on the same
// subpixel whichever way its triangle is drawn.
static inline void project_to_screen(const raster_projection *projection, float x, float y, float z, float *screen_x, float *screen_y, float *w)
{
	*w = 1.0f / z;
	*screen_x = projection->center_x + x * projection->scale_x * *w;
	*screen_y = projection->center_y - y * projection->scale_y * *w;
}

// Clips, projects and splits the polygon into a fan; calls fill for each
// screen triangle. Returns whether anything was left after clipping.
template <class fill_type>
static bool for_each_screen_triangle(const render_target *target, const raster_projection *projection, const raster_vertex vertices[3], fill_type fill)
{
	if (!target || !target->pixels || !target->depth) return false;
	clip_vertex polygon[MAXIMUM_CLIPPED_VERTICES];
	int count = clip_triangle(target, projection, vertices, polygon);
	if (count < 3) return false;
	screen_vertex screen[MAXIMUM_CLIPPED_VERTICES];
	for (int index = 0; index < count; index++)
	{
		const clip_vertex &vertex = polygon[index];
		float x, y, w;
		project_to_screen(projection, vertex.x, vertex.y, vertex.z, &x, &y, &w);
		screen[index].x = static_cast<int32_t>(lrintf(x * float(SUBPIXEL_ONE)));
		screen[index].y = static_cast<int32_t>(lrintf(y * float(SUBPIXEL_ONE)));
		screen[index].w = w;
		screen[index].uw = vertex.u * w;
		screen[index].vw = vertex.v * w;
	}
	for (int index = 1; index + 1 < count; index++)
	{
		screen_vertex triangle[3] = {screen[0], screen[index], screen[index + 1]};
		fill(triangle);
	}
	return true;
}

// e with x in [2^(e-1), 2^e), as frexpf gives it, for x of at least 1: read
// from the float's bits, since frexpf is a library call.
static inline int binary_exponent(float x)
{
	uint32_t bits;
	memcpy(&bits, &x, sizeof(bits));
	int32_t biased = static_cast<int32_t>(bits >> 23) & 0xFF;
	if (biased == 0 || biased == 0xFF)
	{
		int exponent;
		frexpf(x, &exponent);
		return exponent;
	}
	return biased - 126;
}

// The texture level whose texels come closest to one per pixel, from the
// triangle's texel area over its screen area.
static int16_t level_from_areas(float screen_area, float texel_area, const raster_texture *texture, bool *magnified)
{
	*magnified = false;
	if (!(screen_area > 0.0f)) return 0;
	float ratio = texel_area / screen_area; // texels per pixel, squared
	if (ratio < 1.0f)
	{
		*magnified = true;
		return 0;
	}
	int16_t level = static_cast<int16_t>((binary_exponent(ratio) - 1) / 2);
	return std::min<int16_t>(level, static_cast<int16_t>(texture->level_count - 1));
}

// The same for a triangle in camera space.
static int16_t texture_level(const raster_projection *projection, const raster_vertex vertices[3], const raster_texture *texture, bool *magnified)
{
	float screen[3][2];
	for (int index = 0; index < 3; index++)
	{
		if (!raster_project(projection, vertices[index].x, vertices[index].y, vertices[index].z, &screen[index][0], &screen[index][1]))
		{
			*magnified = true; // touches the near plane: as close as it gets
			return 0;
		}
	}
	float screen_area = std::fabs((screen[1][0] - screen[0][0]) * (screen[2][1] - screen[0][1]) - (screen[2][0] - screen[0][0]) * (screen[1][1] - screen[0][1]));
	float texel_area = std::fabs((vertices[1].u - vertices[0].u) * (vertices[2].v - vertices[0].v) -
		(vertices[2].u - vertices[0].u) * (vertices[1].v - vertices[0].v));
	return level_from_areas(screen_area, texel_area, texture, magnified);
}

void raster_prepare_vertex(const render_target *target, const raster_projection *projection, const raster_vertex *vertex,
	raster_screen_vertex *prepared)
{
	prepared->u = vertex->u;
	prepared->v = vertex->v;
	prepared->inside = false;
	clip_vertex point = {vertex->x, vertex->y, vertex->z, vertex->u, vertex->v};
	for (int plane = 0; plane < NUMBER_OF_CLIP_PLANES; plane++)
	{
		if (clip_distance(target, projection, point, plane) < 0) return;
	}
	float x, y, w;
	project_to_screen(projection, vertex->x, vertex->y, vertex->z, &x, &y, &w);
	prepared->x = static_cast<int32_t>(lrintf(x * float(SUBPIXEL_ONE)));
	prepared->y = static_cast<int32_t>(lrintf(y * float(SUBPIXEL_ONE)));
	prepared->w = w;
	prepared->screen_x = x;
	prepared->screen_y = y;
	prepared->inside = true;
}

enum
{
	RASTER_TEXELS_PER_CACHE_LINE = 64 / sizeof(uint16_t),
	MAXIMUM_PREFETCHED_TEXTURE_LEVEL = 1,
};

// Where a texture level's texels lie and how texels of level 0 scale to it.
struct texture_level_layout
{
	const uint16_t *texels;
	int32_t size, stride;
	float scale;
};

static texture_level_layout level_layout(const raster_texture *texture, int16_t level)
{
	int32_t size = 1 << (texture->size_bits - level);
	// Each row ends in its border texel (see raster_texture).
	return {texture->levels[level], size, size + 1, 1.0f / static_cast<float>(1 << level)};
}

// What a textured triangle drawn from the level shares with its spans, but
// for its planes.
static textured_setup setup_for_level(const render_target *target, const texture_level_layout &layout, bool dithered, raster_id id)
{
	textured_setup shader;
	shader.target = target;
	shader.texels = layout.texels;
	shader.stride = layout.stride;
	shader.maximum = static_cast<float>(layout.size) - 1.0f / 256.0f;
	shader.dithered = dithered;
	shader.id = id;
	shader.pixels = 0;
	return shader;
}

// The texture level of a triangle whose vertices are all inside.
static int16_t prepared_level(const raster_screen_vertex *prepared[3], const raster_texture *texture, bool *magnified)
{
	const raster_screen_vertex &a = *prepared[0], &b = *prepared[1], &c = *prepared[2];
	float screen_area = std::fabs((b.screen_x - a.screen_x) * (c.screen_y - a.screen_y) - (c.screen_x - a.screen_x) * (b.screen_y - a.screen_y));
	float texel_area = std::fabs((b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v));
	return level_from_areas(screen_area, texel_area, texture, magnified);
}

bool raster_textured_triangle_prepared(const render_target *target, const raster_projection *projection, const raster_vertex vertices[3],
	const raster_screen_vertex *prepared[3], const raster_texture *texture, raster_id id)
{
	if (!prepared[0]->inside || !prepared[1]->inside || !prepared[2]->inside)
	{
		return raster_textured_triangle(target, projection, vertices, texture, id);
	}
	if (!texture || texture->level_count <= 0 || !texture->levels[0] || !target || !target->pixels || !target->depth) return false;
	bool magnified;
	int16_t level = prepared_level(prepared, texture, &magnified);
	const texture_level_layout layout = level_layout(texture, level);
	const float scale = layout.scale;
	textured_setup shader = setup_for_level(target, layout, magnified && level == 0, id);
	screen_vertex triangle[3];
	for (int index = 0; index < 3; index++)
	{
		const raster_screen_vertex &vertex = *prepared[index];
		triangle[index] = {vertex.x, vertex.y, vertex.w, vertex.u * scale * vertex.w, vertex.v * scale * vertex.w};
	}
	double determinant = screen_determinant(triangle);
	if (determinant != 0.0)
	{
		double inverse = 1.0 / determinant;
		shader.origin_x = triangle[0].x / float(SUBPIXEL_ONE);
		shader.origin_y = triangle[0].y / float(SUBPIXEL_ONE);
		shader.w = make_plane(triangle, triangle[0].w, triangle[1].w, triangle[2].w, inverse);
		shader.uw = make_plane(triangle, triangle[0].uw, triangle[1].uw, triangle[2].uw, inverse);
		shader.vw = make_plane(triangle, triangle[0].vw, triangle[1].vw, triangle[2].vw, inverse);
		shader.pixels += walk_textured_triangle(target, triangle, shader);
		raster_counts.triangles++;
	}
	raster_counts.pixels += shader.pixels;
	return true;
}

void raster_prefetch_texels(const raster_texture *texture, const raster_screen_vertex *prepared[3], float u0, float v0, float u1, float v1)
{
	if (!texture || texture->level_count <= 0 || !prepared[0]->inside || !prepared[1]->inside || !prepared[2]->inside) return;
	bool magnified;
	int16_t level = prepared_level(prepared, texture, &magnified);
	// A magnified triangle reads few texels, over and over: they stay
	// cached. So do the smaller levels, a few kilobytes a texture, which the
	// blocks of a submesh share: loading their boxes block by block again
	// only took the memory's time from the lines the spans were waiting for.
	if (magnified || level > MAXIMUM_PREFETCHED_TEXTURE_LEVEL || !texture->levels[level]) return;
	const texture_level_layout layout = level_layout(texture, level);
	auto texel = [&](float coordinate) { return static_cast<int32_t>(std::clamp(coordinate * layout.scale, 0.0f, static_cast<float>(layout.size))); };
	int32_t left = texel(std::min(u0, u1)), right = texel(std::max(u0, u1));
	int32_t top = texel(std::min(v0, v1)), bottom = texel(std::max(v0, v1));
	for (int32_t row = top; row <= bottom; row++)
	{
		const uint16_t *line = layout.texels + static_cast<size_t>(row) * layout.stride;
		for (int32_t column = left; column <= right; column += RASTER_TEXELS_PER_CACHE_LINE) __builtin_prefetch(line + column);
		// The row's last texel, which the steps above may pass by.
		__builtin_prefetch(line + right);
	}
}

bool raster_textured_triangle(const render_target *target, const raster_projection *projection, const raster_vertex vertices[3],
	const raster_texture *texture, raster_id id)
{
	if (!texture || texture->level_count <= 0 || !texture->levels[0]) return false;
	bool magnified;
	int16_t level = texture_level(projection, vertices, texture, &magnified);
	const texture_level_layout layout = level_layout(texture, level);
	const float scale = layout.scale;
	textured_setup shader = setup_for_level(target, layout, magnified && level == 0, id);
	raster_vertex scaled[3];
	for (int index = 0; index < 3; index++)
	{
		scaled[index] = vertices[index];
		scaled[index].u *= scale;
		scaled[index].v *= scale;
	}
	bool drawn = for_each_screen_triangle(target, projection, scaled, [&](const screen_vertex triangle[3]) {
		double determinant = screen_determinant(triangle);
		if (determinant == 0.0) return;
		double inverse = 1.0 / determinant;
		shader.origin_x = triangle[0].x / float(SUBPIXEL_ONE);
		shader.origin_y = triangle[0].y / float(SUBPIXEL_ONE);
		shader.w = make_plane(triangle, triangle[0].w, triangle[1].w, triangle[2].w, inverse);
		shader.uw = make_plane(triangle, triangle[0].uw, triangle[1].uw, triangle[2].uw, inverse);
		shader.vw = make_plane(triangle, triangle[0].vw, triangle[1].vw, triangle[2].vw, inverse);
		shader.pixels += walk_textured_triangle(target, triangle, shader);
		raster_counts.triangles++;
	});
	raster_counts.pixels += shader.pixels;
	return drawn;
}

static bool flat_triangle(const render_target *target, const raster_projection *projection, const raster_vertex vertices[3], uint16_t color,
	int32_t alpha, raster_id id)
{
	flat_shader shader;
	shader.target = target;
	shader.color = color;
	shader.alpha = alpha;
	shader.id = id;
	shader.pixels = 0;
	bool drawn = for_each_screen_triangle(target, projection, vertices, [&](const screen_vertex triangle[3]) {
		double determinant = screen_determinant(triangle);
		if (determinant == 0.0) return;
		double inverse = 1.0 / determinant;
		shader.origin_x = triangle[0].x / float(SUBPIXEL_ONE);
		shader.origin_y = triangle[0].y / float(SUBPIXEL_ONE);
		shader.w = make_plane(triangle, triangle[0].w, triangle[1].w, triangle[2].w, inverse);
		walk_triangle(target, &triangle[0], &triangle[1], &triangle[2], shader);
		raster_counts.triangles++;
	});
	raster_counts.pixels += shader.pixels;
	return drawn;
}

bool raster_blended_triangle(const render_target *target, const raster_projection *projection, const raster_vertex vertices[3], uint16_t color,
	int32_t alpha)
{
	return flat_triangle(target, projection, vertices, color, std::clamp(alpha, 0, 255), 0);
}

bool raster_flat_triangle(const render_target *target, const raster_projection *projection, const raster_vertex vertices[3], uint16_t color,
	raster_id id)
{
	return flat_triangle(target, projection, vertices, color, 256, id);
}

// Sprites ------------------------------------------------------------------------------------

// One row of an 8-bit bitmap as plain indices (0 where transparent); false
// when the row cannot be read.
static bool sprite_row(const bitmap_data *bitmap, int32_t row, uint8_t *indices)
{
	const uint8_t *source = bitmap->rows[row];
	if (!source) return false;
	if (!(bitmap->flags & _1bit_transparency_encoded_flag))
	{
		memcpy(indices, source, static_cast<size_t>(bitmap->width));
		return true;
	}
	bitmap_span_header header;
	memcpy(&header, source, sizeof(header));
	// The collection checked these when it was prepared; checked again so a
	// row can never send us outside it.
	if (header.span_count < 0 || header.pixel_count < 0 || header.pixel_count > bitmap->width) return false;
	memset(indices, 0, static_cast<size_t>(bitmap->width));
	const uint8_t *spans = source + BITMAP_SPAN_HEADER_SIZE;
	const uint8_t *pixels = spans + static_cast<size_t>(header.span_count) * BITMAP_ENCODED_SPAN_SIZE;
	int32_t used = 0;
	for (int32_t index = 0; index < header.span_count; index++)
	{
		bitmap_encoded_span span;
		memcpy(&span, spans + static_cast<size_t>(index) * BITMAP_ENCODED_SPAN_SIZE, sizeof(span));
		int32_t start = std::max<int32_t>(span.start, 0), end = std::min<int32_t>(span.end, bitmap->width);
		for (int32_t x = start; x < end && used < header.pixel_count; x++) indices[x] = pixels[used++];
	}
	return true;
}

raster_rectangle raster_sprite(const render_target *target, const bitmap_data *bitmap, const uint16_t palette[256], float left, float top,
	float scale, bool mirrored, float inverse_z, raster_id id)
{
	raster_rectangle covered = {0, 0, 0, 0};
	if (!target || !target->pixels || !bitmap || !bitmap->rows || bitmap->pixel_depth != PIXEL8_BITS || bitmap->width <= 0 ||
		bitmap->height <= 0 || !(scale > 0.0f) || bitmap->width > MAXIMUM_RASTER_WIDTH)
	{
		return covered;
	}
	float right = left + bitmap->width * scale, bottom = top + bitmap->height * scale;
	// Pixels whose centres fall inside the sprite's rectangle.
	float first_column = std::ceil(left - 0.5f), first_row = std::ceil(top - 0.5f);
	float end_column = std::ceil(right - 0.5f), end_row = std::ceil(bottom - 0.5f);
	int32_t x0 = static_cast<int32_t>(std::max(first_column, 0.0f)), y0 = static_cast<int32_t>(std::max(first_row, 0.0f));
	int32_t x1 = static_cast<int32_t>(std::min(end_column, float(target->width)));
	int32_t y1 = static_cast<int32_t>(std::min(end_row, float(target->height)));
	if (x0 >= x1 || y0 >= y1) return covered;

	uint8_t indices[MAXIMUM_RASTER_WIDTH];
	int32_t decoded_row = -1;
	bool row_ok = false;
	float inverse_scale = 1.0f / scale;
	bool any = false;
	for (int32_t y = y0; y < y1; y++)
	{
		int32_t source_row = std::clamp(static_cast<int32_t>((y + 0.5f - top) * inverse_scale), 0, bitmap->height - 1);
		if (source_row != decoded_row)
		{
			row_ok = sprite_row(bitmap, source_row, indices);
			decoded_row = source_row;
		}
		if (!row_ok) continue;
		size_t offset = static_cast<size_t>(y) * target->pitch;
		for (int32_t x = x0; x < x1; x++)
		{
			int32_t column = std::clamp(static_cast<int32_t>((x + 0.5f - left) * inverse_scale), 0, bitmap->width - 1);
			if (mirrored) column = bitmap->width - 1 - column;
			uint8_t index = indices[column];
			if (!index || inverse_z <= target->depth[offset + x]) continue;
			target->pixels[offset + x] = palette[index];
			target->depth[offset + x] = inverse_z;
			if (target->ids) target->ids[offset + x] = id;
			any = true;
		}
	}
	if (any) covered = {static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1), static_cast<int16_t>(y1)};
	return covered;
}

// Lines ----------------------------------------------------------------------------------------

void raster_line(const render_target *target, const raster_projection *projection, const float a[3], const float b[3], uint16_t color)
{
	if (!target || !target->pixels || !target->depth) return;
	float p[3] = {a[0], a[1], a[2]}, q[3] = {b[0], b[1], b[2]};
	if (p[2] < projection->near_z && q[2] < projection->near_z) return;
	if (p[2] < projection->near_z || q[2] < projection->near_z)
	{
		float *behind = p[2] < projection->near_z ? p : q;
		const float *front = p[2] < projection->near_z ? q : p;
		float t = (front[2] - projection->near_z) / (front[2] - behind[2]);
		for (int axis = 0; axis < 3; axis++) behind[axis] = front[axis] + t * (behind[axis] - front[axis]);
	}
	float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
	raster_project(projection, p[0], p[1], p[2], &x0, &y0);
	raster_project(projection, q[0], q[1], q[2], &x1, &y1);
	float w0 = 1.0f / p[2], w1 = 1.0f / q[2];
	float length = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
	// Lines far off the screen are not worth walking.
	if (!(length < 4.0f * (target->width + target->height))) return;
	int32_t steps = std::max(1, static_cast<int32_t>(std::ceil(length)));
	for (int32_t step = 0; step <= steps; step++)
	{
		float t = static_cast<float>(step) / steps;
		int32_t x = static_cast<int32_t>(std::floor(x0 + t * (x1 - x0))), y = static_cast<int32_t>(std::floor(y0 + t * (y1 - y0)));
		float depth = w0 + t * (w1 - w0);
		for (int32_t dy = 0; dy < 2; dy++)
		{
			int32_t row = y + dy;
			if (row < 0 || row >= target->height || x < 0 || x >= target->width) continue;
			size_t offset = static_cast<size_t>(row) * target->pitch + x;
			// A little nearer than the ground it stands on, so it is not lost in it.
			if (depth * 1.01f <= target->depth[offset]) continue;
			target->pixels[offset] = color;
		}
	}
}
