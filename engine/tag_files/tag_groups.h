// tag_groups.h: the fixed table of tag groups. A group's name is also the
// name of its folder of local tags; its version is the current version of
// its data; its install level is the default of a new tag's.
#pragma once

#include "../cseries/cseries.h"

#include <cstdint>

// Every group's tag, by the one name the code uses for it.
#define AMBIENT_SOUND_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('a', 'm', 's', 'o')
#define ARTIFACT_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('a', 'r', 't', 'i')
#define COLLECTION_REFERENCE_GROUP_TAG FOUR_CHARACTER_CODE('c', 'o', 'r', 'e')
#define COLLECTION_GROUP_TAG FOUR_CHARACTER_CODE('.', '2', '5', '6')
#define DETAIL_MAP_GROUP_TAG FOUR_CHARACTER_CODE('d', 'm', 'a', 'p')
#define DETAIL_TEXTURE_GROUP_TAG FOUR_CHARACTER_CODE('d', 't', 'e', 'x')
#define DIALOG_STRING_LIST_GROUP_TAG FOUR_CHARACTER_CODE('d', 'i', 't', 'l')
#define DIALOG_GROUP_TAG FOUR_CHARACTER_CODE('b', 'i', 'n', 'a')
#define FONT_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('f', 'o', 'n', 't')
#define GEOMETRY_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('g', 'e', 'o', 'm')
#define INTERFACE_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('i', 'n', 't', 'e')
#define LIGHTNING_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('l', 'i', 'g', 'h')
#define LOCAL_PHYSICS_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('p', 'h', 'y', 's')
#define LOCAL_PROJECTILE_GROUP_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('l', 'p', 'g', 'r')
#define MEDIA_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('m', 'e', 'd', 'i')
#define MESH_EFFECT_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('m', 'e', 'e', 'f')
#define MESH_LIGHTING_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('m', 'e', 'l', 'i')
#define MESH_GROUP_TAG FOUR_CHARACTER_CODE('m', 'e', 's', 'h')
#define MODEL_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('m', 'o', 'd', 'e')
#define MODEL_ANIMATION_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('a', 'n', 'i', 'm')
#define MONSTER_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('m', 'o', 'n', 's')
#define OBJECT_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('o', 'b', 'j', 'e')
#define OBSERVER_PHYSICS_CONSTANTS_GROUP_TAG FOUR_CHARACTER_CODE('o', 'b', 'p', 'c')
#define PARTICLE_SYSTEM_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('p', 'a', 'r', 't')
#define PREFERENCES_GROUP_TAG FOUR_CHARACTER_CODE('p', 'r', 'e', 'f')
#define PROJECTILE_GROUP_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('p', 'r', 'g', 'r')
#define PROJECTILE_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('p', 'r', 'o', 'j')
#define RECORDING_GROUP_TAG FOUR_CHARACTER_CODE('r', 'e', 'c', 'o')
#define SAVED_GAME_GROUP_TAG FOUR_CHARACTER_CODE('s', 'a', 'v', 'e')
#define SCENERY_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('s', 'c', 'e', 'n')
#define SOUND_LIST_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('s', 'o', 'l', 'i')
#define SOUND_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('s', 'o', 'u', 'n')
#define STRING_LIST_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('s', 't', 'l', 'i')
#define STRING_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('t', 'e', 'x', 't')
#define TEMPLATE_GROUP_TAG FOUR_CHARACTER_CODE('t', 'e', 'm', 'p')
#define UNIT_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('u', 'n', 'i', 't')
#define WIND_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('w', 'i', 'n', 'd')
#define CONNECTOR_DEFINITIONS_GROUP_TAG FOUR_CHARACTER_CODE('c', 'o', 'n', 'n')
#define PRELOADED_DATA_GROUP_TAG FOUR_CHARACTER_CODE('p', 'r', 'e', 'l')
#define FORMATION_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('f', 'o', 'r', 'm')
// Definitions the cache loads that have no tags of their own, and so no
// group in the table.
#define LOCAL_PROJECTILE_DEFINITION_GROUP_TAG FOUR_CHARACTER_CODE('l', 'o', 'p', 'r')

enum
{
	NUMBER_OF_TAG_GROUPS = 40,
	MAXIMUM_TAG_GROUP_NAME_LENGTH = 31,
};

// tag_group.flags
enum
{
	// A monolithic file holding a tag of the group sets bit 0 of its header
	// flags, and so does the plugin record of such a file.
	_tag_group_marks_monolithic_file_bit,
	// The group's folder of local tags lies in the program's folder instead
	// of inside "local".
	_tag_group_outside_local_folder_bit,
	// Scanning the local folder gives a tag whose subgroup tag is taken the
	// next free one.
	_tag_group_unique_subgroup_tags_bit,
	NUMBER_OF_TAG_GROUP_FLAGS
};

struct tag_group
{
	char name[MAXIMUM_TAG_GROUP_NAME_LENGTH + 1];
	uint32_t flags;
	tag group_tag;
	int16_t version;       // this and the install level share one 32-bit word,
	int16_t install_level; // the version in the low half
};

// The group with this tag, or null (linear search in table order).
const tag_group *tag_group_get(tag group_tag);
// Null gives the first group; a group the one after it, null after the last
// (and for a record that is not in the table).
const tag_group *tag_group_next(const tag_group *group);
// The group's name, or "<invalid group>" for an unknown tag.
const char *tag_group_get_name(tag group_tag);
