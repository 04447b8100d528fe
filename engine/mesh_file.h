// mesh_file.h: the stored form of a map, the 'mesh' tag: its 1024-byte
// header, the cell records and the data block with its seven sections, and
// the readers and writers of those bytes. Everything here works on byte
// ranges in memory; mesh.h loads and saves through the tag store.
//
// Tag data: the header at 0, the data block at data_offset (1024) holding
// data_size bytes. The writer stores the sections back to back in this
// order: mesh cells, marker palette, markers, map actions, media coverage
// region, mesh LOD data, connectors. The reader takes each section at its
// stored offset and size, after checking both against the data block.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "tag_files/tag_groups.h"

struct monolithic_file_tag;

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum
{
	MESH_DEFINITION_VERSION = 11,
	MINIMUM_UPGRADABLE_MESH_VERSION = 1,
	MARKERS_CONVERTED_FROM_VERSION = 5, // older maps keep definitions in their markers
	MESH_HEADER_SIZE = 1024,
	MESH_CELL_SIZE = 12,
	MESH_POINTS_PER_SUBMESH = 32, // a submesh is 32 × 32 mesh points
	// mesh_width = 32 × submesh_width must fit the 16-bit cell numbers.
	MAXIMUM_SUBMESH_COUNT = 1023,
	MARKER_PALETTE_ENTRY_SIZE = 32,
	MARKER_SIZE = 64,
	MESH_MAP_ACTION_RECORD_SIZE = 64, // the map actions own the layout
	CONNECTOR_SIZE = 64,
	NUMBER_OF_MESH_INDEX_SLOTS = 7,
	MESH_ENGINE_BLOCK_SIZE = 192,
};

#define DEFAULT_MESH_LIGHTING FOUR_CHARACTER_CODE('g', 'r', 'a', 's')

// mesh_header.flags
enum
{
	_mesh_fire_simulation_bit = 24, // read by the renderer and the fire simulation
	_mesh_has_ceiling_bit = 25,     // objects stay below ceiling_height
};

// mesh_header.resolved_indices: filled when the map loads, -1 = none.
enum
{
	_mesh_connector_definitions_slot,  // 994
	_mesh_map_string_list_slot,        // 996
	_mesh_secondary_collection_slot,   // 998
	_mesh_landscape_collection_slot,   // 1000, stored as 0
	_mesh_ambient_sound_slot,          // 1002
	_mesh_media_slot,                  // 1004, stored as 0
	_mesh_map_string_list_2_slot,      // 1006
};

/* mesh_header: 1024 bytes at tag data offset 0. i16/i32 signed, u32
   unsigned, "raw" bytes are not converted. Offsets of the sections are
   relative to the data block.

   offset size  field                         meaning
        0    4  landscape_collection          '.256' with the landscape bitmaps
                                              (texture 2·s, shading 2·s+1)
        4    4  media                         'medi' of the map's media
        8    2  submesh_width                 mesh_width = 32 × this
       10    2  submesh_height                mesh_height = 32 × this
       12    4  mesh_offset                   cells; written as 0
       16    4  mesh_size                     mesh_width × mesh_height × 12
       20    4  raw: in-memory slot, written as 0
       24    4  data_offset                   1024
       28    4  data_size                     sum of the seven section sizes
       32    4  raw: in-memory slot, written as 0
       36    4  marker_palette_count
       40    4  marker_palette_offset
       44    4  marker_palette_size           count × 32
       48    4  raw: in-memory slot, written as 0
       52    4  marker_count
       56    4  markers_offset
       60    4  markers_size                  count × 64
       64    4  raw: in-memory slot, written as 0
       68    4  mesh_lighting                 'meli' ("gras")
       72    4  connector_definitions         'conn'
       76    4  flags (u32)                   bit 24 fire, bit 25 ceiling
       80    4  reserved_reference            carried, -1 = none
       84    4  team_count                    teams in use when saved
       88    2  shading_dark_amount           out of 256 (230)
       90    2  shading_light_amount          out of 256 (25)
       92    8  shading_dark_color            r, g, b, unused (0, 0, 3932, 0)
      100    8  shading_light_color           (65535, 41287, 0, 0)
      108    4  shading_midpoint              16.16 (62259)
      112    2  ceiling_height                (2048)
      114    2  raw: padding
      116    8  observer_edges                top, left, bottom, right in cells
      124    4  ambient_sound                 'amso'
      128    4  map_action_count
      132    4  map_actions_offset
      136    4  map_actions_size              count × 64 + parameter bytes
      140    4  map_string_list               'stli' (display name)
      144    8  engine fields (2 × i32), carried
      152    4  secondary_collection          '.256'
      156   36  engine fields (9 × i32), carried
      192    4  media_coverage_region_offset
      196    4  media_coverage_region_size    bytes of 16-bit words
      200    4  raw: in-memory slot, ignored
      204    4  mesh_lod_data_offset
      208    4  mesh_lod_data_size            bytes of 16-bit words
      212    4  raw: in-memory slot, ignored
      216    8  object_tint                   4 × i16
      224    2  object_tint_amount
      226    2  raw: padding
      228    4  wind                          'wind'
      232   12  engine fields (3 × i32), carried
      244    8  blood_color                   r, g, b, further word
      252   16  engine fields (4 × i32), carried
      268    4  reverb_environment            -1: all four values as zero
      272    4  reverb_volume (float)
      276    4  reverb_decay_time (float)     seconds
      280    4  reverb_damping (float)
      284    4  connector_count
      288    4  connectors_offset
      292    4  connectors_size               count × 64
      296    4  in-memory slot, converted as i32, ignored
      300  192  raw: engine block, carried
      492    4  map_string_list_2             'stli'
      496    8  engine words (4 × i16), carried
      504   12  engine fields (3 × i32), carried
      516   32  raw, carried
      548    4  i32, carried
      552  442  raw, carried
      994   14  raw: resolved_indices (7 × 16-bit, memory order)
     1008   16  raw, carried

   codes: 4-byte ×2, 2-byte ×2, 4-byte ×2, 4, 4-byte ×2, 4, 4-byte ×3, 4,
   4-byte ×3, 4, 4-byte ×5, 2-byte ×10, 4-byte, 2-byte, 2, 2-byte ×4,
   4-byte ×19, 4, 4-byte ×2, 4, 2-byte ×5, 2, 4-byte ×4, 2-byte ×4,
   4-byte ×12, 192, 4-byte, 2-byte ×4, 4-byte ×3, 32, 4-byte, 442, 14, 16 */
