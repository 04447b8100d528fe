// pick_test.cpp: picks over a frame of a small synthetic map with one
// sprite object standing on it: vertices by point and by rectangle, ground
// points, objects, a hand-made model triangle, the walk's order and end,
// clamping, and the caller errors.
#include "render/pick.h"

#include "render/landscape.h"
#include "render/render.h"
#include "render/render_frame.h"
#include "render/sprites.h"
#include "render/view.h"
#include "world/objects.h"
#include "mesh.h"

#include "../collection_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// A small view keeps the drawing quick. Most picks start from pixel (160, 180), which is the
// middle column three quarters of the way down.
const int16_t VIEW_WIDTH = 320, VIEW_HEIGHT = 240;
const int16_t MAP_POINTS = 64;

// Gentle hills on a 64 × 64 map with a plain two-tone texture.
struct pick_map
{
	// The source built in the constructor points at the cells, the colours and this object itself,
	// so a pick_map must stay where it was made and outlive its use by the landscape.
	std::vector<mesh_cell> cells;
	std::vector<uint8_t> bitmap = std::vector<uint8_t>(65536);
	color_table colors;
	render_landscape_source source;

	pick_map()
	{
		cells.resize(size_t(MAP_POINTS) * MAP_POINTS);
		for (int32_t j = 0; j < MAP_POINTS; j++)
		{
			for (int32_t i = 0; i < MAP_POINTS; i++)
			{
				mesh_cell &cell = cells[size_t(j) * MAP_POINTS + i];
				cell = {};
				// Heights stay between −350 and 350, well below the camera at 3500, yet uneven
				// enough that a wrong height moves a projected vertex.
				cell.height = static_cast<int16_t>(std::lround(200 * std::sin(i * 0.3) + 150 * std::cos(j * 0.23)));
				cell.flags = MESH_NEW_CELL_TERRAIN;
				cell.object_link = cell.second_link = NONE;
			}
		}
		// Taken as 256 texels wide, this is a checkerboard of 16 × 16 squares: bit 4 of the index
		// changes every 16 columns and bit 12 every 16 rows. Index 16 gives 60, and index 4096 +
		// 16 gives 200 again.
		for (size_t index = 0; index < bitmap.size(); index++) bitmap[index] = static_cast<uint8_t>(((index >> 4) ^ (index >> 12)) & 1 ? 60 : 200);
		memset(&colors, 0, sizeof(colors));
		colors.count = 256;
		// Multiplying by 257 spreads 0 to 255 over the whole 16 bit range, as 255 × 257 = 65535.
		for (int index = 0; index < 256; index++) colors.colors[index] = {uint16_t(index * 257), uint16_t(index * 257), uint16_t(index * 257), 0};
		source = {};
		source.width = source.height = MAP_POINTS;
		source.submesh_width = source.submesh_height = MAP_POINTS / 32;
		source.cells = cells.data();
		source.colors = &colors;
		source.shading = {230, 25, {0, 0, 3932}, {65535, 41287, 0}, 62259};
		// The lambda captures nothing; the object reaches it through context, which has to be
		// this. Every request gets the same bitmap.
		source.bitmap = [](int32_t, int16_t, void *context) -> const uint8_t * { return static_cast<pick_map *>(context)->bitmap.data(); };
		source.context = this;
	}
};

// Turns degrees into 65536 units a turn. The mask brings negative angles into range: −30 becomes
// −5461 and then 60075.
angle degrees(double value)
{
	return static_cast<angle>(static_cast<int32_t>(std::lround(value * 65536.0 / 360.0)) & 0xFFFF);
}

// The camera stands south of the map's middle looking north and down.
const world_point3d camera_position = {16384, 6000, 3500};
// Has the camera's x and lies 6000 units further along y, the way the camera looks, so the sprite
// appears around the middle column of the view.
const world_point3d object_position = {16384, 12000, 0}; // z from the ground

// Kept as fractions; the tests round down to get the pixel a point falls in.
struct screen_point
{
	float x, y;
};

// Returns false for a point that can't be projected, such as one behind the camera, so callers
// check it before they use the pixel.
bool project(world_point3d point, screen_point *screen)
{
	return render_project_point(&point, &screen->x, &screen->y);
}

// Takes the height from the landscape and not from the formula in pick_map, so the landscape
// source must be set first.
world_point3d mesh_point(int32_t column, int32_t row)
{
	return {column * WORLD_ONE, row * WORLD_ONE, landscape_point_height(column, row)};
}

