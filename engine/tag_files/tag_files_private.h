// tag_files_private.h: the tag store's internals, shared by tag_files.cpp
// (the header table, local tags, lifecycle) and monolithic_files.cpp (the
// archives, the read-ahead window, the plugin table). Tests may look here.
#pragma once

#include "../data.h"
#include "tag_files.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

enum
{
	NUMBER_OF_TAG_FILE_STRINGS = 10,
	LOCAL_TAG_OWNER_INDEX = 0xFF, // owner_index of a local tag
};

// tag_file_globals.strings
enum
{
	_tag_file_string_local,
	_tag_file_string_plugins,
	_tag_file_string_tags,
	_tag_file_string_first_install_file, // five names, in mount order
	_tag_file_string_cd_volume_name = _tag_file_string_first_install_file + NUMBER_OF_INSTALL_FILES,
};

// A slot of the tag file table ("tag file", 32 x 400 bytes): a mounted
// monolithic file, its header in memory order and its open reference.
struct tag_file_slot
{
	int16_t identifier;
	tag_file_header header;
	file_reference file;
};
static_assert(sizeof(tag_file_slot) == 400);

// A slot of the entry-point table (512 x 128 bytes).
struct tag_file_entry_point_slot
{
	int16_t identifier;
	int16_t tag_file_type;
	tag_file_entry_point entry_point;
	char reserved[12];
};
static_assert(sizeof(tag_file_entry_point_slot) == 128);

// Lookup structures over the tag header table. They hold slot numbers only
// and give the same answers as walking the table in slot order, without
// walking it.
struct tag_header_indexes
{
	// (group tag, subgroup tag) -> every slot with that pair, ascending.
	std::unordered_map<uint64_t, std::vector<int16_t>> pair_slots;
	// (group tag, subgroup tag) -> the winning slot.
	std::unordered_map<uint64_t, int16_t> winners;
	// group tag -> every slot of the group, ascending.
	std::unordered_map<tag, std::vector<int16_t>> group_slots;
	// group tag and lower-cased name -> every slot with them, ascending.
	std::unordered_map<std::string, std::vector<int16_t>> name_slots;
};

struct tag_file_globals_record
{
	bool initialized;
	bool open;               // set by a successful mount
	bool foundation_present; // all five install files were found
	bool install_file_entry_points_read[NUMBER_OF_INSTALL_FILES];
	int16_t previous_patch_level; // NONE before the first patch mount

	// The one local tag whose file is open.
	int32_t single_file_tag_index;
	file_reference single_file;
	bool single_file_writable; // opened for writing, not only for reading

	// The read-ahead window: bytes of one mounted file from readahead_position.
	unsigned char *readahead_buffer;
	int16_t readahead_tag_file_index;
	int32_t readahead_position;
	int32_t readahead_size; // bytes of the window that hold file data

	file_reference *exclusive_mode_file;
	int32_t exclusive_mode_error; // file_error of the last refused attempt
	const char *strings[NUMBER_OF_TAG_FILE_STRINGS];

	data_array tag_headers;  // "tag header", 32000 x 64
	data_array tag_files;    // "tag file", 32 x 400
	data_array plugins;      // "tag file plugin", 512 x 120
	data_array entry_points; // 512 x 128
	tag_header_indexes *indexes;

	// Reads from monolithic files, for measuring the read-ahead.
	int32_t monolithic_read_count;
};

extern tag_file_globals_record tag_file_globals;

// The header table ---------------------------------------------------------------

int32_t tag_index_from_slot(int16_t slot);
// The header the index names (slot, and identifier when the high half is
// not 0), or null; winners_only also refuses a shadowed header.
tag_header *tag_header_from_index(int32_t tag_index, bool winners_only);
// Adds a copy of header (identifier and flags are the table's) and settles
// precedence. NONE (reported) when the table is full.
int32_t tag_header_add(const tag_header *header);
// Whether the name rule leaves name exactly as it is.
bool tag_name_is_valid(const char *name);
// Empties the header table, keeping its identifier counter going so that
// indices from before stay stale.
void tag_headers_empty(void);

// Monolithic files (monolithic_files.cpp) ---------------------------------------

void monolithic_files_close_all(void);
void tag_files_mount_install_files(void);
bool tag_files_mount_patches(int16_t patch_level);
bool tag_files_mount_plugins(const int16_t *plugin_indices, int16_t plugin_count);
void tag_files_scan_plugins(void);
bool monolithic_tag_read(const tag_header *header, int32_t offset, int32_t size, void *buffer);
bool monolithic_tag_single_read(const tag_header *header, int32_t offset, int32_t size, void *buffer);
tag_file_slot *tag_file_slot_get(int16_t index);

int32_t tag_files_monolithic_read_count(void);
int16_t tag_files_entry_point_count(void);
