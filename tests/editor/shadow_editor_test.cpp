// shadow_editor_test.cpp: the map's light and the shading it computes: the
// light's checks and factor table, the edge cases of the three modes, the
// smoothing across submesh borders and at the map's edges, protection,
// the all-or-nothing write, a map without its light, the model shadows,
// one core against all, and a table of CRC-32s of every shading bitmap of
// a small map per mode.
#include "../engine/mesh_test_support.h"

#include "cseries/crc.h"
#include "drevlund_mesh_utilities.h"
#include "mesh_lighting.h"
#include "shadow_editor.h"
#include "shadow_tool_popup.h"
#include "world/world_definitions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const tag light_tag = TAG('r', 'o', 'c', 'k'); // the light the fixture maps name
const tag meli_group = MESH_LIGHTING_DEFINITION_GROUP_TAG;

// The numbers are 16.16 fixed point, where 0x10000 is one. The direction is (0.375, 0.25, -0.75),
// a vector 0.875 long, so it is not a unit vector and mesh_lighting_prepare has to normalize it; a
// negative z means falling. Ambient 0x4CCC plus intensity 0xB333 makes 0xFFFF, one step below the
// maximum of one.
mesh_lighting_definition afternoon_light()
{
	mesh_lighting_definition light = {};
	light.light_direction[0] = 0x6000;
	light.light_direction[1] = 0x4000;
	light.light_direction[2] = -0xC000;
	light.ambient_light = 0x4CCC;
	light.light_intensity = 0xB333;
	light.model_shadow_light = 0x3333;
	light.maximum_total_light_intensity = MESH_LIGHTING_FIXED_ONE;
	light.shadow_ray_steps = 64;
	light.blur_radius = 2;
	light.blur_sigma = 1.0f;
	return light;
}

const mesh_lighting_definition afternoon = afternoon_light();

// Straight down, full strength, no ambient: a flat map is lit 255 throughout.
mesh_lighting_definition noon_light()
{
	// What is not overwritten below stays as in the afternoon: 64 ray steps, blur radius 2 and the
	// model shadow light. A test that needs unsmoothed pixels has to set the radius to 0 itself.
	mesh_lighting_definition light = afternoon_light();
	light.light_direction[0] = light.light_direction[1] = 0;
	light.light_direction[2] = -MESH_LIGHTING_FIXED_ONE;
	light.ambient_light = 0;
	light.light_intensity = MESH_LIGHTING_FIXED_ONE;
	return light;
}

map_fixture flat_map(int16_t columns, int16_t rows)
{
	map_fixture map;
	map.submesh_width = columns;
	map.submesh_height = rows;
	// The submesh size is set before this line because fixture_width and fixture_height are asked
	// of the map. Both triangles get the terrain of a new cell, the ground and the media lie at
	// height 0, and a filled cell list replaces the pattern a fixture without cells gets.
	map.cells.assign(static_cast<size_t>(fixture_width(map)) * fixture_height(map), mesh_cell{0, 0, MESH_NEW_CELL_TERRAIN, NONE, 0, NONE});
	return map;
}

// A ridge along column 16 of a flat 1 × 1 map.
map_fixture ridge_map()
{
	map_fixture map = flat_map(1, 1);
	// Raising one column of mesh points makes two slopes, from column 15 up to 16 and down again
	// to 17. Cells further away stay level, which the shadow test needs for its two sample points.
	for (int32_t j = 0; j < fixture_height(map); j++) map.cells[static_cast<size_t>(j) * fixture_width(map) + 16].height = 3000;
	return map;
}

// Runs each test on a map written to tags and loaded through the real loader. open() stores and
// loads, run() applies a mode to the stored collection, and shading() or collection_bytes() read
// the result back from storage, so a test sees what was written and not what is held in memory.
class shadow_editor_test : public mesh_test
{
protected:
	void SetUp() override
	{
		mesh_test::SetUp();
		mesh_utilities_start();
		mesh_lighting_definitions_start();
		// The light's per-map state has its own start and end, apart from the fixture's. A test
		// that opens a second map must repeat the dispose and new_map pair after reopen(), as the
		// loops over the radius do.
		mesh_lighting_definitions_new_map();
		mesh_lighting_start();
	}

	void TearDown() override
	{
		// Taken down in the reverse order of SetUp: the light prepared for the map goes first,
		// then the definitions, then the mesh utilities, and the base fixture last.
		mesh_lighting_dispose_map();
		mesh_lighting_definitions_dispose_map();
		mesh_utilities_dispose();
		mesh_test::TearDown();
	}

