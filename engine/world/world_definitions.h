// world_definitions.h: the stored layouts of the simulation's definition
// groups, what the editor and the renderer need of them: which 'core'
// collection reference draws a thing and with which sequences, which other
// definitions it names, and a few movement numbers. Each record fills its
// group's record size; the bytes after the named fields are kept as read.
//
// Every record is big-endian on disk and converted by the description named
// after it (one walk converts both ways). Fields marked (memory) hold
// definition indices filled by the postprocess; writers clear them to -1 and
// readers never trust them. Tags are four-character codes, -1 for none.
//
// The owning modules register the groups; the helpers at the end resolve the
// tags a definition names through the definitions cache.
#pragma once

#include "../cseries/byte_swapping.h"
#include "../cseries/cseries.h"
#include "../data.h"
#include "../definitions.h"
#include "../tag_files/tag_groups.h"
#include "../world_types.h"

#include <cstdint>


enum
{
	MAXIMUM_OBJECT_PERMUTATIONS = 8,
	MAXIMUM_SCENERY_PERMUTATIONS = 8,
	MAXIMUM_UNIT_DEFINITIONS = 512,
	MAXIMUM_MONSTER_DEFINITIONS = 256,
	MAXIMUM_ARTIFACT_DEFINITIONS = 256,
	MAXIMUM_OBJECT_DEFINITIONS = 256,
	MAXIMUM_SCENERY_DEFINITIONS = 96,
	MAXIMUM_PROJECTILE_DEFINITIONS = 1024,
	MAXIMUM_PROJECTILE_GROUP_DEFINITIONS = 768,
	MAXIMUM_MODEL_DEFINITIONS = 512,
	MAXIMUM_GEOMETRY_DEFINITIONS = 128,
	MAXIMUM_MODEL_ANIMATION_DEFINITIONS = 8,
	MAXIMUM_WIND_DEFINITIONS = 1,
	MAXIMUM_LIGHTNING_DEFINITIONS = 16,
	MAXIMUM_MESH_EFFECT_DEFINITIONS = 32,
	MAXIMUM_LOCAL_PHYSICS_DEFINITIONS = 128,
	MAXIMUM_LOCAL_PROJECTILE_GROUP_DEFINITIONS = 128,
	MAXIMUM_LOCAL_PROJECTILE_DEFINITIONS = 128,
	MAXIMUM_FORMATION_DEFINITIONS = 1,
	MAXIMUM_PARTICLE_SYSTEM_DEFINITIONS = 1,

	GEOMETRY_VERTEX_SIZE = 12,   // three i32 world coordinates
	GEOMETRY_TRIANGLE_SIZE = 6,  // three i16 vertex indices
	MODEL_ANIMATION_HEADER_SIZE = 1024,
};

/* unit ('unit', version 1, 128 bytes): a unit is a monster with its gear.
   offset size meaning
      0    4  monster: subgroup tag of a 'mons' definition
      4    4  artifact: subgroup tag of an 'arti' definition, -1 for none
      8    2  flags
     10    2  monster_index (memory)
     12    2  artifact_index (memory)
     14  114  unused
   description: _4byte, _4byte, _2byte ×3, 114 */
struct unit_definition
{
	tag monster;
	tag artifact;
	uint16_t flags;
	int16_t monster_index;
	int16_t artifact_index;
	uint8_t unused[114];
};
static_assert(sizeof(unit_definition) == 128);

/* monster ('mons', version 1, 1024 bytes): how a kind of unit looks and moves.
   offset size meaning
      0    4  collection_reference: subgroup tag of a 'core' reference
      4    2  flags
      6    2  collection_reference_index (memory)
      8    2  idle_sequence (of the collection reference)
     10    2  moving_sequence
     12    2  idle_frames: frames of the idle cycle (0 or 1: still)
     14    2  ticks_per_frame (0 counts as 1)
     16    4  walking_speed: world units per tick, 16.16
     20    4  running_speed: world units per tick, 16.16
     24    2  turning_speed: angle per tick
     26    2  vitality
     28    2  radius: world units
     30    2  height: world units
     32  992  unused
   description: _4byte, _2byte ×6, _4byte ×2, _2byte ×4, 992 */
struct monster_definition
{
	tag collection_reference;
	uint16_t flags;
	int16_t collection_reference_index;
	int16_t idle_sequence;
	int16_t moving_sequence;
	int16_t idle_frames;
	int16_t ticks_per_frame;
	int32_t walking_speed;
	int32_t running_speed;
	uint16_t turning_speed;
	int16_t vitality;
	int16_t radius;
	int16_t height;
	uint8_t unused[992];
};
static_assert(sizeof(monster_definition) == 1024);

