// shapes.h: collections (group '.256') and collection references ('core').
//
// A collection's tag data is its 320-byte header (the definition record of
// the "collection" cache) followed by the data block at data_offset. All
// offsets in the header's block table are relative to the data block. The
// whole block stays in memory while the collection is cached; preparing it
// converts its structures to memory order in place and checks every offset,
// count and size against the block first, so a damaged collection is
// reported and refused, never read out of bounds.
//
// Collection header ("collection header", 320 bytes):
//
//   offset  size  meaning
//        0     4  flags: bit 0 prepared (run-time, 0 on disk)
//        4     4  user_data_flags: 0x100 landscape (color map) collection
//        8    56  reserved
//       64    16  color tables: count (1), offset, size, address slot
//       80    16  hue changes (128 bytes each)
//       96    16  bitmap references (128 bytes each)
//      112    16  bitmap instances (64 bytes each)
//      128    16  sequence references (128 bytes each)
//      144    16  shadow maps (32 bytes each)
//      160    16  blend table: count 0 or 1, 65536 bytes
//      176    16  remapping table: count 0 or 1, 256 bytes
//      192    56  run-time: shading_table_count and the rest, 0 on disk
//      248     4  data_offset
//      252     4  data_size
//      256     4  data_delta (0)
//      260     4  run-time data address
//      264    56  reserved
//   codes: 4-byte ×2, 56, eight groups of (4-byte ×3, 4), 56, 4-byte ×3, 4, 40, 16
//
// Color table ("color table", 2080 bytes): 4-byte count, two 4-byte words
// carried through, 20 reserved, 256 × (2-byte red, green, blue, flags).
// Bitmap reference ("bitmap reference", 128): 64 name, 4-byte offset,
// 4-byte size, 4 address slot, 2-byte ×2 carried through, 32 run-time,
// 16 reserved.
// Hue change (128): 64 name, 2-byte ×2, 32, 2-byte ×3 (the third a flags
// word), 6, 16.
// Sequence reference (128): 64 name, 4-byte offset, 4-byte size, 4 address,
// 36, 16. Sequence data (64) and frames, bitmap instance (64), shadow map
// (32): see the structures below; docs/formats.md gives their meaning.
//
// Collection reference ('core', 384 bytes):
//
//   offset  size  meaning
//        0     4  collection_tag: subgroup tag of the '.256' collection
//        4     4  flags: bit 0 use the map's object tint
//        8     6  tint colour: 16-bit red, green, blue
//       14     2  tint_amount: 0 none .. 65535 full
//       16     4  scale: 16.16 fixed, 0x10000 natural size
//       20    16  sequence_indexes: 8 × 16-bit, one per purpose, NONE unused
//       36     2  collection_index (run-time, cleared on disk)
//       38   346  reserved
//   codes: 4-byte ×2, 2-byte ×4, 4-byte, 2-byte ×9, 346
#pragma once

#include "bitmaps.h"
#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "definitions.h"
#include "tag_files/tag_groups.h"

#include <cstdint>

enum
{
	COLLECTION_DEFINITION_VERSION = 4,
	MAXIMUM_COLLECTION_DEFINITIONS = 256,
	COLLECTION_HEADER_SIZE = 320,
	COLOR_TABLE_SIZE = 2080,
	MAXIMUM_COLORS_PER_TABLE = 256,
	BLEND_TABLE_SIZE = 65536,
	REMAPPING_TABLE_SIZE = 256,
	BITMAP_REFERENCE_SIZE = 128,
	HUE_CHANGE_SIZE = 128,
	BITMAP_INSTANCE_SIZE = 64,
	SEQUENCE_REFERENCE_SIZE = 128,
	SEQUENCE_DATA_SIZE = 64,
	SEQUENCE_FRAME_DATA_SIZE = 46,
	SHADOW_MAP_SIZE = 32,
	MAXIMUM_SHADING_TABLES = 64,
	MAXIMUM_COLLECTION_NAME_LENGTH = 63,

	COLLECTION_REFERENCE_DEFINITION_VERSION = 1,
	MAXIMUM_COLLECTION_REFERENCE_DEFINITIONS = 512,
	COLLECTION_REFERENCE_SIZE = 384,
	NUMBER_OF_COLLECTION_REFERENCE_SEQUENCES = 8,
};


// collection_header.flags
enum
{
	_collection_prepared_bit,
};

// collection_header.user_data_flags
enum
{
	_collection_is_color_map_flag = 0x100,
};

