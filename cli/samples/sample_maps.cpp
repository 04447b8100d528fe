// sample_maps.cpp: the sample maps: a small one with a lake and a large one
// with a river, their landscape collections, markers and fence, and the
// water media. The relief is value noise; the texture follows terrain type,
// height and slope; the shading is lit from the north-west. Markers go
// where their kind belongs (units by the water, scenery on grass), always
// on the generated ground.
#include "sample_maps.h"
#include "sample_map_actions.h"

#include "sample_tags.h"

#include "collection_writer.h"
#include "media.h"
#include "mesh.h"
#include "mesh_editing.h"
#include "shapes.h"
#include "string_lists.h"
#include "world/world_definitions.h"
#include "tag_files/tag_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// Turns a map description into finished tag bytes. Relief is made first, then the media that its
// low ground holds, then terrain types, each stage reading what the one before left in
// map_builder. The mesh, landscape and marker builders each regenerate this terrain rather than
// share it; they agree because the noise depends on nothing but coordinates and seed. Markers are
// placed on that terrain with numbers drawn from a single counter, so the order of placement is
// part of the result. Structures are filled in host order and swapped to disk order as the last
// step before their bytes are copied.
enum
{
	TEXELS_PER_CELL = 8,
	TEXELS_PER_SUBMESH = 256,
	LANDSCAPE_BITMAP_PIXELS = TEXELS_PER_SUBMESH * TEXELS_PER_SUBMESH,
	SHADES_PER_MATERIAL = 32,
	MEDIA_SPREAD_RADIUS = 3,
};

// One code shared by the water tag, its collection reference and both map descriptions.
#define WATER_MEDIA_TAG FOUR_CHARACTER_CODE('w', 'a', 't', 'r')

// The generator's per-texel arithmetic runs 16 million times for the large
// map. Sanitizer and coverage instrumentation there made every test that
// writes sample data crawl; these functions only read clamped indices of a
// height field and the texel loops write within the sizes they were given.
#if defined(__clang__)
#define SAMPLE_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined", "coverage")))
#elif defined(__GNUC__)
// This branch leaves out "coverage", which the clang branch lists.
#define SAMPLE_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined")))
#else
#define SAMPLE_UNINSTRUMENTED
#endif

// Noise ---------------------------------------------------------------------------

SAMPLE_UNINSTRUMENTED static double lattice(int32_t x, int32_t y, uint32_t seed)
{
	// Unsigned arithmetic wraps by definition, so negative coordinates and large products are fine
	// and give the same hash everywhere.
	uint32_t hash = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
	hash = (hash ^ (hash >> 13)) * 1274126177u;
	hash ^= hash >> 16;
	// The low 24 bits divided by 2 to the 24th give a value from 0 up to, but not including, 1.
	return (hash & 0xFFFFFF) / static_cast<double>(0x1000000);
}

// Eases t between 0 and 1 with a slope of zero at both ends, so the noise shows no creases along
// the lattice lines. For example 0.25 becomes 0.15625.
SAMPLE_UNINSTRUMENTED static double smooth(double t)
{
	return t * t * (3.0 - 2.0 * t);
}

// Blends the four lattice values around the point, first along x and then along y, and so stays
// within their range.
SAMPLE_UNINSTRUMENTED static double value_noise(double x, double y, uint32_t seed)
{
	// Floor rather than a plain cast, so that the fractions stay between 0 and 1 for negative
	// coordinates too.
	double fx = std::floor(x), fy = std::floor(y);
	int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
	double tx = smooth(x - fx), ty = smooth(y - fy);
	double top = lattice(ix, iy, seed) + (lattice(ix + 1, iy, seed) - lattice(ix, iy, seed)) * tx;
	double bottom = lattice(ix, iy + 1, seed) + (lattice(ix + 1, iy + 1, seed) - lattice(ix, iy + 1, seed)) * tx;
	return top + (bottom - top) * ty;
}

// Five octaves, about 0..1.
static double fractal_noise(double x, double y, uint32_t seed)
{
	// The weights 0.5, 0.25 and so on add up to 0.96875 after five octaves; dividing by their
	// total restores the full range.
	double sum = 0, amplitude = 0.5, total = 0;
	for (int octave = 0; octave < 5; octave++)
	{
		// Each octave has its own seed, so the finer layers are not shrunken copies of the first.
		sum += amplitude * value_noise(x, y, seed + 101u * static_cast<uint32_t>(octave));
		total += amplitude;
		amplitude *= 0.5;
		x *= 2.0;
		y *= 2.0;
	}
	return sum / total;
}

// The generator's view of a map under construction ------------------------------------

struct map_builder
{
	// Borrowed; the description must outlive the builder.
	const sample_map_description *description;
	int32_t width, height; // mesh points
	// One height per mesh point, row by row, with the same index as cells.
	std::vector<int32_t> heights;
	std::vector<mesh_cell> cells;
	std::vector<uint8_t> coverage; // one per texel: 1 under media
};

// The heights of a map under construction, as the per-texel loops read them.
struct height_field
{
	// Points into the builder's vector, so the view is good only until heights is resized or
	// destroyed.
	const int32_t *heights;
	int32_t width, height;
};

// Cheap enough to make for each call: nothing is copied but a pointer and two sizes.
static height_field field_of(const map_builder &map)
{
	return {map.heights.data(), map.width, map.height};
}

// Points beyond the edge take the height of the nearest edge point. The callers rely on this for
// the last row and column, whose cells have no neighbours on the far side.
SAMPLE_UNINSTRUMENTED static int32_t point_height(const height_field &map, int32_t i, int32_t j)
{
	i = i < 0 ? 0 : i >= map.width ? map.width - 1 : i;
	j = j < 0 ? 0 : j >= map.height ? map.height - 1 : j;
	return map.heights[static_cast<size_t>(j) * static_cast<size_t>(map.width) + static_cast<size_t>(i)];
}

// The ground at a world point by the cell's two triangles.
SAMPLE_UNINSTRUMENTED static double ground_at(const height_field &map, double x, double y)
{
	const double one = WORLD_ONE;
	int32_t i = static_cast<int32_t>(std::floor(x / one)), j = static_cast<int32_t>(std::floor(y / one));
	double fx = x / one - i, fy = y / one - j;
	double h00 = point_height(map, i, j), h10 = point_height(map, i + 1, j);
	double h01 = point_height(map, i, j + 1), h11 = point_height(map, i + 1, j + 1);
	// The diagonal alternates like a chessboard. In an even cell at fx 0.75 and fy 0.25 the result
	// is a quarter of h00, half of h10 and a quarter of h11. The painting loop and
	// triangle_heights() use the same split, and all three must change together.
	if (((i ^ j) & 1) == 0)
	{
		// Diagonal from (i, j) to (i+1, j+1).
		if (fx >= fy) return h00 + (h10 - h00) * fx + (h11 - h10) * fy;
		return h00 + (h01 - h00) * fy + (h11 - h01) * fx;
	}
	// Diagonal from (i+1, j) to (i, j+1).
	if (fy >= 1.0 - fx) return h11 + (h01 - h11) * (1.0 - fx) + (h10 - h11) * (1.0 - fy);
	return h00 + (h10 - h00) * fx + (h01 - h00) * fy;
}

// The river's middle at column i, in mesh points.
static double river_centre(const map_builder &map, double i)
{
	const double pi = 3.14159265358979323846;
	// Two sine waves of different length around half the map's height. Their amplitudes add up to
	// 0.22, so the line stays between 0.28 and 0.72 of the height.
	return map.height * (0.5 + 0.16 * std::sin(2.0 * pi * i / (map.width * 0.55)) + 0.06 * std::sin(2.0 * pi * i / (map.width * 0.17)));
}

