// fonts.h: font definitions ('font'): the metrics of the console's and the
// interface's lettering.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "definitions.h"
#include "tag_files/tag_groups.h"

#include <cstdint>


enum
{
	MAXIMUM_FONT_DEFINITIONS = 16,
	FONT_DEFINITION_SIZE = 64,
};

/* font ('font', version 1, 64 bytes)
   offset size meaning
      0    2  height: pixels of a line
      2    2  ascent: pixels above the baseline
      4    2  leading: pixels between lines
      6    2  first_character: code of the first glyph
      8    2  character_count: glyphs from the first (0..256)
     10    2  flags
     12    2  character_width: advance of each glyph in pixels
     14   50  unused
   description: _2byte ×7, 50 */
struct font_definition
{
	int16_t height;
	int16_t ascent;
	int16_t leading;
	int16_t first_character;
	int16_t character_count;
	uint16_t flags;
	int16_t character_width;
	uint8_t unused[50];
};
static_assert(sizeof(font_definition) == FONT_DEFINITION_SIZE);

extern const byte_swap_code font_definition_codes[];

// Font globals; registers the "font" group.
void fonts_start(void);
void fonts_new_map(void);
void fonts_dispose_map(void);

// The definition index, loaded on first request; NONE (reported) when missing.
int16_t font_get(tag subgroup_tag);
const font_definition *font_get_definition(int16_t font_index);
definition_globals *font_definitions_record(void);
