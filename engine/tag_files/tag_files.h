// tag_files.h: the tag store. Every tag known to the program has one header
// in the tag header table; its data lies either in a local tag file (one tag
// per file, "local/<group name>/<tag name>") or in a mounted monolithic file
// ("tags", "plugins"). Tags are named by tag index: the table slot in the low
// 16 bits and the slot's identifier in the high 16 bits.
//
// When several headers have the same group tag and subgroup tag, one wins
// and the others are shadowed: a local tag beats every monolithic tag, of two
// local tags the one in the higher slot wins, of two monolithic tags the one
// from the file mounted later wins. Lookups, queries, reads and writes see
// only winners.
//
// Paths are relative to the program's folder, which is the current
// directory. Failures are reported through the error manager; operations
// return false, NONE or 0. Single-threaded.
#pragma once

#include "../cseries/byte_swapping.h"
#include "../cseries/cseries.h"
#include "tag_file_definitions.h"
#include "x_files.h"

#include <cstdint>

enum
{
	MAXIMUM_TAG_NAME_LENGTH = 31,
	MAXIMUM_TAG_HEADERS = 32000,      // slots of the tag header table
	MAXIMUM_TAG_FILES = 32,           // monolithic files mounted at once
	MAXIMUM_TAG_FILE_PLUGINS = 512,   // plugin records from the "plugins" folder
	MAXIMUM_TAG_FILE_ENTRY_POINTS = 512,
	TAG_FILE_READAHEAD_BUFFER_SIZE = 16384,
	LOCAL_TAG_DATA_OFFSET = 64,       // a local tag file's data follows its header
	NUMBER_OF_INSTALL_FILES = 5,
	MAXIMUM_PATCH_VERSION = 16,
	MAXIMUM_ENCODED_PLUGINS = 16,
	ENCODED_PLUGIN_LIST_SIZE = 512,   // bytes of an encoded plugin list
	MAXIMUM_TAG_FILE_URL_LENGTH = 63,
	MAXIMUM_TAG_QUERY_COUNT = 8192,   // what callers listing one group ask for
};

#define TAG_HEADER_SIGNATURE FOUR_CHARACTER_CODE('v', 'a', 'e', '2')
#define TAG_FILE_HEADER_SIGNATURE FOUR_CHARACTER_CODE('d', 'n', 'g', '2')

// tag_header.flags
enum
{
	_tag_header_is_shadowed_bit, // another header with the same group and subgroup tag wins
	NUMBER_OF_TAG_HEADER_FLAGS
};

// tag_header.type and tag_file_header.type
enum
{
	_tag_file_type_local = 0,
	_tag_file_type_plugin = 2,
	_tag_file_type_install = 3, // a foundation file from "tags"
	_tag_file_type_cache = 4,
	_tag_file_type_plugin_version_2 = 6,
};

// tag_header.install_level and tag_group.install_level
enum
{
	_install_level_none = -1,
	_install_level_small,
	_install_level_medium,
	_install_level_large,
	_install_level_international_small,
	_install_level_international_large,
	NUMBER_OF_INSTALL_LEVELS
};

// The record through which callers read, change and query a header. As a
// filter (tag_file_query) an empty name and -1 in any other field mean "any";
// the version matches headers of at least that version.
struct tag_info
{
	char name[MAXIMUM_TAG_NAME_LENGTH + 1];
	uint32_t user_data;    // 0xFFFFFFFF: any
	int16_t version;
	int16_t install_level;
	int16_t type;
	int32_t size;
	tag group_tag;
	tag subgroup_tag;
};

// A plugin record, filled once at initialisation from the "plugins" folder.
struct tag_file_plugin
{
	int16_t identifier; // the table slot's; 0 never for a record handed out
	char name[MAXIMUM_TAG_NAME_LENGTH + 1];        // the file's name with its extension
	char url[MAXIMUM_TAG_FILE_URL_LENGTH + 1];     // without its scheme
	int16_t patch_version;                         // 2..16 for a patch
	bool marks_monolithic_file;                    // header flag bit 0
	bool is_plugin;                                // type 2 or 6
	uint32_t checksum;
	bool has_entry_points;
	char reserved[11];
};
static_assert(sizeof(tag_file_plugin) == 120);