// Fills heights from noise, then digs the water basins by subtraction. The water level plays no
// part here; it later decides how much of a basin is covered.
static void generate_relief(map_builder *map)
{
	const sample_map_description *description = map->description;
	uint32_t seed = description->seed;
	map->heights.assign(static_cast<size_t>(map->width) * map->height, 0);
	for (int32_t j = 0; j < map->height; j++)
	for (int32_t i = 0; i < map->width; i++)
	{
		double base = fractal_noise(i / 22.0, j / 22.0, seed);
		// Highest where the noise crosses 0.5 and falling to both sides, which makes narrow
		// crests; the cube below sharpens them. Without water the height lies between 300 and
		// 4000.
		double ridges = 1.0 - std::fabs(2.0 * fractal_noise(i / 40.0, j / 40.0, seed + 7u) - 1.0);
		double height = 300.0 + 2200.0 * base + 1500.0 * ridges * ridges * ridges;

		if (description->water == _sample_map_lake)
		{
			// Distance in units of an ellipse around the lake's middle. Digging fades out at 1.6:
			// the middle loses 2600, a point at 0.8 about 919. The lake map's observers start from
			// this same middle, so it should move in both places.
			double dx = (i - map->width * 0.5) / (map->width * 0.3), dy = (j - map->height * 0.55) / (map->height * 0.26);
			double distance = std::sqrt(dx * dx + dy * dy);
			if (distance < 1.6) height -= 2600.0 * std::pow(1.0 - distance / 1.6, 1.5);
		}
		else
		{
			double centre = river_centre(*map, i);
			// Between 5 and 8 points, varying along the river. The banks slope out to three half
			// widths, where the digging reaches zero without a step.
			double half_width = 5.0 + 3.0 * fractal_noise(i / 30.0, 0.5, seed + 3u);
			double distance = std::fabs(j - centre) / half_width;
			if (distance < 3.0) height -= 2400.0 * std::pow(1.0 - distance / 3.0, 2.0);
			// A round lake in the north-east as well.
			double dx = (i - map->width * 0.75) / (map->width * 0.09), dy = (j - map->height * 0.2) / (map->height * 0.09);
			double lake = std::sqrt(dx * dx + dy * dy);
			if (lake < 1.5) height -= 2200.0 * std::pow(1.0 - lake / 1.5, 1.3);
		}
		// River and lake can dig at the same spot, so the sum needs a floor. The bounds also keep
		// heights within the 16 bits that a cell has for them.
		map->heights[static_cast<size_t>(j) * map->width + i] = static_cast<int32_t>(std::clamp(height, -2000.0, 7000.0));
	}
}

// 1 for each texel whose centre lies below level, 8 × 8 texels per cell.
SAMPLE_UNINSTRUMENTED static void mark_texels_below(const height_field &map, int32_t level, uint8_t *coverage)
{
	int32_t texture_width = map.width * TEXELS_PER_CELL, texture_height = map.height * TEXELS_PER_CELL;
	for (int32_t ty = 0; ty < texture_height; ty++)
	for (int32_t tx = 0; tx < texture_width; tx++)
	{
		// Samples the middle of the texel. A texel is 64 world units wide and 8 of them make a
		// cell, so this counts on a WORLD_ONE of 512. Ground exactly at the level stays dry.
		coverage[static_cast<size_t>(ty) * static_cast<size_t>(texture_width) + static_cast<size_t>(tx)] =
			ground_at(map, 64.0 * tx + 32.0, 64.0 * ty + 32.0) < level;
	}
}

// Coverage, media flags and media heights as the reflection import makes them.
static void generate_media(map_builder *map, std::vector<int16_t> *region)
{
	// Needs finished heights and cells, and must run before generate_terrain(), which picks media
	// or land types by the flags set here.
	int32_t level = map->description->water_level;
	int32_t texture_width = map->width * TEXELS_PER_CELL, texture_height = map->height * TEXELS_PER_CELL;
	map->coverage.assign(static_cast<size_t>(texture_width) * texture_height, 0);
	region->clear();
	mark_texels_below(field_of(*map), level, map->coverage.data());
	for (int32_t ty = 0; ty < texture_height; ty++)
	{
		// Each row is stored as the columns where coverage changes, beginning dry and closed by
		// the row's width. With 16 texels of which 5 to 9 are wet, the row is 5, 10, 16; a dry row
		// is just 16.
		bool covered = false;
		for (int32_t tx = 0; tx < texture_width; tx++)
		{
			bool here = map->coverage[static_cast<size_t>(ty) * texture_width + tx] != 0;
			if (here != covered)
			{
				region->push_back(static_cast<int16_t>(tx));
				covered = here;
			}
		}
		// Written for every row, also when water reaches the edge, so it both closes an open run
		// and separates the rows.
		region->push_back(static_cast<int16_t>(texture_width));
	}

	// The last row and column of points are left out below, because no full cell begins there.
	auto texel = [&](int32_t tx, int32_t ty) { return map->coverage[static_cast<size_t>(ty) * texture_width + tx] != 0; };
	for (int32_t cy = 0; cy + 1 < map->height; cy++)
	for (int32_t cx = 0; cx + 1 < map->width; cx++)
	{
		// The cell's four corner texels stand for its corners.
		bool tl = texel(8 * cx, 8 * cy), tr = texel(8 * cx + 7, 8 * cy), bl = texel(8 * cx, 8 * cy + 7), br = texel(8 * cx + 7, 8 * cy + 7);
		bool primary = false, secondary = false;
		// A triangle is covered when its three corners are. Both triangles share the diagonal, so
		// unless all four corners are wet, the diagonal's two ends must be, and the remaining
		// corner decides for its own triangle.
		if (tl && tr && bl && br) primary = secondary = true;
		else if (((cx + cy) & 1) == 0 && tl && br)
		{
			secondary = bl;
			primary = tr;
		}
		else if (((cx + cy) & 1) == 1 && tr && bl)
		{
			secondary = tl;
			primary = br;
		}
		mesh_cell &cell = map->cells[static_cast<size_t>(cy) * map->width + cx];
		if (primary) SET_FLAG(cell.flags, _cell_primary_media_bit, true);
		if (secondary) SET_FLAG(cell.flags, _cell_secondary_media_bit, true);
		if (primary || secondary)
		{
			// The surface bit and height are set for the cell as a whole, even if one triangle is
			// dry.
			SET_FLAG(cell.flags, _cell_media_surface_bit, true);
			cell.media_height = static_cast<int16_t>(level);
		}
	}

	// Media heights spread a few points beyond the water's edge.
	std::vector<int32_t> listed;
	// The wet cells are collected before any spreading; spreading while scanning would take newly
	// marked cells as sources and flood the map.
	for (int32_t index = 0; index < static_cast<int32_t>(map->cells.size()); index++)
	{
		if (TEST_FLAG(map->cells[static_cast<size_t>(index)].flags, _cell_media_surface_bit)) listed.push_back(index);
	}
	for (int32_t index : listed)
	{
		int32_t x = index % map->width, y = index / map->width;
		// A square of 7 by 7 points around the cell, cut off at the mesh's edges.
		for (int32_t j = std::max(0, y - MEDIA_SPREAD_RADIUS); j <= std::min(map->height - 1, y + MEDIA_SPREAD_RADIUS); j++)
		for (int32_t i = std::max(0, x - MEDIA_SPREAD_RADIUS); i <= std::min(map->width - 1, x + MEDIA_SPREAD_RADIUS); i++)
		{
			mesh_cell &cell = map->cells[static_cast<size_t>(j) * map->width + i];
			if (TEST_FLAG(cell.flags, _cell_media_surface_bit)) continue;
			// Only the surface bit and height spread. The primary and secondary bits stay clear,
			// so these triangles are still treated as land.
			SET_FLAG(cell.flags, _cell_media_surface_bit, true);
			cell.media_height = static_cast<int16_t>(level);
		}
	}
}

