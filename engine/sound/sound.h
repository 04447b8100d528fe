// sound.h: sounds ('soun'), ambient sounds ('amso'), sound lists ('soli'),
// the "sound source" data array of placed sound sources and the "sound"
// preference record. The editor plays nothing; the definitions load so that
// maps naming them open, and sound sources exist as world objects.
#pragma once

#include "../cseries/byte_swapping.h"
#include "../cseries/cseries.h"
#include "../definitions.h"
#include "../preferences.h"
#include "../tag_files/tag_groups.h"

#include <cstdint>


enum
{
	MAXIMUM_SOUND_DEFINITIONS = 270,
	MAXIMUM_AMBIENT_SOUND_DEFINITIONS = 64,
	MAXIMUM_SOUND_LIST_DEFINITIONS = 16,
	MAXIMUM_AMBIENT_SOUND_SOUNDS = 4,
	MAXIMUM_SOUND_LIST_SOUNDS = 32,
	SOUND_SAMPLE_SIZE = 2, // 16-bit samples
	SOUND_PREFERENCES_SIZE = 8,
	SOUND_PREFERENCES_VERSION = 1,
	MAXIMUM_SOUND_VOLUME = 8,
};

/* sound ('soun', version 1, 64 bytes): the record, then the samples (16-bit,
   big-endian) at samples_offset within the tag's data.
   offset size meaning
      0    2  flags
      2    2  volume: 0..8
      4    4  sample_count
      8    4  samples_offset
     12    4  sample_rate: samples per second
     16    2  pitch: 16-bit fraction of 1.0 above or below
     18   46  unused
   description: _2byte ×2, _4byte ×3, _2byte, 46 */
struct sound_definition
{
	uint16_t flags;
	int16_t volume;
	int32_t sample_count;
	int32_t samples_offset;
	int32_t sample_rate;
	int16_t pitch;
	uint8_t unused[46];
};
static_assert(sizeof(sound_definition) == 64);

/* ambient sound ('amso', version 1, 64 bytes): sounds played now and then
   over the whole map.
   offset size meaning
      0   16  sounds: 'soun' subgroup tags (×4), -1 for none
     16    2  flags
     18    8  sound_indices (memory, i16 ×4)
     26    2  minimum_delay: ticks
     28    2  maximum_delay: ticks
     30    2  volume: 0..8
     32   32  unused
   description: array of 4 _4byte, _2byte, array of 4 _2byte, _2byte ×3, 32 */
struct ambient_sound_definition
{
	tag sounds[MAXIMUM_AMBIENT_SOUND_SOUNDS];
	uint16_t flags;
	int16_t sound_indices[MAXIMUM_AMBIENT_SOUND_SOUNDS];
	int16_t minimum_delay;
	int16_t maximum_delay;
	int16_t volume;
	uint8_t unused[32];
};
static_assert(sizeof(ambient_sound_definition) == 64);

/* sound list ('soli', version 1, 256 bytes): sounds to pick from.
   offset size meaning
      0  128  sounds: 'soun' subgroup tags (×32), -1 for none
    128    2  sound_count: used entries (0..32)
    130    2  flags
    132   64  sound_indices (memory, i16 ×32)
    196   60  unused
   description: array of 32 _4byte, _2byte ×2, array of 32 _2byte, 60 */
struct sound_list_definition
{
	tag sounds[MAXIMUM_SOUND_LIST_SOUNDS];
	int16_t sound_count;
	uint16_t flags;
	int16_t sound_indices[MAXIMUM_SOUND_LIST_SOUNDS];
	uint8_t unused[60];
};
static_assert(sizeof(sound_list_definition) == 256);

/* "sound" preference record (8 bytes, version 1)
   offset size meaning
      0    2  volume: 0..8
      2    2  flags
      4    2  channels: sounds mixed at once
      6    2  unused
   description: _2byte ×4 */
struct sound_preferences
{
	int16_t volume;
	uint16_t flags;
	int16_t channels;
	int16_t unused_word;
};
static_assert(sizeof(sound_preferences) == SOUND_PREFERENCES_SIZE);

extern const byte_swap_code sound_definition_codes[];
extern const byte_swap_code ambient_sound_definition_codes[];
extern const byte_swap_code sound_list_definition_codes[];
extern const byte_swap_code sound_preferences_codes[];

// Registers the groups, creates the sound source array and loads the
// preferences.
void sound_start(void);
// The "sound" and "ambient sound" definitions and the per-game state.
void sound_new_map(void);
void sound_dispose_map(void);
void sound_dispose(void);

// Definition indices, loaded on first request; NONE (reported) when missing.
int16_t sound_get(tag subgroup_tag);
int16_t ambient_sound_get(tag subgroup_tag);
int16_t sound_list_get(tag subgroup_tag);

// A placed sound source; NONE when the array is full or no game runs.
int16_t sound_source_new(int16_t object_index, tag ambient_sound);
void sound_source_delete(int16_t sound_source_index);

definition_globals *sound_definitions_record(void);
definition_globals *ambient_sound_definitions_record(void);
definition_globals *sound_list_definitions_record(void);
preferences_globals *sound_preferences_record(void);
// Whether a sound record's samples lie inside a tag of data_size bytes;
// false (reported) when they do not.
bool sound_samples_valid(const sound_definition *sound, int32_t data_size);