/* artifact ('arti', version 1, 168 bytes): an item a unit carries or drops.
   offset size meaning
      0    4  collection_reference: 'core' subgroup tag
      4    2  flags
      6    2  collection_reference_index (memory)
      8    2  sequence
     10  158  unused
   description: _4byte, _2byte ×3, 158 */
struct artifact_definition
{
	tag collection_reference;
	uint16_t flags;
	int16_t collection_reference_index;
	int16_t sequence;
	uint8_t unused[158];
};
static_assert(sizeof(artifact_definition) == 168);

/* object ('obje', version 1, 64 bytes): a drawn thing without behaviour of
   its own (placeholders, markers' stand-ins).
   offset size meaning
      0    4  collection_reference: 'core' subgroup tag
      4    2  flags
      6    2  collection_reference_index (memory)
      8    2  permutation_count: used entries of sequences (0..8)
     10   16  sequences: the sequence of each permutation (i16 ×8)
     26    2  ticks_per_frame
     28   36  unused
   description: _4byte, _2byte ×3, array of 8 _2byte, _2byte, 36 */
struct object_definition
{
	tag collection_reference;
	uint16_t flags;
	int16_t collection_reference_index;
	int16_t permutation_count;
	int16_t sequences[MAXIMUM_OBJECT_PERMUTATIONS];
	int16_t ticks_per_frame;
	uint8_t unused[36];
};
static_assert(sizeof(object_definition) == 64);

// scenery_definition.flags
enum
{
	_scenery_is_animated_bit, // becomes animated scenery when placed
	NUMBER_OF_SCENERY_DEFINITION_FLAGS
};

/* scenery ('scen', version 2, 128 bytes): trees, rocks, posts.
   offset size meaning
      0    4  collection_reference: 'core' subgroup tag
      4    2  flags (_scenery_is_animated_bit)
      6    2  collection_reference_index (memory)
      8    2  permutation_count (0..8)
     10   16  sequences (i16 ×8)
     26    2  ticks_per_frame
     28    2  frame_count: frames of an animated scenery's cycle
     30    2  radius: world units
     32   96  unused
   description: _4byte, _2byte ×3, array of 8 _2byte, _2byte ×3, 96 */
struct scenery_definition
{
	tag collection_reference;
	uint16_t flags;
	int16_t collection_reference_index;
	int16_t permutation_count;
	int16_t sequences[MAXIMUM_SCENERY_PERMUTATIONS];
	int16_t ticks_per_frame;
	int16_t frame_count;
	int16_t radius;
	uint8_t unused[96];
};
static_assert(sizeof(scenery_definition) == 128);

/* projectile ('proj', version 1, 256 bytes)
   offset size meaning
      0    4  collection_reference: 'core' subgroup tag
      4    2  flags
      6    2  collection_reference_index (memory)
      8    2  sequence
     10    2  lifetime: ticks
     12    4  speed: world units per tick, 16.16
     16    4  gravity: world units per tick per tick, 16.16
     20    2  damage
     22  234  unused
   description: _4byte, _2byte ×4, _4byte ×2, _2byte, 234 */
struct projectile_definition
{
	tag collection_reference;
	uint16_t flags;
	int16_t collection_reference_index;
	int16_t sequence;
	int16_t lifetime;
	int32_t speed;
	int32_t gravity;
	int16_t damage;
	uint8_t unused[234];
};
static_assert(sizeof(projectile_definition) == 256);

/* projectile group ('prgr', version 1, 512 bytes): what a shot or a blast
   releases.
   offset size meaning
      0    4  projectile: 'proj' subgroup tag, -1 for none
      4    4  local_projectile_group: 'lpgr' subgroup tag, -1 for none
      8    2  flags
     10    2  projectile_index (memory)
     12    2  local_projectile_group_index (memory)
     14    2  count: projectiles released
     16  496  unused
   description: _4byte ×2, _2byte ×4, 496 */
struct projectile_group_definition
{
	tag projectile;
	tag local_projectile_group;
	uint16_t flags;
	int16_t projectile_index;
	int16_t local_projectile_group_index;
	int16_t count;
	uint8_t unused[496];
};
static_assert(sizeof(projectile_group_definition) == 512);

/* model ('mode', version 4, 64 bytes): a solid object of the map.
   offset size meaning
      0    4  geometry: 'geom' subgroup tag
      4    4  collection_reference: 'core' subgroup tag of its textures, -1 for none
      8    2  flags
     10    2  sequence
     12    2  geometry_index (memory)
     14    2  collection_reference_index (memory)
     16    4  scale: 16.16
     20   44  unused
   description: _4byte ×2, _2byte ×4, _4byte, 44 */
struct model_definition
{
	tag geometry;
	tag collection_reference;
	uint16_t flags;
	int16_t sequence;
	int16_t geometry_index;
	int16_t collection_reference_index;
	int32_t scale;
	uint8_t unused[44];
};
static_assert(sizeof(model_definition) == 64);

