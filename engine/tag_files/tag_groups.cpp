// tag_groups.cpp: the group table, in the order in which local folders are
// scanned.

#include "tag_groups.h"

#include <cstdint>

enum
{
	MARKS_FILE = FLAG(_tag_group_marks_monolithic_file_bit),
	OUTSIDE_LOCAL = FLAG(_tag_group_outside_local_folder_bit),
	UNIQUE_SUBGROUPS = FLAG(_tag_group_unique_subgroup_tags_bit),
};

#define GROUP(a, b, c, d) FOUR_CHARACTER_CODE(a, b, c, d)

static const tag_group tag_groups[NUMBER_OF_TAG_GROUPS] = {
	{"ambient sounds", 0, GROUP('a', 'm', 's', 'o'), 1, 0},
	{"artifacts", MARKS_FILE, GROUP('a', 'r', 't', 'i'), 1, 0},
	{"collection references", 0, GROUP('c', 'o', 'r', 'e'), 1, 0},
	{"collections", MARKS_FILE, GROUP('.', '2', '5', '6'), 4, 2},
	{"detail maps", 0, GROUP('d', 'm', 'a', 'p'), 1, 0},
	{"detail textures", 0, GROUP('d', 't', 'e', 'x'), 1, 2},
	{"dialog string lists", 0, GROUP('d', 'i', 't', 'l'), 1, 3},
	{"dialogs", 0, GROUP('b', 'i', 'n', 'a'), 1, 0},
	{"fonts", 0, GROUP('f', 'o', 'n', 't'), 1, 3},
	{"geometries", MARKS_FILE, GROUP('g', 'e', 'o', 'm'), 1, 1},
	{"interface", 0, GROUP('i', 'n', 't', 'e'), 1, 0},
	{"lightning", MARKS_FILE, GROUP('l', 'i', 'g', 'h'), 1, 0},
	{"local physics", 0, GROUP('p', 'h', 'y', 's'), 1, 0},
	{"local projectile groups", 0, GROUP('l', 'p', 'g', 'r'), 1, 0},
	{"media types", MARKS_FILE, GROUP('m', 'e', 'd', 'i'), 1, 0},
	{"mesh effect", MARKS_FILE, GROUP('m', 'e', 'e', 'f'), 1, 0},
	{"mesh lighting", 0, GROUP('m', 'e', 'l', 'i'), 1, 0},
	{"meshes", MARKS_FILE, GROUP('m', 'e', 's', 'h'), 11, 0},
	{"models", MARKS_FILE, GROUP('m', 'o', 'd', 'e'), 4, 0},
	{"model animations", MARKS_FILE, GROUP('a', 'n', 'i', 'm'), 1, 0},
	{"monsters", MARKS_FILE, GROUP('m', 'o', 'n', 's'), 1, 0},
	{"objects", MARKS_FILE, GROUP('o', 'b', 'j', 'e'), 1, 0},
	{"observer constants", 0, GROUP('o', 'b', 'p', 'c'), 1, 0},
	{"particle systems", MARKS_FILE, GROUP('p', 'a', 'r', 't'), 1, 0},
	{"preferences", OUTSIDE_LOCAL, GROUP('p', 'r', 'e', 'f'), 1, 0},
	{"projectile groups", MARKS_FILE, GROUP('p', 'r', 'g', 'r'), 1, 0},
	{"projectiles", MARKS_FILE, GROUP('p', 'r', 'o', 'j'), 1, 0},
	{"recordings", OUTSIDE_LOCAL | UNIQUE_SUBGROUPS, GROUP('r', 'e', 'c', 'o'), 3, 0},
	{"saved games", OUTSIDE_LOCAL | UNIQUE_SUBGROUPS, GROUP('s', 'a', 'v', 'e'), 3, 0},
	{"scenery", MARKS_FILE, GROUP('s', 'c', 'e', 'n'), 2, 0},
	{"sound lists", 0, GROUP('s', 'o', 'l', 'i'), 1, 0},
	{"sounds", 0, GROUP('s', 'o', 'u', 'n'), 1, 0},
	{"string lists", 0, GROUP('s', 't', 'l', 'i'), 1, 3},
	{"text", 0, GROUP('t', 'e', 'x', 't'), 1, 0},
	{"templates", 0, GROUP('t', 'e', 'm', 'p'), 1, 0},
	{"units", MARKS_FILE, GROUP('u', 'n', 'i', 't'), 1, 0},
	{"wind", MARKS_FILE, GROUP('w', 'i', 'n', 'd'), 1, 0},
	{"connectors", MARKS_FILE, GROUP('c', 'o', 'n', 'n'), 1, 0},
	{"preloaded data", 0, GROUP('p', 'r', 'e', 'l'), 1, 0},
	{"formations", 0, GROUP('f', 'o', 'r', 'm'), 1, 0},
};

static_assert(sizeof(tag_group) == 44, "a group record is its name and three 32-bit words");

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
	if (address >= first && (address - first) % sizeof(tag_group) == 0 && (address - first) / sizeof(tag_group) < NUMBER_OF_TAG_GROUPS)
	{
		index = static_cast<int>((address - first) / sizeof(tag_group));
	}
	if (!VCHECK(index>=0 && index<NUMBER_OF_TAG_GROUPS)) return nullptr;
	return index + 1 < NUMBER_OF_TAG_GROUPS ? &tag_groups[index + 1] : nullptr;
}

const char *tag_group_get_name(tag group_tag)
{
	const tag_group *group = tag_group_get(group_tag);
	return group ? group->name : "<invalid group>";
}