// Every answer of the pick begun before.
std::vector<pick_result> all_answers(void)
{
	std::vector<pick_result> answers;
	pick_result result;
	// The bound ends the test even if a walk never did.
	for (int guard = 0; guard < 100000; guard++)
	{
		int16_t kind = pick_next(&result);
		if (!kind) break;
		// The kind comes back twice, as the return value and in the result, and the two must
		// agree. The 0 that ends the walk isn't stored as an answer.
		EXPECT_EQ(kind, result.kind);
		answers.push_back(result);
	}
	return answers;
}

// Counts by column and row how often a vertex was reported. The number matters as well as the
// place, because a vertex shared by several triangles is reported for each.
typedef std::map<std::pair<int16_t, int16_t>, int> vertex_counts;

vertex_counts count_vertices(const std::vector<pick_result> &answers)
{
	vertex_counts counts;
	for (const pick_result &answer : answers)
	{
		EXPECT_EQ(answer.kind, _pick_vertex);
		// The callers ask for vertices alone, so any other kind in the answers is an error.
		counts[{answer.column, answer.row}]++;
	}
	return counts;
}

// What a vertex pick should report, worked out from the drawing list: each
// corner of each drawn mesh triangle whose pixel passes inside.
template <typename rule>
vertex_counts expected_vertices(rule inside)
{
	vertex_counts counts;
	int32_t count = 0;
	const render_drawing_entry *entries = render_drawing_list(&count);
	for (int32_t index = 0; index < count; index++)
	{
		const render_drawing_entry &entry = entries[index];
		// The list also holds objects and triangles that ended up not drawn; neither may add
		// vertices.
		if (entry.kind != _render_entry_mesh_triangle || TEST_FLAG(entry.flags, _render_entry_not_drawn_bit)) continue;
		for (const auto &corner : entry.corners)
		{
			screen_point screen;
			// The rule gets whole pixels, rounded down, as the picks compare pixels and not
			// fractions. A corner that can't be projected is left out.
			if (project(mesh_point(corner[0], corner[1]), &screen) && inside(std::floor(screen.x), std::floor(screen.y)))
			{
				counts[{corner[0], corner[1]}]++;
			}
		}
	}
	return counts;
}

// Each test starts with one frame already drawn. Picks answer from the drawing list of that frame,
// so a test may work out its expected answers from the same list or change the list before it
// picks.
class pick_test : public collections_test
{
protected:
	pick_map map;
	int16_t object_index = NONE;

	// The order matters: the landscape needs its source before the object is placed, because the
	// placement asks for the ground height, and the frame comes last, so it holds both.
	void SetUp() override
	{
		collections_test::SetUp();
		objects_start();
		objects_new_map();
		render_initialize();
		landscape_start();
		sprites_start();
		pick_start();
		landscape_set_source(&map.source);
		place_object();
		draw();
	}

	void TearDown() override
	{
		pick_dispose();
		// Takes the source away while the map it points at still exists.
		landscape_set_source(nullptr);
		landscape_dispose();
		sprites_dispose();
		render_dispose();
		objects_dispose_map();
		collections_test::TearDown();
	}

	// A 16 × 16 opaque sprite standing on its bottom middle, drawn at four
	// times its natural size.
	void place_object()
	{
		static const uint16_t colors[2][3] = {{0, 0, 0}, {65535, 20000, 0}};
		// Every pixel uses colour 1, so the sprite has no holes and fills its rectangle. The name
		// hides the view's pixel buffer, which is a member of the fixture.
		static const std::vector<uint8_t> pixels(256, 1);
		static const collection_sprite_bitmap bitmaps[1] = {{"Block", 16, 16, pixels.data(), false}};
		static const collection_sprite_instance instances[1] = {{0, 8, 16, false}};
		static const int16_t instance_indexes[1] = {0};
		static const collection_sprite_sequence sequences[1] = {{"Idle", 1, 1, 1, instance_indexes}};
		collection_sprite_source input = {2, colors, 1, bitmaps, 1, instances, 1, sequences};
		std::vector<uint8_t> data;
		ASSERT_TRUE(collection_build_sprites(&input, &data));
		write_collection("blok", data);

		collection_reference reference = {};
		reference.collection_tag = TAG('b', 'l', 'o', 'k');
		// 0x40000 is 4 with 16 fraction bits.
		reference.scale = 0x40000;
		// Only the idle sequence exists. The others must say NONE, since 0 would name a real
		// sequence.
		for (int16_t &sequence : reference.sequence_indexes) sequence = NONE;
		reference.sequence_indexes[_collection_sequence_idle] = 0;
		int32_t tag_index = tag_file_new(collection_reference_group, "blok", 1);
		ASSERT_TRUE(tag_file_write_byte_swapped(&tag_index, 0, sizeof(reference), 1, &reference, collection_reference_definition.codes));
		int16_t reference_index = collection_reference_get(tag_file_get_subgroup_tag(tag_index));
		ASSERT_NE(reference_index, NONE);

		world_object_placement placement = {};
		placement.kind = _object_kind_scenery;
		placement.group_tag = static_cast<tag>(NONE);
		placement.definition_index = NONE;
		placement.position = object_position;
		// The divisions give grid point (32, 23), as 12000 / 512 is 23.4. The height is that of
		// the point and not interpolated to the exact place.
		placement.position.z = landscape_point_height(object_position.x / WORLD_ONE, object_position.y / WORLD_ONE);
		placement.team = NONE;
		placement.collection_reference_index = reference_index;
		placement.sequence = 0;
		placement.frame_count = 1;
		placement.marker_identifier = NONE;
		object_index = world_object_new(&placement);
		ASSERT_NE(object_index, NONE);
	}

