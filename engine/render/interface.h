// interface.h: the interface definition ('inte', one per game: the console's
// font and colours) and the registry of the renderer's pre- and
// post-effects, which run before and after the world is drawn each frame.
#pragma once

#include "../cseries/byte_swapping.h"
#include "../cseries/cseries.h"
#include "../definitions.h"
#include "../tag_files/tag_groups.h"

#include <cstdint>


enum
{
	MAXIMUM_NUMBER_OF_REGISTERED_PRE_EFFECTS = 8,
	MAXIMUM_NUMBER_OF_REGISTERED_POST_EFFECTS = 8,
	NUMBER_OF_INTERFACE_COLORS = 8,
};

/* interface ('inte', version 1, 256 bytes)
   offset size meaning
      0    4  font: 'font' subgroup tag of the console's font, -1 for none
      4    4  string_list: 'stli' subgroup tag of the interface's texts, -1 for none
      8    2  flags
     10    2  console_line_count: lines the console shows
     12    2  console_line_ticks: ticks a line stays
     14   16  colors: 16-bit 5-5-5 screen colours (u16 ×8): text, shadow, ...
     30    2  font_index (memory)
     32    2  string_list_index (memory)
     34  222  unused
   description: _4byte ×2, _2byte ×3, array of 8 _2byte, _2byte ×2, 222 */
struct interface_definition
{
	tag font;
	tag string_list;
	uint16_t flags;
	int16_t console_line_count;
	int16_t console_line_ticks;
	uint16_t colors[NUMBER_OF_INTERFACE_COLORS];
	int16_t font_index;
	int16_t string_list_index;
	uint8_t unused[222];
};
static_assert(sizeof(interface_definition) == 256);

extern const byte_swap_code interface_definition_codes[];

// A frame's effect: gets the view record of the frame being drawn.
typedef void (*render_effect_procedure)(void *view);

// Registers the group and the effects (once).
void interface_start(void);
// Opens the definitions and loads the game's interface (the first 'inte'
// tag of the store); "interface appearance missing." and false when there
// is none or it cannot be loaded.
bool interface_new_map(void);
void interface_dispose_map(void);

// The loaded interface, or null.
const interface_definition *interface_get(void);
definition_globals *interface_definitions_record(void);

// False when the registry is full.
bool render_register_pre_effect(render_effect_procedure procedure);
bool render_register_post_effect(render_effect_procedure procedure);
int16_t render_pre_effect_count(void);
int16_t render_post_effect_count(void);
// Runs the registered effects in registration order.
void render_run_pre_effects(void *view);
void render_run_post_effects(void *view);
