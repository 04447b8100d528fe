// x_files.cpp: file references over the platform layer. Paths are built
// here, component by component, and handed to the platform whole.

#include "x_files.h"

#include <cstring>

// Builds relative paths inside file references, turns them into platform paths, and runs file
// operations and folder listings on them. A reference is initialized first, then given folders,
// then a file name, and only then opened. Names are checked as they are added, and usable_path
// stops a bad or uninitialized reference before its path reaches the platform; reads, writes,
// flushes and closes use the stored handle alone. The CD's drive and the one listing in progress
// live in a static record. That listing is a stack of open folders, walked depth first.
struct find_files_level
{
	platform_folder_listing *listing;
	char path[MAXIMUM_FILENAME_LENGTH + 1]; // relative to the listing's location
};

struct x_files_globals_record
{
	// An empty text means no name has been set. Entry 0 stays empty, because
	// file_reference_set_volume_name refuses location 0.
	char file_location_volume_names[NUMBER_OF_FILE_REFERENCE_LOCATIONS][MAXIMUM_FILENAME_LENGTH + 1];
	char cd_drive_name[DRIVE_NAME_LENGTH]; // empty until the CD is found

	// The listing in progress: levels[0] is the folder it began with.
	int16_t find_files_depth;
	// Given to each reference the walk builds, since the paths of the levels are relative to this
	// location.
	int16_t find_files_location;
	uint16_t find_files_flags;
	// Entries 0 to find_files_depth - 1 own open listings. The last one is being read; those
	// before it are parents waiting to be resumed.
	find_files_level find_files_levels[MAXIMUM_FIND_FILES_DEPTH];
};

static x_files_globals_record x_files_globals = {};

// A question mark cannot be a drive letter, so paths built on this fail on the platform. It is as
// long as a real drive prefix, so the length check in full_path holds for both.
static const char cd_placeholder_drive_name[DRIVE_NAME_LENGTH] = "?:\\";

// Does no closing when no listing is in progress, so it can be called at any time.
static void find_files_end(void)
{
	for (int level = 0; level < x_files_globals.find_files_depth; level++)
	{
		platform_folder_close(x_files_globals.find_files_levels[level].listing);
	}
	x_files_globals.find_files_depth = 0;
	memset(x_files_globals.find_files_levels, 0, sizeof(x_files_globals.find_files_levels));
}

// Starting up is the same as clearing, so a repeated call also drops the volume name, the drive
// and an open listing.
void x_files_initialize(void)
{
	x_files_dispose();
}

void x_files_dispose(void)
{
	// Must come before the record is cleared, or the open listings would be lost without being
	// closed.
	find_files_end();
	x_files_globals = {};
}

bool file_reference_set_volume_name(int16_t location, const char *volume_name)
{
	auto &file_location_volume_names = x_files_globals.file_location_volume_names;

	if (!VCHECK(location>0 && location<NUMBER_OF_FILE_REFERENCE_LOCATIONS)) return false;
	if (!VCHECK(volume_name)) return false;
	// A name that is already set is not replaced; x_files_dispose has to clear it first. An empty
	// volume_name passes the checks but leaves the entry unset.
	if (!VCHECK(strlen(file_location_volume_names[location])==0)) return false;
	if (!VCHECK(strlen(volume_name)<=MAXIMUM_FILENAME_LENGTH)) return false;
	strcpy(file_location_volume_names[location], volume_name);
	return true;
}

// More than a query: for the CD, success also records the drive that full_path puts in front of
// paths. Until a call has succeeded, CD paths carry the placeholder.
bool file_reference_location_available(int16_t location)
{
	char drive_name[DRIVE_NAME_LENGTH];

	if (location == _file_reference_application_relative) return true;
	if (location <= 0 || location >= NUMBER_OF_FILE_REFERENCE_LOCATIONS) return false;
	const char *volume_name = x_files_globals.file_location_volume_names[location];
	if (!volume_name[0] || !platform_find_volume(volume_name, drive_name)) return false;
	// Reached only when the volume was found, so a failed lookup keeps the drive recorded earlier.
	strcpy(x_files_globals.cd_drive_name, drive_name);
	return true;
}

void file_reference_initialize(file_reference *info, int16_t location)
{
	if (!VCHECK(info)) return;
	memset(info, 0, sizeof(*info));
	info->signature = FILE_REFERENCE_SIGNATURE;
	info->location = location;
	// The invalid location stays in the reference, but the mark makes usable_path refuse it from
	// now on.
	if (!VCHECK(location>=0 && location<NUMBER_OF_FILE_REFERENCE_LOCATIONS)) SET_FLAG(info->flags, has_bad_name_bit, true);
}