	// Two bytes a pixel, which is why draw passes VIEW_WIDTH * 2 as the length of a row.
	std::vector<uint16_t> pixels = std::vector<uint16_t>(size_t(VIEW_WIDTH) * VIEW_HEIGHT);

	// Draws a new frame from the same place each time. That also ends a walk begun on the frame
	// before, so a test that draws again has to begin its pick again.
	void draw()
	{
		render_view_data view;
		render_view_new(&view, pixels.data(), VIEW_WIDTH, VIEW_HEIGHT, VIEW_WIDTH * 2, &camera_position, degrees(90), degrees(-30));
		render_view(&view);
	}

	// The drawn mesh triangle under a pixel near the bottom middle, where the
	// ground is near and fine.
	const render_drawing_entry *near_triangle(int16_t x = VIEW_WIDTH / 2, int16_t y = VIEW_HEIGHT * 3 / 4)
	{
		int32_t count = 0;
		const render_drawing_entry *entries = render_drawing_list(&count);
		// Gives the entry that was drawn last at the pixel, or NONE where nothing was drawn.
		int32_t index = render_pixel_entry(x, y);
		if (index == NONE || !entries) return nullptr;
		const render_drawing_entry *entry = &entries[index];
		// Null as well when something other than ground covers the pixel, so the tests assert on
		// the pointer before they use it.
		return entry->kind == _render_entry_mesh_triangle ? entry : nullptr;
	}

	// Searches the list for the sprite's own entry; null if the object never got into the frame.
	const render_drawing_entry *object_entry()
	{
		int32_t count = 0;
		const render_drawing_entry *entries = render_drawing_list(&count);
		for (int32_t index = 0; index < count; index++)
		{
			if (entries[index].kind == _render_entry_object && entries[index].object_index == object_index) return &entries[index];
		}
		return nullptr;
	}
};

// Vertices -------------------------------------------------------------------------------------

TEST_F(pick_test, a_vertex_is_found_at_its_pixel_once_for_each_triangle_around_it)
{
	const render_drawing_entry *entry = near_triangle();
	ASSERT_NE(entry, nullptr);
	// At step 1 the triangle's corners are neighbouring grid points, the finest ground there is.
	ASSERT_EQ(entry->step, 1);
	int16_t column = entry->corners[0][0], row = entry->corners[0][1];
	screen_point screen;
	ASSERT_TRUE(project(mesh_point(column, row), &screen));
	int16_t x = static_cast<int16_t>(std::floor(screen.x)), y = static_cast<int16_t>(std::floor(screen.y));

	pick_begin_point(x, y, _pick_vertex);
	vertex_counts found = count_vertices(all_answers());
	vertex_counts expected = expected_vertices([&](float px, float py) { return std::fabs(px - x) < 6 && std::fabs(py - y) < 6; });
	// Compares the whole maps, so a vertex too many, a missing one or a wrong count each fail.
	EXPECT_EQ(found, expected);
	// Step 1 ground with alternating diagonals: 4 or 8 triangles around a
	// vertex, fewer where some face away.
	int around = found[{column, row}];
	EXPECT_GE(around, 2);
	EXPECT_LE(around, 8);
	vertex_counts exactly_there = expected_vertices([&](float px, float py) { return px == x && py == y; });
	// The vertex under the pixel must be reported as often as a drawn triangle has it as a corner.
	EXPECT_EQ(around, (exactly_there[{column, row}]));
}