	// Stores the light (unless null) and the map, loads it and its light.
	bool open(map_fixture map, const mesh_lighting_definition *light)
	{
		if (light)
		{
			// The swap to disk order works in place, so it is done on a copy; the caller's light
			// is const and may be used again.
			mesh_lighting_definition stored = *light;
			byte_swap_data("mesh lighting", &stored, sizeof(stored), 1, mesh_lighting_definition_codes);
			std::vector<uint8_t> data(reinterpret_cast<uint8_t *>(&stored), reinterpret_cast<uint8_t *>(&stored) + sizeof(stored));
			write_tag(meli_group, "rock", data);
			// The tag is first written under the plain name and then given the subgroup tag
			// light_tag, by which the fixture's maps name their light.
			rename_subgroup(meli_group, "rock", light_tag, data);
		}
		write_landscape("test map", map.submesh_width * map.submesh_height);
		if (!mesh_load_map(write_map(build_map_data(map, landscape)))) return false;
		// The load is tried even without a light, so that its message reaches the log; its failure
		// then counts as success. With a light, false can mean that the map is open but the light
		// was refused, and one test goes on working with the map in just that state.
		return load_mesh_lighting() || !light;
	}

	static std::vector<uint8_t> shading()
	{
		// The collection holds two bitmaps for a submesh, the texture at 2k and the shading at 2k
		// + 1. Taking bitmaps 1, 3, 5 and so on and joining them puts the shading of submesh k at
		// byte k * 65536 of the result.
		mesh_landscape landscape;
		EXPECT_TRUE(mesh_landscape_read(&landscape));
		std::vector<uint8_t> pixels;
		for (size_t bitmap = 1; bitmap * 65536 < landscape.bitmaps.size(); bitmap += 2)
		{
			pixels.insert(pixels.end(), landscape.bitmaps.begin() + bitmap * 65536, landscape.bitmaps.begin() + (bitmap + 1) * 65536);
		}
		return pixels;
	}

	static std::vector<uint8_t> collection_bytes()
	{
		// Reads the whole tag rather than the shading alone, so a comparison of two results also
		// catches a change in the textures, the colour table or the protection flags.
		int32_t tag_index = tag_file_find(collection_group, mesh_get_header()->landscape_collection);
		tag_info info;
		EXPECT_TRUE(tag_file_get_info(tag_index, &info));
		std::vector<uint8_t> data(static_cast<size_t>(info.size));
		EXPECT_TRUE(tag_file_read(tag_index, 0, info.size, data.data()));
		return data;
	}

	static shadow_result run(int16_t mode, int32_t column = SHADOW_WHOLE_MAP, int32_t row = SHADOW_WHOLE_MAP, bool unprotect = false)
	{
		// No progress callback and as many cores as there are. A refusal is recorded as a test
		// failure with its message, yet the function still returns, so callers can compare the
		// counts in the result without checking anything first.
		shadow_request request = {mode, column, row, unprotect, SHADOW_ALL_CORES, nullptr};
		shadow_result result = {};
		std::string error;
		EXPECT_TRUE(shadow_apply_to_map(&request, &result, &error)) << error;
		return result;
	}

	// Pixel (c, r) of submesh k of the shading.
	static uint8_t pixel(const std::vector<uint8_t> &pixels, int32_t k, int32_t c, int32_t r)
	{
		// Rows follow each other without padding: pixel (4, 2) of submesh 1 is at 65536 + 2 * 256
		// + 4 = 66052.
		return pixels[static_cast<size_t>(k) * 65536 + static_cast<size_t>(r) * 256 + c];
	}
};

// The light ---------------------------------------------------------------------------------------

TEST(mesh_lighting_prepare, refuses_lights_it_cannot_use)
{
	struct row
	{
		const char *name;
		void (*patch)(mesh_lighting_definition *);
		const char *message;
	};
	// Each row spoils one thing in an otherwise good light and names a piece of the message it
	// must bring. The lambdas capture nothing, which lets them turn into plain function pointers.
	// The rows without a spread are refused because the afternoon light has radius 2; with radius
	// 0 a sigma of 0 is accepted, as the next test shows.
	const row rows[] = {
		{"light along the ground", [](mesh_lighting_definition *l) { l->light_direction[2] = 0; }, "does not fall toward the ground"},
		{"light pointing up", [](mesh_lighting_definition *l) { l->light_direction[2] = 0x8000; }, "does not fall toward the ground"},
		{"no direction", [](mesh_lighting_definition *l) { l->light_direction[0] = l->light_direction[1] = l->light_direction[2] = 0; }, "no direction"},
		{"maximum above one", [](mesh_lighting_definition *l) { l->maximum_total_light_intensity = 0x10001; }, "maximum total intensity"},
		{"negative ray", [](mesh_lighting_definition *l) { l->shadow_ray_steps = -1; }, "negative number of steps"},
		{"negative radius", [](mesh_lighting_definition *l) { l->blur_radius = -1; }, "blur radius"},
		{"radius too wide", [](mesh_lighting_definition *l) { l->blur_radius = 65; }, "blur radius"},
		{"no spread", [](mesh_lighting_definition *l) { l->blur_sigma = 0; }, "positive sigma"},
		{"spread not a number", [](mesh_lighting_definition *l) { l->blur_sigma = NAN; }, "positive sigma"},
	};
	for (const row &case_row : rows)
	{
		SCOPED_TRACE(case_row.name);
		// Built anew for each row, so that one row's damage does not carry over and hide the
		// message of the next.
		mesh_lighting_definition light = afternoon_light();
		case_row.patch(&light);
		mesh_lighting prepared;
		std::string error;
		EXPECT_FALSE(mesh_lighting_prepare(&light, &prepared, &error));
		EXPECT_NE(error.find(case_row.message), std::string::npos) << error;
	}
}

