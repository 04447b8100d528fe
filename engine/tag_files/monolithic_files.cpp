// monolithic_files.cpp: the tag store's archives: the header check, mounting,
// the install files, the plugins folder and its patches, the read-ahead
// window and the encoded plugin list.

#include "tag_files.h"

#include "data_encoding.h"
#include "tag_files_private.h"
#include "tag_groups.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// These sizes come from the structures themselves, since headers, entry points and tag headers are
// read from disk straight into them and byte-swapped in place. A change to one of those structures
// therefore changes the file layout this code expects.
enum
{
	TAG_FILE_HEADER_SIZE = sizeof(tag_file_header),
	TAG_FILE_ENTRY_POINT_SIZE = sizeof(tag_file_entry_point),
	TAG_HEADER_SIZE = sizeof(tag_header),
};

// A check whose log line carries the given text rather than the code's.
#define CHECK_AS(condition, text) \
	(static_cast<bool>(condition) ? true : (log_line(__FILE__, __LINE__, "assert: %s", (text)), false))

static const char *full_path(const file_reference *file, char path[MAXIMUM_FILENAME_LENGTH + 1])
{
	return file_reference_get_name(file, FLAG(_name_directory_bit) | FLAG(_name_filename_bit) | FLAG(_name_extension_bit), path);
}

// Gives null for an index outside the table or while the table isn't set up, so callers can pass a
// tag's owner_index unchecked and test the result.
tag_file_slot *tag_file_slot_get(int16_t index)
{
	data_array *tag_files = &tag_file_globals.tag_files;
	if (!tag_files->data || tag_files->count == NONE || index < 0 || index >= tag_files->maximum_count) return nullptr;
	return static_cast<tag_file_slot *>(datum_try_and_get(tag_files, index));
}

// The count rises with each attempt to read tag data from an archive, failed ones included. Reads
// answered from the read-ahead window leave it alone, as do the reads of headers and entry points
// during mounting.
int32_t tag_files_monolithic_read_count(void)
{
	return tag_file_globals.monolithic_read_count;
}

int16_t tag_files_entry_point_count(void)
{
	return tag_file_globals.entry_points.count == NONE ? 0 : tag_file_globals.entry_points.total_count;
}

// Closes each mounted archive and frees its slot. The entry points and plugin records aren't
// touched here, so they outlast the mounts they came with.
void monolithic_files_close_all(void)
{
	data_array *tag_files = &tag_file_globals.tag_files;
	if (!tag_files->data || tag_files->count == NONE) return;
	for (int16_t index = data_next_index(tag_files, NONE); index != NONE; index = data_next_index(tag_files, index))
	{
		tag_file_slot *tag_file = static_cast<tag_file_slot *>(datum_get(tag_files, index));
		file_reference_close(&tag_file->file);
		datum_delete(tag_files, index);
	}
	// Slot numbers can be given out again. Without this reset, a later archive in the same slot
	// could be served bytes the window still holds from the closed one.
	tag_file_globals.readahead_tag_file_index = NONE;
}

// The header check -------------------------------------------------------------------

// A monolithic file is named by its whole file name; unlike a tag's, a
// trailing period or space is tolerated.
static bool monolithic_file_name_is_valid(const char *name)
{
	// The length test comes first so that strcpy fits. The check works on a copy because
	// sanitize_tag_name takes a writable buffer and the caller's name is const.
	char copy[MAXIMUM_TAG_NAME_LENGTH + 2];

	if (strnlen(name, MAXIMUM_TAG_NAME_LENGTH + 1) > MAXIMUM_TAG_NAME_LENGTH) return false;
	strcpy(copy, name);
	return !sanitize_tag_name(copy);
}