// Whether a name can be added to a path without the path leaving its
// location: no empty, "." or ".." component (so no leading or doubled
// separator either) and no drive prefix.
static bool name_stays_inside(const char *name, bool single_component)
{
	// A colon is refused anywhere, not only after a drive letter, because on Windows it can also
	// introduce a stream name within a file.
	if (!name[0] || strchr(name, ':')) return false;
	for (const char *component = name;;)
	{
		// Measures up to the next slash of either kind or the end. In "a\..\b" the second
		// component has length 2 and is refused as ".."; in "a//b" it has length 0. A trailing
		// slash is refused too, as it leaves an empty last component.
		size_t length = strcspn(component, "\\/");
		if (length == 0) return false;
		if (component[0] == '.' && (length == 1 || (length == 2 && component[1] == '.'))) return false;
		if (!component[length]) return true;
		// A separator follows this component, so the name has more than the one allowed.
		if (single_component) return false;
		component += length + 1;
	}
}

// Marks the reference bad on refusal, so a caller that ignores the result still cannot use the
// path.
static bool accept_name(file_reference *info, const char *name, bool single_component)
{
	if (name_stays_inside(name, single_component)) return true;
	RECORD_ERROR(_error_data_corrupted, "refused the file name '%s' because it could name a file outside its folder", name);
	SET_FLAG(info->flags, has_bad_name_bit, true);
	return false;
}

// Adds a backslash and name (whose slashes become backslashes); a name that
// does not fit is cut at the limit and the reference can no longer be used.
static bool append_component(file_reference *info, const char *name)
{
	const char *path = info->path;
	// The separator is counted even when the path is empty, so a first component may have at most
	// 254 characters: 0 + 1 + 255 exceeds 255.
	bool fits = VCHECK(strlen(path)+1+strlen(name)<=MAXIMUM_FILENAME_LENGTH);
	size_t length = strlen(info->path);

	// An empty path gets no separator, since a leading backslash would make it start at the
	// drive's root.
	if (length && length < MAXIMUM_FILENAME_LENGTH) info->path[length++] = '\\';
	for (; *name && length < MAXIMUM_FILENAME_LENGTH; name++) info->path[length++] = *name == '/' ? '\\' : *name;
	// length is at most 255 here, the last index of the 256-byte path.
	info->path[length] = 0;
	if (!fits) SET_FLAG(info->flags, has_bad_name_bit, true);
	return fits;
}

// Turns "a\b" into "a", and a lone "b" into an empty path.
static void drop_last_component(file_reference *info)
{
	char *separator = strrchr(info->path, '\\');
	if (separator) *separator = 0;
	else info->path[0] = 0;
}

// Accepts several components at once: "x/y" is added as "x\y". Folders must be added before the
// file name; afterwards the call fails and marks the reference bad.
bool file_reference_add_directory(file_reference *info, const char *directory)
{
	if (!VCHECK(info)) return false;
	if (!VCHECK(directory) || !VCHECK(!TEST_FLAG(info->flags, has_filename_bit)))
	{
		SET_FLAG(info->flags, has_bad_name_bit, true);
		return false;
	}
	if (!accept_name(info, directory, false)) return false;
	return append_component(info, directory);
}

bool file_reference_set_name(file_reference *info, const char *name)
{
	if (!VCHECK(info)) return false;
	if (!VCHECK(name))
	{
		SET_FLAG(info->flags, has_bad_name_bit, true);
		return false;
	}
	if (!accept_name(info, name, true)) return false;
	// A second call replaces the file name instead of adding to it: "x\a.txt" with "b.txt" becomes
	// "x\b.txt". A name refused above leaves the path unchanged.
	if (TEST_FLAG(info->flags, has_filename_bit)) drop_last_component(info);
	SET_FLAG(info->flags, has_filename_bit, true);
	return append_component(info, name);
}

// The path as the platform sees it: for the CD its drive (or the
// placeholder, which names nothing) and the relative path.
static bool full_path(const file_reference *info, char full[MAXIMUM_FILENAME_LENGTH + 1])
{
	const char *path = info->path;

	full[0] = 0;
	if (info->location == _file_reference_application_relative)
	{
		strcpy(full, path);
		return true;
	}
	if (info->location != _file_reference_cd_relative) return false;
	// DRIVE_NAME_LENGTH is 4 with its NUL, so a CD path may have at most 251 characters, fewer
	// than the reference itself can hold.
	if (!VCHECK(DRIVE_NAME_LENGTH+strlen(path)<=MAXIMUM_FILENAME_LENGTH)) return false;
	strcpy(full, x_files_globals.cd_drive_name[0] ? x_files_globals.cd_drive_name : cd_placeholder_drive_name);
	strcat(full, path);
	return true;
}

