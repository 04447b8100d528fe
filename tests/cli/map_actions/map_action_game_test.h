// map_action_game_test.h: the fixture the map actions tests share: one game
// on the small sample map for a whole suite (its markers, tags and templates
// are the sample data's), and every test starting with no actions and the
// templates read afresh; with helpers that build actions directly.
#pragma once

#include "../cli_test_support.h"

#include "map_action_templates.h"

#include "map_actions/map_actions.h"
#include "markers.h"

#include <gtest/gtest.h>

#include <vector>

#define CODE(text) static_cast<int32_t>(FOUR_CHARACTER_CODE((text)[0], (text)[1], (text)[2], (text)[3]))

class map_action_game_test : public small_sample_game_test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(started);
		map_action_templates_new_map();
		ASSERT_TRUE(map_actions_load(nullptr, 0, 0));
	}

	// A new action at the end, named and typed when they are given.
	static int16_t action(const char *name, const char *type)
	{
		int16_t index = map_action_new(NONE);
		EXPECT_NE(index, NONE);
		if (name)
		{
			EXPECT_TRUE(map_action_set_name(index, name));
		}
		if (type)
		{
			EXPECT_TRUE(map_action_set_type_text(index, type));
		}
		return index;
	}

	template <typename element_type>
	static void parameter(int16_t index, const char *field, int16_t type, const std::vector<element_type> &elements)
	{
		int16_t count = static_cast<int16_t>(elements.size() * sizeof(element_type) / get_parameter_definition(type)->size);
		EXPECT_NE(map_action_find_or_add_parameter(index, CODE(field), type, count, elements.data()), NONE);
	}

	// The first marker of the type on the map, NONE when it has none.
	static const marker_data *first_marker_of(int16_t type)
	{
		marker_iterator iterator;
		marker_iterator_new(&iterator, type, NONE, NONE);
		return marker_iterator_next(&iterator);
	}
	static int16_t first_marker(int16_t type)
	{
		const marker_data *marker = first_marker_of(type);
		return marker ? marker->identifier : static_cast<int16_t>(NONE);
	}
};
