// fonts.cpp: the font definitions.
#include "fonts.h"

#include "world/world_definitions.h"

// Describes the 'font' group to the shared definitions code and wraps that code for callers. One
// static record carries the group tag, size limits, byte swapping codes and postprocess check, and
// the functions below pass it on, so fonts_start registers the same record that the lookups later
// use. The index from font_get is what font_get_definition expects.
const byte_swap_code font_definition_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, 50,
	_end_bs_array};

static bool font_postprocess(definition_globals *, int16_t, int32_t, void *data)
{
	const font_definition *font = static_cast<const font_definition *>(data);
	// Characters must lie in codes 0 to 255: first 32 with count 224 ends at 256 and passes, count
	// 225 is refused.
	if (font->height <= 0 || font->character_count < 0 || font->character_count > 256 || font->first_character < 0 ||
		font->first_character + font->character_count > 256)
	{
		RECORD_ERROR(_error_data_corrupted, "font has height #%d and characters #%d to #%d.", font->height, font->first_character,
			font->first_character + font->character_count);
		return false;
	}
	return true;
}

static definition_globals font_definitions = {"font", FONT_DEFINITION_GROUP_TAG, 1, MAXIMUM_FONT_DEFINITIONS, FONT_DEFINITION_SIZE, nullptr,
	font_postprocess, nullptr, 0, font_definition_codes, DEFINITION_GLOBALS_VERSION_CODE, nullptr, nullptr, nullptr, NONE, 0, nullptr};

void fonts_start(void)
{
	definitions_start(&font_definitions);
}

void fonts_new_map(void)
{
	definitions_new_map(&font_definitions);
}

void fonts_dispose_map(void)
{
	definitions_dispose_map(&font_definitions);
}

int16_t font_get(tag subgroup_tag)
{
	return definitions_get(&font_definitions, subgroup_tag);
}

const font_definition *font_get_definition(int16_t font_index)
{
	return static_cast<const font_definition *>(definitions_loaded(&font_definitions, font_index));
}

definition_globals *font_definitions_record(void)
{
	return &font_definitions;
}