// The corners of one triangle of a cell: (di, dj) pairs.
static void triangle_heights(const map_builder &map, int32_t i, int32_t j, bool primary, int32_t heights[3])
{
	static const int8_t corners[4][3][2] = {
		{{0, 1}, {1, 1}, {0, 0}}, {{1, 0}, {0, 0}, {1, 1}}, {{0, 0}, {1, 0}, {0, 1}}, {{1, 1}, {0, 1}, {1, 0}}};
	// Rows go by parity, then by triangle: an odd cell's primary triangle is row 3. The first
	// corner in each row is the one off the diagonal.
	int code = 2 * ((i ^ j) & 1) + (primary ? 1 : 0);
	for (int corner = 0; corner < 3; corner++) heights[corner] = point_height(field_of(map), i + corners[code][corner][0], j + corners[code][corner][1]);
}

// Picks the type by the first test that matches, so the order is the rule: the highest peaks come
// before steepness, steepness before snow and rock, and the noise decides only what is left.
static int16_t land_terrain(const map_builder &map, int32_t i, int32_t j, bool primary, int32_t top)
{
	int32_t h[3];
	triangle_heights(map, i, j, primary, h);
	int32_t low = std::min({h[0], h[1], h[2]}), high = std::max({h[0], h[1], h[2]});
	int32_t slope = high - low;
	double average = (h[0] + h[1] + h[2]) / 3.0;
	int32_t level = map.description->water_level;
	// 0 at the water level and 1 at the map's highest point. With level 900 and top 3900, rock
	// begins above 2760, snow above 3240 and the impassable peaks above 3780. The lower bound of 1
	// prevents a division by zero when nothing rises above the water.
	double relative = (average - level) / std::max(1, top - level);
	uint32_t seed = map.description->seed;

	if (relative > 0.96) return _terrain_flying_impassable;
	if (slope > 1100) return _terrain_walking_impassable;
	if (slope > 700) return _terrain_steep;
	if (relative > 0.78) return _terrain_snow;
	if (relative > 0.62) return _terrain_rocky;
	if (slope > 360) return _terrain_sloped;
	// A strip up to 140 units above the water becomes marsh or sand. Uncovered triangles lying
	// slightly below the level end up here too.
	if (average < level + 140) return fractal_noise(i / 9.0, j / 9.0, seed + 11u) > 0.5 ? _terrain_marsh : _terrain_desert;
	if (fractal_noise(i / 12.0, j / 12.0, seed + 13u) > 0.6) return _terrain_forest;
	if (fractal_noise(i / 16.0, j / 16.0, seed + 17u) > 0.68) return _terrain_desert;
	return _terrain_grass;
}

static int16_t media_terrain(const map_builder &map, int32_t i, int32_t j, bool primary)
{
	int32_t h[3];
	triangle_heights(map, i, j, primary, h);
	// Mean depth of the triangle. It may be close to zero or negative at the shore, which still
	// gives the shallowest type.
	double depth = map.description->water_level - (h[0] + h[1] + h[2]) / 3.0;
	if (depth < 192) return _terrain_dwarf_depth_media;
	if (depth < 512) return _terrain_human_depth_media;
	if (depth < 1024) return _terrain_giant_depth_media;
	return _terrain_deep_media;
}

static void generate_terrain(map_builder *map)
{
	// The peak of the whole map is needed before the first triangle, as land types are relative to
	// it.
	int32_t top = *std::max_element(map->heights.begin(), map->heights.end());
	bool present[NUMBER_OF_TERRAIN_TYPES] = {};
	for (int32_t j = 0; j < map->height; j++)
	for (int32_t i = 0; i < map->width; i++)
	{
		mesh_cell &cell = map->cells[static_cast<size_t>(j) * map->width + i];
		int16_t primary = TEST_FLAG(cell.flags, _cell_primary_media_bit) ? media_terrain(*map, i, j, true) : land_terrain(*map, i, j, true, top);
		int16_t secondary =
			TEST_FLAG(cell.flags, _cell_secondary_media_bit) ? media_terrain(*map, i, j, false) : land_terrain(*map, i, j, false, top);
		// The primary type takes the low four bits and the secondary the next four. The mask keeps
		// the media bits set earlier.
		cell.flags = static_cast<uint16_t>((cell.flags & ~0xFF) | primary | secondary << 4);
		present[primary] = present[secondary] = true;
	}

	// Every type a map maker can paint appears somewhere: a type the relief
	// did not produce takes the primary triangle of a cell along the top row.
	int32_t spare = 1;
	for (int16_t type = 0; type < NUMBER_OF_TERRAIN_TYPES; type++)
	{
		// The two unused types are not placed.
		if (present[type] || type == _terrain_unused_12 || type == _terrain_unused_13) continue;
		bool media_type = type < NUMBER_OF_MEDIA_TERRAIN_TYPES;
		for (size_t index = 0; index < map->cells.size(); index++)
		{
			// Walks the cells in a scattered but repeatable order, starting elsewhere for each
			// missing type, so that the added triangles do not sit side by side.
			mesh_cell &cell = map->cells[(index * 7919 + static_cast<size_t>(spare) * 104729) % map->cells.size()];
			// Media types go on covered triangles and land types on dry ones, so type and media
			// bit keep agreeing. If no cell fits, the type stays absent.
			if (TEST_FLAG(cell.flags, _cell_primary_media_bit) != media_type) continue;
			cell.flags = static_cast<uint16_t>((cell.flags & ~0x0F) | type);
			break;
		}
		spare++;
	}
}

// The same description always gives the same terrain, and the other builders depend on it:
// landscape and markers must match the mesh although each makes its own copy.
bool sample_map_build_terrain(const sample_map_description *description, sample_map_terrain *terrain)
{
	if (!VCHECK(description && terrain)) return false;
	map_builder map;
	map.description = description;
	map.width = description->submesh_width * MESH_POINTS_PER_SUBMESH;
	map.height = description->submesh_height * MESH_POINTS_PER_SUBMESH;
	generate_relief(&map);
	map.cells.assign(map.heights.size(), mesh_cell{0, 0, 0, NONE, 0, NONE});
	// The cells need their heights copied over, but the stages below still read the builder's
	// wider heights.
	for (size_t index = 0; index < map.cells.size(); index++) map.cells[index].height = static_cast<int16_t>(map.heights[index]);
	generate_media(&map, &terrain->media_coverage_region);
	generate_terrain(&map);

	mesh_header_new(&terrain->header, make_subgroup_tag(description->name), description->media, description->submesh_width,
		description->submesh_height);
	terrain->cells = std::move(map.cells);
	return true;
}

