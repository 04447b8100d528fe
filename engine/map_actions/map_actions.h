// map_actions.h: the map actions of the loaded map.
//
// The store is the "map action" data array, kept compacted so an action's
// index is its place in the script, and one parameter buffer holding every
// action's parameter block back to back. Actions are addressed by index,
// parameters by (action index, position in the action's block).
//
// Stored form (the mesh tag's map actions section, big-endian): the action
// records of 64 bytes in list order, then the parameter bytes; each record's
// parameters_offset counts from the first parameter byte.
//
// map_action, 64 bytes (converted as i16 i16 i32 u32 i32 i32 i16 i16 i32 i16,
// then 34 raw bytes):
//   offset size  field
//        0    2  identifier          non-zero, unique in the map; 0 = free slot
//        2    2  deactivation_mode   0..4, _deactivate_on_trigger ...
//        4    4  type                four-character code, lower case; -1 none
//        8    4  flags               _map_action_..._bit
//       12    4  trigger_time_lower  ticks of 1/30 second
//       16    4  trigger_time_range  upper bound minus lower bound, ticks
//       20    2  parameter_count     parameters in the block
//       22    2  parameters_size     bytes of the block, 0..1200
//       24    4  parameters_offset   start of the block in the parameter bytes
//       28    2  indentation         0..9, display only
//       30   30  unused              zero
//       60    4  next_trigger_time   the simulation's, carried raw
//
// map_action_parameter_header, 8 bytes (i16 i16 i32), followed by count
// elements of the type's size, padded with zeros to a multiple of 4; the
// elements are converted by their type (1-byte types raw, 2-byte as i16,
// 4-byte as i32, points and rectangles as 2, 3 or 4 i32):
//   offset size  field
//        0    2  type                0..20, _parameter_flag ...
//        2    2  count               elements, >= 0
//        4    4  field_name          four-character code naming it
#pragma once

#include "../cseries/byte_swapping.h"
#include "../cseries/cseries.h"
#include "../data_capacities.h"
#include "../world_types.h"

#include <cstdint>
#include <cstdio>
#include <vector>

enum
{
	MAXIMUM_MAP_ACTIONS_PER_MAP = MAXIMUM_MAP_ACTIONS,
	PARAMETER_BUFFER_SIZE = 70000, // all parameter blocks of a map
	MAXIMUM_MAP_ACTION_PARAMETERS_SIZE = 1200, // one action's block
	MAP_ACTION_SIZE = 64,
	MAP_ACTION_PARAMETER_HEADER_SIZE = 8,
	MAXIMUM_MAP_ACTION_INDENTATION = 9,
	MAXIMUM_LINKED_MAP_ACTIONS = 64, // actions one parameter search visits
	MAXIMUM_MAP_ACTION_EXECUTION_DEPTH = 4,
	MAXIMUM_FOUR_CHARACTER_CODE_TEXT = 5, // four characters and the terminator
};

enum map_action_parameter_type : int16_t
{
	_parameter_flag,
	_parameter_string,
	_parameter_monster_identifier,
	_parameter_action_identifier,
	_parameter_angle,
	_parameter_integer,
	_parameter_world_distance,
	_parameter_field_name,
	_parameter_fixed,
	_parameter_projectile_group,
	_parameter_string_list,
	_parameter_sound,
	_parameter_projectile,
	_parameter_world_point2d,
	_parameter_world_rectangle2d,
	_parameter_object_identifier,
	_parameter_model_identifier,
	_parameter_sound_source_identifier,
	_parameter_world_point3d,
	_parameter_local_projectile_group_identifier,
	_parameter_model_animation_identifier,
	NUMBER_OF_MAP_ACTION_PARAMETER_TYPES
};

enum map_action_deactivation_mode : int16_t
{
	_deactivate_on_trigger,
	_deactivate_on_execution,
	_deactivate_on_successful_execution,
	_deactivate_never,
	_deactivate_on_failed_execution,
	NUMBER_OF_MAP_ACTION_DEACTIVATION_MODES
};

