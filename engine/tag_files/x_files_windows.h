// x_files_windows.h: the platform beneath the file layers, with the
// semantics of the Win32 file API on a POSIX system. This is the only module
// that calls the operating system's file interface.
//
// Paths keep the backslash as separator; a path that starts with a drive
// prefix ("D:\") names the root of a volume found by platform_find_volume.
// Every operation returns a file_error, _file_error_none for success, and
// leaves no error state behind.
//
// Sharing follows Win32: an open that shares reading admits other readers
// only; an open that shares nothing admits no other open at all. The sharing
// holds between processes too; a conflicting open fails at once with
// _file_error_sharing_violation. Creating, deleting and renaming a file that
// someone holds open fail the same way.
#pragma once

#include <cstdint>

enum
{
	PLATFORM_DRIVE_NAME_LENGTH = 4, // "D:\" and the NUL
	PLATFORM_FILE_NONE = 0,
};

enum file_error : int32_t
{
	_file_error_none = 0,
	_file_error_not_found,
	_file_error_access_denied,
	_file_error_sharing_violation,
	_file_error_already_exists,
	_file_error_folder_not_empty,
	_file_error_bad_path,
	_file_error_end_of_file,
	_file_error_disk_full,
	_file_error_too_many_open_files,
	_file_error_invalid_handle,
	_file_error_general,
	NUMBER_OF_FILE_ERRORS
};

// Access bits for platform_file_open.
enum
{
	_platform_access_read_bit,
	_platform_access_write_bit,
	NUMBER_OF_PLATFORM_ACCESS_FLAGS
};

enum platform_sharing : int16_t
{
	_platform_share_nothing,
	_platform_share_reading, // only with read access alone
};

enum platform_entry_kind : int16_t
{
	_platform_entry_file,
	_platform_entry_folder,
};

typedef int32_t platform_file_handle; // PLATFORM_FILE_NONE when closed

struct platform_attributes
{
	bool folder;
	bool read_only;
};

struct platform_folder_listing; // an open folder listing

const char *file_error_name(int32_t error); // "sharing violation", …; "unknown error" out of range

// Opens an existing regular file. Folders and special files are refused
// (access denied); an open for writing never follows a link.
int32_t platform_file_open(const char *path, uint16_t access_flags, platform_sharing sharing, platform_file_handle *file);
// Creates the file or truncates an existing one, and closes it again. A link
// is never followed; a file made here that cannot be finished is removed.
int32_t platform_file_create(const char *path);
int32_t platform_file_close(platform_file_handle file);

// Opens a regular file for reading and writing, creating it when missing
// and never truncating it; with only_new an existing file (or link) is
// refused. Links are never followed. The open shares nothing.
int32_t platform_file_open_or_create(const char *path, bool only_new, platform_file_handle *file);

// Read and write until count bytes have moved or the file ends; *moved gets
// the number moved. A short read is not an error here.
int32_t platform_file_read(platform_file_handle file, int32_t count, void *buffer, int32_t *moved);
int32_t platform_file_write(platform_file_handle file, int32_t count, const void *buffer, int32_t *moved);
// For tests: after byte_count more bytes every write stops short as on a
// full disk; a negative count lifts the limit.
void platform_fail_writes_after(int64_t byte_count);

// platform_fail_nth
enum
{
	_platform_fault_write,    // fails as on a full disk
	_platform_fault_sync,     // an I/O error when the data is flushed to the disk
	_platform_fault_rename,   // an I/O error moving a file into place
	_platform_fault_truncate, // an I/O error ending a file
	NUMBER_OF_PLATFORM_FAULTS
};
// For tests: the n-th operation of the kind from now fails (n = 1: the
// next); n = 0 disarms it.
void platform_fail_nth(int16_t fault, int32_t n);
// Why the last failed operation failed, in the system's words ("No space
// left on device", "it is a symbolic link").
const char *platform_last_error_text(void);
int32_t platform_last_error(void); // the file_error of the last failure

// Whether anything at all, a dangling link included, has this path.
bool platform_path_taken(const char *path);

// Makes the file's contents reach the disk.
int32_t platform_file_flush(platform_file_handle file);
int32_t platform_file_get_position(platform_file_handle file, int64_t *position);
int32_t platform_file_set_position(platform_file_handle file, int64_t position);
int32_t platform_file_set_position_to_end(platform_file_handle file);
int32_t platform_file_get_length(platform_file_handle file, int64_t *length);
// Ends the file at its current position.
int32_t platform_file_set_end(platform_file_handle file);

int32_t platform_get_attributes(const char *path, platform_attributes *attributes);
// Makes a read-only file writable again; folders are left alone.
int32_t platform_set_normal_attributes(const char *path);
// A read-only file cannot be deleted (access denied), as on Win32.
int32_t platform_file_delete(const char *path);
// Never replaces an existing file or folder. The folder's entries reach the
// disk before it returns.
int32_t platform_rename(const char *old_path, const char *new_path);
// Moves a file over another file, replacing it. The source's contents reach
// the disk first, so afterwards the destination is wholly the old file or
// wholly the new one, even after a crash. Fails like a rename when either
// file is held open, and when the destination is a link, not a regular
// file or read-only. A failed flush to the disk is a failure.
int32_t platform_file_replace(const char *source_path, const char *destination_path);
int32_t platform_folder_create(const char *path);
int32_t platform_folder_delete(const char *path); // only an empty folder

// Lists a folder in the platform's order, without "." and "..". Only files
// and folders are returned; a name holding a backslash (which no path of
// ours can express) and links to folders are skipped.
int32_t platform_folder_open(const char *path, platform_folder_listing **listing);
// False at the end. name receives at most name_size - 1 characters; longer
// names are skipped.
bool platform_folder_next(platform_folder_listing *listing, char *name, int name_size, platform_entry_kind *kind);
void platform_folder_close(platform_folder_listing *listing);

// Looks for a mounted volume whose label matches (without regard to case)
// and gives its root a drive prefix such as "D:\". False when there is none.
bool platform_find_volume(const char *label, char drive_name[PLATFORM_DRIVE_NAME_LENGTH]);
// Where volume labels and mounts are looked up (null: the system's own
// "/dev/disk/by-label" and "/proc/self/mounts"); forgets the drives found.
void platform_set_volume_sources(const char *label_folder, const char *mounts_file);