// Opens the file, reads and checks its header and closes it again whatever the outcome, so a
// caller that goes on to mount must reopen it. The header may have been written to even when the
// result is false; use it only after true.
bool tag_file_read_header(file_reference *file, tag_file_header *header)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];
	char name[MAXIMUM_FILENAME_LENGTH + 1];
	bool valid = false;

	if (!VCHECK(file && header)) return false;
	if (!file_reference_open(file, FLAG(_permission_read_bit))) return false;
	full_path(file, path);
	file_reference_get_name(file, FLAG(_name_filename_bit) | FLAG(_name_extension_bit), name);
	// The Finder's folder settings are no archive of ours.
	bool quiet = strcmp(name, ".DS_Store") == 0;

	if (!file_read_from_position(file, 0, TAG_FILE_HEADER_SIZE, header))
	{
		if (!quiet) RECORD_ERROR(_error_data_corrupted, "the monolithic file '%s' has no header", path);
	}
	else
	{
		byte_swap_structures(&tag_file_header_definition, header, 1);
		// A full url field on disk need not end in a zero. Ending it here is what lets the plugin
		// scan copy it with strcpy.
		header->url[sizeof(header->url) - 1] = 0;
		// The name stored in the file is discarded for the file's actual name, so a renamed
		// archive goes by its new name. That is also the name mount_plugin later uses to find it
		// again. A name too long for the copy is rejected by the check that follows.
		memset(header->name, 0, sizeof(header->name));
		memcpy(header->name, name, strnlen(name, MAXIMUM_TAG_NAME_LENGTH));
		if (!monolithic_file_name_is_valid(name))
		{
			if (!quiet) RECORD_ERROR(_error_data_corrupted, "the monolithic file '%s' has a bad name", path);
		}
		else
		{
			int32_t length = file_reference_get_eof(file);
			// The recorded size must equal the real length, which catches truncated files and ones
			// with bytes added. The product is taken in 64 bits so that a large tag count can't
			// wrap around and pass.
			valid = header->tag_count >= 0 && header->tag_count < MAXIMUM_TAG_HEADERS && header->entry_point_count >= 0 &&
				header->signature == TAG_FILE_HEADER_SIGNATURE && static_cast<int64_t>(TAG_HEADER_SIZE) * header->tag_count < header->size &&
				header->size == length;
			if (!valid && !quiet) RECORD_ERROR(_error_data_corrupted, "the monolithic file '%s' had a bad header", path);
		}
	}
	file_reference_close(file);
	return valid;
}

// Mounting ---------------------------------------------------------------------------