TEST(mesh_lighting_prepare, normalizes_the_direction_and_builds_a_kernel_that_sums_to_one)
{
	mesh_lighting_definition light = afternoon_light();
	light.light_direction[0] *= 3; // any length
	light.light_direction[1] *= 3;
	light.light_direction[2] *= 3;
	mesh_lighting prepared;
	std::string error;
	ASSERT_TRUE(mesh_lighting_prepare(&light, &prepared, &error)) << error;
	double length = std::sqrt(std::pow(prepared.light_direction[0], 2.0) + std::pow(prepared.light_direction[1], 2.0) + std::pow(prepared.light_direction[2], 2.0));
	// The tripled direction is 2.625 long, or 172032 units. After normalizing it must be one,
	// 65536, with 64 units (about 0.1 percent) left for rounding the three parts to integers.
	EXPECT_NEAR(length, 65536.0, 64.0);
	EXPECT_LT(prepared.light_direction[2], 0);
	// Radius 2 gives a square of 2 * 2 + 1 = 5 factors a side, stored row by row. Index 12 is the
	// centre, 7 the factor above it and 2 the one above that; 0 and 24 are opposite corners, and 1
	// and 5 mirror each other across the diagonal.
	ASSERT_EQ(prepared.factors.size(), 25u);
	int64_t sum = 0;
	for (int32_t factor : prepared.factors) sum += factor;
	// The sum has to be exact although each factor is rounded. Factors that add up to less than
	// one would darken an evenly lit area a little, and the flat map at noon could miss 255.
	EXPECT_EQ(sum, 65536);
	EXPECT_EQ(prepared.factors[0], prepared.factors[24]); // symmetric
	EXPECT_EQ(prepared.factors[1], prepared.factors[5]);
	EXPECT_GT(prepared.factors[12], prepared.factors[7]); // the centre weighs most
	EXPECT_GT(prepared.factors[7], prepared.factors[2]);

	light.blur_radius = 0;
	light.blur_sigma = 0; // no spread is needed without a kernel
	ASSERT_TRUE(mesh_lighting_prepare(&light, &prepared, &error)) << error;
	// Radius 0 leaves a single factor of full weight, so smoothing gives back the pixel it reads.
	EXPECT_EQ(prepared.factors, std::vector<int32_t>{65536});
}

TEST_F(shadow_editor_test, a_map_without_its_light_is_refused_with_a_message_and_nothing_changes)
{
	ASSERT_TRUE(open(flat_map(1, 1), nullptr));
	EXPECT_FALSE(load_mesh_lighting());
	EXPECT_TRUE(log_has(MESH_LIGHTING_MISSING));
	std::vector<uint8_t> before = collection_bytes();
	for (int16_t mode : {_shadow_mode_standard_light, _shadow_mode_mesh_shaders, _shadow_mode_model_shaders})
	{
		shadow_request request = {mode, SHADOW_WHOLE_MAP, SHADOW_WHOLE_MAP, false, SHADOW_ALL_CORES, nullptr};
		shadow_result result;
		std::string error;
		EXPECT_FALSE(shadow_apply_to_map(&request, &result, &error));
		EXPECT_NE(error.find("no mesh lighting definition"), std::string::npos) << error;
		EXPECT_EQ(result.changed, 0);
	}
	EXPECT_EQ(collection_bytes(), before);
	// "Нет теней" needs no light.
	EXPECT_EQ(run(_shadow_mode_none).changed, 1);
	// The fill with 255 is the one mode that works without a light, and it counts its submesh as
	// changed like the others.
	EXPECT_EQ(shading(), std::vector<uint8_t>(65536, 255));
}

