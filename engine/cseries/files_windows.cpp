// files_windows.cpp: the open-file table over the platform layer.

#include "files_windows.h"

#include <cstring>

struct file_handle_entry
{
	// Only this flag tells whether the entry is in use; handle means nothing while it is false.
	bool valid;
	platform_file_handle handle;
};

// The one table behind every refnum, which is simply an index into file_handles. Entries below
// maximum_file_handle may be open or free; closing a file leaves the bound as it is, and only
// files_windows_dispose lowers it to zero.
struct files_windows_globals
{
	int16_t maximum_file_handle; // entries ever used: the search bound
	file_handle_entry file_handles[MAXIMUM_OPEN_FILES];
};

static files_windows_globals file_globals = {};

static bool refnum_is_open(int16_t refnum)
{
	char explanation[GUARDED_FORMAT_BUFFER_SIZE];
	const int16_t maximum_file_handle = file_globals.maximum_file_handle;
	const file_handle_entry *file_handles = file_globals.file_handles;

	// The range check must come first, since the next line indexes the table with refnum.
	if (!VASSERT(refnum>=0 && refnum<maximum_file_handle, guarded_format(explanation, "refnum: %d not in [0, %d)", refnum, maximum_file_handle))) return false;
	return VASSERT(file_handles[refnum].valid, guarded_format(explanation, "refnum: %d not valid", refnum));
}

// A bad refnum is logged and becomes PLATFORM_FILE_NONE, which most callers hand straight to the
// platform call, taking their error from its result.
static platform_file_handle refnum_handle(int16_t refnum)
{
	return refnum_is_open(refnum) ? file_globals.file_handles[refnum].handle : PLATFORM_FILE_NONE;
}

// The first free entry, or a new one at the end; NONE when the table is full.
static int16_t new_entry(void)
{
	// A reference, so the changes below reach the table's own bound.
	int16_t &maximum_file_handle = file_globals.maximum_file_handle;

	for (int16_t refnum = 0; refnum < maximum_file_handle; refnum++)
	{
		// Freed entries are reused lowest first, so a refnum kept after close_file may later name
		// a different file. The entry is not marked here: until the caller sets valid, another
		// call would return the same one.
		if (!file_globals.file_handles[refnum].valid) return refnum;
	}
	maximum_file_handle++;
	if (!VCHECK(maximum_file_handle<MAXIMUM_OPEN_FILES))
	{
		// Takes the increment back, so that a failed call leaves the search bound as it was.
		maximum_file_handle--;
		return NONE;
	}
	return static_cast<int16_t>(maximum_file_handle - 1);
}

// Closes what is still open, ignoring close errors, and empties the table. Every refnum handed out
// before is invalid afterwards.
void files_windows_dispose(void)
{
	for (int refnum = 0; refnum < file_globals.maximum_file_handle; refnum++)
	{
		if (file_globals.file_handles[refnum].valid) platform_file_close(file_globals.file_handles[refnum].handle);
	}
	file_globals = {};
}

// Shared by the three open calls, which differ only in access. *refnum is NONE on every failure
// once the pointer has passed its check.
static int32_t open_file(const char *path, uint16_t access, int16_t *refnum)
{
	platform_file_handle handle;

	if (!VCHECK(refnum)) return _file_error_general;
	*refnum = NONE;
	// Reading never changes the file, not even its attributes.
	if (TEST_FLAG(access, _platform_access_write_bit)) platform_set_normal_attributes(path);
	int32_t error = platform_file_open(path, access, _platform_share_nothing, &handle);
	if (error != _file_error_none) return error;

	int16_t entry = new_entry();
	if (entry == NONE)
	{
		// The file is opened before an entry is sought, so with no entry to own it the handle
		// would leak unless closed here.
		platform_file_close(handle);
		return _file_error_too_many_open_files;
	}
	file_globals.file_handles[entry].valid = true;
	file_globals.file_handles[entry].handle = handle;
	*refnum = entry;
	return _file_error_none;
}

int32_t open_file_for_reading(const char *path, int16_t *refnum)
{
	return open_file(path, FLAG(_platform_access_read_bit), refnum);
}

