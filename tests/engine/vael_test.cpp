// vael_test.cpp: the engine start order, the start and disposal of a game,
// and the definition groups the engine's modules register.
#include "world/world_test_support.h"

#include "observer.h"
#include "render/interface.h"
#include "render/mesh_lighting_definitions.h"
#include "render/render.h"
#include "sound/sound.h"
#include "string_lists.h"
#include "world/objects.h"
#include "world/wind.h"

#include <gtest/gtest.h>

namespace
{

// The tests start the engine with chosen fixture tags and check what the stages leave behind:
// registered definition groups, game state, random seed, renderer, observer and wind. The builders
// below fill a blank record, convert it to disk bytes through the record's byte swap codes and
// wrap the result as a tag. A test hands start_engine just the tags it wants present, so leaving
// one out drives a failure path. Outcomes are read from return values, from the modules' getters
// and from counts of log text.
#define GROUP(a, b, c, d) FOUR_CHARACTER_CODE(a, b, c, d)

const tag interface_group = GROUP('i', 'n', 't', 'e');
const tag observer_group = GROUP('o', 'b', 'p', 'c');
const tag wind_group = GROUP('w', 'i', 'n', 'd');

fixture_tag interface_tag(void)
{
	interface_definition interface = blank_record<interface_definition>();
	// With NONE in both references the interface names no font and no string list, so a test need
	// not supply those tags as well.
	interface.font = static_cast<tag>(NONE);
	interface.string_list = static_cast<tag>(NONE);
	interface.console_line_count = 8;
	return definition_tag(interface_group, "interface", disk_bytes(interface, interface_definition_codes));
}

fixture_tag observer_tag(void)
{
	observer_physics_constants constants = blank_record<observer_physics_constants>();
	// The axes share the same six values. The 64 among them is what a later test reads back as the
	// zoom axis's positive_deceleration.
	for (observer_axis_constants &axis : constants.axes) axis = {256, 32, 64, 256, 32, 64};
	return definition_tag(observer_group, "observer", disk_bytes(constants, observer_physics_constants_codes));
}

fixture_tag wind_tag(const char *name, int32_t minimum_speed)
{
	wind_definition wind = blank_record<wind_definition>();
	wind.direction = 0x4000;
	wind.minimum_speed = minimum_speed;
	// The maximum is derived so that the range is never reversed for a positive minimum: 0x8000
	// gives 0x8000 to 0x10000. The wind test can therefore tell which end the speed starts from.
	wind.maximum_speed = minimum_speed * 2;
	wind.change_period = 30;
	return definition_tag(wind_group, name, disk_bytes(wind, wind_definition_codes));
}

// Every group the engine's own modules register, as the definitions table
// lists it.
struct group_row
{
	const char *name;
	tag group_tag;
	int32_t version;
	int16_t maximum_count;
	// Bytes in one record. The group's byte swap codes must add up to the same number.
	int16_t size;
};

// The test walks this table and not the registry, so a newly registered group goes unchecked until
// it gets a row. Versions are 1 except for model at 4 and scenery at 2.
const group_row engine_groups[] = {
	{"mesh lighting", GROUP('m', 'e', 'l', 'i'), 1, 1, 64},
	{"artifact", GROUP('a', 'r', 't', 'i'), 1, 256, 168},
	{"font", GROUP('f', 'o', 'n', 't'), 1, 16, 64},
	{"formations", GROUP('f', 'o', 'r', 'm'), 1, 1, 40},
	{"geometry", GROUP('g', 'e', 'o', 'm'), 1, 128, 128},
	{"interface", GROUP('i', 'n', 't', 'e'), 1, 1, 256},
	{"lightning systems", GROUP('l', 'i', 'g', 'h'), 1, 16, 64},
	{"local physics", GROUP('p', 'h', 'y', 's'), 1, 128, 64},
	{"local proj group", GROUP('l', 'p', 'g', 'r'), 1, 128, 128},
	{"local projectile", GROUP('l', 'o', 'p', 'r'), 1, 128, 4},
	{"mesh_effect", GROUP('m', 'e', 'e', 'f'), 1, 32, 36},
	{"model animation", GROUP('a', 'n', 'i', 'm'), 1, 8, 1024},
	{"model", GROUP('m', 'o', 'd', 'e'), 4, 512, 64},
	{"monster", GROUP('m', 'o', 'n', 's'), 1, 256, 1024},
	{"object", GROUP('o', 'b', 'j', 'e'), 1, 256, 64},
	{"observer physics constants", GROUP('o', 'b', 'p', 'c'), 1, 1, 256},
	{"particle system", GROUP('p', 'a', 'r', 't'), 1, 1, 128},
	{"projectile", GROUP('p', 'r', 'o', 'j'), 1, 1024, 256},
	{"projectile group", GROUP('p', 'r', 'g', 'r'), 1, 768, 512},
	{"scenery", GROUP('s', 'c', 'e', 'n'), 2, 96, 128},
	{"string", GROUP('t', 'e', 'x', 't'), 1, 1024, 8},
	{"string list", GROUP('s', 't', 'l', 'i'), 1, 1024, 16},
	{"unit", GROUP('u', 'n', 'i', 't'), 1, 512, 128},
	{"wind", GROUP('w', 'i', 'n', 'd'), 1, 1, 128},
	{"ambient sound", GROUP('a', 'm', 's', 'o'), 1, 64, 64},
	{"sound", GROUP('s', 'o', 'u', 'n'), 1, 270, 64},
	{"sound list", GROUP('s', 'o', 'l', 'i'), 1, 16, 256},
};

class vael_test : public engine_test
{
};

TEST_F(vael_test, every_engine_group_is_registered_as_the_table_lists_it)
{
	start_engine();
	for (const group_row &row : engine_groups)
	{
		SCOPED_TRACE(row.name);
		definition_globals *definitions = definitions_of_group(row.group_tag);
		// A group that is not registered yields null, and the lines below dereference the pointer,
		// so the test has to stop here.
		ASSERT_NE(definitions, nullptr);
		EXPECT_STREQ(definitions->name, row.name);
		EXPECT_EQ(definitions->version, row.version);
		EXPECT_EQ(definitions->maximum_count, row.maximum_count);
		EXPECT_EQ(definitions->size, row.size);
		EXPECT_EQ(definitions->code, DEFINITION_GLOBALS_VERSION_CODE);
		// Only the text module's caches are read by a reader of their own.
		bool text = row.group_tag == STRING_DEFINITION_GROUP_TAG || row.group_tag == STRING_LIST_DEFINITION_GROUP_TAG;
		// Compares two truth values: the codes must be absent for the two text groups and present
		// for the others, so a mismatch in either direction fails.
		EXPECT_EQ(definitions->byte_swapping_data == nullptr, text);
		if (definitions->byte_swapping_data)
		{
			EXPECT_EQ(byte_swap_description_size(row.name, definitions->byte_swapping_data), row.size);
		}
		// Between maps every record is empty.
		EXPECT_EQ(definitions->count, NONE);
	}
}

TEST_F(vael_test, start_leaves_no_game_and_restarts_cleanly)
{
	start_engine();
	ASSERT_NE(vael_game_data(), nullptr);
	EXPECT_EQ(vael_game_data()->state, _game_state_none);
	EXPECT_TRUE(render_map_initialized() == false);
	EXPECT_NE(observer_get(), nullptr);

	vael_dispose();
	EXPECT_EQ(vael_game_data(), nullptr);
	// The second start runs on what start_engine set up, without calling it again. The log counts
	// below cover both starts, so state left over by the disposal would show up as a failed check.
	vael_start();
	ASSERT_NE(vael_game_data(), nullptr);
	EXPECT_EQ(count_containing("not ready for new map"), 0);
	EXPECT_EQ(count_containing("already initialized"), 0);
	// The file layer forgets the volume the tag store named, so naming it again is no failed check.
	EXPECT_EQ(count_containing("assert"), 0);
}

TEST_F(vael_test, games_start_and_dispose_again_and_again_without_leftovers)
{
	start_engine({interface_tag(), observer_tag()});
	new_game_parameters parameters;
	vael_editor_game_parameters(&parameters, GROUP('n', 'o', 'n', 'e'));
	// One round would not reveal a module that was left open. The second and third start each run
	// over whatever the disposal before them left behind.
	for (int round = 0; round < 3; round++)
	{
		SCOPED_TRACE(round);
		// Until a map can be loaded the start stops at the map; every step
		// before it has made its module ready, and the disposal undoes it.
		vael_start_game(&parameters);
		vael_dispose_game();
	}
	// These strings are the texts of failed checks. Counting after the loop covers the three
	// rounds together.
	EXPECT_EQ(count_containing("not ready for new map"), 0);
	EXPECT_EQ(count_containing("data->data && data->count==NONE"), 0);
	EXPECT_EQ(count_containing("definitions->stack_size==0"), 0);
}

TEST_F(vael_test, start_game_copies_the_parameters_and_the_default_seed)
{
	start_engine({interface_tag(), observer_tag()});
	new_game_parameters parameters;
	vael_editor_game_parameters(&parameters, GROUP('n', 'o', 'n', 'e'));
	EXPECT_EQ(parameters.player_count, 2);
	EXPECT_STREQ(parameters.players[0].name, "player 1");
	EXPECT_EQ(parameters.option_flags, 0x000C0000u);

	vael_start_game(&parameters);
	// The start's result is ignored because no map can be loaded yet. The parameters are copied
	// before that point, so the game record can be read all the same.
	game_data_record *game = vael_game_data();
	EXPECT_EQ(game->game_type, 2);
	EXPECT_EQ(game->difficulty_level, 2);
	// The test sets no seed of its own, yet the game record and the world's generator must both
	// end up with 65005.
	EXPECT_EQ(game->random_seed, 65005u);
	EXPECT_EQ(world_random_seed(), 65005u);
	vael_dispose_game();

	parameters.random_seed = 1234;
	// Type 2 passed the check in the first start and 4 is out of range, so the count of 1 below
	// covers both starts. The failed check is logged without ending the start, since the new seed
	// still reaches the world.
	parameters.game_type = 4;
	vael_start_game(&parameters);
	EXPECT_EQ(world_random_seed(), 1234u);
	EXPECT_EQ(count_containing("assert: parameters->game_type >= 0 && parameters->game_type < NUMBER_OF_GAME_TYPES"), 1);
	vael_dispose_game();
}

TEST_F(vael_test, start_game_fails_without_an_interface)
{
	start_engine({observer_tag()});
	new_game_parameters parameters;
	vael_editor_game_parameters(&parameters, GROUP('n', 'o', 'n', 'e'));
	EXPECT_FALSE(vael_start_game(&parameters));
	EXPECT_EQ(count_in_log(error_in("Data Missing", "render/interface", "interface appearance missing.")), 1);
	// Step 4 stops the start before the renderer is made ready.
	EXPECT_FALSE(render_map_initialized());
	// The disposal must cope with a start that stopped early, when later modules were never made
	// ready.
	EXPECT_FALSE(vael_dispose_game());
}

TEST_F(vael_test, the_observer_needs_its_physics_constants)
{
	start_engine();
	EXPECT_FALSE(observer_new_map());
	EXPECT_EQ(count_in_log(error_in("Data Missing", "observer", "observer physics constants missing.")), 1);
	// The map is disposed even though opening it failed, so the disposal has to accept a
	// half-opened observer.
	observer_dispose_map();
	error_consume();
}

TEST_F(vael_test, the_observer_starts_constrained_with_its_constants)
{
	start_engine({observer_tag()});
	ASSERT_TRUE(observer_new_map());
	const observer_data *observer = observer_get();
	// The value 3 means that the two lowest flag bits are set and no others.
	EXPECT_EQ(observer->flags, 3);
	EXPECT_EQ(observer->position.z, OBSERVER_START_HEIGHT);
	EXPECT_EQ(observer->pitch, OBSERVER_START_PITCH);
	ASSERT_NE(observer_get_constants(), nullptr);
	EXPECT_EQ(observer_get_constants()->axes[_observer_axis_zoom].positive_deceleration, 64);
	observer_dispose_map();
	// The constants belong to the map: once it is disposed the getter answers null, so callers
	// have to ask again for the next map.
	EXPECT_EQ(observer_get_constants(), nullptr);
}

TEST_F(vael_test, the_maps_wind)
{
	start_engine({wind_tag("breeze", 0x8000)});
	struct row
	{
		const char *name;
		tag wind;
		bool started;
		int32_t speed;
	};
	// NONE means that the map has no wind, which is a successful start at speed 0. A tag that is
	// named but cannot be found is a failure, also at speed 0. The found wind starts at its
	// minimum, 0x8000, and not at its maximum of 0x10000.
	const row rows[] = {
		{"calm map", static_cast<tag>(NONE), true, 0},
		{"named wind", make_subgroup_tag("breeze"), true, 0x8000},
		{"missing wind", GROUP('g', 'o', 'n', 'e'), false, 0},
	};
	for (const row &case_row : rows)
	{
		SCOPED_TRACE(case_row.name);
		// The message count below is per row, so lines from earlier rows must not be left in the
		// log.
		clear_log_for_next_row();
		EXPECT_EQ(wind_new_map(case_row.wind), case_row.started);
		EXPECT_EQ(wind_speed(), case_row.speed);
		EXPECT_EQ(count_containing("wind definition missing."), case_row.started ? 0 : 1);
		wind_dispose_map();
		error_consume();
	}
}

// The whole start needs a map; once the mesh module loads maps, a sample
// map with these definitions starts here end to end.
TEST_F(vael_test, start_game_reaches_the_map)
{
	start_engine({interface_tag(), observer_tag()});
	new_game_parameters parameters;
	vael_editor_game_parameters(&parameters, GROUP('n', 'o', 'n', 'e'));
	EXPECT_FALSE(vael_start_game(&parameters));
	// Steps 5 and 6 ran: the renderer and the world's arrays are ready.
	EXPECT_TRUE(render_map_initialized());
	world_object_placement placement = {};
	placement.kind = _object_kind_scenery;
	placement.definition_index = NONE;
	placement.collection_reference_index = NONE;
	// Without an open object array this call returns NONE, so a valid index proves that the world
	// was made ready although the start itself returned false.
	EXPECT_NE(world_object_new(&placement), NONE);
	vael_dispose_game();
	EXPECT_FALSE(render_map_initialized());
	// The object placed above is never deleted by hand. The disposal has to empty the world along
	// with the map.
	EXPECT_EQ(world_object_count(), 0);
}

} // namespace
