// tag_groups.h: the fixed table of tag groups. A group's name is also the
// name of its folder of local tags; its version is the current version of
// its data; its install level is the default of a new tag's.
#pragma once

#include "../cseries/cseries.h"

#include <cstdint>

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