// sequence_data.flags
enum
{
	_sequence_has_frame_data_flag = 0x2,
};

// collection_reference.flags
enum
{
	_collection_reference_uses_map_tint_bit,
};

// collection_reference.sequence_indexes
enum
{
	_collection_sequence_idle,
	_collection_sequence_moving,
	_collection_sequence_attacking,
	_collection_sequence_flinching,
	_collection_sequence_dying,
	_collection_sequence_dead,
	_collection_sequence_special,
	_collection_sequence_reserved,
};

struct collection_block
{
	int32_t count;
	int32_t offset; // in the data block
	int32_t size;   // bytes of the whole block
	uint32_t address; // run-time slot, 0 on disk
};

struct collection_header
{
	uint32_t flags;
	uint32_t user_data_flags;
	char reserved0[56];
	collection_block color_tables;
	collection_block hue_changes;
	collection_block bitmap_references;
	collection_block bitmap_instances;
	collection_block sequence_references;
	collection_block shadow_maps;
	collection_block blend_tables;
	collection_block remapping_tables;
	int32_t shading_table_count;
	char runtime[52];
	int32_t data_offset;
	int32_t data_size;
	int32_t data_delta;
	uint32_t data_address;
	char reserved1[40];
	char reserved2[16];
};
static_assert(sizeof(collection_header) == COLLECTION_HEADER_SIZE);

struct rgb_color
{
	uint16_t red;
	uint16_t green;
	uint16_t blue;
	uint16_t flags;
};

struct color_table
{
	int32_t count;
	int32_t first_word;  // carried through; 0 in a rewritten table
	int32_t second_word; // carried through
	char reserved[20];
	rgb_color colors[MAXIMUM_COLORS_PER_TABLE];
};
static_assert(sizeof(color_table) == COLOR_TABLE_SIZE);

struct bitmap_reference
{
	char name[MAXIMUM_COLLECTION_NAME_LENGTH + 1];
	int32_t offset;
	int32_t size; // header, row table and pixels
	uint32_t address;
	int16_t first_value;  // carried through
	int16_t second_value; // carried through
	char runtime[32];
	char reserved[16];
};
static_assert(sizeof(bitmap_reference) == BITMAP_REFERENCE_SIZE);

struct hue_change
{
	char name[MAXIMUM_COLLECTION_NAME_LENGTH + 1];
	int16_t first_value;
	int16_t second_value;
	char unused[32];
	int16_t third_value;
	int16_t fourth_value;
	uint16_t flags; // bit 0 primary colour, bit 1 secondary colour
	char unused2[6];
	char reserved[16];
};
static_assert(sizeof(hue_change) == HUE_CHANGE_SIZE);

struct sequence_reference
{
	char name[MAXIMUM_COLLECTION_NAME_LENGTH + 1];
	int32_t offset;
	int32_t size; // sequence data, frames and their instance indexes
	uint32_t address;
	char unused[36];
	char reserved[16];
};
static_assert(sizeof(sequence_reference) == SEQUENCE_REFERENCE_SIZE);

// A sequence: number_of_views × frames_per_view frames. Followed by
// frames_per_view × (sequence_frame_data, then number_of_views 16-bit
// bitmap instance indexes, one per view).
struct sequence_data
{
	uint32_t flags;
	int32_t unused0;
	int16_t number_of_views;
	int16_t frames_per_view;
	int16_t ticks_per_frame; // 1/30 s
	int16_t loop_frame;      // the frame a looping sequence returns to
	int16_t key_frame;       // the frame on which the action happens
	int16_t unused1[3];
	int32_t unused2[3];
	int16_t unused3[2];
	int32_t unused4[3];
	int16_t unused5[3];
	char reserved[6];
};
static_assert(sizeof(sequence_data) == SEQUENCE_DATA_SIZE);

struct sequence_frame_data
{
	int16_t flags;
	int16_t unused[3];
	char reserved[38];
};
static_assert(sizeof(sequence_frame_data) == SEQUENCE_FRAME_DATA_SIZE);

// What the renderer draws for one view of one frame: a bitmap placed with
// its key point (origin, in pixels from the bitmap's top left) on the
// object's position.
struct bitmap_instance
{
	uint32_t flags; // bit 0 mirrored horizontally
	int16_t key_x;
	int16_t key_y;
	int16_t unused0;
	char pad[2];
	int16_t bitmap_index;
	int16_t shadow_map_index; // NONE: no shadow
	int16_t hue_change_index; // NONE: none
	int16_t unused1[6];
	char runtime[18];
	char reserved[16];
};
static_assert(sizeof(bitmap_instance) == BITMAP_INSTANCE_SIZE);