// Checks the file's tags and, unless validate_only, mounts it. Returns the
// tag file slot (0 for a validation that passed), or NONE.
static int16_t mount_file(file_reference *file, const tag_file_header *header, bool validate_only)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];
	data_array *headers = &tag_file_globals.tag_headers;

	if (!VCHECK(tag_file_globals.initialized)) return NONE;
	// The header may come from anywhere: never trust its counts.
	if (header->tag_count < 0 || header->tag_count >= MAXIMUM_TAG_HEADERS || header->entry_point_count < 0) return NONE;
	// Room for all the tags is required up front, so an archive is never mounted with only part of
	// its tags. This applies to validation too: a plugin with more tags than the table has free is
	// refused at the scan.
	if (headers->maximum_count - headers->total_count < header->tag_count) return NONE;
	if (!file_reference_open(file, FLAG(_permission_read_bit))) return NONE;
	full_path(file, path);

	int32_t length = file_reference_get_eof(file);
	// The layout is header, entry points, tag headers, then data. The entry point count has no
	// upper limit so far, hence the 64-bit sums; data_position is compared with INT32_MAX before
	// the position is narrowed for the read.
	int64_t tags_position = TAG_FILE_HEADER_SIZE + static_cast<int64_t>(TAG_FILE_ENTRY_POINT_SIZE) * header->entry_point_count;
	int64_t data_position = tags_position + static_cast<int64_t>(TAG_HEADER_SIZE) * header->tag_count;
	std::vector<tag_header> tags(static_cast<size_t>(header->tag_count));
	bool read = data_position <= INT32_MAX &&
		(tags.empty() || file_read_from_position(file, static_cast<int32_t>(tags_position), TAG_HEADER_SIZE * header->tag_count, tags.data()));
	if (!read)
	{
		RECORD_ERROR(_error_data_corrupted, "couldn't read tags from the monolithic file '%s'", path);
		file_reference_close(file);
		return NONE;
	}
	// The tag headers are in disk byte order until this call, so signature, offset and size mean
	// nothing before it.
	byte_swap_structures(&tag_header_definition, tags.data(), header->tag_count);

	bool all_valid = true;
	for (const tag_header &entry : tags)
	{
		// The name field may fill its whole array without a terminator, so it is copied to a
		// longer buffer and ended there before strlen sees it.
		char name[MAXIMUM_TAG_NAME_LENGTH + 2];
		memcpy(name, entry.name, sizeof(entry.name));
		name[sizeof(entry.name)] = 0;
		// A tag's data must start after all the headers and end within the file. Take
		// data_position 1000 and length 5000: offset 4000 with size 1000 passes, size 1001
		// doesn't, and offset 999 is refused at any size. The later reads rely on this to stay
		// inside the archive.
		bool valid = strlen(name) <= MAXIMUM_TAG_NAME_LENGTH && !sanitize_tag_name(name) && entry.signature == TAG_HEADER_SIGNATURE &&
			entry.size >= 0 && entry.offset >= data_position && static_cast<int64_t>(entry.offset) + entry.size <= length;
		if (!valid)
		{
			RECORD_ERROR(_error_data_corrupted, "found an invalid tag in the monolithic file '%s'", path);
			all_valid = false;
		}
	}
	// The loop above doesn't stop at the first bad tag, so each one is reported. The 0 returned
	// for a passed validation is no slot number; it only has to differ from NONE.
	if (!all_valid || validate_only)
	{
		file_reference_close(file);
		return all_valid ? 0 : NONE;
	}

	int16_t slot = datum_new(&tag_file_globals.tag_files);
	if (slot == NONE)
	{
		file_reference_close(file);
		return NONE;
	}
	tag_file_slot *tag_file = tag_file_slot_get(slot);
	tag_file->header = *header;
	// Copying the reference hands over the open handle. The caller's copy must then lose it, or
	// closing that copy would close the file under the mounted archive.
	tag_file->file = *file;
	// The table owns the open file now.
	file->handle = PLATFORM_FILE_NONE;
	for (tag_header &entry : tags)
	{
		// This is the link from a tag back to its archive: the read functions use owner_index to
		// find the slot whose file holds the data.
		entry.owner_index = static_cast<uint8_t>(slot);
		entry.type = static_cast<uint8_t>(header->type);
		tag_header_add(&entry);
	}
	return slot;
}

bool tag_file_mount(file_reference *file, const tag_file_header *header, bool validate_only)
{
	if (!VCHECK(file && header)) return false;
	return mount_file(file, header, validate_only) != NONE;
}

// Reads the file's entry points (the file must be open). False (reported)
// when they cannot be read.
static bool read_entry_points(file_reference *file, const tag_file_header *header, std::vector<tag_file_entry_point> *entry_points)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];

	entry_points->resize(static_cast<size_t>(header->entry_point_count > 0 ? header->entry_point_count : 0));
	if (entry_points->empty()) return true;
	if (!file_read_from_position(file, TAG_FILE_HEADER_SIZE, TAG_FILE_ENTRY_POINT_SIZE * static_cast<int32_t>(entry_points->size()), entry_points->data()))
	{
		RECORD_ERROR(_error_data_corrupted, "couldn't read entry points from the monolithic file '%s'", full_path(file, path));
		return false;
	}
	byte_swap_structures(&tag_file_entry_point_definition, entry_points->data(), static_cast<int32_t>(entry_points->size()));
	return true;
}

// When the entry point table is full, the remaining ones are dropped without a report and the
// archive itself stays usable.
static void add_entry_points(const std::vector<tag_file_entry_point> &entry_points, int16_t type)
{
	for (const tag_file_entry_point &entry_point : entry_points)
	{
		int16_t index = datum_new(&tag_file_globals.entry_points);
		if (index == NONE) return;
		tag_file_entry_point_slot *slot = static_cast<tag_file_entry_point_slot *>(datum_get(&tag_file_globals.entry_points, index));
		slot->tag_file_type = type;
		slot->entry_point = entry_point;
	}
}