// Assembles the mesh tag from terrain, optional sections and the level-of-detail grid. It returns
// false if the terrain or the final assembly fails.
bool sample_map_build_mesh(const sample_map_description *description, std::vector<uint8_t> *tag_data)
{
	sample_map_terrain terrain;
	if (!sample_map_build_terrain(description, &terrain)) return false;
	sample_map_sections sections;
	// Without a callback the sections keep their defaults and the map is written with no markers
	// or actions.
	if (description->add_sections) description->add_sections(description, &terrain, &sections);
	// These header fields come from the sections, so they must be filled in before the header is
	// handed to the assembly.
	terrain.header.connector_definitions = sections.connector_definitions;
	terrain.header.team_count = sections.team_count;
	// A map without a title gets no string list here, matching sample_map_build_description(),
	// which refuses to build one.
	if (description->title) terrain.header.map_string_list = make_subgroup_tag(description->name);
	// The level-of-detail grid as the editor's save writes it.
	int32_t width = description->submesh_width * MESH_POINTS_PER_SUBMESH, height = description->submesh_height * MESH_POINTS_PER_SUBMESH;
	// One entry for every 2 by 2 block of points, refreshed below over the whole grid.
	std::vector<int16_t> lod(static_cast<size_t>((width / 2) * (height / 2)), 0);
	mesh_grid_refresh_lod(terrain.cells.data(), width, height, lod.data(), static_cast<int32_t>(lod.size()), 0, 0, width - 1, height - 1);
	// Holds pointers to local vectors and must not be kept after this call.
	mesh_data_source source = {terrain.cells.data(), static_cast<int32_t>(terrain.cells.size()), &sections.marker_palette,
		sections.marker_palette_count, &sections.markers, sections.marker_count, &sections.map_actions, sections.map_action_count,
		&terrain.media_coverage_region, &lod, &sections.connectors, sections.connector_count};
	return mesh_data_assemble(&terrain.header, &source, tag_data, description->name);
}

bool sample_map_build_description(const sample_map_description *description, std::vector<uint8_t> *tag_data)
{
	if (!description->title) return false;
	// A missing summary becomes an empty second entry, so the title is still the first.
	std::string text = string_list_format({description->title, description->summary ? description->summary : ""});
	tag_data->assign(text.begin(), text.end());
	return true;
}

// Landscape -------------------------------------------------------------------------------

enum
{
	// The order is shared with material_colors and fixes the palette: each material owns 32
	// entries, grass 0 to 31 and the deep bed 224 to 255. Eight materials fill the 256 entries
	// exactly, so a ninth would not fit into a byte.
	_material_grass,
	_material_forest,
	_material_sand,
	_material_rock,
	_material_snow,
	_material_marsh,
	_material_shallow_bed,
	_material_deep_bed,
	NUMBER_OF_MATERIALS
};

// Darkest and lightest colour of each material's 32 shades.
static const uint8_t material_colors[NUMBER_OF_MATERIALS][2][3] = {
	{{40, 82, 26}, {128, 176, 64}},    // grass
	{{16, 46, 18}, {64, 106, 44}},     // forest
	{{168, 146, 98}, {238, 218, 164}}, // sand
	{{78, 72, 68}, {170, 164, 152}},   // rock
	{{176, 184, 198}, {255, 255, 255}}, // snow
	{{58, 68, 34}, {124, 130, 72}},    // marsh
	{{92, 112, 92}, {156, 164, 122}},  // shallow bed
	{{28, 48, 70}, {72, 102, 124}},    // deep bed
};

// Maps a terrain type to the ground drawn for it. Detail matters only on slopes, where it mixes
// rock into grass. Types without a case of their own are drawn as grass.
SAMPLE_UNINSTRUMENTED static int16_t material_of(int16_t terrain, double detail)
{
	switch (terrain)
	{
	case _terrain_dwarf_depth_media:
	case _terrain_human_depth_media: return _material_shallow_bed;
	case _terrain_giant_depth_media:
	case _terrain_deep_media: return _material_deep_bed;
	case _terrain_sloped: return detail > 0.55 ? _material_rock : _material_grass;
	case _terrain_steep:
	case _terrain_rocky:
	case _terrain_walking_impassable: return _material_rock;
	case _terrain_desert: return _material_sand;
	case _terrain_marsh: return _material_marsh;
	case _terrain_snow:
	case _terrain_flying_impassable: return _material_snow;
	case _terrain_forest: return _material_forest;
	default: return _material_grass;
	}
}

// The texture bitmap (material and shade) and the shading bitmap of every
// submesh, each LANDSCAPE_BITMAP_PIXELS texels, two per submesh in order.
SAMPLE_UNINSTRUMENTED static void paint_landscape_texels(const height_field &map, const mesh_cell *cells,
	const sample_map_description *description, int32_t low, int32_t high, uint8_t *bitmaps)
{
	int32_t texture_width = map.width * TEXELS_PER_CELL, texture_height = map.height * TEXELS_PER_CELL;
	// Points towards the light: west, north and up, with a length of almost 1.
	const double light[3] = {-0.48, -0.56, 0.67};
	uint32_t seed = description->seed;

	for (int32_t ty = 0; ty < texture_height; ty++)
	for (int32_t tx = 0; tx < texture_width; tx++)
	{
		int32_t i = tx / TEXELS_PER_CELL, j = ty / TEXELS_PER_CELL;
		const double texels = TEXELS_PER_CELL;
		double fx = (tx % TEXELS_PER_CELL + 0.5) / texels, fy = (ty % TEXELS_PER_CELL + 0.5) / texels;
		// Selects the triangle under the texel by the same rule as ground_at(), so colour and
		// relief change along the same diagonal.
		bool primary = ((i ^ j) & 1) == 0 ? fx >= fy : fy >= 1.0 - fx;
		const mesh_cell &cell = cells[static_cast<size_t>(j) * static_cast<size_t>(map.width) + static_cast<size_t>(i)];
		int16_t type = static_cast<int16_t>(primary ? cell.flags & TERRAIN_TYPE_MASK : (cell.flags >> 4) & TERRAIN_TYPE_MASK);
		// Two noise layers weighted 0.6 and 0.4, which keeps the sum between 0 and 1.
		double detail = value_noise(tx / 3.0, ty / 3.0, seed + 29u) * 0.6 + value_noise(tx / 11.0, ty / 11.0, seed + 31u) * 0.4;
		double x = 64.0 * tx + 32.0, y = 64.0 * ty + 32.0;
		double ground = ground_at(map, x, y);
		// Height as a share of the map's range; a flat map divides by 1 instead of 0.
		double lift = (ground - low) / (high - low > 1 ? high - low : 1);
		// With detail and lift both at 0.5 the shade is 19. The sum can reach 34, so it is cut to
		// 31; otherwise it would run into the next material's colours.
		int shade = static_cast<int>(4 + 20 * detail + 10 * lift);
		shade = shade < 0 ? 0 : shade > SHADES_PER_MATERIAL - 1 ? SHADES_PER_MATERIAL - 1 : shade;
		int32_t material = material_of(type, detail);

		// The slope of the triangle under the texel.
		double gx = (ground_at(map, x + 16, y) - ground_at(map, x - 16, y)) / 32.0;
		// The samples lie 16 units to either side of the centre. As a texel is 64 units wide they
		// stay inside it and so never cross into another cell, though they may straddle the
		// diagonal.
		double gy = (ground_at(map, x, y + 16) - ground_at(map, x, y - 16)) / 32.0;
		double length = std::sqrt(gx * gx + gy * gy + 1.0);
		// Cosine of the angle between the ground's normal and the light. Level ground gives 0.67
		// and a shading of 186; ground turned away is held at 48, so it never goes black.
		double lit = (-gx * light[0] - gy * light[1] + light[2]) / length;
		int shading = static_cast<int>(48 + 207 * (lit > 0.0 ? lit : 0.0));
		shading = shading < 0 ? 0 : shading > 255 ? 255 : shading;

		// The texel is filed under its submesh, whose bitmaps lie in pairs, texture first. On a
		// map two submeshes wide, texel (300, 10) is in submesh 1 at pixel 2604, so its colour
		// goes to byte 133676 and its shading 65536 bytes further on.
		int32_t submesh = (tx / TEXELS_PER_SUBMESH) + description->submesh_width * (ty / TEXELS_PER_SUBMESH);
		size_t pixel = static_cast<size_t>(tx % TEXELS_PER_SUBMESH + TEXELS_PER_SUBMESH * (ty % TEXELS_PER_SUBMESH));
		bitmaps[static_cast<size_t>(2 * submesh) * LANDSCAPE_BITMAP_PIXELS + pixel] = static_cast<uint8_t>(material * SHADES_PER_MATERIAL + shade);
		bitmaps[static_cast<size_t>(2 * submesh + 1) * LANDSCAPE_BITMAP_PIXELS + pixel] = static_cast<uint8_t>(shading);
	}
}