// The two distances are tested apart, so the reach is a square: (5, −5) is about 7 pixels away and
// still found, while (6, 0) is nearer and isn't.
TEST_F(pick_test, a_vertex_is_found_less_than_six_pixels_away_in_x_and_in_y)
{
	const render_drawing_entry *entry = near_triangle();
	ASSERT_NE(entry, nullptr);
	int16_t column = entry->corners[1][0], row = entry->corners[1][1];
	screen_point screen;
	ASSERT_TRUE(project(mesh_point(column, row), &screen));
	int16_t x = static_cast<int16_t>(std::floor(screen.x)), y = static_cast<int16_t>(std::floor(screen.y));
	struct
	{
		int16_t dx, dy;
		bool found;
	} rows[] = {{0, 0, true}, {5, 0, true}, {-5, 0, true}, {0, 5, true}, {0, -5, true}, {5, -5, true}, {6, 0, false}, {-6, 0, false},
		{0, 6, false}, {0, -6, false}, {5, 6, false}, {-6, -5, false}};
	for (const auto &offset : rows)
	{
		SCOPED_TRACE(testing::Message() << offset.dx << ", " << offset.dy);
		pick_begin_point(static_cast<int16_t>(x + offset.dx), static_cast<int16_t>(y + offset.dy), _pick_vertex);
		vertex_counts found = count_vertices(all_answers());
		// Asks about this one vertex only; others nearby may be found in any row.
		EXPECT_EQ(found.count({column, row}) != 0, offset.found);
	}
}

struct rectangle_case
{
	// Becomes part of the test's name, so it may hold only letters, digits and underscores.
	const char *name;
	int16_t left, top, right, bottom; // around the vertex's pixel
	bool found;
};

// The right edge belongs to the rectangle and the bottom edge doesn't. So 0, 0, 0, 1 holds exactly
// one pixel, and 0, 0, 0, 0 holds none although its right edge touches the vertex. Corners given
// the wrong way round are put in order first.
const rectangle_case rectangle_cases[] = {
	{"around", -3, -3, 3, 3, true},
	{"on_the_right_edge", -3, -3, 0, 3, true},
	{"right_of_the_right_edge", -3, -3, -1, 3, false},
	{"on_the_left_edge", 0, -3, 3, 3, true},
	{"left_of_the_left_edge", 1, -3, 3, 3, false},
	{"on_the_top_edge", -3, 0, 3, 3, true},
	{"on_the_bottom_edge", -3, -3, 3, 0, false},
	{"above_the_bottom_edge", -3, -3, 3, 1, true},
	{"one_pixel", 0, 0, 0, 1, true},
	{"empty", 0, 0, 0, 0, false},
	{"drawn_backwards", 3, 3, -3, -3, true},
};

// Joins the drawn frame of pick_test with one row of the table, so every row gets a fresh frame
// and reports under its own name.
class pick_rectangle_test : public pick_test, public ::testing::WithParamInterface<rectangle_case>
{
};

TEST_P(pick_rectangle_test, a_rectangle_holds_its_right_edge_but_not_its_bottom_edge)
{
	const rectangle_case &row = GetParam();
	const render_drawing_entry *entry = near_triangle();
	ASSERT_NE(entry, nullptr);
	int16_t column = entry->corners[2][0], vertex_row = entry->corners[2][1];
	screen_point screen;
	ASSERT_TRUE(project(mesh_point(column, vertex_row), &screen));
	int16_t x = static_cast<int16_t>(std::floor(screen.x)), y = static_cast<int16_t>(std::floor(screen.y));
	int16_t left = static_cast<int16_t>(x + row.left), top = static_cast<int16_t>(y + row.top);
	int16_t right = static_cast<int16_t>(x + row.right), bottom = static_cast<int16_t>(y + row.bottom);

	pick_begin_rectangle(left, top, right, bottom, _pick_vertex);
	vertex_counts found = count_vertices(all_answers());
	EXPECT_EQ(found.count({column, vertex_row}) != 0, row.found);
	// Sorts the corners as the pick should, or the rule below would expect nothing for the row
	// drawn backwards.
	int16_t low_x = std::min(left, right), high_x = std::max(left, right), low_y = std::min(top, bottom), high_y = std::max(top, bottom);
	EXPECT_EQ(found, expected_vertices([&](float px, float py) { return px >= low_x && px <= high_x && py >= low_y && py < high_y; }));
}