// For each install file the application's own folder is tried first, then the other available
// locations, and the first copy that mounts is used. A bad copy in one place therefore doesn't
// hide a good one in the next. A file found nowhere doesn't stop the others from mounting; it only
// clears foundation_present.
void tag_files_mount_install_files(void)
{
	bool all_found = true;

	for (int install_file = 0; install_file < NUMBER_OF_INSTALL_FILES; install_file++)
	{
		const char *name = tag_file_globals.strings[_tag_file_string_first_install_file + install_file];
		int16_t slot = NONE;
		for (int16_t location = _file_reference_application_relative; slot == NONE && location < NUMBER_OF_FILE_REFERENCE_LOCATIONS; location++)
		{
			file_reference file;
			tag_file_header header;
			if (location != _file_reference_application_relative && !file_reference_location_available(location)) continue;
			file_reference_initialize(&file, location);
			file_reference_add_directory(&file, tag_file_globals.strings[_tag_file_string_tags]);
			file_reference_set_name(&file, name);
			if (!tag_file_read_header(&file, &header) || header.type != _tag_file_type_install) continue;
			slot = mount_file(&file, &header, false);
		}
		if (slot == NONE)
		{
			all_found = false;
			continue;
		}
		// Archives can be closed and mounted again while their entry points stay in the table, so
		// this flag keeps a remount from adding them twice. It is set before the read, so a failed
		// read isn't tried again either.
		if (!tag_file_globals.install_file_entry_points_read[install_file])
		{
			tag_file_globals.install_file_entry_points_read[install_file] = true;
			tag_file_slot *tag_file = tag_file_slot_get(slot);
			std::vector<tag_file_entry_point> entry_points;
			if (read_entry_points(&tag_file->file, &tag_file->header, &entry_points)) add_entry_points(entry_points, tag_file->header.type);
		}
	}
	tag_file_globals.foundation_present = all_found;
}

// Plugins and patches ------------------------------------------------------------------

int16_t tag_files_plugin_count(void)
{
	data_array *plugins = &tag_file_globals.plugins;
	return plugins->data && plugins->count != NONE ? plugins->total_count : 0;
}

// Valid indices are taken to run from 0 to the count less one. The loops in this file use the
// result without a null test, so the plugin table must have no gaps.
const tag_file_plugin *tag_files_get_plugin(int16_t index)
{
	if (index < 0 || index >= tag_files_plugin_count()) return nullptr;
	return static_cast<const tag_file_plugin *>(datum_try_and_get(&tag_file_globals.plugins, index));
}

// A plugin's record keeps its file name but no path, so the reference is built anew from the
// plugins folder each time.
static bool plugin_file(const char *name, file_reference *file)
{
	file_reference_initialize(file, _file_reference_application_relative);
	file_reference_add_directory(file, tag_file_globals.strings[_tag_file_string_plugins]);
	return file_reference_set_name(file, name);
}