// Regenerates the terrain and paints it. Only the heights and the painted types are used, so the
// result fits the mesh built from the same description.
bool sample_map_build_landscape(const sample_map_description *description, std::vector<uint8_t> *tag_data)
{
	sample_map_terrain terrain;
	if (!sample_map_build_terrain(description, &terrain)) return false;
	map_builder map;
	map.description = description;
	map.width = description->submesh_width * MESH_POINTS_PER_SUBMESH;
	map.height = description->submesh_height * MESH_POINTS_PER_SUBMESH;
	map.heights.resize(terrain.cells.size());
	// Takes the heights back out of the cells, since the builder that made them is gone.
	for (size_t index = 0; index < terrain.cells.size(); index++) map.heights[index] = terrain.cells[index].height;

	uint16_t colors[256][3];
	for (int material = 0; material < NUMBER_OF_MATERIALS; material++)
	for (int shade = 0; shade < SHADES_PER_MATERIAL; shade++)
	for (int channel = 0; channel < 3; channel++)
	{
		// Runs from 0 at the darkest shade to exactly 1 at shade 31, so both listed colours
		// appear.
		double t = shade / static_cast<double>(SHADES_PER_MATERIAL - 1);
		double value = material_colors[material][0][channel] + (material_colors[material][1][channel] - material_colors[material][0][channel]) * t;
		// Multiplying by 257 stretches 8 bits to 16 without a gap at the top: 255 becomes 65535.
		colors[material * SHADES_PER_MATERIAL + shade][channel] = static_cast<uint16_t>(std::lround(value) * 257);
	}

	int32_t submesh_count = static_cast<int32_t>(description->submesh_width) * description->submesh_height;
	// Two bitmaps of 65536 bytes per submesh: half a megabyte for 2 by 2 submeshes, 32 megabytes
	// for 16 by 16.
	std::vector<uint8_t> bitmaps(static_cast<size_t>(submesh_count) * 2 * LANDSCAPE_BITMAP_PIXELS);
	int32_t low = *std::min_element(map.heights.begin(), map.heights.end());
	int32_t high = *std::max_element(map.heights.begin(), map.heights.end());
	paint_landscape_texels(field_of(map), terrain.cells.data(), description, low, high, bitmaps.data());
	return collection_build_landscape(submesh_count, colors, bitmaps.data(), tag_data);
}

// Media ----------------------------------------------------------------------------------------

bool sample_map_build_water_media(std::vector<uint8_t> *tag_data)
{
	media_definition media;
	// Clears every field and any padding, so the written bytes do not depend on what was on the
	// stack.
	memset(&media, 0, sizeof(media));
	media.collection_reference = WATER_MEDIA_TAG;
	// Zero would count as a tag value; NONE marks each slot as having no group.
	for (tag &group : media.projectile_groups) group = static_cast<tag>(NONE);
	media.tint_amount = 6144;
	media.tint_color[0] = 9000;
	media.tint_color[1] = 24000;
	media.tint_color[2] = 36000;
	media.surface_effect_group = static_cast<tag>(NONE);
	media.effect_words[MEDIA_EFFECT_TRIES_WORD] = 1;
	media.effect_words[MEDIA_EFFECT_INTERVAL_WORD] = 15;
	media.started_surface_effect_group = media.surface_effect_group_index = media.collection_reference_index = 0;
	// Swaps in place, so from here on the fields are only good as bytes.
	byte_swap_structures(&media_definition_definition, &media, 1);
	tag_data->assign(reinterpret_cast<const uint8_t *>(&media), reinterpret_cast<const uint8_t *>(&media) + sizeof(media));
	return true;
}

// Markers and connectors ---------------------------------------------------------------------

#define CODE(text) FOUR_CHARACTER_CODE((text)[0], (text)[1], (text)[2], (text)[3])
// Both codes are used twice, here by the markers and below in the tag table, and the two uses have
// to match.
#define FENCE_CONNECTOR_TAG CODE("fenc")
#define SPARKS_TAG CODE("spar")

// Distances in world units and angles as doubles, for the placement sums.
static const double CELL = WORLD_ONE, TURN = NUMBER_OF_ANGLES;
// Both are less than a cell, so neighbours in a group or a fence stand close together.
static const double UNIT_SPACING = 320, POST_SPACING = 448;

// PLACEMENT_TRIES bounds every random search, so a map without a fitting place ends up with fewer
// markers instead of an endless loop.
enum
{
	PLACEHOLDER_SPARKS_SEQUENCE = 2, // the placeholders' diamond
		PLACEMENT_TRIES = 4000,
};

// Filled by position in sample_map_build_markers(), so a new or moved field needs the same change
// in both lists there.
struct marker_counts
{
	int16_t groups_per_unit_kind;
	int16_t units_per_group;
	int16_t trees;
	int16_t rocks;
	int16_t posts;
	int16_t sound_sources;
	int16_t spark_groups;
	int16_t huts;
	int16_t hut_animations;
};

// What the placement helpers share. The terrain is borrowed, and of the builder only description,
// size and heights are filled; its cells stay empty, and cell_at() goes to the terrain for them.
struct marker_layout
{
	const sample_map_description *description;
	const sample_map_terrain *terrain;
	map_builder map;
	sample_map_markers *out;
	// The next free identifier of each marker type. Numbers are unique within a type, not across
	// types.
	int16_t next_identifier[NUMBER_OF_MARKER_TYPES];
	// Counts the numbers drawn. It is the only state of the random sequence.
	uint32_t draws;
};

// The next pseudo-random number from 0 up to 1, repeatable for a seed. Each call moves the
// sequence on, so a draw added or removed anywhere shifts everything placed after it.
static double draw(marker_layout *layout)
{
	return lattice(static_cast<int32_t>(layout->draws++), 17, layout->description->seed + 43u);
}

static angle facing_towards(double dx, double dy)
{
	const double pi = 3.14159265358979323846;
	double turns = std::atan2(dy, dx) / (2.0 * pi);
	// The arctangent gives half a turn to either side. The mask wraps negative angles round, which
	// needs NUMBER_OF_ANGLES to be a power of two. Towards positive y is a quarter turn.
	return static_cast<angle>(static_cast<int32_t>(std::lround(turns * TURN)) & (NUMBER_OF_ANGLES - 1));
}

// The cell under a world point, or null near or beyond the edge. Every terrain test goes through
// here, so all of them refuse the border.
static const mesh_cell *cell_at(const marker_layout &layout, double x, double y)
{
	int32_t i = static_cast<int32_t>(std::floor(x / CELL)), j = static_cast<int32_t>(std::floor(y / CELL));
	// A cell's width from the edge, so that nothing stands on the map's border.
	if (i < 1 || j < 1 || i >= layout.map.width - 2 || j >= layout.map.height - 2) return nullptr;
	return &layout.terrain->cells[static_cast<size_t>(j) * layout.map.width + i];
}