INSTANTIATE_TEST_SUITE_P(edges, pick_rectangle_test, ::testing::ValuesIn(rectangle_cases),
	[](const ::testing::TestParamInfo<rectangle_case> &info) { return std::string(info.param.name); });

TEST_F(pick_test, a_wide_rectangle_gives_exactly_the_vertices_inside)
{
	const int16_t left = 40, top = 90, right = 280, bottom = 200;
	pick_begin_rectangle(left, top, right, bottom, _pick_vertex);
	vertex_counts found = count_vertices(all_answers());
	vertex_counts expected = expected_vertices([&](float px, float py) { return px >= left && px <= right && py >= top && py < bottom; });
	// Two empty results would also be equal, so the rectangle must be known to hold a good number
	// of vertices.
	EXPECT_GT(expected.size(), 20u);
	EXPECT_EQ(found, expected);
}

TEST_F(pick_test, entries_not_drawn_are_skipped)
{
	const render_drawing_entry *entry = near_triangle();
	ASSERT_NE(entry, nullptr);
	int16_t column = entry->corners[0][0], row = entry->corners[0][1];
	screen_point screen;
	ASSERT_TRUE(project(mesh_point(column, row), &screen));
	int16_t x = static_cast<int16_t>(std::floor(screen.x)), y = static_cast<int16_t>(std::floor(screen.y));
	pick_begin_point(x, y, _pick_vertex);
	// Counted before the change, as the number depends on how many triangles around the vertex
	// face the camera.
	int before = count_vertices(all_answers())[{column, row}];

	render_frame *frame = render_view_last_frame();
	ASSERT_NE(frame, nullptr);
	// The entry from the list is read-only, so its position in the frame's array is used to reach
	// the same entry for writing.
	SET_FLAG(frame->entries[entry - frame->entries].flags, _render_entry_not_drawn_bit, true);
	pick_begin_point(x, y, _pick_vertex);
	int after = count_vertices(all_answers())[{column, row}];
	// Only one triangle was marked, and it has the vertex as a corner once. The others around the
	// vertex go on reporting it.
	EXPECT_EQ(after, before - 1);
}

// Ground points ------------------------------------------------------------------------------

TEST_F(pick_test, a_ground_point_is_found_at_its_pixel)
{
	// From the middle row down to near the bottom, so far and near ground are both tried. The
	// column is 60 pixels right of the middle, to keep clear of the sprite.
	for (int16_t y : {120, 160, 200, 230})
	{
		const render_drawing_entry *entry = near_triangle(VIEW_WIDTH / 2 + 60, y);
		ASSERT_NE(entry, nullptr) << y;
		// The triangle's centre lies on the ground.
		double point[3] = {};
		// The average of the three corners lies in the plane of the triangle, so the ground point
		// under its pixel is known without using the pick's own arithmetic.
		for (const auto &corner : entry->corners)
		{
			world_point3d corner_point = mesh_point(corner[0], corner[1]);
			point[0] += corner_point.x / 3.0;
			point[1] += corner_point.y / 3.0;
			point[2] += corner_point.z / 3.0;
		}
		world_point3d centre = {int32_t(std::lround(point[0])), int32_t(std::lround(point[1])), int32_t(std::lround(point[2]))};
		screen_point screen;
		ASSERT_TRUE(project(centre, &screen));
		SCOPED_TRACE(testing::Message() << "centre " << centre.x << ", " << centre.y << " at " << screen.x << ", " << screen.y);

		pick_begin_point(static_cast<int16_t>(std::floor(screen.x)), static_cast<int16_t>(std::floor(screen.y)), _pick_surface_point);
		pick_result result;
		ASSERT_EQ(pick_next(&result), _pick_surface_point);
		// Half a pixel of the ground, a few world units here.
		EXPECT_NEAR(result.point.x, centre.x, 24);
		EXPECT_NEAR(result.point.y, centre.y, 24);
		// A ground point gives x and y only; z stays 0 and isn't the height of the ground there.
		EXPECT_EQ(result.point.z, 0);
		EXPECT_EQ(result.object_index, NONE);
		EXPECT_EQ(result.model_index, NONE);
	}
}