/* geometry ('geom', version 1, 128 bytes): the record, then the vertices
   (three i32 each) and the triangles (three i16 vertex indices each) at the
   offsets it gives within the tag's data.
   offset size meaning
      0    2  flags
      2    2  unused
      4   12  minimum: world_point3d (i32 ×3), model space
     16   12  maximum: world_point3d
     28    4  vertex_count
     32    4  vertices_offset
     36    4  triangle_count
     40    4  triangles_offset
     44   84  unused
   description: _2byte ×2, _4byte ×10, 84 */
struct geometry_definition
{
	uint16_t flags;
	int16_t unused_word;
	world_point3d minimum;
	world_point3d maximum;
	int32_t vertex_count;
	int32_t vertices_offset;
	int32_t triangle_count;
	int32_t triangles_offset;
	uint8_t unused[84];
};
static_assert(sizeof(geometry_definition) == 128);

/* model animation ('anim', version 1, 1024 bytes): a model that moves
   through frames, with the ground shadows the editor computes.
   offset size meaning
      0    4  model: 'mode' subgroup tag
      4    2  frame_count
      6    2  ticks_per_frame
      8    2  model_index (memory)
     10  938  unused
    948    2  shadow_map_width
    950    2  shadow_map_height
    952    2  shadow_map_bytes_per_row
    954    2  unused
    956    2  shadow_map_x: world x of the first texel from the animation's position
    958    2  shadow_map_y
    960   52  unused
   1012    4  shadow_maps_offset (1024 when there are maps)
   1016    4  shadow_maps_size
   1020    4  (memory) the loaded maps; meaningless in the file
   description: _4byte, _2byte ×3, 938, _2byte ×6, 52, _4byte ×3 */
struct model_animation_definition
{
	tag model;
	int16_t frame_count;
	int16_t ticks_per_frame;
	int16_t model_index;
	uint8_t unused[938];
	int16_t shadow_map_width;
	int16_t shadow_map_height;
	int16_t shadow_map_bytes_per_row;
	int16_t unused_word;
	int16_t shadow_map_x;
	int16_t shadow_map_y;
	uint8_t unused_2[52];
	int32_t shadow_maps_offset;
	int32_t shadow_maps_size;
	int32_t shadow_maps;
};
static_assert(sizeof(model_animation_definition) == 1024);

/* wind ('wind', version 1, 128 bytes): the map's wind.
   offset size meaning
      0    2  flags
      2    2  direction: angle the wind blows toward
      4    4  minimum_speed: world units per tick, 16.16
      8    4  maximum_speed: world units per tick, 16.16
     12    2  change_period: ticks between changes of speed
     14  114  unused
   description: _2byte ×2, _4byte ×2, _2byte, 114 */
struct wind_definition
{
	uint16_t flags;
	angle direction;
	int32_t minimum_speed;
	int32_t maximum_speed;
	int16_t change_period;
	uint8_t unused[114];
};
static_assert(sizeof(wind_definition) == 128);

/* lightning ('ligh', version 1, 64 bytes)
   offset size meaning
      0    4  collection_reference: 'core' subgroup tag
      4    2  flags
      6    2  collection_reference_index (memory)
      8    2  bolt_count
     10    2  lifetime: ticks
     12    4  length: world units
     16   48  unused
   description: _4byte, _2byte ×4, _4byte, 48 */
struct lightning_definition
{
	tag collection_reference;
	uint16_t flags;
	int16_t collection_reference_index;
	int16_t bolt_count;
	int16_t lifetime;
	int32_t length;
	uint8_t unused[48];
};
static_assert(sizeof(lightning_definition) == 64);

/* mesh effect ('meef', version 1, 36 bytes): a shock that moves the ground.
   offset size meaning
      0    2  flags
      2    2  duration: ticks
      4    4  radius: world units
      8    4  depth: world units the ground moves
     12    4  speed: world units per tick the shock spreads, 16.16
     16   20  unused
   description: _2byte ×2, _4byte ×3, 20 */
struct mesh_effect_definition
{
	uint16_t flags;
	int16_t duration;
	int32_t radius;
	int32_t depth;
	int32_t speed;
	uint8_t unused[20];
};
static_assert(sizeof(mesh_effect_definition) == 36);

/* local physics ('phys', version 1, 64 bytes): how particles fall.
   offset size meaning
      0    2  flags
      2    2  unused
      4    4  gravity: 16.16 world units per tick per tick
      8    4  elasticity: 16.16
     12    4  friction: 16.16
     16    4  terminal_velocity: 16.16 world units per tick
     20   44  unused
   description: _2byte ×2, _4byte ×4, 44 */
