// drevlund_preferences.h: the editor's preference record "drevlund" (group
// 'pref', version 1, 80 bytes): the tool settings that travel with the
// document. Loaded when a map opens, written back when it closes.
//
// Stored layout (big-endian):
//   offset size meaning
//    0     2    sound source tool flags                     default 7
//    2     2    unit tool flags                             1
//    4     2    scenery tool flags                          1
//    6     2    model tool flags                            3
//    8     2    model animation tool flags                  3
//   10     2    padding                                     0
//   12     4    height painter merge_strokes                1
//   16     2    height painter brush_shape (0 circle, 1 square)   0
//   18     2    height painter height_tool (0 raise, 1 flatten, 2 filter)   0
//   20     2    height painter filter_kind (0 elevation adjustment, 1 absolute
//               elevation, 2 smooth, 3 noise)               0
//   22     2    padding                                     0
//   24     4    height painter radius, float, mesh units    2.5
//   28     4    height painter feather, float               2.5
//   32     12   raise_rate, elevation, filter_effect_rate   1/12, 0, 1.0
//   44     16   filter_parameters: elevation adjustment, absolute elevation,
//               smoothing radius, noise                     1.0, 0, 3.01, 0.6
//   60     4    terrain painter merge_strokes               1
//   64     2    terrain painter brush_shape                 0
//   66     2    padding                                     0
//   68     4    terrain painter radius, float               2.5
//   72     4    lower height of the height-map range, world units   -1536
//   76     4    upper height of the height-map range, world units    1536
#pragma once

#include <cstdint>

enum
{
	DREVLUND_PREFERENCES_SIZE = 80,
	DREVLUND_PREFERENCES_VERSION = 1,
	NUMBER_OF_HEIGHT_FILTER_PARAMETERS = 4,
};

struct drevlund_preferences
{
	int16_t sound_source_tool_flags;
	int16_t unit_tool_flags;
	int16_t scenery_tool_flags;
	int16_t model_tool_flags;
	int16_t model_animation_tool_flags;
	int16_t padding0;

	int32_t height_merge_strokes;
	int16_t height_brush_shape;
	int16_t height_tool;
	int16_t height_filter_kind;
	int16_t padding1;
	float height_radius;
	float height_feather;
	float height_raise_rate;
	float height_elevation;
	float height_filter_effect_rate;
	float height_filter_parameters[NUMBER_OF_HEIGHT_FILTER_PARAMETERS];

	int32_t terrain_merge_strokes;
	int16_t terrain_brush_shape;
	int16_t padding2;
	float terrain_radius;

	int32_t height_map_lower;
	int32_t height_map_upper;
};
static_assert(sizeof(drevlund_preferences) == DREVLUND_PREFERENCES_SIZE, "the stored record is 80 bytes");

// The loaded record (loaded on first call: the stored tag, or the defaults);
// null only for an out-of-memory failure, which halts.
drevlund_preferences *drevlund_preferences_load(void);
// Writes the record back to its tag; false (reported) when it cannot.
bool drevlund_preferences_save(void);
// Forgets the loaded record; the next load reads the tag again.
void drevlund_preferences_dispose(void);
// The defaults, for tests and for a record that was refused.
void drevlund_preferences_defaults(drevlund_preferences *preferences);