TEST_F(pick_test, vertices_of_a_triangle_come_before_its_ground_point)
{
	const render_drawing_entry *entry = near_triangle();
	ASSERT_NE(entry, nullptr);
	screen_point screen;
	ASSERT_TRUE(project(mesh_point(entry->corners[0][0], entry->corners[0][1]), &screen));
	// One pick may ask for several kinds. The pixel is that of a vertex, so both kinds have
	// something to find.
	pick_begin_point(static_cast<int16_t>(std::floor(screen.x)), static_cast<int16_t>(std::floor(screen.y)), _pick_vertex | _pick_surface_point);
	std::vector<pick_result> answers = all_answers();
	ASSERT_FALSE(answers.empty());
	EXPECT_EQ(answers.front().kind, _pick_vertex);
	int surfaces = 0;
	for (const pick_result &answer : answers) surfaces += answer.kind == _pick_surface_point;
	EXPECT_GE(surfaces, 1);
	// The walk has ended and stays ended.
	pick_result result;
	EXPECT_EQ(pick_next(&result), 0);
	EXPECT_EQ(pick_next(&result), 0);
	// The call that finds nothing also sets the kind in the result to 0, so no old answer is left
	// in it.
	EXPECT_EQ(result.kind, 0);
}

// Objects -------------------------------------------------------------------------------------

TEST_F(pick_test, an_object_is_found_inside_its_drawn_rectangle)
{
	const render_drawing_entry *entry = object_entry();
	ASSERT_NE(entry, nullptr);
	ASSERT_FALSE(TEST_FLAG(entry->flags, _render_entry_not_drawn_bit));
	// For an object the two corners are pixels, left top and right bottom; for a ground triangle
	// the same field holds grid columns and rows.
	int16_t left = entry->corners[0][0], top = entry->corners[0][1], right = entry->corners[1][0], bottom = entry->corners[1][1];
	// The sprite must be large enough for the rows below to name different pixels.
	ASSERT_GT(right - left, 8);
	ASSERT_GT(bottom - top, 8);
	struct
	{
		const char *name;
		int16_t x, y;
		bool found;
	} rows[] = {{"centre", int16_t((left + right) / 2), int16_t((top + bottom) / 2), true}, {"top left pixel", left, top, true},
		{"bottom right pixel", int16_t(right - 1), int16_t(bottom - 1), true}, {"left of it", int16_t(left - 1), top, false},
		{"above it", left, int16_t(top - 1), false}, {"right of it", right, top, false}, {"below it", left, bottom, false}};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.name);
		pick_begin_point(row.x, row.y, _pick_object);
		std::vector<pick_result> answers = all_answers();
		// Exactly one answer, so an object isn't reported twice in the same walk.
		ASSERT_EQ(answers.size(), row.found ? 1u : 0u);
		if (row.found)
		{
			EXPECT_EQ(answers[0].kind, _pick_object);
			EXPECT_EQ(answers[0].object_index, object_index);
		}
	}
}

TEST_F(pick_test, an_object_is_found_by_a_rectangle_that_overlaps_it)
{
	const render_drawing_entry *entry = object_entry();
	ASSERT_NE(entry, nullptr);
	int16_t left = entry->corners[0][0], top = entry->corners[0][1], right = entry->corners[1][0], bottom = entry->corners[1][1];
	// Two rules meet here. The pick's right edge counts and its bottom edge doesn't, while the
	// sprite ends before its own right and bottom. So a pick whose right edge is on the left
	// column finds it, but one whose bottom edge is on the top row doesn't.
	struct
	{
		const char *name;
		int16_t left, top, right, bottom;
		bool found;
	} rows[] = {
		{"around it", int16_t(left - 5), int16_t(top - 5), int16_t(right + 5), int16_t(bottom + 5), true},
		{"inside it", int16_t(left + 1), int16_t(top + 1), int16_t(left + 2), int16_t(top + 2), true},
		{"right edge on its left column", int16_t(left - 10), top, left, bottom, true},
		{"right edge left of it", int16_t(left - 10), top, int16_t(left - 1), bottom, false},
		{"bottom edge on its top row", left, int16_t(top - 10), right, top, false},
		{"bottom edge below its top row", left, int16_t(top - 10), right, int16_t(top + 1), true},
		{"left edge on its last column", int16_t(right - 1), top, int16_t(right + 10), bottom, true},
		{"left edge right of it", right, top, int16_t(right + 10), bottom, false},
	};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.name);
		pick_begin_rectangle(row.left, row.top, row.right, row.bottom, _pick_object);
		std::vector<pick_result> answers = all_answers();
		ASSERT_EQ(answers.size(), row.found ? 1u : 0u);
		if (row.found)
		{
			EXPECT_EQ(answers[0].object_index, object_index);
		}
	}
}