// The full path of a reference that may be used on the platform.
static bool usable_path(const file_reference *info, char full[MAXIMUM_FILENAME_LENGTH + 1])
{
	if (!VCHECK(info)) return false;
	// Catches a reference that never went through file_reference_initialize.
	if (!VCHECK(info->signature==FILE_REFERENCE_SIGNATURE)) return false;
	if (TEST_FLAG(info->flags, has_bad_name_bit)) return false;
	return full_path(info, full);
}

char *file_reference_get_name(const file_reference *info, uint16_t flags, char *name)
{
	char full[MAXIMUM_FILENAME_LENGTH + 1];

	if (!VCHECK(name)) return name;
	// Emptied before the other checks, so each refusal below returns an empty text.
	name[0] = 0;
	if (!VCHECK(info)) return name;
	if (!VCHECK(flags>0 && VALID_FLAGS(flags, NUMBER_OF_NAME_FLAGS))) return name;
	// Directory and extension without the file name between them would not form a usable path.
	if (!VCHECK(flags!=(FLAG(_name_directory_bit)|FLAG(_name_extension_bit)))) return name;
	// Uses full_path and not usable_path, so a reference marked bad can still be shown in a
	// message.
	if (!full_path(info, full)) return name;

	// The split goes by the text alone, so the last folder of a folder reference counts as its
	// file name. "D:\x\a.b.txt" gives directory "D:\x", file name "a.b" and extension "txt". The
	// period is looked for after the last separator, so a dot in a folder name is not taken for an
	// extension.
	char *separator = strrchr(full, '\\');
	const char *directory = separator ? full : "";
	char *filename = separator ? separator + 1 : full;
	char *period = strrchr(filename, '.');
	const char *extension = period ? period + 1 : nullptr;
	if (separator) *separator = 0;
	if (period) *period = 0;

	// The parts of full never add up to more than full itself.
	if (TEST_FLAG(flags, _name_directory_bit)) strcat(name, directory);
	if (TEST_FLAG(flags, _name_filename_bit))
	{
		if (name[0]) strcat(name, "\\");
		strcat(name, filename);
	}
	if (TEST_FLAG(flags, _name_extension_bit) && extension)
	{
		// An extension asked for alone comes without its dot.
		if (TEST_FLAG(flags, _name_filename_bit)) strcat(name, ".");
		strcat(name, extension);
	}
	return name;
}

bool file_reference_exists(const file_reference *info)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];
	return usable_path(info, path) && platform_get_attributes(path, nullptr) == _file_error_none;
}

bool file_reference_name_taken(const file_reference *info)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];
	return usable_path(info, path) && platform_path_taken(path);
}

bool file_reference_create(const file_reference *info)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];

	if (!usable_path(info, path)) return false;
	// has_filename_bit alone decides whether a file or a folder is made.
	if (TEST_FLAG(info->flags, has_filename_bit)) return platform_file_create(path) == _file_error_none;
	return platform_folder_create(path) == _file_error_none;
}

bool file_reference_delete(const file_reference *info)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];

	if (!usable_path(info, path)) return false;
	if (!TEST_FLAG(info->flags, has_filename_bit)) return platform_folder_delete(path) == _file_error_none;
	// Windows refuses to delete a read-only file. The outcome of this step is not checked; the
	// deletion decides the result.
	platform_set_normal_attributes(path);
	return platform_file_delete(path) == _file_error_none;
}

bool file_reference_rename(file_reference *info, const char *new_name)
{
	char old_path[MAXIMUM_FILENAME_LENGTH + 1];
	char new_path[MAXIMUM_FILENAME_LENGTH + 1];

	if (!usable_path(info, old_path) || !VCHECK(new_name)) return false;
	if (!name_stays_inside(new_name, true))
	{
		RECORD_ERROR(_error_data_corrupted, "refused the file name '%s' because it could name a file outside its folder", new_name);
		return false;
	}
	// The new path is built in a copy, so a name that does not fit or a failed rename leaves the
	// caller's reference as it was, and not marked bad.
	file_reference renamed = *info;
	drop_last_component(&renamed);
	if (!append_component(&renamed, new_name) || !full_path(&renamed, new_path)) return false;
	if (platform_rename(old_path, new_path) != _file_error_none) return false;
	strcpy(info->path, renamed.path);
	return true;
}