// Records the usable plugins without leaving them mounted: each file is checked with
// validate_only, and its entry points are added even though its tags aren't available until
// tag_files_mount_plugins or the patch code mounts it. Files that fail a step are skipped. The
// scan ends by mounting the patches.
void tag_files_scan_plugins(void)
{
	file_reference folder;
	file_reference file;
	std::vector<file_reference> files;

	file_reference_initialize(&folder, _file_reference_application_relative);
	file_reference_add_directory(&folder, tag_file_globals.strings[_tag_file_string_plugins]);
	if (find_files_begin(0, &folder))
	{
		while (find_files_next(&file)) files.push_back(file);
	}
	// The platform lists in no particular order; patches of one version are
	// mounted in table order, so make that order the names'.
	std::sort(files.begin(), files.end(), [](const file_reference &a, const file_reference &b) {
		// Names that compare_names treats as equal are put in order by strcmp, so the result
		// doesn't depend on how the platform listed them.
		int order = compare_names(a.path, b.path);
		return order ? order < 0 : strcmp(a.path, b.path) < 0;
	});

	for (file_reference &plugin : files)
	{
		tag_file_header header;
		std::vector<tag_file_entry_point> entry_points;
		if (!tag_file_read_header(&plugin, &header)) continue;
		if (header.type != _tag_file_type_plugin && header.type != _tag_file_type_plugin_version_2) continue;
		if (!tag_file_mount(&plugin, &header, true)) continue;
		// The header check and the validation each closed the file, so it has to be opened once
		// more for its entry points.
		if (!file_reference_open(&plugin, FLAG(_permission_read_bit))) continue;
		bool read = read_entry_points(&plugin, &header, &entry_points);
		file_reference_close(&plugin);
		if (!read) continue;

		int16_t index = datum_new(&tag_file_globals.plugins);
		// A full plugin table ends the scan, but the patches already recorded are still mounted
		// below.
		if (index == NONE) break;
		tag_file_plugin *record = static_cast<tag_file_plugin *>(datum_get(&tag_file_globals.plugins, index));
		strcpy(record->name, header.name);
		strcpy(record->url, header.url);
		record->patch_version = header.patch_version;
		record->marks_monolithic_file = TEST_FLAG(header.flags, _tag_group_marks_monolithic_file_bit);
		record->is_plugin = true;
		record->checksum = header.checksum;
		record->has_entry_points = header.entry_point_count > 0;
		add_entry_points(entry_points, header.type);
	}
	tag_files_mount_patches(tag_files_highest_patch_level());
}

// The header is read and checked again rather than kept from the scan, so a file that was removed
// or damaged since then fails here.
static int16_t mount_plugin(const tag_file_plugin *plugin)
{
	file_reference file;
	tag_file_header header;

	if (!plugin_file(plugin->name, &file) || !tag_file_read_header(&file, &header)) return NONE;
	return mount_file(&file, &header, false);
}

// The level counts only an unbroken run of versions starting at 2. With patches 2, 3 and 5 present
// it is 3, because 4 is missing; with no patch 2 it is 1, whatever else is there.
int16_t tag_files_highest_patch_level(void)
{
	int16_t level = 1;
	for (int16_t version = 2; version <= MAXIMUM_PATCH_VERSION; version++)
	{
		bool present = false;
		for (int16_t index = 0; !present && index < tag_files_plugin_count(); index++) present = tag_files_get_plugin(index)->patch_version == version;
		if (!present) break;
		level = version;
	}
	return level;
}

static std::vector<const tag_file_plugin *> patches_of_version(int16_t version)
{
	std::vector<const tag_file_plugin *> patches;
	for (int16_t index = 0; index < tag_files_plugin_count(); index++)
	{
		const tag_file_plugin *plugin = tag_files_get_plugin(index);
		if (plugin->patch_version == version) patches.push_back(plugin);
	}
	return patches;
}

// Versions 2 to patch_version must each have at least one patch, and all of those must mount. For
// level 3 with patches 2, 3 and 5, a failure of 2 or 3 gives false, while 5 is tried and may fail.
// Archives mounted before a failure stay mounted; undoing that is up to the caller.
bool tag_files_mount_patches(int16_t patch_version)
{
	if (!VCHECK(patch_version<=MAXIMUM_PATCH_VERSION)) patch_version = MAXIMUM_PATCH_VERSION;
	// Progress is logged only when the level differs from the last call's, so remounting at the
	// same level doesn't repeat the lines. Level 1 means no required patches and logs nothing.
	bool logging = patch_version >= 2 && patch_version != tag_file_globals.previous_patch_level;
	tag_file_globals.previous_patch_level = patch_version;

	if (logging) log_line(nullptr, 0, "Loading Patch Files...");
	for (int16_t version = 2; version <= patch_version; version++)
	{
		std::vector<const tag_file_plugin *> patches = patches_of_version(version);
		if (patches.empty()) return false;
		for (const tag_file_plugin *patch : patches)
		{
			if (mount_plugin(patch) == NONE) return false;
			if (logging) log_line(nullptr, 0, "  %s", patch->name);
		}
	}
	// Patches beyond the level are welcome but not required.
	for (int16_t version = std::max<int16_t>(2, patch_version + 1); version <= MAXIMUM_PATCH_VERSION; version++)
	{
		for (const tag_file_plugin *patch : patches_of_version(version))
		{
			if (mount_plugin(patch) != NONE && logging) log_line(nullptr, 0, "  %s", patch->name);
		}
	}
	if (logging) log_line(nullptr, 0, "Loading Patch Files Succeeded");
	return true;
}