// Models --------------------------------------------------------------------------------------

TEST_F(pick_test, a_model_triangle_gives_its_world_point_and_model)
{
	// No model is drawn on this map; one triangle standing up in front of
	// the camera is added to the list as the model drawing would.
	render_frame *frame = render_view_last_frame();
	ASSERT_NE(frame, nullptr);
	render_drawing_entry entry = {};
	// For a model triangle this field holds the model's index, which the pick hands back as
	// model_index.
	entry.object_index = 7;
	// Upright in the plane y = 9000, 3000 units in front of the camera, 400 wide and 400 high.
	const world_point3d corners[3] = {{16200, 9000, 1100}, {16600, 9000, 1100}, {16400, 9000, 1500}};
	ASSERT_NE(render_frame_add_model_triangle(frame, &entry, corners), 0u);
	int32_t count = 0;
	render_drawing_list(&count);
	world_point3d kept[3];
	// The new triangle is the last entry of the list. The two checks below make sure that an entry
	// of another kind and an index past the end are refused.
	ASSERT_TRUE(render_model_triangle_corners(count - 1, kept));
	EXPECT_EQ(kept[2].z, 1500);
	EXPECT_FALSE(render_model_triangle_corners(0, kept)); // a mesh triangle
	EXPECT_FALSE(render_model_triangle_corners(count, kept));

	world_point3d centre = {16400, 9000, 1250};
	screen_point screen;
	ASSERT_TRUE(project(centre, &screen));
	pick_begin_point(static_cast<int16_t>(std::floor(screen.x)), static_cast<int16_t>(std::floor(screen.y)), _pick_model_point);
	pick_result result;
	ASSERT_EQ(pick_next(&result), _pick_model_point);
	EXPECT_EQ(result.model_index, 7);
	EXPECT_NEAR(result.point.x, centre.x, 16);
	// Exact, as all three corners share this y; x and z may be off by what a pixel covers.
	EXPECT_EQ(result.point.y, centre.y);
	EXPECT_NEAR(result.point.z, centre.z, 16);
	EXPECT_EQ(pick_next(&result), 0);

	// Beside the triangle, nothing.
	ASSERT_TRUE(project({16580, 9000, 1450}, &screen));
	pick_begin_point(static_cast<int16_t>(std::floor(screen.x)), static_cast<int16_t>(std::floor(screen.y)), _pick_model_point);
	EXPECT_EQ(pick_next(&result), 0);
}

TEST_F(pick_test, a_triangle_with_a_corner_behind_the_camera_never_matches)
{
	render_frame *frame = render_view_last_frame();
	ASSERT_NE(frame, nullptr);
	render_drawing_entry entry = {};
	entry.object_index = 3;
	// The third corner is behind the camera's back.
	const world_point3d corners[3] = {{15500, 9000, 1000}, {17300, 9000, 1000}, {16400, 1000, 1500}};
	ASSERT_NE(render_frame_add_model_triangle(frame, &entry, corners), 0u);
	screen_point screen;
	ASSERT_FALSE(project(corners[2], &screen));
	ASSERT_TRUE(project({16400, 9000, 1000}, &screen));
	// Two pixels above the middle of the near side, where the triangle would be if the part in
	// front of the camera counted.
	pick_begin_point(static_cast<int16_t>(std::floor(screen.x)), static_cast<int16_t>(std::floor(screen.y) - 2), _pick_model_point);
	pick_result result;
	EXPECT_EQ(pick_next(&result), 0);
}

// The walk ------------------------------------------------------------------------------------