bool file_reference_replace(const file_reference *source, const file_reference *destination)
{
	char source_path[MAXIMUM_FILENAME_LENGTH + 1];
	char destination_path[MAXIMUM_FILENAME_LENGTH + 1];

	if (!usable_path(source, source_path) || !usable_path(destination, destination_path)) return false;
	if (!VCHECK(TEST_FLAG(source->flags, has_filename_bit) && TEST_FLAG(destination->flags, has_filename_bit))) return false;
	return platform_file_replace(source_path, destination_path) == _file_error_none;
}

bool file_reference_open(file_reference *info, uint16_t flags)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];

	if (!VCHECK(info)) return false;
	if (!VCHECK(VALID_FLAGS(flags, NUMBER_OF_PERMISSION_FLAGS))) return false;
	// Opening needs reading or writing, and appending counts only together with writing.
	if (!VCHECK(flags & (FLAG(_permission_read_bit)|FLAG(_permission_write_bit)))) return false;
	if (!VCHECK(TEST_FLAG(flags, _permission_write_bit) || !TEST_FLAG(flags, _permission_append_bit))) return false;
	if (!usable_path(info, path)) return false;

	uint16_t access = 0;
	if (TEST_FLAG(flags, _permission_read_bit)) access |= FLAG(_platform_access_read_bit);
	if (TEST_FLAG(flags, _permission_write_bit)) access |= FLAG(_platform_access_write_bit);
	// Reading alone lets other readers in; writing shares nothing.
	platform_sharing sharing = TEST_FLAG(flags, _permission_write_bit) ? _platform_share_nothing : _platform_share_reading;

	platform_file_handle handle;
	if (platform_file_open(path, access, sharing, &handle) != _file_error_none) return false;
	// Appending only sets the starting position; a later file_reference_write_at moves it like any
	// other. If the move fails, the handle is closed here because the reference never receives it.
	if (TEST_FLAG(flags, _permission_append_bit) && platform_file_set_position_to_end(handle) != _file_error_none)
	{
		platform_file_close(handle);
		return false;
	}
	// Replaces whatever handle the reference held, so it should be closed before it is opened
	// again.
	info->handle = handle;
	return true;
}

bool file_reference_open_or_create(file_reference *info, bool only_new)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];
	platform_file_handle handle;

	if (!VCHECK(info) || !VCHECK(TEST_FLAG(info->flags, has_filename_bit))) return false;
	if (!usable_path(info, path)) return false;
	if (platform_file_open_or_create(path, only_new, &handle) != _file_error_none) return false;
	info->handle = handle;
	return true;
}

bool file_reference_flush(file_reference *info)
{
	if (!VCHECK(info)) return false;
	return platform_file_flush(info->handle) == _file_error_none;
}

bool file_reference_close(file_reference *info)
{
	if (!VCHECK(info)) return false;
	// Closing a reference that is not open reports failure.
	if (info->handle == PLATFORM_FILE_NONE) return false;
	int32_t error = platform_file_close(info->handle);
	// Cleared even when closing failed, so the handle is not closed twice through this reference.
	// Copies made while it was open still hold the old value.
	info->handle = PLATFORM_FILE_NONE;
	return error == _file_error_none;
}

// A file of 2147483648 bytes or more gives NONE, just like a failed query, because its length
// exceeds INT32_MAX.
int32_t file_reference_get_eof(const file_reference *info)
{
	int64_t length;

	if (!VCHECK(info)) return NONE;
	if (platform_file_get_length(info->handle, &length) != _file_error_none) return NONE;
	// Lengths are 32-bit throughout the tag store.
	return length <= INT32_MAX ? static_cast<int32_t>(length) : NONE;
}

bool file_reference_read(file_reference *info, int32_t count, void *buffer)
{
	int32_t moved;

	if (!VCHECK(info) || !VCHECK(buffer) || !VCHECK(count>=0)) return false;
	// A short read is a failure: asking for 100 bytes with 60 left returns false. moved is looked
	// at only after the platform reports success.
	return platform_file_read(info->handle, count, buffer, &moved) == _file_error_none && moved == count;
}

bool file_reference_write(file_reference *info, int32_t count, const void *buffer)
{
	int32_t moved;

	if (!VCHECK(info) || !VCHECK(buffer) || !VCHECK(count>=0)) return false;
	return platform_file_write(info->handle, count, buffer, &moved) == _file_error_none && moved == count;
}