// Mounts in the order given and stops at the first index or file that fails, leaving the earlier
// plugins mounted. An empty list succeeds, even with a null pointer.
bool tag_files_mount_plugins(const int16_t *plugin_indices, int16_t plugin_count)
{
	if (plugin_count <= 0) return true;
	if (!VCHECK(plugin_indices)) return false;
	for (int16_t position = 0; position < plugin_count; position++)
	{
		const tag_file_plugin *plugin = tag_files_get_plugin(plugin_indices[position]);
		if (!plugin || mount_plugin(plugin) == NONE) return false;
	}
	return true;
}

// Reading --------------------------------------------------------------------------

static bool read_monolithic_file(tag_file_slot *tag_file, int64_t position, int32_t count, void *buffer)
{
	// Counted before the range test and the read, so refused and failed attempts are included.
	tag_file_globals.monolithic_read_count++;
	if (position > INT32_MAX) return false;
	return file_read_from_position(&tag_file->file, static_cast<int32_t>(position), count, buffer);
}

// Loads count bytes at position of the file in slot into the window; on
// failure the window holds nothing.
static bool fill_readahead(int16_t slot, tag_file_slot *tag_file, int64_t position, int32_t count)
{
	// The window is disowned before the buffer is overwritten. If the read fails partway, the next
	// request sees a different slot and loads afresh instead of using mixed bytes.
	tag_file_globals.readahead_tag_file_index = NONE;
	// A count of zero happens when the previous window ended exactly at the end of the file. It
	// reads nothing and leaves an empty window there.
	if (count > 0 && !read_monolithic_file(tag_file, position, count, tag_file_globals.readahead_buffer)) return false;
	tag_file_globals.readahead_tag_file_index = slot;
	tag_file_globals.readahead_position = static_cast<int32_t>(position);
	tag_file_globals.readahead_size = count;
	return true;
}