TEST_F(shadow_editor_test, a_light_that_does_not_fall_is_refused_at_open_and_by_every_command)
{
	mesh_lighting_definition light = afternoon_light();
	light.light_direction[2] = 0;
	// open() fails at its last step, after the map itself was loaded. That is why the header, the
	// collection and the command can still be used below.
	EXPECT_FALSE(open(flat_map(1, 1), &light));
	std::string why_not;
	EXPECT_EQ(mesh_lighting_get(&why_not), nullptr);
	EXPECT_NE(why_not.find("does not fall toward the ground"), std::string::npos) << why_not;
	std::vector<uint8_t> before = collection_bytes();
	shadow_request request = {_shadow_mode_mesh_shaders, SHADOW_WHOLE_MAP, SHADOW_WHOLE_MAP, false, SHADOW_ALL_CORES, nullptr};
	shadow_result result;
	std::string error;
	EXPECT_FALSE(shadow_apply_to_map(&request, &result, &error));
	// Compared whole: the command must pass on the very reason that mesh_lighting_get gives, not a
	// wording of its own.
	EXPECT_EQ(error, why_not);
	EXPECT_EQ(collection_bytes(), before);
}

// The modes' edge cases -----------------------------------------------------------------------------

TEST_F(shadow_editor_test, a_flat_map_under_a_light_straight_down_is_fully_lit_in_every_mode_edges_included)
{
	// Radius 2 matters here because the smoothing of an edge pixel reaches past the map; counting
	// the outside as dark would show as a darker rim. Radius 0 shows the bare light for
	// comparison.
	for (int16_t radius : {0, 2})
	{
		SCOPED_TRACE(radius);
		mesh_lighting_definition light = noon_light();
		light.blur_radius = radius;
		ASSERT_TRUE(open(flat_map(2, 1), &light));
		for (int16_t mode : {_shadow_mode_standard_light, _shadow_mode_mesh_shaders, _shadow_mode_model_shaders})
		{
			SCOPED_TRACE(mode);
			run(_shadow_mode_none);
			mesh_landscape landscape;
			ASSERT_TRUE(mesh_landscape_read(&landscape));
			// Both submeshes count as changed although the fill before has already set them to
			// 255. The count tells how many submeshes were lit, not how many got different pixels.
			EXPECT_EQ(run(mode).changed, 2);
			EXPECT_EQ(shading(), std::vector<uint8_t>(2 * 65536, 255));
		}
		// The next radius needs a fresh start: the stored tags are opened anew and the light's
		// per-map state is dropped, so that open() loads the new light and not the one from this
		// round.
		reopen();
		mesh_lighting_definitions_dispose_map();
		mesh_lighting_definitions_new_map();
	}
}

TEST_F(shadow_editor_test, no_ray_steps_make_the_mesh_shaders_standard_light)
{
	mesh_lighting_definition light = afternoon_light();
	// With zero steps a ray meets nothing on its way to the light, so the self-shadowing has no
	// effect and the pixels must equal those of standard light exactly.
	light.shadow_ray_steps = 0;
	ASSERT_TRUE(open(map_fixture{2, 2}, &light));
	run(_shadow_mode_standard_light);
	std::vector<uint8_t> standard = shading();
	run(_shadow_mode_mesh_shaders);
	EXPECT_EQ(shading(), standard);
}

TEST_F(shadow_editor_test, a_ridge_darkens_the_valley_beyond_it_only_with_the_mesh_shaders)
{
	// The light travels toward −x, low: the ray of a point west of the ridge
	// runs east into it.
	mesh_lighting_definition light = afternoon_light();
	// Seen from the ground the ray runs toward +x and climbs 0x8000 for each 0xC000, two units up
	// for three along. From the middle of cell 12 the ridge is 3.5 cells or 1792 units away, where
	// the ray is about 1195 high, well below the ridge's 3000.
	light.light_direction[0] = -0xC000;
	light.light_direction[1] = 0;
	light.light_direction[2] = -0x8000;
	ASSERT_TRUE(open(ridge_map(), &light));
	run(_shadow_mode_standard_light);
	std::vector<uint8_t> standard = shading();
	run(_shadow_mode_mesh_shaders);
	std::vector<uint8_t> mesh = shading();
	// Cell 12, a flat floor four cells west of the ridge, row 16.
	int32_t valley = 12 * 8 + 4, lit = 24 * 8 + 4, r = 128;
	// The shadow must be more than 20 grey levels darker, not just different. The sum is made in
	// int, so it does not wrap at 256.
	EXPECT_LT(pixel(mesh, 0, valley, r) + 20, pixel(standard, 0, valley, r));
	EXPECT_EQ(pixel(mesh, 0, lit, r), pixel(standard, 0, lit, r)); // east of the ridge nothing is in the way
	// The valley floor and the flat ground east of it are alike in standard light.
	EXPECT_EQ(pixel(standard, 0, valley, r), pixel(standard, 0, lit, r));
}