// Lifecycle ------------------------------------------------------------------

// Sets the CD's volume name, creates the folders "local", "plugins" and
// "tags" where missing, creates the tables, records the plugins found in
// "plugins" (mounting the patches among them once) and registers
// tag_files_dispose as an exit procedure. Running out of memory halts. False
// when the store was initialised already.
bool tag_files_initialize(void);
// The mount sequence: drops everything mounted, mounts the five install
// files, the patches up to patch_level (NONE: the highest available) and the
// listed plugins (indices into the plugin table), then scans the local tags.
// False, with the store closed, when a patch or a listed plugin cannot be
// mounted.
bool tag_files_open(const int16_t *plugin_indices, int16_t plugin_count, int16_t patch_level);
// Whether the last mount found all five install files.
bool tag_files_foundation_present(void);
// Takes the lock file "local\tools" for this process alone. False when
// another process holds it (or it cannot be created); that process's lock is
// left alone and no file is truncated. The lock is released by an exit
// procedure and, should the process die, by the system. Taking it removes
// what interrupted writes left in the local folders.
bool tag_files_set_exclusive_mode(void);
// Why the last tag_files_set_exclusive_mode failed: a file_error
// (_file_error_sharing_violation while another process holds the lock).
int32_t tag_files_exclusive_mode_error(void);
// Whether a file name is one the store's whole writes use for a tag's data
// while it is being written (left behind only by an interrupted write).
bool tag_files_is_incomplete_write(const char *file_name);
// Closes every mounted file and the open local tag file, empties the tables
// and closes the store. Tag indices taken before become invalid.
void tag_files_dispose(void);
// tag_files_dispose, then releases exclusive mode and frees the tables; the
// store returns to its never-initialised state (end of process and tests).
void tag_files_terminate(void);

// Lookups --------------------------------------------------------------------

// The winning tag with this group and subgroup tag, or NONE.
int32_t tag_file_find(tag group_tag, tag subgroup_tag);
// The header's name, or "<unknown>" when the slot is free or holds another
// header than the index names.
const char *tag_file_get_name(int32_t tag_index);
// False (info untouched) for a shadowed or unknown tag.
bool tag_file_get_info(int32_t tag_index, tag_info *info);
tag tag_file_get_subgroup_tag(int32_t tag_index); // -1 for a shadowed or unknown tag
int16_t tag_file_get_version(int32_t tag_index);  // -1 (0xFFFF) for a shadowed or unknown tag

// An empty name and -1 in every other field: matches every tag.
void tag_info_new_filter(tag_info *filter);
// Visits the winning tags in slot order and lists the index of each that
// matches the filter, at most maximum of them (-1: no limit); tag_indices may
// be null to count only. Returns the number listed (or counted).
int32_t tag_file_query(const tag_info *filter, int32_t *tag_indices, int32_t maximum);
typedef bool (*tag_file_query_predicate)(int32_t tag_index, const tag_info *info, void *context);
int32_t tag_file_query_with_predicate(tag_file_query_predicate predicate, void *context, int32_t *tag_indices, int32_t maximum);

// The winning tag after tag_index in slot order (NONE gives the first), or
// NONE after the last.
int32_t tag_file_next(int32_t tag_index);
// The name of the monolithic file that holds the tag ("large install"), or
// null for a local tag or an index that names no winning tag. Valid until
// the next mount.
const char *tag_file_get_monolithic_file_name(int32_t tag_index);

// Reading --------------------------------------------------------------------

// Reads size bytes at offset within the tag's data. Monolithic tags are read
// through the 16 KB read-ahead window. False for a shadowed tag, a range
// outside the data or a failed read (reported).
bool tag_file_read(int32_t tag_index, int32_t offset, int32_t size, void *buffer);
// The same without the read-ahead window.
bool single_file_read(int32_t tag_index, int32_t offset, int32_t size, void *buffer);

// Writing (local tags only; a monolithic tag is first copied to the local
// folder and the caller's tag index is replaced by its copy's) ---------------

