// wind.cpp: the map's wind.
#include "wind.h"

#include "objects.h"
#include "world_definitions.h"

// Keeps the map's single wind: its definition, its current speed and a countdown to the next
// change. wind_new_map picks the definition and starts at its minimum speed, and wind_update then
// draws a new speed each time the countdown runs out. Direction is read from the definition on
// each call, while speed is state held here.
struct wind_globals
{
	definition_globals definitions;
	int16_t definition_index; // NONE: calm
	int32_t speed;
	int32_t ticks_to_change;
};

static wind_globals wind_module = {
	{"wind", WIND_DEFINITION_GROUP_TAG, 1, MAXIMUM_WIND_DEFINITIONS, sizeof(wind_definition), nullptr, nullptr, nullptr, 0,
		wind_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr},
	NONE,
	0,
	0,
};

// Returns null on a calm map, because definitions_loaded rejects the index NONE.
static const wind_definition *current_wind(void)
{
	return static_cast<const wind_definition *>(definitions_loaded(&wind_module.definitions, wind_module.definition_index));
}

void wind_start(void)
{
	definitions_start(&wind_module.definitions);
}

bool wind_new_map(tag wind_subgroup_tag)
{
	definitions_new_map(&wind_module.definitions);
	wind_module.definition_index = NONE;
	wind_module.speed = 0;
	// With the countdown at 0, the first update with positive ticks draws a speed at once.
	wind_module.ticks_to_change = 0;
	if (wind_subgroup_tag == static_cast<tag>(NONE)) return true;

	int16_t index = definitions_get(&wind_module.definitions, wind_subgroup_tag);
	if (index == NONE)
	{
		RECORD_ERROR(_error_data_missing, "wind definition missing.");
		return false;
	}
	// Has to be set before current_wind is called, which looks the definition up through this
	// index.
	wind_module.definition_index = index;
	wind_module.speed = current_wind()->minimum_speed;
	return true;
}

void wind_dispose_map(void)
{
	definitions_dispose_map(&wind_module.definitions);
	wind_module.definition_index = NONE;
	wind_module.speed = 0;
}

void wind_update(int32_t ticks)
{
	const wind_definition *wind = current_wind();
	if (!wind || ticks <= 0) return;
	wind_module.ticks_to_change -= ticks;
	if (wind_module.ticks_to_change > 0) return;
	// A period of zero or less becomes 1, so the speed changes on every update.
	wind_module.ticks_to_change = wind->change_period > 0 ? wind->change_period : 1;
	// Widened to 64 bits so that neither this subtraction nor the product below overflows.
	int64_t range = static_cast<int64_t>(wind->maximum_speed) - wind->minimum_speed;
	// Scales the draw by range / 65536. With speeds 2000 to 3000, a draw of 32768 adds 32768 *
	// 1000 >> 16 = 500 and gives 2500.
	wind_module.speed = range > 0 ? static_cast<int32_t>(wind->minimum_speed + (static_cast<int64_t>(world_random()) * range >> 16))
		: wind->minimum_speed;
}

angle wind_direction(void)
{
	const wind_definition *wind = current_wind();
	return wind ? wind->direction : 0;
}

int32_t wind_speed(void)
{
	return wind_module.speed;
}