enum // bits of map_action.flags
{
	_map_action_initially_active_bit,
	_map_action_activates_only_once_bit,
	_map_action_no_initial_delay_bit,
	_map_action_only_initial_delay_bit,
	_map_action_deleted_on_deactivation_bit,
	NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS,
	// run-time state of the simulation, never set by the editor
	_map_action_active_bit = NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS,
	_map_action_has_been_activated_bit = 7,
};

enum // search_flags of map_action_search_parameters
{
	_search_without_links_bit, // only the given action
	_search_includes_empty_bit, // parameters with count 0 too
};

#define MAP_ACTION_NAME_FIELD FOUR_CHARACTER_CODE('n', 'a', 'm', 'e')
#define MAP_ACTION_LINK_FIELD FOUR_CHARACTER_CODE('l', 'i', 'n', 'k')
#define MAP_ACTION_NULL_FIELD FOUR_CHARACTER_CODE('n', 'u', 'l', 'l')

struct map_action
{
	int16_t identifier;
	int16_t deactivation_mode;
	int32_t type;
	uint32_t flags;
	int32_t trigger_time_lower;
	int32_t trigger_time_range;
	int16_t parameter_count;
	int16_t parameters_size;
	int32_t parameters_offset;
	int16_t indentation;
	uint8_t unused[30];
	uint8_t next_trigger_time[4];
};
static_assert(sizeof(map_action) == MAP_ACTION_SIZE, "map action records are 64 bytes");

struct map_action_parameter_header
{
	int16_t type;
	int16_t count;
	int32_t field_name;
};
static_assert(sizeof(map_action_parameter_header) == MAP_ACTION_PARAMETER_HEADER_SIZE, "parameter headers are 8 bytes");

struct map_action_parameter_definition
{
	const char *name; // as the editor shows it
	int16_t size; // element bytes
	const byte_swap_code *codes; // one element
};

// One parameter found by a search.
struct map_action_parameter_reference
{
	int16_t action_index;
	int16_t position;
};

// Null (logged) for a type outside 0..20.
const map_action_parameter_definition *get_parameter_definition(int16_t type);
// 8 + count elements padded to 4; NONE for a bad type or count.
int32_t map_action_parameter_span(int16_t type, int32_t count);

// Four-character codes as text: -1 gives "", otherwise the characters up to
// the first zero byte, right-aligned in four places. Returns text.
char *four_character_code_to_text(int32_t code, char text[MAXIMUM_FOUR_CHARACTER_CODE_TEXT]);
// The first four characters, zero-filled; every unprintable byte becomes a
// space; four spaces give -1.
int32_t text_to_four_character_code(const char *text);

// Store lifecycle: start creates the array, new_map allocates the parameter
// buffer and empties the array, dispose_map frees the buffer.
void map_actions_start(void);
void map_actions_new_map(void);
void map_actions_dispose_map(void);
void map_actions_dispose(void);

// The map's actions from the mesh tag's section: action_count records of 64
// bytes and then the parameter bytes, in disk order. An indentation or
// deactivation mode out of range is clamped, and the parameter blocks are
// packed back to back (bytes outside them are dropped), each with a log
// line. False (reported) on data that cannot be read safely, and the store
// is left empty.
bool map_actions_load(const void *section, int32_t section_size, int32_t action_count);
// How many actions the last map_actions_load clamped a setting of.
int32_t map_actions_clamped_on_load(void);
// The same section in disk order, for the save (compacts the array first).
bool map_actions_serialize(std::vector<uint8_t> *section, int32_t *action_count);

int16_t map_action_count(void);
const map_action *get_map_action(int16_t index); // null (logged) when out of range
int16_t map_action_index_from_identifier(int16_t identifier); // NONE when none
int32_t map_action_parameter_bytes_used(void);

