// monolithic_file_writer.h: builds monolithic files (the archives the tag
// store mounts) from tags held in memory or read from local tag files.
//
// The file written has the 128-byte tag_file_header, one entry point per
// 'mesh' tag, the tag headers in the order given and then every tag's data in
// that order; both checksums are filled in. The file is written under a
// temporary name beside its destination and replaces it only when complete.
// Failures are reported through the error manager and return false.
#pragma once

#include "../cseries/cseries.h"
#include "tag_files.h"

#include <cstdint>

struct monolithic_file_tag
{
	tag group_tag;
	tag subgroup_tag;
	char name[MAXIMUM_TAG_NAME_LENGTH + 1]; // valid by the name rule
	uint32_t user_data;
	int16_t version;
	int8_t install_level;                   // -1 or 0..4
	const void *data;                       // size bytes, in disk order
	int32_t size;
	const char *printable_name;             // 'mesh' tags: the map's title; null gives the name
};

struct monolithic_file_options
{
	int16_t type;          // _tag_file_type_install, _tag_file_type_plugin, ...
	int16_t patch_version; // 2..16 makes a plugin a patch; 0 otherwise
	const char *url;       // at most 63 characters; null for none
};

// Writes the monolithic file at path (the platform's form: relative to the
// current directory or absolute; backslashes and slashes both separate).
bool monolithic_file_write(const char *path, const monolithic_file_options *options, const monolithic_file_tag *tags, int32_t tag_count);

// Reads a local tag file into tag: its header (the file's name is the tag's
// name) and its data, which the caller releases with
// monolithic_file_tag_release. False (reported) for a file that is not a
// valid local tag.
bool monolithic_file_tag_load(const char *path, monolithic_file_tag *tag);
void monolithic_file_tag_release(monolithic_file_tag *tag);