// Moves the handle's own position, so a plain file_reference_read afterwards does not resume where
// it stood before this call.
bool file_read_from_position(file_reference *info, int32_t position, int32_t count, void *buffer)
{
	if (!VCHECK(info) || !VCHECK(position>=0)) return false;
	if (platform_file_set_position(info->handle, position) != _file_error_none) return false;
	return file_reference_read(info, count, buffer);
}

bool file_reference_write_at(file_reference *info, int32_t position, int32_t count, const void *buffer)
{
	if (!VCHECK(info) || !VCHECK(position>=0)) return false;
	if (platform_file_set_position(info->handle, position) != _file_error_none) return false;
	return file_reference_write(info, count, buffer);
}

bool find_files_begin(uint16_t flags, const file_reference *directory)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];
	platform_folder_listing *listing;

	// Comes before the checks, so even a refused call ends the previous listing, and
	// find_files_next then returns false at once.
	find_files_end();
	if (!VCHECK(directory)) return false;
	if (!VCHECK(VALID_FLAGS(flags, NUMBER_OF_FIND_FILES_FLAGS))) return false;
	if (!VCHECK(!TEST_FLAG(directory->flags, has_filename_bit))) return false;
	if (!usable_path(directory, path)) return false;
	if (platform_folder_open(path, &listing) != _file_error_none) return false;

	x_files_globals.find_files_flags = flags;
	x_files_globals.find_files_location = directory->location;
	x_files_globals.find_files_levels[0].listing = listing;
	// Keeps the relative path and not the platform path, so that the references built from it are
	// again a location plus a path.
	strcpy(x_files_globals.find_files_levels[0].path, directory->path);
	x_files_globals.find_files_depth = 1;
	return true;
}

// Names the walk cannot reference are passed over quietly: they are not ours.
static bool fits_below(const char *path, const char *name)
{
	// The same limit as in append_component: a path of 250 characters takes a name of 4 (250 + 1 +
	// 4 = 255) but not one of 5.
	return strlen(path) + 1 + strlen(name) <= MAXIMUM_FILENAME_LENGTH && name_stays_inside(name, true);
}

// A folder that cannot be opened is skipped, and the walk goes on in its parent. The caller makes
// sure that a level is free.
static void find_files_descend(const char *parent, const char *name)
{
	char path[MAXIMUM_FILENAME_LENGTH + 1];
	platform_folder_listing *listing;
	file_reference folder;

	file_reference_initialize(&folder, x_files_globals.find_files_location);
	strcpy(folder.path, parent);
	if (!append_component(&folder, name) || !usable_path(&folder, path)) return;
	if (platform_folder_open(path, &listing) != _file_error_none) return;

	// The level is taken only once the folder is open, so each level below the depth has a listing
	// to close.
	find_files_level *level = &x_files_globals.find_files_levels[x_files_globals.find_files_depth++];
	level->listing = listing;
	strcpy(level->path, folder.path);
}

// The files of a subfolder come as soon as it is met, before the remaining entries of its parent.
// The walk closes its folders as they run out; a caller that stops early leaves them open until
// the next find_files_begin or x_files_dispose. When false is returned, file is left untouched.
bool find_files_next(file_reference *file)
{
	char name[MAXIMUM_FILENAME_LENGTH + 1];
	platform_entry_kind kind;

	if (!VCHECK(file)) return false;
	while (x_files_globals.find_files_depth > 0)
	{
		find_files_level *level = &x_files_globals.find_files_levels[x_files_globals.find_files_depth - 1];
		if (!platform_folder_next(level->listing, name, sizeof(name), &kind))
		{
			// This folder is done: back to its parent.
			platform_folder_close(level->listing);
			*level = {};
			x_files_globals.find_files_depth--;
			continue;
		}
		// Also drops "." and ".." if the listing reports them; otherwise a recursive walk would
		// enter the same folder again.
		if (!fits_below(level->path, name)) continue;
		if (kind == _platform_entry_folder)
		{
			// At depth 8 the levels are full, so deeper folders are passed over while the files
			// beside them are still listed.
			if (TEST_FLAG(x_files_globals.find_files_flags, _find_files_recursive_bit) && x_files_globals.find_files_depth < MAXIMUM_FIND_FILES_DEPTH)
			{
				find_files_descend(level->path, name);
			}
			continue;
		}
		file_reference_initialize(file, x_files_globals.find_files_location);
		strcpy(file->path, level->path);
		// Its result needs no check, as fits_below has already applied the same rules to this path
		// and name.
		file_reference_set_name(file, name);
		return true;
	}
	return false;
}