int32_t open_file_for_writing(const char *path, int16_t *refnum)
{
	return open_file(path, FLAG(_platform_access_write_bit), refnum);
}

int32_t open_file_for_reading_and_writing(const char *path, int16_t *refnum)
{
	return open_file(path, FLAG(_platform_access_read_bit) | FLAG(_platform_access_write_bit), refnum);
}

// Takes no table entry and returns no refnum; one of the open calls must follow before the file
// can be used.
int32_t create_file(const char *path, tag file_type)
{
	return platform_file_create(path);
}

int32_t close_file(int16_t refnum)
{
	if (!refnum_is_open(refnum)) return _file_error_invalid_handle;
	file_handle_entry *entry = &file_globals.file_handles[refnum];
	// The entry is freed whatever the platform answers, so a failed close cannot be retried: a
	// second call with this refnum gives _file_error_invalid_handle.
	int32_t error = platform_file_close(entry->handle);
	*entry = {};
	return error;
}

int32_t get_file_position(int16_t refnum)
{
	int64_t position;

	if (platform_file_get_position(refnum_handle(refnum), &position) != _file_error_none) return NONE;
	// A position beyond 32 bits is reported as NONE, just like a failure.
	return position <= INT32_MAX ? static_cast<int32_t>(position) : NONE;
}

int32_t set_file_position(int16_t refnum, int32_t position)
{
	return platform_file_set_position(refnum_handle(refnum), position);
}

// The new end is set at the current position, so the position has to move first. On success it
// stays at length; a caller that needs the old one must save it.
int32_t set_file_length(int16_t refnum, int32_t length)
{
	platform_file_handle handle = refnum_handle(refnum);
	int32_t error = platform_file_set_position(handle, length);
	return error != _file_error_none ? error : platform_file_set_end(handle);
}

// 0xffffffff is the failure value, so a file of exactly that length is refused too, while an empty
// file gives 0. A failure is also logged.
uint32_t get_file_length(int16_t refnum)
{
	int64_t length;
	uint32_t file_length = 0xffffffff;

	// A length that 32 bits cannot hold is no length either.
	if (platform_file_get_length(refnum_handle(refnum), &length) == _file_error_none && length < 0xffffffff)
	{
		file_length = static_cast<uint32_t>(length);
	}
	VCHECK(file_length != 0xffffffff);
	return file_length;
}

int32_t read_from_file(int16_t refnum, int32_t count, void *buffer)
{
	int32_t moved;

	if (!VCHECK(buffer)) return _file_error_general;
	int32_t error = platform_file_read(refnum_handle(refnum), count, buffer, &moved);
	if (error != _file_error_none) return error;
	// Callers take the buffer as filled; a short read must not pass for one.
	return moved == count ? _file_error_none : _file_error_end_of_file;
}

int32_t write_to_file(int16_t refnum, int32_t count, const void *buffer)
{
	int32_t moved;

	if (!VCHECK(buffer)) return _file_error_general;
	return platform_file_write(refnum_handle(refnum), count, buffer, &moved);
}

// Moves the file's one position and does not restore it, so a later read_from_file goes on after
// these bytes. When the move fails, nothing is read.
int32_t read_from_file_at(int16_t refnum, int32_t position, int32_t count, void *buffer)
{
	int32_t error = set_file_position(refnum, position);
	return error != _file_error_none ? error : read_from_file(refnum, count, buffer);
}

int32_t write_to_file_at(int16_t refnum, int32_t position, int32_t count, const void *buffer)
{
	int32_t error = set_file_position(refnum, position);
	return error != _file_error_none ? error : write_to_file(refnum, count, buffer);
}

bool file_exists(const char *path)
{
	platform_file_handle handle;

	int32_t error = platform_file_open(path, FLAG(_platform_access_read_bit), _platform_share_reading, &handle);
	if (error == _file_error_none) platform_file_close(handle);
	// A refusal for access or sharing still proves that the file is there. This covers files held
	// open by open_file, which shares nothing.
	return error == _file_error_none || error == _file_error_access_denied || error == _file_error_sharing_violation;
}