TEST_F(shadow_editor_test, a_cell_covered_by_a_model_or_a_model_in_the_light_takes_the_model_shadow_light_only_with_model_shaders)
{
	mesh_lighting_definition light = noon_light();
	light.blur_radius = 0;
	light.ambient_light = 0x1000;
	light.model_shadow_light = 0x3000;
	ASSERT_TRUE(open(flat_map(1, 1), &light));
	// Set on the loaded mesh, after open(), since the flag has to be there when shadow_apply runs.
	mesh_get_cell(3, 5)->flags |= FLAG(_cell_model_covered_bit);
	// Ambient and model shadow light add up to 0x4000, a quarter. A quarter of 255 is 63.75, and
	// the shift cuts it to 63.
	const uint8_t shadowed = static_cast<uint8_t>(((0x3000 + 0x1000) * 255) >> 16);

	// A horizontal triangle 1000 units up over the corner x, y < 2048.
	shadow_caster caster = {{0, 0, 1000}, {2048, 2048, 1000}, {0, 0, 1000, 2048, 0, 1000, 0, 2048, 1000}};
	std::string why_not, error;
	const mesh_lighting *lighting = mesh_lighting_get(&why_not);
	ASSERT_NE(lighting, nullptr) << why_not;
	for (int16_t mode : {_shadow_mode_mesh_shaders, _shadow_mode_model_shaders})
	{
		SCOPED_TRACE(mode);
		mesh_landscape landscape;
		ASSERT_TRUE(mesh_landscape_read(&landscape));
		// Calls shadow_apply directly with a caster of the test's own and the landscape just read,
		// on one core. This leaves out looking up the map's models and writing the collection.
		shadow_request request = {mode, SHADOW_WHOLE_MAP, SHADOW_WHOLE_MAP, false, 1, nullptr};
		shadow_result result;
		ASSERT_TRUE(shadow_apply(lighting, &request, {caster}, &landscape, &result, &error)) << error;
		const uint8_t *pixels = &landscape.bitmaps[65536];
		bool model = mode == _shadow_mode_model_shaders;
		// The middle of cell (3, 5) is pixel (28, 44), or 1792 and 2816 in world units. Their sum
		// is above 2048, so the triangle does not cover it and the flag alone darkens it. Pixel
		// (10, 10) is at 640, 640, below the triangle and in a cell without the flag, so there the
		// caster alone does it.
		EXPECT_EQ(pixels[(5 * 8 + 4) * 256 + 3 * 8 + 4], model ? shadowed : 255); // the covered cell
		EXPECT_EQ(pixels[10 * 256 + 10], model ? shadowed : 255);                 // under the triangle
		EXPECT_EQ(pixels[10 * 256 + 200], 255);                                    // beside it
		EXPECT_EQ(pixels[200 * 256 + 10], 255);
	}
}

// Smoothing ---------------------------------------------------------------------------------------

TEST_F(shadow_editor_test, smoothing_reads_across_submesh_borders_and_r_0_changes_nothing)
{
	for (int16_t radius : {0, 2})
	{
		SCOPED_TRACE(radius);
		mesh_lighting_definition light = afternoon_light();
		light.blur_radius = radius;
		ASSERT_TRUE(open(map_fixture{2, 1}, &light));
		run(_shadow_mode_mesh_shaders);
		std::vector<uint8_t> whole = shading();
		// Lighting submesh 0 alone beside a fully lit neighbour.
		run(_shadow_mode_none);
		EXPECT_EQ(run(_shadow_mode_mesh_shaders, 0, 0).changed, 1);
		std::vector<uint8_t> alone = shading();
		// Submesh 0 is lit from the same mesh in both runs; what differs is the neighbour's
		// shading, which smoothing reads. With radius 2 just columns 254 and 255 reach into it, so
		// a difference is allowed there and nowhere else. With radius 0 no column counts as
		// border.
		int32_t differing_interior = 0, differing_border = 0;
		for (int32_t r = 0; r < 256; r++)
		for (int32_t c = 0; c < 256; c++)
		{
			bool differs = pixel(alone, 0, c, r) != pixel(whole, 0, c, r);
			(c >= 256 - radius ? differing_border : differing_interior) += differs;
		}
		EXPECT_EQ(differing_interior, 0);
		if (radius == 0) EXPECT_EQ(differing_border, 0);
		else EXPECT_GT(differing_border, 0);
		EXPECT_EQ(std::vector<uint8_t>(alone.begin() + 65536, alone.end()), std::vector<uint8_t>(65536, 255)); // the neighbour is untouched
		reopen();
		mesh_lighting_definitions_dispose_map();
		mesh_lighting_definitions_new_map();
	}
}