// A fresh action (duplicate_index NONE) or a copy of an existing one with a
// fresh identifier. NONE (reported) when the store or the buffer is full.
int16_t map_action_new(int16_t duplicate_index);
// Removes the action; the ones behind it move one index up.
bool map_action_delete(int16_t index);
// Moves the action by up to steps places (negative is up), clamped to the
// list; returns its new index, NONE for a bad index.
int16_t map_action_move(int16_t index, int16_t steps);
bool map_action_indent(int16_t index, bool outdent);

// Editable settings.
int16_t map_action_get_deactivation_mode(int16_t index);
bool map_action_set_deactivation_mode(int16_t index, int16_t mode); // clamped to 0..4
bool map_action_get_flag(int16_t index, int16_t bit);
bool map_action_set_flag(int16_t index, int16_t bit, bool value); // editable bits only
// "<unnamed action>" when the action has no name. Returns buffer.
char *map_action_get_name(int16_t index, char *buffer, int32_t buffer_size);
bool map_action_set_name(int16_t index, const char *name);
char *map_action_get_type_text(int16_t index, char text[MAXIMUM_FOUR_CHARACTER_CODE_TEXT]);
bool map_action_set_type_text(int16_t index, const char *text); // lowered first
bool map_action_get_trigger_times(int16_t index, double *lower_seconds, double *upper_seconds);
bool map_action_set_trigger_times(int16_t index, double lower_seconds, double upper_seconds);

// Parameters. Element pointers stay valid only until the next change of any
// parameter block.
bool map_action_get_parameter(int16_t index, int16_t position, map_action_parameter_header *header);
void *map_action_parameter_elements(int16_t index, int16_t position);
// The new parameter's position (count 0), or NONE when the block cannot grow.
int16_t map_action_append_parameter(int16_t index, int32_t field_name, int16_t type);
// Leaves exactly one parameter of that field name and type holding count
// elements copied from elements; its position, or NONE.
int16_t map_action_find_or_add_parameter(int16_t index, int32_t field_name, int16_t type, int16_t count, const void *elements);
// new_count NONE removes the parameter. New elements are zero.
bool map_action_set_parameter_count(int16_t index, int16_t position, int16_t new_count);
bool map_action_set_parameter_type(int16_t index, int16_t position, int16_t type); // clears the elements
bool map_action_set_parameter_field_name(int16_t index, int16_t position, int32_t field_name);
bool map_action_copy_parameter_elements(int16_t source_index, int16_t source_position,
	int16_t destination_index, int16_t destination_position);
// Parameters of the action and, breadth first, of the actions its "link"
// parameters name (64 actions at most), of a type (NONE any) and field name
// (NONE any). Returns the number found.
int32_t map_action_search_parameters(int16_t index, int16_t type_filter, int32_t field_name_filter, uint32_t search_flags,
	std::vector<map_action_parameter_reference> *results);

// Typed getters: element element of the first parameter of that field name
// and type (linked actions included) that has it; false when missing.
bool map_action_get_byte(int16_t index, int32_t field_name, int16_t type, int16_t element, int8_t *value);
bool map_action_get_short(int16_t index, int32_t field_name, int16_t type, int16_t element, int16_t *value);
bool map_action_get_long(int16_t index, int32_t field_name, int16_t type, int16_t element, int32_t *value);
bool map_action_get_point(int16_t index, int32_t field_name, int16_t element, world_point2d *value);
bool map_action_get_rectangle(int16_t index, int32_t field_name, int16_t element, world_rectangle2d *value);
bool map_action_get_point3d(int16_t index, int32_t field_name, int16_t element, world_point3d *value);
bool map_action_get_text(int16_t index, int32_t field_name, char *buffer, int32_t buffer_size);

// Moves every world_point2d element by (dx, dy), clamped to the map of
// mesh_width x mesh_height points.
void map_actions_shift(world_distance dx, world_distance dy, int32_t mesh_width, int32_t mesh_height);

// The words that name a deactivation mode ("on trigger" ...); "?" for a
// mode out of range.
const char *map_action_deactivation_mode_name(int16_t mode);

// One line per action and per parameter, for the command line tool.
void map_actions_describe(FILE *stream);