// Creates a local tag of the group, replacing the local tags of that group
// with the same name (and keeping their subgroup tag). NONE on failure; a
// file at the tag's path that the store did not take for a tag of the group
// (damaged, too large, a link) is never replaced.
int32_t tag_file_new(tag group_tag, const char *name, int16_t version);
// Writes size bytes at offset within the tag's data; the data grows when the
// write reaches past its end. A write of the whole data (offset 0, at least
// the current size) goes to a new file that replaces the old one only once it
// is complete, so a failure never leaves a half-written tag behind.
bool tag_file_write(int32_t *tag_index, int32_t offset, int32_t size, const void *buffer);
// Replaces the tag's whole data with exactly size bytes, the same way: the
// data may shrink.
bool tag_file_write_whole(int32_t *tag_index, int32_t size, const void *buffer);
// Converts the buffer to disk order, writes element_size × element_count
// bytes and converts it back; null codes write the buffer as it is.
bool tag_file_write_byte_swapped(int32_t *tag_index, int32_t offset, int32_t element_size, int32_t element_count, void *buffer, const byte_swap_code *codes);
// Renames the tag to info->name and sets its user data, version and install
// level, then writes the header. Renaming is refused when another winning
// tag of the group has the name (without regard to case).
bool tag_file_set_info(int32_t *tag_index, const tag_info *info);
bool tag_file_set_user_data(int32_t *tag_index, uint32_t user_data);
bool tag_file_set_version(int32_t *tag_index, int16_t version);
bool tag_file_set_install_level(int32_t *tag_index, int16_t install_level);
bool tag_file_set_name(int32_t *tag_index, const char *name);
// Deletes a local tag's file and header; a monolithic tag it shadowed wins
// again. Monolithic tags cannot be deleted.
bool tag_file_delete(int32_t tag_index);
// Closes the open local tag file, if any.
void tag_file_close_local(void);

// Names ------------------------------------------------------------------------

// Makes name valid in place: \ / | " < > * ? : become '_', the name is cut to
// 31 characters, and trailing spaces and periods are dropped. Returns whether
// anything but the trailing cut changed.
bool sanitize_tag_name(char *name);
// The subgroup tag a new tag of this name gets: the first letters of its
// first words ("barrier" gives 'barr', "great gorge" 'grgo').
tag make_subgroup_tag(const char *name);

// Monolithic files -------------------------------------------------------------

// Reads and checks the 128-byte header of a monolithic file; the file is
// closed again. False (reported, unless the file cannot be opened or is named
// ".DS_Store") for a damaged header.
bool tag_file_read_header(file_reference *file, tag_file_header *header);
// Checks every tag header of the file and, unless validate_only, mounts it:
// the file stays open and its tags join the table. False (a damaged tag is
// reported) when the file cannot be mounted; with validate_only the file is
// closed again in every case.
bool tag_file_mount(file_reference *file, const tag_file_header *header, bool validate_only);
// The largest n >= 1 such that a patch of every version 2..n is present.
int16_t tag_files_highest_patch_level(void);

int16_t tag_files_plugin_count(void);
// The plugin record at index in [0, tag_files_plugin_count()), or null.
const tag_file_plugin *tag_files_get_plugin(int16_t index);

// Writes the plugin list (indices into the plugin table) into buffer with the
// data encoding. Returns the bytes written, or NONE when the list does not fit
// (more than 16 plugins, a buffer smaller than needed, a bad index).
int32_t tag_files_encode_plugin_list(const int16_t *plugin_indices, int16_t plugin_count, void *buffer, int32_t buffer_size);
// Decodes a plugin list of at most 512 bytes and looks each plugin up in the
// plugin table; the indices found go to plugin_indices (room for 16). For
// each plugin not found, "<name> - http://<url>\r" is added to missing_text
// (cut to fit missing_text_size) and the result is false.
bool tag_files_decode_plugin_list(const void *buffer, int32_t size, int16_t plugin_indices[MAXIMUM_ENCODED_PLUGINS], int16_t *plugin_count, char *missing_text, int32_t missing_text_size);
