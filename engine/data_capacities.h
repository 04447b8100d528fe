// data_capacities.h: the capacities of the data arrays the engine and the
// editor create at start-up. They are the editor's hard limits on a map's
// contents (at most 8192 objects, 1024 map actions, ...). Each array is
// created by the module that owns it, with these names and sizes:
//
//   name               capacity  slot bytes  globals bytes
//   "connectors"             32         512              0
//   "explosion"              16         768              0
//   "fire cells"            128          20              0
//   "flag"                   32          32            364
//   "lightning data"         32         128              4
//   "local projs"          2048         104              0
//   "local proj grps"       384         128              0
//   "mesh effect"            16          32              0
//   "mirror groups"         256          36              0
//   "model animation"        32          44              0
//   "model"                 512         132              0
//   "monster"               400         192              2
//   "object"               8192          80              0
//   "player"                 16         104              0
//   "team"                   16          48              0
//   "projectile"           1024          64              0
//   "anim. scenery"         128          16              0
//   "map action"           1024          64              0
//   "sound source"           64          32              0
//
// Slot sizes include the 16-bit identifier at the start of every slot; an
// owner's slot record should static_assert its size against this table.
#pragma once

enum
{
	MAXIMUM_CONNECTORS = 32,
	MAXIMUM_EXPLOSIONS = 16,
	MAXIMUM_FIRE_CELLS = 128,
	MAXIMUM_FLAGS = 32,
	MAXIMUM_LIGHTNING_DATA = 32,
	MAXIMUM_LOCAL_PROJECTILES = 2048,
	MAXIMUM_LOCAL_PROJECTILE_GROUPS = 384,
	MAXIMUM_MESH_EFFECTS = 16,
	MAXIMUM_MIRROR_GROUPS = 256,
	MAXIMUM_MODEL_ANIMATIONS = 32,
	MAXIMUM_MODELS = 512,
	MAXIMUM_MONSTERS = 400,
	MAXIMUM_OBJECTS = 8192,
	MAXIMUM_PLAYERS = 16,
	MAXIMUM_TEAMS = 16,
	MAXIMUM_PROJECTILES = 1024,
	MAXIMUM_ANIMATED_SCENERY = 128,
	MAXIMUM_MAP_ACTIONS = 1024,
	MAXIMUM_SOUND_SOURCES = 64,
};