// Protection -------------------------------------------------------------------------------------------

TEST_F(shadow_editor_test, a_protected_submesh_keeps_its_pixels_through_every_command_and_its_neighbours_smoothing)
{
	ASSERT_TRUE(open(map_fixture{2, 2}, &afternoon));
	std::string error;
	ASSERT_TRUE(shadow_toggle_submesh_protection(1, 0, &error)) << error;
	EXPECT_TRUE(shadow_submesh_is_protected(1, 0));
	EXPECT_FALSE(shadow_submesh_is_protected(0, 0));
	std::vector<uint8_t> before = shading();
	// Column 1, row 0 of a map two submeshes wide is submesh 1, so its shading is the second block
	// of 65536 bytes.
	std::vector<uint8_t> kept(before.begin() + 65536, before.begin() + 2 * 65536);
	for (int16_t mode : {_shadow_mode_none, _shadow_mode_standard_light, _shadow_mode_mesh_shaders, _shadow_mode_model_shaders})
	{
		SCOPED_TRACE(mode);
		shadow_result result = run(mode);
		EXPECT_EQ(result.changed, 3);
		EXPECT_EQ(result.protected_skipped, 1);
		std::vector<uint8_t> after = shading();
		EXPECT_EQ(std::vector<uint8_t>(after.begin() + 65536, after.begin() + 2 * 65536), kept);
		// Naming the protected submesh directly is no error: the command succeeds, changes nothing
		// and reports one skipped.
		result = run(mode, 1, 0);
		EXPECT_EQ(result.changed, 0);
		EXPECT_EQ(result.protected_skipped, 1);
		EXPECT_EQ(shading(), after);
	}
	EXPECT_TRUE(shadow_submesh_is_protected(1, 0));
	// Unprotecting first lights it too, in the same write.
	shadow_result result = run(_shadow_mode_standard_light, SHADOW_WHOLE_MAP, SHADOW_WHOLE_MAP, true);
	EXPECT_EQ(result.unprotected, 1);
	EXPECT_EQ(result.changed, 4);
	EXPECT_FALSE(shadow_submesh_is_protected(1, 0));
	std::vector<uint8_t> after = shading();
	// The counts alone would not prove the write. The pixels must differ from those kept so far,
	// which shows that the submesh was lit after its flag was cleared.
	EXPECT_NE(std::vector<uint8_t>(after.begin() + 65536, after.begin() + 2 * 65536), kept);
	// A second toggle unprotects; a submesh outside the map is refused.
	ASSERT_TRUE(shadow_toggle_submesh_protection(0, 1, &error));
	ASSERT_TRUE(shadow_toggle_submesh_protection(0, 1, &error));
	EXPECT_FALSE(shadow_submesh_is_protected(0, 1));
	EXPECT_FALSE(shadow_toggle_submesh_protection(2, 0, &error));
}

TEST_F(shadow_editor_test, a_write_that_fails_leaves_the_collection_as_it_was)
{
	ASSERT_TRUE(open(map_fixture{2, 2}, &afternoon));
	std::vector<uint8_t> before = collection_bytes();
	// The four submeshes have eight bitmaps of 65536 bytes, 524288 in all, so a write that stops
	// at 100000 has begun but cannot finish. The request also asks to unprotect, so the flags must
	// survive as well as the pixels.
	platform_fail_writes_after(100000);
	for (int16_t mode : {_shadow_mode_none, _shadow_mode_mesh_shaders})
	{
		shadow_request request = {mode, SHADOW_WHOLE_MAP, SHADOW_WHOLE_MAP, true, SHADOW_ALL_CORES, nullptr};
		shadow_result result;
		std::string error;
		EXPECT_FALSE(shadow_apply_to_map(&request, &result, &error));
		EXPECT_NE(error.find("as it was"), std::string::npos) << error;
		EXPECT_EQ(result.changed, 0);
	}
	// Lifts the limit before anything else needs to write, the fixtures of later tests included.
	platform_fail_writes_after(NONE);
	EXPECT_EQ(collection_bytes(), before);
}

TEST_F(shadow_editor_test, a_submesh_outside_the_map_is_refused)
{
	ASSERT_TRUE(open(map_fixture{2, 2}, &afternoon));
	std::vector<uint8_t> before = collection_bytes();
	for (auto place : {std::pair{2, 0}, std::pair{0, 2}, std::pair{-1, 0}})
	{
		shadow_request request = {_shadow_mode_standard_light, place.first, place.second, false, SHADOW_ALL_CORES, nullptr};
		shadow_result result;
		std::string error;
		EXPECT_FALSE(shadow_apply_to_map(&request, &result, &error));
		EXPECT_NE(error.find("has no submesh"), std::string::npos) << error;
	}
	EXPECT_EQ(collection_bytes(), before);
}

