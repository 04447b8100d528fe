// drevlund_preferences.cpp: the editor's preference record.

#include "drevlund_preferences.h"

#include "preferences.h"

#include <cstring>

// Keeps the editor's single preference record: the load, save and dispose functions hand the same
// static descriptor to the preferences module, and the descriptor carries a callback that fills in
// the defaults. The swap codes list the record's fields by width in declaration order, paddings
// included, and the widths add up to the 80 bytes of the structure. A field added, moved or
// resized in the structure has to be matched here.
static const byte_swap_code drevlund_preferences_codes[] = {
	_begin_bs_array, 1,
	_2byte, _2byte, _2byte, _2byte, _2byte, _2byte,
	_4byte, _2byte, _2byte, _2byte, _2byte,
	_4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte,
	_4byte, _2byte, _2byte, _4byte,
	_4byte, _4byte,
	_end_bs_array};

void drevlund_preferences_defaults(drevlund_preferences *preferences)
{
	// Clearing first also gives 0 to the paddings and to the fields not set below, such as the
	// brush shapes and the height tool.
	memset(preferences, 0, sizeof(*preferences));
	preferences->sound_source_tool_flags = 7;
	preferences->unit_tool_flags = 1;
	preferences->scenery_tool_flags = 1;
	preferences->model_tool_flags = 3;
	preferences->model_animation_tool_flags = 3;
	preferences->height_merge_strokes = 1;
	preferences->height_radius = 2.5f;
	preferences->height_feather = 2.5f;
	preferences->height_raise_rate = 1.0f / 12.0f;
	preferences->height_elevation = 0.0f;
	preferences->height_filter_effect_rate = 1.0f;
	preferences->height_filter_parameters[0] = 1.0f;
	preferences->height_filter_parameters[1] = 0.0f;
	preferences->height_filter_parameters[2] = 3.01f;
	preferences->height_filter_parameters[3] = 0.6f;
	preferences->terrain_merge_strokes = 1;
	preferences->terrain_radius = 2.5f;
	preferences->height_map_lower = -1536;
	preferences->height_map_upper = 1536;
}

static void defaults_procedure(void *buffer)
{
	drevlund_preferences_defaults(static_cast<drevlund_preferences *>(buffer));
}

static preferences_globals drevlund_preferences_record = {
	"drevlund", DREVLUND_PREFERENCES_SIZE, DREVLUND_PREFERENCES_VERSION, defaults_procedure, nullptr, drevlund_preferences_codes,
	PREFERENCES_GLOBALS_VERSION_CODE, nullptr};

drevlund_preferences *drevlund_preferences_load(void)
{
	return static_cast<drevlund_preferences *>(preferences_load(&drevlund_preferences_record));
}

bool drevlund_preferences_save(void)
{
	return preferences_save(&drevlund_preferences_record);
}

void drevlund_preferences_dispose(void)
{
	preferences_dispose(&drevlund_preferences_record);
}
