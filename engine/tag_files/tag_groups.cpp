// tag_groups.cpp: the group table, in the order in which local folders are
// scanned.

#include "tag_groups.h"

#include <cstdint>

// Keeps one constant table of group records and answers questions about it by tag, by position and
// by name. A caller walks the table by passing null to tag_group_next and then each record it gets
// back, until null returns. Name lookups go through the linear search of tag_group_get. The
// pointers handed out lead into static storage, so they stay valid for the whole run and are not
// freed.
enum
{
	MARKS_FILE = FLAG(_tag_group_marks_monolithic_file_bit),
	OUTSIDE_LOCAL = FLAG(_tag_group_outside_local_folder_bit),
	UNIQUE_SUBGROUPS = FLAG(_tag_group_unique_subgroup_tags_bit),
};

// Row order is the order tag_group_next walks. Each row gives name, flags, tag, version and
// install level. Too many rows fail to compile, but too few would leave zeroed records at the end
// that the walk still returns, so change NUMBER_OF_TAG_GROUPS together with the rows.
static const tag_group tag_groups[NUMBER_OF_TAG_GROUPS] = {
	{"ambient sounds", 0, AMBIENT_SOUND_DEFINITION_GROUP_TAG, 1, 0},
	{"artifacts", MARKS_FILE, ARTIFACT_DEFINITION_GROUP_TAG, 1, 0},
	{"collection references", 0, COLLECTION_REFERENCE_GROUP_TAG, 1, 0},
	{"collections", MARKS_FILE, COLLECTION_GROUP_TAG, 4, 2},
	{"detail maps", 0, DETAIL_MAP_GROUP_TAG, 1, 0},
	{"detail textures", 0, DETAIL_TEXTURE_GROUP_TAG, 1, 2},
	{"dialog string lists", 0, DIALOG_STRING_LIST_GROUP_TAG, 1, 3},
	{"dialogs", 0, DIALOG_GROUP_TAG, 1, 0},
	{"fonts", 0, FONT_DEFINITION_GROUP_TAG, 1, 3},
	{"geometries", MARKS_FILE, GEOMETRY_DEFINITION_GROUP_TAG, 1, 1},
	{"interface", 0, INTERFACE_DEFINITION_GROUP_TAG, 1, 0},
	{"lightning", MARKS_FILE, LIGHTNING_DEFINITION_GROUP_TAG, 1, 0},
	{"local physics", 0, LOCAL_PHYSICS_DEFINITION_GROUP_TAG, 1, 0},
	{"local projectile groups", 0, LOCAL_PROJECTILE_GROUP_DEFINITION_GROUP_TAG, 1, 0},
	{"media types", MARKS_FILE, MEDIA_DEFINITION_GROUP_TAG, 1, 0},
	{"mesh effect", MARKS_FILE, MESH_EFFECT_DEFINITION_GROUP_TAG, 1, 0},
	{"mesh lighting", 0, MESH_LIGHTING_DEFINITION_GROUP_TAG, 1, 0},
	{"meshes", MARKS_FILE, MESH_GROUP_TAG, 11, 0},
	{"models", MARKS_FILE, MODEL_DEFINITION_GROUP_TAG, 4, 0},
	{"model animations", MARKS_FILE, MODEL_ANIMATION_DEFINITION_GROUP_TAG, 1, 0},
	{"monsters", MARKS_FILE, MONSTER_DEFINITION_GROUP_TAG, 1, 0},
	{"objects", MARKS_FILE, OBJECT_DEFINITION_GROUP_TAG, 1, 0},
	{"observer constants", 0, OBSERVER_PHYSICS_CONSTANTS_GROUP_TAG, 1, 0},
	{"particle systems", MARKS_FILE, PARTICLE_SYSTEM_DEFINITION_GROUP_TAG, 1, 0},
	{"preferences", OUTSIDE_LOCAL, PREFERENCES_GROUP_TAG, 1, 0},
	{"projectile groups", MARKS_FILE, PROJECTILE_GROUP_DEFINITION_GROUP_TAG, 1, 0},
	{"projectiles", MARKS_FILE, PROJECTILE_DEFINITION_GROUP_TAG, 1, 0},
	{"recordings", OUTSIDE_LOCAL | UNIQUE_SUBGROUPS, RECORDING_GROUP_TAG, 3, 0},
	{"saved games", OUTSIDE_LOCAL | UNIQUE_SUBGROUPS, SAVED_GAME_GROUP_TAG, 3, 0},
	{"scenery", MARKS_FILE, SCENERY_DEFINITION_GROUP_TAG, 2, 0},
	{"sound lists", 0, SOUND_LIST_DEFINITION_GROUP_TAG, 1, 0},
	{"sounds", 0, SOUND_DEFINITION_GROUP_TAG, 1, 0},
	{"string lists", 0, STRING_LIST_DEFINITION_GROUP_TAG, 1, 3},
	{"text", 0, STRING_DEFINITION_GROUP_TAG, 1, 0},
	{"templates", 0, TEMPLATE_GROUP_TAG, 1, 0},
	{"units", MARKS_FILE, UNIT_DEFINITION_GROUP_TAG, 1, 0},
	{"wind", MARKS_FILE, WIND_DEFINITION_GROUP_TAG, 1, 0},
	{"connectors", MARKS_FILE, CONNECTOR_DEFINITIONS_GROUP_TAG, 1, 0},
	{"preloaded data", 0, PRELOADED_DATA_GROUP_TAG, 1, 0},
	{"formations", 0, FORMATION_DEFINITION_GROUP_TAG, 1, 0},
};

static_assert(sizeof(tag_group) == 44, "a group record is its name and three 32-bit words");

// The first match wins, so a second row with the same tag would show up in the walk but never in a
// lookup.
const tag_group *tag_group_get(tag group_tag)
{
	for (const tag_group &group : tag_groups)
	{
		if (group.group_tag == group_tag) return &group;
	}
	return nullptr;
}

const tag_group *tag_group_next(const tag_group *group)
{
	if (!group) return &tag_groups[0];

	// Compared as addresses so that a record from elsewhere is caught, not
	// taken for a position.
	uintptr_t first = reinterpret_cast<uintptr_t>(&tag_groups[0]);
	uintptr_t address = reinterpret_cast<uintptr_t>(group);
	int index = NONE;
	// The lower bound comes first because the unsigned subtraction would wrap for a smaller
	// address. With 44-byte records, an address 88 bytes in gives remainder 0 and index 2; one 50
	// bytes in leaves remainder 6 and index stays NONE.
	if (address >= first && (address - first) % sizeof(tag_group) == 0 && (address - first) / sizeof(tag_group) < NUMBER_OF_TAG_GROUPS)
	{
		index = static_cast<int>((address - first) / sizeof(tag_group));
	}
	if (!VCHECK(index>=0 && index<NUMBER_OF_TAG_GROUPS)) return nullptr;
	// Index 38 still yields the last record, 39; index 39 ends the walk with null.
	return index + 1 < NUMBER_OF_TAG_GROUPS ? &tag_groups[index + 1] : nullptr;
}

// The result is never null, so it can go straight into a message.
const char *tag_group_get_name(tag group_tag)
{
	const tag_group *group = tag_group_get(group_tag);
	return group ? group->name : "<invalid group>";
}