TEST_F(shadow_editor_test, the_submesh_menu_checks_protection_greys_the_light_of_a_protected_submesh_and_runs_its_items)
{
	ASSERT_TRUE(open(map_fixture{2, 2}, &afternoon));
	shadow_popup_item items[NUMBER_OF_SHADOW_POPUP_ITEMS];
	shadow_tool_popup_items(1, 1, items);
	for (const shadow_popup_item &item : items)
	{
		EXPECT_TRUE(item.enabled) << item.command;
		EXPECT_FALSE(item.checked) << item.command;
	}
	EXPECT_TRUE(shadow_tool_popup_run(_command_submesh_protected, 1, 1));
	EXPECT_TRUE(shadow_submesh_is_protected(1, 1));
	shadow_tool_popup_items(1, 1, items);
	for (const shadow_popup_item &item : items)
	{
		// Relies on the lighting commands having consecutive numbers from no_shadows to
		// add_model_shaders. A new command placed between them would be expected to turn grey too.
		bool lighting = item.command >= _command_submesh_no_shadows && item.command <= _command_submesh_add_model_shaders;
		EXPECT_EQ(item.enabled, !lighting) << item.command;
		EXPECT_EQ(item.checked, item.command == _command_submesh_protected) << item.command;
	}
	std::vector<uint8_t> before = shading();
	// The run function checks protection itself and does not depend on the menu having greyed the
	// item.
	EXPECT_FALSE(shadow_tool_popup_run(_command_submesh_standard_light, 1, 1)); // greyed
	EXPECT_EQ(shading(), before);
	EXPECT_FALSE(shadow_tool_popup_run(32799, 1, 1));                          // not of this menu
	// On another submesh the items work: "Нет теней" fills only it.
	EXPECT_TRUE(shadow_tool_popup_run(_command_submesh_no_shadows, 0, 1));
	std::vector<uint8_t> after = shading();
	// Column 0, row 1 is submesh 2, the third block of the shading. The two comparisons below
	// cover submeshes 0 and 1 before it and submesh 3 after it.
	EXPECT_EQ(std::vector<uint8_t>(after.begin() + 2 * 65536, after.begin() + 3 * 65536), std::vector<uint8_t>(65536, 255));
	EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 2 * 65536), std::vector<uint8_t>(before.begin(), before.begin() + 2 * 65536));
	EXPECT_EQ(std::vector<uint8_t>(after.begin() + 3 * 65536, after.end()), std::vector<uint8_t>(before.begin() + 3 * 65536, before.end()));
}

// A geometry tag's data in disk order: one triangle over three vertices.
std::vector<uint8_t> geometry_data(int16_t third_vertex = 2)
{
	geometry_definition record = {};
	record.vertex_count = 3;
	// Offsets count from the start of the data: the vertices follow the record at once, and the
	// triangles follow the three vertices. The bytes appended below must come in that order.
	record.vertices_offset = sizeof(geometry_definition);
	record.triangle_count = 1;
	record.triangles_offset = sizeof(geometry_definition) + 3 * GEOMETRY_VERTEX_SIZE;
	byte_swap_data("geometry", &record, sizeof(record), 1, geometry_definition_codes);
	std::vector<uint8_t> data(reinterpret_cast<uint8_t *>(&record), reinterpret_cast<uint8_t *>(&record) + sizeof(record));
	// Writes the most significant byte first, as on disk: put(512, 4) appends 0, 0, 2, 0. A
	// negative value keeps its two's complement bytes.
	auto put = [&](int64_t value, int bytes) {
		for (int index = bytes - 1; index >= 0; index--) data.push_back(static_cast<uint8_t>(value >> (8 * index)));
	};
	for (int32_t value : {0, 0, 100, 512, 0, 100, 0, -512, 300}) put(value, 4);
	for (int16_t vertex : {int16_t(0), int16_t(1), third_vertex}) put(vertex, 2);
	return data;
}

TEST(shadow_geometry, reads_the_triangles_and_refuses_damaged_data)
{
	std::vector<float> triangles;
	std::vector<uint8_t> data = geometry_data();
	ASSERT_TRUE(shadow_geometry_triangles(data.data(), static_cast<int32_t>(data.size()), &triangles));
	EXPECT_EQ(triangles, (std::vector<float>{0, 0, 100, 512, 0, 100, 0, -512, 300}));
	struct row
	{
		const char *name;
		std::vector<uint8_t> data;
	};
	// Without its last byte the data ends in the middle of the third vertex index, which tests the
	// bound on the triangles to the byte.
	std::vector<uint8_t> short_by_one = data;
	short_by_one.pop_back();
	const row rows[] = {
		{"a vertex index past the vertices", geometry_data(3)},
		{"a negative vertex index", geometry_data(-1)},
		{"triangles past the end", short_by_one},
		{"shorter than the record", std::vector<uint8_t>(data.begin(), data.begin() + 100)},
	};
	for (const row &c : rows)
	{
		SCOPED_TRACE(c.name);
		// Filled with leftovers first, so the check below proves that a refusal clears the list
		// instead of leaving old triangles for the caller to use.
		triangles.assign(3, 1.0f);
		EXPECT_FALSE(shadow_geometry_triangles(c.data.data(), static_cast<int32_t>(c.data.size()), &triangles));
		EXPECT_TRUE(triangles.empty());
	}
}