// Walkable land between the given heights above the water.
static bool dry_land(const marker_layout &layout, double x, double y, int32_t low, int32_t high)
{
	const mesh_cell *cell = cell_at(layout, x, y);
	// One covered triangle is enough to reject the cell, even if the point lies on the dry one.
	if (!cell || TEST_FLAG(cell->flags, _cell_primary_media_bit) || TEST_FLAG(cell->flags, _cell_secondary_media_bit)) return false;
	// Both triangles are checked for the same reason: the neighbouring one must be walkable too.
	for (int16_t type : {static_cast<int16_t>(cell->flags & TERRAIN_TYPE_MASK), static_cast<int16_t>((cell->flags >> 4) & TERRAIN_TYPE_MASK)})
	{
		if (type == _terrain_steep || type == _terrain_walking_impassable || type == _terrain_flying_impassable) return false;
	}
	double above = ground_at(field_of(layout.map), x, y) - layout.description->water_level;
	return above >= low && above <= high;
}

// True only if both triangles have the type, which keeps things off the seams between terrains.
static bool terrain_is(const marker_layout &layout, double x, double y, int16_t type)
{
	const mesh_cell *cell = cell_at(layout, x, y);
	return cell && (cell->flags & TERRAIN_TYPE_MASK) == type && ((cell->flags >> 4) & TERRAIN_TYPE_MASK) == type;
}

// Appends a palette entry and returns its position among the entries of its own type, not in the
// whole palette: tree, rock and post get 0, 1 and 2, and so do the three unit kinds after them.
// The script finds soldiers and beasts by these positions.
static int16_t add_entry(marker_layout *layout, int16_t type, tag definition, int16_t team, uint16_t flags)
{
	marker_palette_entry entry;
	memset(&entry, 0, sizeof(entry));
	entry.type = type;
	entry.flags = flags;
	entry.definition = definition;
	entry.team = team;
	entry.netgame_flags = type == _marker_unit || type == _marker_scenery ? ALL_NETGAME_TYPES : 0;
	entry.definition_index = NONE;
	int16_t position = 0;
	// Counted before the entry is added, so it does not count itself.
	for (const marker_palette_entry &other : layout->out->palette) position += other.type == type;
	layout->out->palette.push_back(entry);
	return position;
}

// The new marker's identifier.
static int16_t add_marker(marker_layout *layout, int16_t type, int16_t palette_index, double x, double y, angle facing)
{
	marker_data marker;
	memset(&marker, 0, sizeof(marker));
	marker.type = type;
	marker.palette_index = palette_index;
	marker.identifier = layout->next_identifier[type]++;
	marker.difficulty = _difficulty_normal;
	marker.location = {static_cast<world_distance>(std::lround(x)), static_cast<world_distance>(std::lround(y)),
		static_cast<world_distance>(std::lround(ground_at(field_of(layout->map), x, y)))};
	marker.facing = facing;
	marker.object_index = marker.object_identifier = NONE;
	layout->out->markers.push_back(marker);
	return marker.identifier;
}

// Draws points across the whole map until one passes the test, using two numbers per try. On
// failure x and y hold the last rejected point, so the result must be checked.
static bool random_spot(marker_layout *layout, double *x, double *y, bool (*fits)(const marker_layout &, double, double))
{
	for (int tries = 0; tries < PLACEMENT_TRIES; tries++)
	{
		*x = draw(layout) * layout->map.width * CELL;
		*y = draw(layout) * layout->map.height * CELL;
		if (fits(*layout, *x, *y)) return true;
	}
	return false;
}

// A viewpoint on the shore: from the water's middle outwards along the
// direction to dry land, then a little further back, looking at the water.
static void add_observer(marker_layout *layout, int16_t palette_index, double x, double y, double dx, double dy)
{
	// Steps of half a cell out, then ten cells further back from the shore.
	const double step = CELL / 2.0, back = 10.0 * CELL;
	const double right = layout->map.width * CELL - 2.0 * CELL, bottom = layout->map.height * CELL - 2.0 * CELL;
	double start_x = x, start_y = y;
	// Ends at ground at least 200 above the water or two cells from the edge, whichever comes
	// first, so it finishes even if there is no shore in that direction.
	while (x > 2.0 * CELL && y > 2.0 * CELL && x < right && y < bottom && !dry_land(*layout, x, y, 200, 100000))
	{
		x += dx * step;
		y += dy * step;
	}
	x = std::clamp(x + dx * back, 2.0 * CELL, right);
	y = std::clamp(y + dy * back, 2.0 * CELL, bottom);
	// Looks from the final place back to the starting point over the water.
	add_marker(layout, _marker_observer, palette_index, x, y, facing_towards(start_x - x, start_y - y));
}

// One covered triangle counts as water. Points near or beyond the edge count as not covered.
static bool under_water(const marker_layout &layout, double x, double y)
{
	const mesh_cell *cell = cell_at(layout, x, y);
	return cell && (TEST_FLAG(cell->flags, _cell_primary_media_bit) || TEST_FLAG(cell->flags, _cell_secondary_media_bit));
}

// Dry, low and with water within a few cells in some direction.
static bool near_water(const marker_layout &layout, double x, double y)
{
	if (!dry_land(layout, x, y, 120, 700)) return false;
	// Probes eight directions, 45 degrees apart, at 2, 4 and 6 cells.
	for (int direction = 0; direction < 8; direction++)
	{
		double dx = std::cos(direction * 0.785398163397), dy = std::sin(direction * 0.785398163397);
		for (double distance = 2.0; distance <= 6.0; distance += 2.0)
		{
			if (under_water(layout, x + dx * distance * CELL, y + dy * distance * CELL)) return true;
		}
	}
	return false;
}
// At least 60 units above the water, with no real upper limit.
static bool on_grass(const marker_layout &layout, double x, double y) { return dry_land(layout, x, y, 60, 100000) && terrain_is(layout, x, y, _terrain_grass); }
static bool in_woods(const marker_layout &layout, double x, double y)
{
	return dry_land(layout, x, y, 60, 100000) && (terrain_is(layout, x, y, _terrain_grass) || terrain_is(layout, x, y, _terrain_forest));
}
static bool on_land(const marker_layout &layout, double x, double y) { return dry_land(layout, x, y, 60, 100000); }

// A fence of posts in a straight line on grass, joined by one connector.
static void add_fence(marker_layout *layout, int16_t palette_index, int16_t post_count)
{
	for (int tries = 0; tries < PLACEMENT_TRIES; tries++)
	{
		double x, y;
		if (!random_spot(layout, &x, &y, on_grass)) return;
		double direction = draw(layout) * 2.0 * 3.14159265358979323846;
		double dx = std::cos(direction) * POST_SPACING, dy = std::sin(direction) * POST_SPACING;
		bool fits = true;
		// The first post was already tested by random_spot(). The line is checked to its end
		// before any marker is added, so a failed try leaves nothing behind.
		for (int16_t post = 1; post < post_count && fits; post++) fits = on_grass(*layout, x + post * dx, y + post * dy);
		if (!fits) continue;
		connector_record record;
		memset(&record, 0, sizeof(record));
		for (int16_t post = 0; post < post_count; post++)
		{
			// The connector stores scenery identifiers, not positions in the marker list, so the
			// sorting at the end does not disturb it.
			record.posts[post] = add_marker(layout, _marker_scenery, palette_index, x + post * dx, y + post * dy,
				static_cast<angle>(draw(layout) * TURN));
		}
		record.post_count = post_count;
		layout->out->connectors.push_back(record);
		return;
	}
}