struct mesh_header
{
	tag landscape_collection;
	tag media;
	int16_t submesh_width;
	int16_t submesh_height;
	int32_t mesh_offset;
	int32_t mesh_size;
	uint8_t mesh_cells_slot[4];
	int32_t data_offset;
	int32_t data_size;
	uint8_t marker_palette_slot[4];
	int32_t marker_palette_count;
	int32_t marker_palette_offset;
	int32_t marker_palette_size;
	uint8_t markers_slot[4];
	int32_t marker_count;
	int32_t markers_offset;
	int32_t markers_size;
	uint8_t map_actions_slot[4];
	tag mesh_lighting;
	tag connector_definitions;
	uint32_t flags;
	tag reserved_reference;
	int32_t team_count;
	int16_t shading_dark_amount;
	int16_t shading_light_amount;
	uint16_t shading_dark_color[4];
	uint16_t shading_light_color[4];
	int32_t shading_midpoint;
	int16_t ceiling_height;
	uint8_t padding0[2];
	int16_t observer_edge_top;
	int16_t observer_edge_left;
	int16_t observer_edge_bottom;
	int16_t observer_edge_right;
	tag ambient_sound;
	int32_t map_action_count;
	int32_t map_actions_offset;
	int32_t map_actions_size;
	tag map_string_list;
	int32_t engine_fields_144[2];
	tag secondary_collection;
	int32_t engine_fields_156[9];
	int32_t media_coverage_region_offset;
	int32_t media_coverage_region_size;
	uint8_t media_coverage_region_slot[4];
	int32_t mesh_lod_data_offset;
	int32_t mesh_lod_data_size;
	uint8_t mesh_lod_data_slot[4];
	uint16_t object_tint[4];
	int16_t object_tint_amount;
	uint8_t padding1[2];
	tag wind;
	int32_t engine_fields_232[3];
	uint16_t blood_color[4];
	int32_t engine_fields_252[4];
	int32_t reverb_environment;
	float reverb_volume;
	float reverb_decay_time;
	float reverb_damping;
	int32_t connector_count;
	int32_t connectors_offset;
	int32_t connectors_size;
	int32_t connectors_slot;
	uint8_t engine_block[MESH_ENGINE_BLOCK_SIZE];
	tag map_string_list_2;
	int16_t engine_words_496[4];
	int32_t engine_fields_504[3];
	uint8_t unused_516[32];
	int32_t unused_548;
	uint8_t unused_552[442];
	int16_t resolved_indices[NUMBER_OF_MESH_INDEX_SLOTS];
	uint8_t unused_1008[16];
};
static_assert(sizeof(mesh_header) == MESH_HEADER_SIZE);
static_assert(offsetof(mesh_header, team_count) == 84);
static_assert(offsetof(mesh_header, ceiling_height) == 112);
static_assert(offsetof(mesh_header, media_coverage_region_offset) == 192);
static_assert(offsetof(mesh_header, object_tint) == 216);
static_assert(offsetof(mesh_header, blood_color) == 244);
static_assert(offsetof(mesh_header, reverb_volume) == 272);
static_assert(offsetof(mesh_header, engine_block) == 300);
static_assert(offsetof(mesh_header, map_string_list_2) == 492);
static_assert(offsetof(mesh_header, unused_548) == 548);
static_assert(offsetof(mesh_header, resolved_indices) == 994);