// Small reads go through one window shared by all archives, so a run of nearby reads costs few
// disk reads; switching between archives or moving backwards reloads it. The offset is relative to
// the tag's data, and the whole range must lie within the tag.
bool monolithic_tag_read(const tag_header *header, int32_t offset, int32_t size, void *buffer)
{
	int16_t slot = header->owner_index;
	tag_file_slot *tag_file = tag_file_slot_get(slot);
	unsigned char *readahead = tag_file_globals.readahead_buffer;

	if (!VCHECK(tag_file && readahead)) return false;
	if (!CHECK_AS(offset>=0 && static_cast<int64_t>(offset)+size<=header->size, "offset>=0 && offset+size<=header->size")) return false;
	if (!size) return true;

	int64_t position = static_cast<int64_t>(header->offset) + offset;
	int64_t file_size = tag_file->header.size;
	// The window length is measured from the requested position, so near the end of the file it
	// shrinks to the bytes that are left. It never exceeds what was loaded from an earlier start,
	// though it may be less, in which case the reload merely happens sooner.
	int32_t window = static_cast<int32_t>(std::min<int64_t>(TAG_FILE_READAHEAD_BUFFER_SIZE, file_size - position));
	if (size > window)
	{
		// Too large for the window: straight into the caller's buffer.
		if (!read_monolithic_file(tag_file, position, size, buffer))
		{
			RECORD_ERROR(_error_warning, "file_read_from_position() failed in tag_file_read()");
			return false;
		}
		return true;
	}

	int64_t start = tag_file_globals.readahead_position;
	bool other_file = tag_file_globals.readahead_tag_file_index != slot;
	// Anything outside the current window makes the requested position the new start, so the bytes
	// that follow it are ready for the next sequential read.
	if (other_file || position < start || position >= start + window)
	{
		if (!fill_readahead(slot, tag_file, position, window))
		{
			RECORD_ERROR(_error_warning, other_file || position < start ? "file_read_from_position() failed in tag_file_read()" : "file_read_from_position() failed in tag_file_read_ahead()");
			return false;
		}
		start = position;
	}
	int64_t window_end = start + window;
	unsigned char *destination = static_cast<unsigned char *>(buffer);
	// The window never claims more than was loaded; this guards the copies.
	if (!VCHECK(window_end<=start+tag_file_globals.readahead_size)) return false;
	if (position + size < window_end)
	{
		memcpy(destination, readahead + (position - start), static_cast<size_t>(size));
		return true;
	}

	// The read reaches the window's end: take what is there, then the next window.
	int32_t first = static_cast<int32_t>(window_end - position);
	memcpy(destination, readahead + (position - start), static_cast<size_t>(first));
	int32_t next_window = static_cast<int32_t>(std::min<int64_t>(TAG_FILE_READAHEAD_BUFFER_SIZE, file_size - window_end));
	// The first part must be copied out before this call, which overwrites the buffer. One refill
	// is enough, because a read longer than a window was handled above.
	if (!fill_readahead(slot, tag_file, window_end, next_window) || !VCHECK(size-first<=next_window))
	{
		RECORD_ERROR(_error_warning, "file_read_from_position() failed in tag_file_read_ahead()");
		return false;
	}
	memcpy(destination + first, readahead, static_cast<size_t>(size - first));
	return true;
}

// Reads directly from the archive, neither using nor disturbing the read-ahead window, so one
// isolated read doesn't spoil a sequential run elsewhere. A failed disk read is returned as false
// without a report from here.
bool monolithic_tag_single_read(const tag_header *header, int32_t offset, int32_t size, void *buffer)
{
	tag_file_slot *tag_file = tag_file_slot_get(header->owner_index);

	if (!VCHECK(tag_file)) return false;
	if (!CHECK_AS(offset>=0 && static_cast<int64_t>(offset)+size<=tag_file->header.size, "offset>=0 && offset+size<=tag_file->header.size")) return false;
	// Nor past the tag's own data, into the next tag's.
	if (!VCHECK(static_cast<int64_t>(offset)+size<=header->size)) return false;
	return read_monolithic_file(tag_file, static_cast<int64_t>(header->offset) + offset, size, buffer);
}

// The plugin list -------------------------------------------------------------------

int32_t tag_files_encode_plugin_list(const int16_t *plugin_indices, int16_t plugin_count, void *buffer, int32_t buffer_size)
{
	data_encoding_state state;

	if (!VCHECK(buffer && buffer_size>=0)) return NONE;
	if (!VCHECK(plugin_count>=0 && plugin_count<=MAXIMUM_ENCODED_PLUGINS)) return NONE;
	if (plugin_count && !VCHECK(plugin_indices)) return NONE;
	// The encoder's size is 16 bits wide, so a larger buffer is cut to the longest list allowed
	// before the cast.
	encode_begin(&state, buffer, static_cast<int16_t>(std::min<int32_t>(buffer_size, ENCODED_PLUGIN_LIST_SIZE)));

	encoded_plugin_header header = {plugin_count};
	if (!encode_structures(&state, &header, sizeof(header), 1, &encoded_plugin_header_definition)) return NONE;
	for (int16_t position = 0; position < plugin_count; position++)
	{
		const tag_file_plugin *plugin = tag_files_get_plugin(plugin_indices[position]);
		if (!VCHECK(plugin)) return NONE;
		encoded_plugin_data data = {plugin->checksum};
		if (!encode_structures(&state, &data, sizeof(data), 1, &encoded_plugin_data_definition)) return NONE;
		if (!encode_string(&state, plugin->name, MAXIMUM_TAG_NAME_LENGTH)) return NONE;
		if (!encode_string(&state, plugin->url, MAXIMUM_TAG_FILE_URL_LENGTH)) return NONE;
	}
	return state.offset;
}

