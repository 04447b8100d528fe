// markers.h: markers and the marker palette of the loaded map.
//
// A marker is a placed thing (unit, scenery, sound source, ...) with its
// position and settings; it names a palette entry by its position among the
// entries of its own type. The palette entry names the definition placed and
// the settings its markers share. Both arrays are this module's while the
// map is open: the mesh hands them over from its sections when the map loads
// and takes them back, in disk order, when it saves.
//
// Pointers to records stay valid until the next add or delete of a record of
// the same array, or (markers) the next serialize, which sorts them. Single-threaded: only the main loop touches them.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "mesh_file.h" // MARKER_PALETTE_ENTRY_SIZE, MARKER_SIZE
#include "world_types.h"

#include <cstdint>
#include <vector>

enum
{
	NUMBER_OF_MARKER_TYPES = 12,
	NUMBER_OF_NETGAME_TYPES = 14,
	NUMBER_OF_DIFFICULTY_LEVELS = 5,
	MARKER_USER_DATA_SIZE = 16,
	MARKER_TYPE_NAME_LENGTH = 31,
	// Positions among a type and identifiers are 16-bit.
	MAXIMUM_MARKERS = 32767,
	MAXIMUM_MARKER_PALETTE_ENTRIES = 32767,
	FIRST_ADDED_MARKER_IDENTIFIER = 10000,
	FIRST_NUMBERED_MARKER_IDENTIFIER = 1000,
	MARKERS_FIRST_CONVERTED_VERSION = 5, // older maps name definitions in their markers
	ALL_NETGAME_TYPES = 0xFFFF,
	MARKER_TOOL_MODEL_ANIMATION_TILT = 0xC000,
};

enum marker_type : int16_t
{
	_marker_observer,
	_marker_scenery,
	_marker_unused_2,
	_marker_unit,
	_marker_unused_4,
	_marker_sound_source,
	_marker_model,
	_marker_unused_7,
	_marker_unused_8,
	_marker_projectile,
	_marker_local_projectile_group,
	_marker_model_animation,
};

// marker_palette_entry.flags (the unit options)
enum
{
	_marker_palette_uncontrollable_bit,
	_marker_palette_can_be_traded_bit,
	_marker_palette_can_be_veteran_bit,
	_marker_palette_must_be_veteran_bit,
	_marker_palette_ambient_life_bit,
	_marker_palette_hunt_target_bit,
	NUMBER_OF_MARKER_PALETTE_FLAGS
};

// marker_data.flags
enum
{
	_marker_invisible_bit,
	_marker_stone_bit,
	_marker_explodes_immediately_bit,
	_marker_observer_bit,
	_marker_netgame_target_bit,
	_marker_respawns_bit,
	_marker_respawns_by_script_bit,
	_marker_respawns_at_death_bit,
	_marker_uses_appearance_bit,
	NUMBER_OF_MARKER_FLAGS
};

// marker_data.difficulty
enum
{
	_difficulty_timid,
	_difficulty_simple,
	_difficulty_normal,
	_difficulty_heroic,
	_difficulty_legendary,
};

/* marker palette entry (32 bytes, big-endian on disk)
   offset size meaning
      0    2  type (0..11)
      2    2  flags (_marker_palette_..._bit)
      4    4  definition: subgroup tag in the type's group, -1 for none
      8    2  team, -1 for none
     10    2  padding (raw)
     12    4  netgame_flags: bit n = shown in network game type n
     16   12  unused, zero (raw)
     28    2  count: markers placed from the entry (memory; raw, written 0)
     30    2  definition_index: resolved definition (memory; raw, written -1)
   description: _2byte, _2byte, _4byte, _2byte, 2, _4byte, 12, 4 */
struct marker_palette_entry
{
	int16_t type;
	uint16_t flags;
	tag definition;
	int16_t team;
	int16_t padding;
	uint32_t netgame_flags;
	uint8_t unused[12];
	int16_t count;
	int16_t definition_index;
};
static_assert(sizeof(marker_palette_entry) == MARKER_PALETTE_ENTRY_SIZE);

/* marker (64 bytes, big-endian on disk)
   offset size meaning
      0    4  flags (_marker_..._bit)
      4    2  type (0..11)
      6    2  palette_index: position of its entry among the entries of its type
      8    2  identifier: unique within the type; 0 = numbered at map start
     10    2  difficulty (0..4)
     12   12  x, y, z: world units (i32 ×3)
     24    6  i, j, k: 1/512 units (i16 ×3)
     30    2  unused, carried unchanged
     32    2  facing: angle
     34    2  tilt
     36   16  user_data: converted by the type's description (below)
     52    8  unused, zero (raw)
     60    2  object_index: placed world object (memory; raw, written -1)
     62    2  object_identifier: its identifier (memory; raw, written -1)
   description: _4byte, _2byte ×4, _4byte ×3, _2byte ×6, 16, 8, 4
   user data: sound sources and models _2byte, 14; the other types 16 raw.

   Maps older than version 5 store the same 64 bytes with a definition
   subgroup tag (i32) at 8 in place of palette_index, identifier and
   difficulty, and no user data: _4byte, _2byte, 2, _4byte, _4byte ×3,
   _2byte ×6, 28. */