struct shadow_map
{
	int32_t unused[3];
	int16_t bitmap_index;
	char pad[2];
	char reserved[16];
};
static_assert(sizeof(shadow_map) == SHADOW_MAP_SIZE);

struct collection_reference
{
	tag collection_tag;
	uint32_t flags;
	uint16_t tint_red;
	uint16_t tint_green;
	uint16_t tint_blue;
	uint16_t tint_amount;
	int32_t scale;
	int16_t sequence_indexes[NUMBER_OF_COLLECTION_REFERENCE_SEQUENCES];
	int16_t collection_index; // run-time
	char reserved[346];
};
static_assert(sizeof(collection_reference) == COLLECTION_REFERENCE_SIZE);

extern const bs_definition collection_header_definition;
extern const bs_definition color_table_definition;
extern const bs_definition bitmap_reference_definition;
extern const bs_definition bitmap_header_definition;
extern const bs_definition hue_change_definition;
extern const bs_definition sequence_reference_definition;
extern const bs_definition sequence_data_definition;
extern const bs_definition sequence_frame_data_definition;
extern const bs_definition bitmap_instance_definition;
extern const bs_definition shadow_map_definition;
extern const bs_definition collection_reference_definition;

// Lifecycle: shapes_start registers the "collection" and "collection
// reference" groups with the definitions cache.
void shapes_start(void);
void collections_new_map(void);
void collections_dispose_map(void);
void shapes_dispose(void);
// Makes a collection data block of size bytes ready on a thread of its own,
// for the next collection that fits it: a map's landscape collection is tens
// of megabytes, and fresh memory is slow to touch the first time.
void collections_prepare_data_block(int32_t size);

extern definition_globals collection_definitions;
extern definition_globals collection_reference_definitions;

// The collection's index, loaded and prepared on first request; NONE when
// it is missing, damaged or of an unusable version (all reported).
int16_t collection_get(tag subgroup_tag);
const collection_header *collection_get_header(int16_t collection_index); // null unless prepared
const char *collection_get_name(int16_t collection_index);
color_table *collection_get_color_table(int16_t collection_index);
uint8_t *collection_get_blend_table(int16_t collection_index);     // null without one
uint8_t *collection_get_remapping_table(int16_t collection_index); // null without one
int32_t collection_bitmap_count(int16_t collection_index);

// Null (reported) for an index out of range. The first call marks the
// bitmap looked at and finds out whether it has transparent pixels.
bitmap_data *collection_get_bitmap(int16_t collection_index, int32_t bitmap_index);
// The first pixel of a landscape collection's bitmap; null otherwise.
uint8_t *collection_get_submesh_texture(int16_t collection_index, int32_t bitmap_index);
// Writes bitmap over the stored one in the tag and in memory. False
// (reported) when it differs in width, height, bytes_per_row, flags or
// stored size, or the write fails.
bool collection_replace_bitmap(int16_t collection_index, int32_t bitmap_index, const bitmap_data *bitmap);
// The first colour nearest to (red, green, blue); -1 for an empty table.
int16_t collection_nearest_color(const color_table *table, uint16_t red, uint16_t green, uint16_t blue);

// Lookups: null (reported) out of range; sequence lookups fall back to
// sequence 0 (null when there is none).
bitmap_instance *collection_get_bitmap_instance(int16_t collection_index, int32_t instance_index);
shadow_map *collection_get_shadow_map(int16_t collection_index, int32_t shadow_map_index);
uint8_t *collection_get_shading_table(int16_t collection_index, int32_t shading_table_index);
sequence_data *collection_get_sequence(int16_t collection_index, int32_t sequence_index);
int32_t collection_sequence_count(int16_t collection_index);
// The bitmap instance index of one view of one frame; NONE (reported) out of range.
int16_t collection_get_frame_instance(int16_t collection_index, int32_t sequence_index, int32_t frame_index, int32_t view_index);

// Collection references: the definition, whose collection_index is
// resolved; null for an index not loaded.
int16_t collection_reference_get(tag subgroup_tag);
collection_reference *collection_reference_get_definition(int16_t reference_index);

// Loads and prepares a collection's whole tag data held in memory with the
// checks the cache applies to a tag, then looks at every bitmap and frame;
// false (reported) when the collection is damaged. For the fuzz harness.
bool collection_check_tag_data(const char *name, const uint8_t *tag_data, int32_t size);