// Appends what fits and cuts off the rest, always leaving a terminator. In a 10-byte buffer
// holding "abc", 7 bytes remain: six characters and the zero. Null or empty buffers are ignored,
// so callers without a text buffer need no test.
static void append_text(char *text, int32_t text_size, const char *format, ...)
{
	if (!text || text_size <= 0) return;
	size_t length = strnlen(text, static_cast<size_t>(text_size));
	if (length >= static_cast<size_t>(text_size)) return;
	va_list arguments;
	va_start(arguments, format);
	vsnprintf(text + length, static_cast<size_t>(text_size) - length, format, arguments);
	va_end(arguments);
}

// Both checksum and name must match, so a different build of a plugin under the same name counts
// as missing.
static int16_t find_plugin(uint32_t checksum, const char *name)
{
	for (int16_t index = 0; index < tag_files_plugin_count(); index++)
	{
		const tag_file_plugin *plugin = tag_files_get_plugin(index);
		if (plugin->checksum == checksum && compare_names(plugin->name, name) == 0) return index;
	}
	return NONE;
}

// Turns a received list into this machine's plugin indices. False means either a malformed list or
// some plugins not present; in the second case plugin_indices still holds those that were found,
// packed together without gaps, and missing_text names the others.
bool tag_files_decode_plugin_list(const void *buffer, int32_t size, int16_t plugin_indices[MAXIMUM_ENCODED_PLUGINS], int16_t *plugin_count,
	char *missing_text, int32_t missing_text_size)
{
	unsigned char copy[ENCODED_PLUGIN_LIST_SIZE];
	data_encoding_state state;
	int16_t count;

	if (!VCHECK(plugin_indices && plugin_count)) return false;
	*plugin_count = 0;
	if (missing_text && missing_text_size > 0) missing_text[0] = 0;
	if (!buffer || size < 0 || size > ENCODED_PLUGIN_LIST_SIZE) return false;
	// Decoding converts in place; the caller's buffer stays as it is.
	memcpy(copy, buffer, static_cast<size_t>(size));
	decode_begin(&state, copy, static_cast<int16_t>(size));

	const void *header = decode_structures(&state, 1, sizeof(encoded_plugin_header), &encoded_plugin_header_definition);
	if (!header) return false;
	// The decoded bytes may not be aligned for their type, so values are copied out rather than
	// read through a cast pointer.
	memcpy(&count, header, sizeof(count));
	// This limit also protects plugin_indices, which has room for MAXIMUM_ENCODED_PLUGINS entries
	// and gains at most one per pass.
	if (count < 0 || count > MAXIMUM_ENCODED_PLUGINS) return false;

	bool all_found = true;
	for (int16_t position = 0; position < count; position++)
	{
		// All three parts are decoded before any is judged, which keeps the state in step with the
		// next plugin. An entry whose checksum or name can't be decoded is treated as missing; the
		// url serves only the message.
		const void *data = decode_structures(&state, 1, sizeof(encoded_plugin_data), &encoded_plugin_data_definition);
		const char *name = decode_string(&state, MAXIMUM_TAG_NAME_LENGTH);
		const char *url = decode_string(&state, MAXIMUM_TAG_FILE_URL_LENGTH);
		int16_t index = NONE;
		if (data && name)
		{
			uint32_t checksum;
			memcpy(&checksum, data, sizeof(checksum));
			index = find_plugin(checksum, name);
		}
		if (index != NONE)
		{
			plugin_indices[(*plugin_count)++] = index;
			continue;
		}
		all_found = false;
		append_text(missing_text, missing_text_size, "%s - http://%s\r", name ? name : "<unknown>", url ? url : "<unknown>");
	}
	return all_found;
}