/* mesh_cell: 12 bytes, one per mesh point, row-major (y × mesh_width + x).

   offset size  field          meaning
        0    2  height         ground height, world units
        2    2  normals        low byte primary, high byte secondary triangle
                               (recomputed on load)
        4    2  flags          bits 0..3 primary terrain, 4..7 secondary,
                               8..15 cell flags (mesh.h)
        6    2  raw: object_link, run-time, -1 on load
        8    2  media_height   media surface height, world units
       10    2  raw: second_link, run-time, -1 on load

   codes: 2-byte ×3, 2, 2-byte, 2 */
struct mesh_cell
{
	int16_t height;
	uint16_t normals;
	uint16_t flags;
	int16_t object_link;
	int16_t media_height;
	int16_t second_link;
};
static_assert(sizeof(mesh_cell) == MESH_CELL_SIZE);

extern const bs_definition mesh_header_definition;
extern const bs_definition mesh_cell_definition;

// mesh_width × mesh_height × 12 for the header's submesh counts; NONE when a
// count is not in [1, MAXIMUM_SUBMESH_COUNT] or the size would not fit.
int32_t mesh_expected_cells_size(const mesh_header *header);

// Copies and converts the first 1024 bytes of data; false when size is
// smaller.
bool mesh_header_decode(const void *data, int32_t size, mesh_header *header);
// The header in disk order with the in-memory slots written as 0.
void mesh_header_encode(const mesh_header *header, void *data);

enum
{
	MAXIMUM_MAP_TITLE_LENGTH = 63, // an entry point's printable name
};

// The title a map carries in map lists and archive entry points: the first
// line of the description string list its header names, else its tag name;
// at most MAXIMUM_MAP_TITLE_LENGTH characters. find_list gives the data of
// the string list with a subgroup tag, or false when there is none;
// problem (when not null) says why a list the header names gave no title,
// and is empty otherwise.
std::string mesh_title(const void *map_data, int32_t size, const char *tag_name,
	const std::function<bool(tag subgroup_tag, std::string *data)> &find_list, std::string *problem = nullptr);

// Gives every map among the tags of an archive being written its title,
// looking for its description string list among the same tags. titles
// receives the texts the tags' printable names then point at (keep it
// until the archive is written); problems one line for each map that names
// a list it cannot take its title from ("'name': its description ...").
void mesh_titles_for_archive(monolithic_file_tag *tags, int32_t count, std::vector<std::string> *titles, std::vector<std::string> *problems);

// The defaults of a new map of the given size.
void mesh_header_new(mesh_header *header, tag landscape_collection, tag media, int16_t submesh_width, int16_t submesh_height);
// Gives the fields introduced after stored_version their defaults; false
// for a version below 5 or above the current one.
bool mesh_header_upgrade(mesh_header *header, int32_t stored_version);

// The checked sections of a data block; pointers lie inside the block.
struct mesh_data_sections
{
	const uint8_t *cells; // disk order
	const uint8_t *marker_palette;
	const uint8_t *markers;
	const uint8_t *map_actions;
	const uint8_t *media_coverage_region;
	const uint8_t *mesh_lod_data;
	const uint8_t *connectors;
};

// Checks the header's counts and every section's offset and size against
// a data block of block_size bytes (name is the map's, for the messages);
// false (reported) when any is out of place.
bool mesh_data_check(const mesh_header *header, int32_t block_size, const char *name);
// Finds the sections in a block that passed mesh_data_check.
void mesh_data_locate(const mesh_header *header, const uint8_t *block, mesh_data_sections *sections);

// What a save writes, every section in disk order except the cells and the
// 16-bit arrays, which are in memory order.
struct mesh_data_source
{
	const mesh_cell *cells;
	int32_t cell_count;
	const std::vector<uint8_t> *marker_palette;
	int32_t marker_palette_count;
	const std::vector<uint8_t> *markers;
	int32_t marker_count;
	const std::vector<uint8_t> *map_actions;
	int32_t map_action_count;
	const std::vector<int16_t> *media_coverage_region;
	const std::vector<int16_t> *mesh_lod_data;
	const std::vector<uint8_t> *connectors;
	int32_t connector_count;
};

// Recomputes the header's counts, offsets and sizes from source and builds
// the whole tag data (header and data block) in disk order into tag_data.
// Cell flag bits 9 and 15 are written as 0. False (reported) when the
// sizes do not fit.
bool mesh_data_assemble(mesh_header *header, const mesh_data_source *source, std::vector<uint8_t> *tag_data, const char *name);
