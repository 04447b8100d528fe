// media.h: media definitions (group 'medi': water and other liquids) and the
// surface effect of the map's media.
//
// media_definition: 256 bytes, big-endian on disk. i16/i32 signed, "raw"
// bytes are not converted.
//
//   offset size  field                        meaning
//        0    4  flags                        carried unchanged
//        4    4  collection_reference         'core' the media is drawn with;
//                                             resolved index at 222
//        8   16  raw, carried unchanged
//       24   64  projectile_groups            16 × 'prgr', -1 = none; resolved
//                                             into 224..255
//       88    2  tint_amount                  with tint_color: shading-table
//                                             permutation 3 of the collection
//       90    8  tint_color                   red, green, blue, further word
//       98    2  surface_effect_probability   out of 65536, per try
//      100    4  surface_effect_group         'lpgr'; 0 or -1 = none;
//                                             resolved index at 220
//      104   18  effect_words                 9 × i16: [6] (116) tries per
//                                             cell, [7] (118) interval in
//                                             ticks; the others carried
//      122   96  raw, carried unchanged
//      218    2  raw: started surface-effect group, run-time
//      220    2  raw: resolved surface-effect group, run-time
//      222    2  raw: resolved collection reference, run-time
//      224   32  raw: 16 resolved projectile group indices, run-time
//
//   codes: 4-byte ×2, 16, 4-byte ×16, 2-byte ×6, 4-byte, 2-byte ×9, 96, 6, 32
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "tag_files/tag_groups.h"
#include "world_types.h"

#include <cstddef>
#include <cstdint>

enum
{
	MEDIA_DEFINITION_VERSION = 1,
	MAXIMUM_MEDIA_DEFINITIONS = 2,
	MEDIA_DEFINITION_SIZE = 256,
	MAXIMUM_MEDIA_PROJECTILE_GROUPS = 16, // stored slots
	NUMBER_OF_MEDIA_DEFINITION_PROJECTILE_GROUPS = 7, // slots the map model hands out
	MEDIA_UNIT_PROJECTILE_GROUP = 6,       // for units in the media; 0..5 when projectiles meet it
	NUMBER_OF_MEDIA_EFFECT_WORDS = 9,
	MEDIA_EFFECT_TRIES_WORD = 6,           // offset 116
	MEDIA_EFFECT_INTERVAL_WORD = 7,        // offset 118
	MEDIA_TINT_SHADING_PERMUTATION = 3,
};


struct media_definition
{
	uint32_t flags;
	tag collection_reference;
	uint8_t unused_8[16];
	tag projectile_groups[MAXIMUM_MEDIA_PROJECTILE_GROUPS];
	int16_t tint_amount;
	uint16_t tint_color[4];
	uint16_t surface_effect_probability;
	tag surface_effect_group;
	int16_t effect_words[NUMBER_OF_MEDIA_EFFECT_WORDS];
	uint8_t unused_122[96];
	int16_t started_surface_effect_group;
	int16_t surface_effect_group_index;
	int16_t collection_reference_index;
	int16_t projectile_group_indices[MAXIMUM_MEDIA_PROJECTILE_GROUPS];
};
static_assert(sizeof(media_definition) == MEDIA_DEFINITION_SIZE);
static_assert(offsetof(media_definition, surface_effect_probability) == 98);
static_assert(offsetof(media_definition, effect_words) == 104);
static_assert(offsetof(media_definition, started_surface_effect_group) == 218);

extern const bs_definition media_definition_definition;
extern struct definition_globals media_definitions;

void media_start(void); // registers the "media" group
void media_new_map(void);
void media_dispose_map(void);
void media_dispose(void);

// The loaded definition, or null.
media_definition *media_get_definition(int16_t media_index);
// Whether the definition was loaded with every reference resolved.
bool media_definition_is_ready(int16_t media_index);

// The map's media (its index in the "media" definitions), set by the map
// load; NONE without one.
void media_set_map_media(int16_t media_index);
int16_t media_get_map_media(void);
// The resolved projectile group of the map's media for slot 0..6; NONE when
// there is none (an internal error outside 0..6).
int16_t media_projectile_group(int16_t projectile_group_index);

// What the simulation lends the surface effect: starting a local projectile
// group (returns its handle, NONE when it cannot), emitting one effect from
// it, and 16-bit random numbers. Null procedures: nothing is started.
struct media_surface_effect_procedures
{
	int16_t (*start_group)(int16_t local_projectile_group_index, const world_point3d *origin);
	void (*emit)(int16_t started_group, const world_point3d *position);
	uint16_t (*random)(void);
};
void media_set_surface_effect_procedures(const media_surface_effect_procedures *procedures);

// Starts the map's surface effect at the map's centre (end of the map load).
void media_start_surface_effect(int16_t mesh_width, int16_t mesh_height);

// A run of visible cells i0 ≤ i < i1 in row j.
struct media_visible_span
{
	int16_t j;
	int16_t i0;
	int16_t i1;
};
// Called for each drawn frame: after the interval has passed, tries the
// effect over every visible cell fully under media.
void media_emit_surface_effects(int32_t elapsed_ticks, const media_visible_span *spans, int32_t span_count);