// Places every marker in a fixed order from one random sequence. Kinds that find too few places
// come out smaller, which is not treated as an error; the result is false only for missing
// arguments or failed terrain.
bool sample_map_build_markers(const sample_map_description *description, sample_map_markers *markers)
{
	sample_map_terrain terrain;
	if (!VCHECK(description && markers) || !sample_map_build_terrain(description, &terrain)) return false;
	*markers = sample_map_markers();

	marker_layout layout;
	layout.description = description;
	layout.terrain = &terrain;
	layout.map.description = description;
	layout.map.width = description->submesh_width * MESH_POINTS_PER_SUBMESH;
	layout.map.height = description->submesh_height * MESH_POINTS_PER_SUBMESH;
	layout.map.heights.resize(terrain.cells.size());
	// The helpers take heights from this builder, so it has to be filled before the first
	// placement.
	for (size_t index = 0; index < terrain.cells.size(); index++) layout.map.heights[index] = terrain.cells[index].height;
	layout.out = markers;
	// Fixed identifiers, so that the connector can name its posts.
	for (int16_t &identifier : layout.next_identifier) identifier = 1;
	layout.draws = 0;

	// More than four submeshes wide counts as large.
	bool large = description->submesh_width > 4;
	// The large map asks for 4 groups of 5 for each of three unit kinds, 60 units at most; the
	// small one for 12.
	const marker_counts counts = large ? marker_counts{4, 5, 160, 60, 6, 4, 2, 3, 1} : marker_counts{1, 4, 14, 7, 4, 1, 1, 1, 1};

	// Palette: the players' soldiers and archers, the beasts on their own.
	int16_t observer_entry = add_entry(&layout, _marker_observer, static_cast<tag>(NONE), 0, 0); // team 0: the local player starts there
	int16_t tree_entry = add_entry(&layout, _marker_scenery, CODE("tree"), NONE, 0);
	int16_t rock_entry = add_entry(&layout, _marker_scenery, CODE("rock"), NONE, 0);
	int16_t post_entry = add_entry(&layout, _marker_scenery, CODE("post"), NONE, 0);
	// Elements of a braced list are evaluated in order, which gives soldiers 0, archers 1 and
	// beasts 2.
	const int16_t unit_entries[] = {add_entry(&layout, _marker_unit, CODE("sold"), 0, FLAG(_marker_palette_can_be_veteran_bit)),
		add_entry(&layout, _marker_unit, CODE("arch"), 0, FLAG(_marker_palette_can_be_veteran_bit)),
		add_entry(&layout, _marker_unit, CODE("beas"), 1, FLAG(_marker_palette_uncontrollable_bit) | FLAG(_marker_palette_hunt_target_bit))};
	int16_t sound_entry = add_entry(&layout, _marker_sound_source, CODE("bird"), NONE, 0);
	int16_t sparks_entry = add_entry(&layout, _marker_local_projectile_group, SPARKS_TAG, NONE, 0);
	int16_t hut_entry = add_entry(&layout, _marker_model, CODE("hut "), NONE, 0);
	int16_t hut_animation_entry = add_entry(&layout, _marker_model_animation, CODE("hut "), NONE, 0);

	// Observers look over the water from its shores.
	const double width = layout.map.width * double(CELL), height = layout.map.height * double(CELL);
	if (description->water == _sample_map_lake)
	{
		// Starts at the middle that generate_relief() digs out; one observer goes to the high-y
		// shore and one to the low-x shore.
		add_observer(&layout, observer_entry, 0.5 * width, 0.55 * height, 0, 1);
		add_observer(&layout, observer_entry, 0.5 * width, 0.55 * height, -1, 0);
	}
	else
	{
		static const double columns[] = {0.2, 0.45, 0.7, 0.9};
		for (size_t index = 0; index < sizeof(columns) / sizeof(columns[0]); index++)
		{
			double i = columns[index] * layout.map.width;
			// Starts on the river's middle line and alternates between the banks from column to
			// column.
			add_observer(&layout, observer_entry, i * CELL, river_centre(layout.map, i) * CELL, 0, index % 2 ? -1 : 1);
		}
	}

	// Units in small groups on dry ground by the water, each group facing
	// its own way.
	std::vector<std::pair<double, double>> group_centres;
	// Groups take the three kinds in turn, so if room runs out the kinds stay about even.
	for (int16_t group = 0; group < counts.groups_per_unit_kind * 3; group++)
	{
		int16_t entry = unit_entries[group % 3];
		for (int tries = 0; tries < PLACEMENT_TRIES; tries++)
		{
			double x, y;
			// No fitting place after all tries: this group is left out and the next one is tried.
			if (!random_spot(&layout, &x, &y, near_water)) break;
			bool apart = true;
			// Group centres stay more than 12 cells apart, whatever their kind.
			for (const auto &[other_x, other_y] : group_centres) apart &= std::hypot(x - other_x, y - other_y) > 12.0 * CELL;
			if (!apart) continue;
			group_centres.push_back({x, y});
			double group_facing = draw(&layout) * TURN;
			for (int16_t unit = 0; unit < counts.units_per_group; unit++)
			{
				// Rows of three around the centre: unit 0 stands 320 to the left, 1 in the middle,
				// 2 to the right, and unit 3 starts the next row.
				double ux = x + (unit % 3 - 1) * UNIT_SPACING, uy = y + (unit / 3) * UNIT_SPACING;
				// A unit whose own spot is wet or too steep is skipped, so a group can be smaller
				// than asked for.
				if (!on_land(layout, ux, uy)) continue;
				// Each unit turns up to a sixteenth of a full turn, 22.5 degrees, to either side
				// of the group's direction.
				double facing = group_facing + (draw(&layout) - 0.5) * TURN / 8;
				// The sum can fall below zero or pass a full turn; the mask brings it back into
				// range.
				add_marker(&layout, _marker_unit, entry, ux, uy, static_cast<angle>(static_cast<int32_t>(facing) & (NUMBER_OF_ANGLES - 1)));
			}
			break;
		}
	}

	// Scenery scattered over the grass, trees at the edges of the woods too.
	double x, y;
	// The loop condition also does the search, so the first failure ends this kind of marker.
	for (int16_t tree = 0; tree < counts.trees && random_spot(&layout, &x, &y, in_woods); tree++)
		add_marker(&layout, _marker_scenery, tree_entry, x, y, static_cast<angle>(draw(&layout) * TURN));
	for (int16_t rock = 0; rock < counts.rocks && random_spot(&layout, &x, &y, on_grass); rock++)
		add_marker(&layout, _marker_scenery, rock_entry, x, y, static_cast<angle>(draw(&layout) * TURN));
	add_fence(&layout, post_entry, counts.posts);

	for (int16_t sound = 0; sound < counts.sound_sources && random_spot(&layout, &x, &y, in_woods); sound++)
		add_marker(&layout, _marker_sound_source, sound_entry, x, y, 0);
	for (int16_t sparks = 0; sparks < counts.spark_groups && random_spot(&layout, &x, &y, near_water); sparks++)
		add_marker(&layout, _marker_local_projectile_group, sparks_entry, x, y, static_cast<angle>(draw(&layout) * TURN));

	// Huts last, so that everything before them stands where it always did.
	for (int16_t hut = 0; hut < counts.huts && random_spot(&layout, &x, &y, on_grass); hut++)
		add_marker(&layout, _marker_model, hut_entry, x, y, static_cast<angle>(draw(&layout) * TURN));
	// The model animations after them, standing as the tools place them.
	for (int16_t animation = 0; animation < counts.hut_animations && random_spot(&layout, &x, &y, on_grass); animation++)
	{
		add_marker(&layout, _marker_model_animation, hut_animation_entry, x, y, static_cast<angle>(draw(&layout) * TURN));
		// Changes the marker just added, so it must happen before the sorting moves it.
		layout.out->markers.back().tilt = MARKER_TOOL_MODEL_ANIMATION_TILT;
	}

	// As a save leaves them: by descending type, each type in its own order.
	std::stable_sort(markers->markers.begin(), markers->markers.end(),
		[](const marker_data &a, const marker_data &b) { return a.type > b.type; });
	return true;
}

