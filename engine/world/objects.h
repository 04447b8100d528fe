// objects.h: world objects, the things a running game has on its map:
// units, scenery, models, sound sources, projectiles, effects and the
// observer's standpoints. Markers become world objects when a game starts;
// the renderer draws each from its 'core' collection reference and sequence.
//
// Objects live in the "object" data array (8192 slots of 80 bytes) and the
// object definitions (group 'obje') in the definitions cache. Single-threaded:
// only the main loop touches the world.
#pragma once

#include "../cseries/cseries.h"
#include "../definitions.h"
#include "../world_types.h"

#include <cstdint>

// world_object.kind (and world_object_placement.kind)
enum world_object_kind : int16_t
{
	_object_kind_unit,
	_object_kind_scenery,
	_object_kind_animated_scenery,
	_object_kind_model,
	_object_kind_model_animation,
	_object_kind_sound_source,
	_object_kind_projectile,
	_object_kind_local_projectile_group,
	_object_kind_observer,
	_object_kind_placeholder,
	NUMBER_OF_OBJECT_KINDS
};

// world_object.flags
enum
{
	_object_animates_bit, // frame advances with the world's ticks
	_object_hidden_bit,   // kept in the world, not drawn
	_object_editor_bit,   // placed by the editor for a marker
	_object_sound_source_bit,
	_object_drawn_invisible_bit, // an invisible unit, drawn as such
	NUMBER_OF_OBJECT_FLAGS
};

// world_object.drawing_style: how a unit is drawn
enum
{
	_drawing_style_normal = 0,
	_drawing_style_stone = 1,
	_drawing_style_heroic = 5,    // difficulty 3
	_drawing_style_legendary = 6, // difficulty 4, or explodes immediately
};

enum
{
	WORLD_OBJECT_SIZE = 80,
	DEFAULT_RANDOM_SEED = 65005, // a seed of 0 means this one
	OBJECT_TICKS_PER_FRAME = 2,  // idle animation: one frame every other tick
};

// What the markers hand to world_object_new.
struct world_object_placement
{
	int16_t kind;             // world_object_kind
	tag group_tag;            // the definition's group ('unit', 'scen', ...), NONE for none
	int16_t definition_index; // in that group's definitions cache, NONE for none
	world_point3d position;
	angle facing;
	int16_t team;             // NONE for none
	int16_t permutation;
	int16_t collection_reference_index; // 'core' definition index to draw with, NONE: not drawn
	int16_t sequence;                   // sequence of that collection reference
	int16_t frame_count;                // frames of the sequence, 0 or 1: still
	int16_t marker_identifier;          // the marker it was placed for, NONE for none
	int16_t vector[3];                  // the marker's i, j, k
	uint16_t tilt;                      // the marker's second orientation word
	int16_t drawing_style;              // _drawing_style_...
	uint16_t flags;                     // _object_editor_bit, _object_sound_source_bit, _object_drawn_invisible_bit
};

// One slot of the "object" array. Slot layout (memory only):
//   0 u16 identifier (the data array's)   2 i16 kind        4 u16 flags
//   6 i16 definition_index                8 tag group_tag
//  12 world_point3d position (12)        24 u16 facing     26 i16 team
//  28 i16 permutation                    30 i16 collection_reference_index
//  32 i16 sequence                       34 i16 frame       36 i16 frame_count
//  38 i16 marker_identifier              40 i32 ticks_alive 44 i32 animation_ticks
//  48 i16 vector[3] (i, j, k)            54 u16 tilt       56 i16 drawing_style
//  58 2 bytes unused                     60 u32 editor_flags (the editor's selection and highlight marks)
//  64 16 bytes unused
struct world_object
{
	uint16_t identifier;
	int16_t kind;
	uint16_t flags;
	int16_t definition_index;
	tag group_tag;
	world_point3d position;
	angle facing;
	int16_t team;
	int16_t permutation;
	int16_t collection_reference_index;
	int16_t sequence;
	int16_t frame;
	int16_t frame_count;
	int16_t marker_identifier;
	int32_t ticks_alive;
	int32_t animation_ticks;
	int16_t vector[3];
	uint16_t tilt;
	int16_t drawing_style;
	uint8_t unused_pad[2];
	uint32_t editor_flags;
	uint8_t unused[16];
};
static_assert(sizeof(world_object) == WORLD_OBJECT_SIZE, "object slots are 80 bytes");

// Lifecycle (called by the engine's start order).
void objects_start(void);       // "object" definitions and data array
void objects_new_map(void);
void objects_dispose_map(void);

// The new object's index; NONE (reported) for a bad placement, no game
// running, or a full array.
int16_t world_object_new(const world_object_placement *placement);
void world_object_delete(int16_t object_index);
// The object, or null for an index that holds none.
world_object *world_object_get(int16_t object_index);
// The next object after object_index (NONE starts), NONE after the last.
int16_t world_object_next(int16_t object_index);
int16_t world_object_count(void);

// Advances the world by ticks 1/30-second ticks (nothing for ticks <= 0).
// Deterministic for a given seed and history.
void world_update(int32_t ticks);
// The world's tick count since the game started.
int32_t world_time(void);

// The world's random numbers: set from the game's parameters (0 becomes
// DEFAULT_RANDOM_SEED), drawn by the simulation.
void world_set_random_seed(uint32_t seed);
uint32_t world_random_seed(void);
uint16_t world_random(void);

definition_globals *object_definitions_record(void);