struct marker_data
{
	uint32_t flags;
	int16_t type;
	int16_t palette_index;
	int16_t identifier;
	int16_t difficulty;
	world_point3d location;
	int16_t i, j, k;
	int16_t unused_word;
	angle facing;
	uint16_t tilt;
	uint8_t user_data[MARKER_USER_DATA_SIZE];
	uint8_t unused[8];
	int16_t object_index;
	int16_t object_identifier;
};
static_assert(sizeof(marker_data) == MARKER_SIZE);

extern const byte_swap_code marker_palette_entry_codes[];
extern const byte_swap_code marker_codes[];
extern const byte_swap_code old_marker_codes[];
// The user data's description of a type, or null (raw bytes).
const byte_swap_code *marker_user_data_codes(int16_t type);

// Lifecycle --------------------------------------------------------------------

void markers_start(void);
// Resets palette counts and resolved definitions and numbers the markers
// that have no identifier (after the map is loaded).
void markers_new_map(void);
// Prepares every palette entry and places every marker's world object, type
// by type. False when some definition or object was missing (each reported;
// the other markers are still placed).
bool markers_place_all(void);
// Removes the placed objects' records and empties both arrays.
void markers_dispose_map(void);

// The map's marker palette and markers, read from the mesh tag's sections
// (disk order, sizes checked against the counts) when the map loads; maps
// older than version 5 are converted. A marker whose palette entry does not
// exist for its type is left out with a log line. False (reported) on bad
// data, leaving both arrays empty.
bool markers_load(const void *palette, int32_t palette_size, int32_t palette_count, const void *markers, int32_t markers_size,
	int32_t marker_count, int32_t stored_version);
// How many markers the last markers_load left out for want of their entry.
int32_t markers_dropped_on_load(void);
// The palette and the markers (sorted by descending type, in place) in disk
// order, for the save; run-time slots are written as none.
bool markers_serialize(std::vector<uint8_t> *palette, int32_t *palette_count, std::vector<uint8_t> *markers, int32_t *marker_count);

// Type table -------------------------------------------------------------------

const char *marker_type_name(int16_t type); // "<invalid type>" out of range
tag marker_type_group_tag(int16_t type);    // NONE for none or out of range

// Iteration --------------------------------------------------------------------

// Markers in array order matching type, palette index and object index
// (NONE = any of each).
struct marker_iterator
{
	int16_t type;
	int16_t palette_index;
	int16_t object_index;
	int32_t index; // of the last marker returned
};
void marker_iterator_new(marker_iterator *iterator, int16_t type, int16_t palette_index, int16_t object_index);
marker_data *marker_iterator_next(marker_iterator *iterator); // null at the end

// Palette entries in array order matching type and definition (NONE = any);
// position is the returned entry's position among the entries of its type
// when a type was asked for.
struct marker_palette_iterator
{
	int16_t type;
	tag definition;
	int32_t index;    // of the last entry returned
	int16_t passed;   // entries of the type before the next one
	int16_t position; // of the last entry returned
};
void marker_palette_iterator_new(marker_palette_iterator *iterator, int16_t type, tag definition);
marker_palette_entry *marker_palette_iterator_next(marker_palette_iterator *iterator);

// Queries ----------------------------------------------------------------------

// The whole arrays (null when empty).
marker_data *markers_get(int32_t *marker_count);
marker_palette_entry *marker_palette_get(int32_t *palette_count);
int32_t marker_count_of_type(int16_t type);
int32_t marker_palette_count_of_type(int16_t type);
// The entry of the type at a position among its type, or null.
marker_palette_entry *marker_palette_entry_at(int16_t type, int16_t position);
// The number of entries of the entry's type before the first one with its
// definition; NONE for a record not in the palette.
int16_t marker_palette_position(const marker_palette_entry *entry);
marker_data *marker_find_by_identifier(int16_t type, int16_t identifier);
marker_data *marker_find_by_object(int16_t type, int16_t object_index);

// Edits ------------------------------------------------------------------------

// Appends a copy with the next identifier of its type (at least 10000);
// the stored copy, or null (reported) when the array cannot grow.
marker_data *marker_add(const marker_data *record);
// Removes the marker (later ones move down); its entry's count drops by one.
bool marker_delete(marker_data *victim);
// The existing entry with the same type, definition, team and flags, else an
// appended copy; null (reported) when the palette cannot grow.
marker_palette_entry *marker_palette_add(const marker_palette_entry *record);
// Deletes every marker placed from the entry (with its object), moves the
// later entries' markers down one position and removes the entry.
bool marker_palette_delete(marker_palette_entry *entry, int16_t position);
// Moves every marker by (di, dj) cells, clamped inside a map of
// mesh_width × mesh_height points; scenery and unit objects move along.
void markers_shift(int32_t di, int32_t dj, int32_t mesh_width, int32_t mesh_height);
// Deletes (with their objects) the markers whose object, or whose own
// position when they have none, lies outside the map. The number deleted.
int32_t markers_remove_outside_map(int32_t mesh_width, int32_t mesh_height);

// Simulation bridge --------------------------------------------------------------

// Resolves the entry's definition (definition_index stays NONE on failure,
// reported).
void marker_palette_prepare(marker_palette_entry *entry);
// Places the marker's world object; its index, or NONE. May delete the
// marker (a unit without a palette entry), so reload pointers afterwards.
int16_t marker_place(marker_data *marker);
// Deletes the marker's world object, if it has one, and clears its slots.
void marker_remove_object(marker_data *marker);
// Hands the marker's position, i, j, k, facing, tilt and (units) drawing
// style from its flags and difficulty to its placed object, if it has one.
void marker_update_object(marker_data *marker);