// Threads and golden pictures --------------------------------------------------------------------------

TEST_F(shadow_editor_test, every_core_gives_the_pixels_of_one)
{
	ASSERT_TRUE(open(map_fixture{2, 2}, &afternoon));
	std::string why_not, error;
	const mesh_lighting *lighting = mesh_lighting_get(&why_not);
	ASSERT_NE(lighting, nullptr) << why_not;
	// The first two triples are the lowest and highest corner of the box around the triangle, and
	// they match the nine coordinates after them. The triangle is tilted, from height 0 at one
	// vertex to 3000 at the other two.
	shadow_caster caster = {{3000, 3000, 0}, {9000, 9000, 3000}, {3000, 3000, 0, 9000, 3000, 3000, 3000, 9000, 3000}};
	for (int16_t mode : {_shadow_mode_standard_light, _shadow_mode_mesh_shaders, _shadow_mode_model_shaders})
	{
		SCOPED_TRACE(mode);
		std::vector<uint8_t> results[2];
		int32_t counts[2] = {1, 4};
		for (int index = 0; index < 2; index++)
		{
			mesh_landscape landscape;
			ASSERT_TRUE(mesh_landscape_read(&landscape));
			int32_t steps = 0;
			shadow_progress progress = {[](void *context, int32_t, int32_t) { ++*static_cast<int32_t *>(context); }, &steps};
			shadow_request request = {mode, SHADOW_WHOLE_MAP, SHADOW_WHOLE_MAP, false, counts[index], &progress};
			shadow_result result;
			ASSERT_TRUE(shadow_apply(lighting, &request, {caster}, &landscape, &result, &error)) << error;
			EXPECT_GE(steps, 1);
			// Keeps the whole bitmaps, textures included, so the comparison also shows that the
			// number of cores does not affect the other layer.
			results[index] = landscape.bitmaps;
		}
		EXPECT_TRUE(results[0] == results[1]);
	}
}

TEST_F(shadow_editor_test, golden_shading_of_a_small_map_per_mode)
{
	// CRC-32 of each shading bitmap (submeshes 0..3) of the 2 × 2 pattern
	// map under the afternoon light; a change in the arithmetic shows here.
	struct golden
	{
		int16_t mode;
		uint32_t crcs[4];
	};
	// The row without shadows has one value four times because each bitmap is filled with 255. The
	// other rows depend on the afternoon light, the pattern cells and the covered cells set below,
	// so changing any of these calls for new values.
	const golden table[] = {
		{_shadow_mode_none, {0x215481b1, 0x215481b1, 0x215481b1, 0x215481b1}},
		{_shadow_mode_standard_light, {0xf3b292f8, 0xa9d9b6d6, 0x1d6249c8, 0x9da98c1a}},
		{_shadow_mode_mesh_shaders, {0x82162970, 0x9ef55841, 0x30a79859, 0x3012fabd}},
		{_shadow_mode_model_shaders, {0x7527fa7f, 0x5e1f3044, 0x0759d664, 0x26045a8f}},
	};
	ASSERT_TRUE(open(map_fixture{2, 2}, &afternoon));
	// Some cells covered by a model, so that the model mode differs.
	for (int32_t j = 40; j < 44; j++)
	for (int32_t i = 10; i < 14; i++) mesh_get_cell(i, j)->flags |= FLAG(_cell_model_covered_bit);
	for (const golden &row : table)
	{
		SCOPED_TRACE(shadow_mode_word(row.mode));
		run(row.mode);
		std::vector<uint8_t> pixels = shading();
		for (int32_t k = 0; k < 4; k++)
		{
			uint32_t crc;
			crc_begin(&crc);
			crc_update(&crc, &pixels[static_cast<size_t>(k) * 65536], 65536);
			// A mismatch prints the new value in hex, in the form the table uses, so a wanted
			// change in the arithmetic can be copied from the output.
			EXPECT_EQ(crc, row.crcs[k]) << "submesh " << k << std::hex << " crc 0x" << crc;
		}
	}
}

} // namespace