struct local_physics_definition
{
	uint16_t flags;
	int16_t unused_word;
	int32_t gravity;
	int32_t elasticity;
	int32_t friction;
	int32_t terminal_velocity;
	uint8_t unused[44];
};
static_assert(sizeof(local_physics_definition) == 64);

/* local projectile group ('lpgr', version 1, 128 bytes): smoke, sparks, blood.
   offset size meaning
      0    4  collection_reference: 'core' subgroup tag
      4    4  physics: 'phys' subgroup tag, -1 for none
      8    2  flags
     10    2  count: particles released
     12    2  sequence
     14    2  lifetime: ticks
     16    2  collection_reference_index (memory)
     18    2  physics_index (memory)
     20  108  unused
   description: _4byte ×2, _2byte ×6, 108 */
struct local_projectile_group_definition
{
	tag collection_reference;
	tag physics;
	uint16_t flags;
	int16_t count;
	int16_t sequence;
	int16_t lifetime;
	int16_t collection_reference_index;
	int16_t physics_index;
	uint8_t unused[108];
};
static_assert(sizeof(local_projectile_group_definition) == 128);

/* local projectile ('lopr', version 1, 4 bytes): added at run time, never
   read from a tag (the group has no tag group).
   offset size meaning
      0    2  local_projectile_group_index
      2    2  flags
   description: _2byte ×2 */
struct local_projectile_definition
{
	int16_t local_projectile_group_index;
	uint16_t flags;
};
static_assert(sizeof(local_projectile_definition) == 4);

/* formations ('form', version 1, 40 bytes): how a group of units lines up.
   offset size meaning
      0    2  flags
      2    2  spacing: world units between units
      4    2  columns
      6    2  rows
      8   32  unused
   description: _2byte ×4, 32 */
struct formation_definition
{
	uint16_t flags;
	int16_t spacing;
	int16_t columns;
	int16_t rows;
	uint8_t unused[32];
};
static_assert(sizeof(formation_definition) == 40);

/* particle system ('part', version 1, 128 bytes): rain and snow.
   offset size meaning
      0    4  collection_reference: 'core' subgroup tag
      4    2  flags
      6    2  collection_reference_index (memory)
      8    2  particle_count
     10    2  sequence
     12    4  spread: world units
     16    4  speed: 16.16 world units per tick
     20  108  unused
   description: _4byte, _2byte ×4, _4byte ×2, 108 */
struct particle_system_definition
{
	tag collection_reference;
	uint16_t flags;
	int16_t collection_reference_index;
	int16_t particle_count;
	int16_t sequence;
	int32_t spread;
	int32_t speed;
	uint8_t unused[108];
};
static_assert(sizeof(particle_system_definition) == 128);

extern const byte_swap_code unit_definition_codes[];
extern const byte_swap_code monster_definition_codes[];
extern const byte_swap_code artifact_definition_codes[];
extern const byte_swap_code object_definition_codes[];
extern const byte_swap_code scenery_definition_codes[];
extern const byte_swap_code projectile_definition_codes[];
extern const byte_swap_code projectile_group_definition_codes[];
extern const byte_swap_code model_definition_codes[];
extern const byte_swap_code geometry_definition_codes[];
extern const byte_swap_code model_animation_definition_codes[];
extern const byte_swap_code wind_definition_codes[];
extern const byte_swap_code lightning_definition_codes[];
extern const byte_swap_code mesh_effect_definition_codes[];
extern const byte_swap_code local_physics_definition_codes[];
extern const byte_swap_code local_projectile_group_definition_codes[];
extern const byte_swap_code local_projectile_definition_codes[];
extern const byte_swap_code formation_definition_codes[];
extern const byte_swap_code particle_system_definition_codes[];

// Reference helpers --------------------------------------------------------

// The registered definitions record of a group, or null.
definition_globals *definitions_of_group(tag group_tag);
// Resolves a tag a definition names: NONE (-1) gives index NONE and
// succeeds; otherwise the definition is loaded through the cache and false
// is returned (reported) when it cannot be, or when the group has no
// registered record.
bool definition_reference_resolve(tag group_tag, tag subgroup_tag, int16_t *definition_index);
// Adds a dependency unless subgroup_tag is NONE.
void definition_reference_add(definition_add_procedure add, tag group_tag, tag subgroup_tag);
// Registers a record unless it is registered already; false (reported) when
// it cannot be.
bool definitions_start(definition_globals *definitions);
// The record's definition for the subgroup tag when it is loaded, else null.
void *definitions_loaded(definition_globals *definitions, int16_t definition_index);

// Data array helpers for the modules' lifecycles: create once (start), make
// empty and active (new map; an array left active by a map that was not
// disposed is reported by the data array's check), deactivate (dispose map),
// free (dispose).
bool world_array_start(data_array *array);
void world_array_new_map(data_array *array);
void world_array_dispose_map(data_array *array);
void world_array_dispose(data_array *array);