TEST_F(pick_test, a_point_outside_the_view_answers_as_at_its_edge)
{
	// Each coordinate is clamped by itself to 0 … 319 or 0 … 239. VIEW_WIDTH and VIEW_HEIGHT are
	// already one too far.
	struct
	{
		int16_t x, y, clamped_x, clamped_y;
	} rows[] = {{-1000, VIEW_HEIGHT * 3 / 4, 0, VIEW_HEIGHT * 3 / 4}, {30000, 30000, VIEW_WIDTH - 1, VIEW_HEIGHT - 1},
		{VIEW_WIDTH / 2, -32768, VIEW_WIDTH / 2, 0}, {VIEW_WIDTH, VIEW_HEIGHT, VIEW_WIDTH - 1, VIEW_HEIGHT - 1}};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(testing::Message() << row.x << ", " << row.y);
		pick_begin_point(row.clamped_x, row.clamped_y, _pick_vertex | _pick_surface_point | _pick_object);
		std::vector<pick_result> at_edge = all_answers();
		pick_begin_point(row.x, row.y, _pick_vertex | _pick_surface_point | _pick_object);
		std::vector<pick_result> outside = all_answers();
		// Asserted, as the loop reads both lists with the same index.
		ASSERT_EQ(outside.size(), at_edge.size());
		for (size_t index = 0; index < outside.size(); index++)
		{
			EXPECT_EQ(std::tie(outside[index].kind, outside[index].column, outside[index].row, outside[index].point.x, outside[index].point.y),
				std::tie(at_edge[index].kind, at_edge[index].column, at_edge[index].row, at_edge[index].point.x, at_edge[index].point.y));
		}
	}
	// The ground at the bottom middle is there to be found.
	pick_begin_point(VIEW_WIDTH / 2, 32000, _pick_surface_point);
	pick_result result;
	EXPECT_EQ(pick_next(&result), _pick_surface_point);

	// A rectangle over more than the view is the whole view.
	pick_begin_rectangle(-500, -500, 30000, 30000, _pick_vertex);
	vertex_counts everything = count_vertices(all_answers());
	// The same edge rule for the whole view: the last column is given as VIEW_WIDTH - 1, but the
	// bottom has to be VIEW_HEIGHT, or the last row would be missing.
	pick_begin_rectangle(0, 0, VIEW_WIDTH - 1, VIEW_HEIGHT, _pick_vertex);
	EXPECT_EQ(everything, count_vertices(all_answers()));
	EXPECT_EQ(everything, expected_vertices([](float px, float py) { return px >= 0 && px < VIEW_WIDTH && py >= 0 && py < VIEW_HEIGHT; }));
}

TEST_F(pick_test, rectangles_refuse_triangle_kinds_with_a_halt_line)
{
	// The last mask also asks for vertices, which a rectangle can pick. One triangle kind among
	// them is enough to refuse the whole pick.
	const uint16_t masks[] = {_pick_surface_point, _pick_model_point, _pick_vertex | _pick_surface_point};
	for (uint16_t mask : masks)
	{
		SCOPED_TRACE(mask);
		// The count below expects one line, so the lines of earlier rows must be gone.
		clear_log_for_next_row();
		pick_begin_rectangle(0, 0, VIEW_WIDTH - 1, VIEW_HEIGHT, mask);
		pick_result result;
		EXPECT_EQ(pick_next(&result), 0);
		EXPECT_EQ(count_in_log("render/pick, line #?: halt: can't pick triangles by rectangle"), 1);
	}
}

TEST_F(pick_test, nothing_is_picked_without_a_frame_or_after_the_next_one)
{
	pick_result result;
	// Nothing begun.
	pick_dispose_map();
	EXPECT_EQ(pick_next(&result), 0);

	// A walk begun on one frame ends when another is drawn.
	pick_begin_point(VIEW_WIDTH / 2, VIEW_HEIGHT * 3 / 4, _pick_surface_point);
	// The walk began on entries of a frame that is no longer the last one, so its next call must
	// end it and not read on in the new list. A pick begun after the drawing works as usual.
	draw();
	EXPECT_EQ(pick_next(&result), 0);
	pick_begin_point(VIEW_WIDTH / 2, VIEW_HEIGHT * 3 / 4, _pick_surface_point);
	EXPECT_EQ(pick_next(&result), _pick_surface_point);

	// Without a frame both ways to begin a pick are allowed and simply have no answers.
	render_view_forget_frame();
	pick_begin_point(VIEW_WIDTH / 2, VIEW_HEIGHT * 3 / 4, _pick_vertex | _pick_surface_point | _pick_object);
	EXPECT_EQ(pick_next(&result), 0);
	pick_begin_rectangle(0, 0, VIEW_WIDTH, VIEW_HEIGHT, _pick_vertex | _pick_object);
	EXPECT_EQ(pick_next(&result), 0);
	// An empty mask answers nothing either.
	draw();
	pick_begin_point(VIEW_WIDTH / 2, VIEW_HEIGHT * 3 / 4, 0);
	EXPECT_EQ(pick_next(&result), 0);
	// None of the cases above counts as a caller's error, so none may write a halt line, unlike
	// the refused rectangles.
	EXPECT_TRUE(std::none_of(log().begin(), log().end(), [](const std::string &line) { return line.find("halt") != std::string::npos; }));
}

} // namespace