// Writes the markers as section bytes in disk order, with counts for the header, and then the
// script that refers to them. If the markers cannot be built, the sections stay as they were.
static void add_marker_sections(const sample_map_description *description, const sample_map_terrain *, sample_map_sections *sections)
{
	sample_map_markers markers;
	if (!sample_map_build_markers(description, &markers)) return;
	// A copy on purpose: it is swapped for disk, while the originals stay in host order for the
	// team count and the script below.
	for (marker_palette_entry entry : markers.palette)
	{
		byte_swap_data("marker palette entry", &entry, MARKER_PALETTE_ENTRY_SIZE, 1, marker_palette_entry_codes);
		const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&entry);
		sections->marker_palette.insert(sections->marker_palette.end(), bytes, bytes + sizeof(entry));
	}
	for (marker_data marker : markers.markers)
	{
		// Depends on the marker's type, so it must be looked up and applied before the marker
		// itself is swapped.
		const byte_swap_code *user_data_codes = marker_user_data_codes(marker.type);
		if (user_data_codes) byte_swap_data("marker user data", marker.user_data, MARKER_USER_DATA_SIZE, 1, user_data_codes);
		byte_swap_data("marker", &marker, MARKER_SIZE, 1, marker_codes);
		const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&marker);
		sections->markers.insert(sections->markers.end(), bytes, bytes + sizeof(marker));
	}
	for (connector_record record : markers.connectors)
	{
		byte_swap_data("connector", &record, CONNECTOR_SIZE, 1, connector_record_codes);
		const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&record);
		sections->connectors.insert(sections->connectors.end(), bytes, bytes + sizeof(record));
	}
	sections->marker_palette_count = static_cast<int32_t>(markers.palette.size());
	// The header counts the teams a game of the map starts, as a save would.
	std::vector<int16_t> teams;
	for (const marker_palette_entry &entry : markers.palette)
	{
		// Counts each team once and leaves out entries without one. Observers and the players'
		// units share team 0 and the beasts are team 1, so the count is 2.
		if (entry.team != NONE && std::find(teams.begin(), teams.end(), entry.team) == teams.end()) teams.push_back(entry.team);
	}
	sections->team_count = static_cast<int32_t>(teams.size());
	sections->marker_count = static_cast<int32_t>(markers.markers.size());
	sections->connector_count = static_cast<int32_t>(markers.connectors.size());
	// A map without a fence keeps the default and names no connector definition.
	if (!markers.connectors.empty()) sections->connector_definitions = FENCE_CONNECTOR_TAG;
	// Comes last because the script lists the identifiers of the placed markers.
	sample_map_build_actions(description->submesh_width * MESH_POINTS_PER_SUBMESH, description->submesh_height * MESH_POINTS_PER_SUBMESH, markers,
		&sections->map_actions, &sections->map_action_count);
}

// The fence between posts uses the post's own standing sequence.
bool sample_map_build_fence_connector(std::vector<uint8_t> *tag_data)
{
	connector_definition connector;
	memset(&connector, 0, sizeof(connector));
	// The same code as the collection of the "post" scenery entry, so the fence is drawn from the
	// posts' own images.
	connector.collection_reference = CODE("post");
	connector.sequence = connector.second_sequence = 0;
	// Indices that have no value in a stored tag are marked NONE instead of the zero left by the
	// memset.
	connector.collection_reference_index = connector.collection_index = connector.color_table_index = NONE;
	byte_swap_data("connector definition", &connector, CONNECTOR_DEFINITION_SIZE, 1, connector_definition_codes);
	tag_data->assign(reinterpret_cast<const uint8_t *>(&connector), reinterpret_cast<const uint8_t *>(&connector) + sizeof(connector));
	return true;
}

// Sparks drawn with the placeholders' diamond, without physics of their own.
bool sample_map_build_sparks(std::vector<uint8_t> *tag_data)
{
	local_projectile_group_definition group;
	memset(&group, 0, sizeof(group));
	group.collection_reference = CODE("plac");
	// NONE says that the group has no physics tag.
	group.physics = static_cast<tag>(NONE);
	group.count = 6;
	group.sequence = PLACEHOLDER_SPARKS_SEQUENCE;
	group.lifetime = 30;
	group.collection_reference_index = group.physics_index = NONE;
	byte_swap_data("local projectile group", &group, sizeof(group), 1, local_projectile_group_definition_codes);
	tag_data->assign(reinterpret_cast<const uint8_t *>(&group), reinterpret_cast<const uint8_t *>(&group) + sizeof(group));
	return true;
}

// The maps --------------------------------------------------------------------------------------

const sample_map_description sample_small_map = {"green hollow", 2, 2, 0x5EED0001u, _sample_map_lake, 900, WATER_MEDIA_TAG, add_marker_sections,
	"Green Hollow", "A small lake among green hills."};
// Sixteen submeshes to a side also selects the large marker counts.
const sample_map_description sample_large_map = {"broad river", 16, 16, 0x5EED0010u, _sample_map_river, 700, WATER_MEDIA_TAG, add_marker_sections,
	"Broad River", "A wide river winds through the valley."};

// These wrappers bind a description, since a table row can hold only a function that takes the
// output vector. Each builds from scratch, so they can be called in any order.
static bool build_small_map(std::vector<unsigned char> *data) { return sample_map_build_mesh(&sample_small_map, data); }
static bool build_small_landscape(std::vector<unsigned char> *data) { return sample_map_build_landscape(&sample_small_map, data); }
static bool build_large_map(std::vector<unsigned char> *data) { return sample_map_build_mesh(&sample_large_map, data); }
static bool build_large_landscape(std::vector<unsigned char> *data) { return sample_map_build_landscape(&sample_large_map, data); }
static bool build_small_description(std::vector<unsigned char> *data) { return sample_map_build_description(&sample_small_map, data); }
static bool build_large_description(std::vector<unsigned char> *data) { return sample_map_build_description(&sample_large_map, data); }

// Each map has three rows under one name: mesh, landscape collection and description text. Titled
// maps need the text row, as the mesh header refers to a list made from that name. The row with
// the null name ends the table.
const sample_tag sample_map_tags[] = {
	{"water", 1, MEDIA_DEFINITION_GROUP_TAG, WATER_MEDIA_TAG, NONE, 0, sample_map_build_water_media},
	{"fence", 1, CONNECTOR_DEFINITIONS_GROUP_TAG, FENCE_CONNECTOR_TAG, NONE, 0, sample_map_build_fence_connector},
	{"sparks", 1, LOCAL_PROJECTILE_GROUP_DEFINITION_GROUP_TAG, SPARKS_TAG, NONE, 0, sample_map_build_sparks},
	{"green hollow", 1, MESH_GROUP_TAG, static_cast<tag>(NONE), NONE, 0, build_small_map},
	{"green hollow", 1, COLLECTION_GROUP_TAG, static_cast<tag>(NONE), NONE, 0x100, build_small_landscape},
	{"green hollow", 1, STRING_LIST_DEFINITION_GROUP_TAG, static_cast<tag>(NONE), NONE, 0, build_small_description},
	{"broad river", 1, MESH_GROUP_TAG, static_cast<tag>(NONE), NONE, 0, build_large_map},
	{"broad river", 1, COLLECTION_GROUP_TAG, static_cast<tag>(NONE), NONE, 0x100, build_large_landscape},
	{"broad river", 1, STRING_LIST_DEFINITION_GROUP_TAG, static_cast<tag>(NONE), NONE, 0, build_large_description},
	{nullptr, NONE, 0, 0, 0, 0, nullptr},
};
