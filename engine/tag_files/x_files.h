// x_files.h: file references, the tag store's way of naming files. A file
// reference names a file or folder by a location and a relative path of
// backslash-separated components, and carries the handle of the file while
// it is open. References are plain values and may be copied freely.
//
// Every operation reports failure by its result. A reference that was handed
// an unsafe or overlong name is marked bad and every later operation on it
// fails, so a name from data can never reach a file outside its location.
#pragma once

#include "../cseries/cseries.h"
#include "x_files_windows.h"

#include <cstdint>

enum
{
	MAXIMUM_FILENAME_LENGTH = 255,
	DRIVE_NAME_LENGTH = PLATFORM_DRIVE_NAME_LENGTH, // "D:\" and the NUL
	MAXIMUM_FIND_FILES_DEPTH = 8,                   // folder levels of a listing
};

#define FILE_REFERENCE_SIGNATURE FOUR_CHARACTER_CODE('f', 'i', 'l', 'o')

enum file_reference_location : int16_t
{
	_file_reference_application_relative = 0, // the program's folder (the current directory)
	_file_reference_cd_relative,              // the root of the game CD
	NUMBER_OF_FILE_REFERENCE_LOCATIONS
};

// file_reference.flags
enum
{
	has_filename_bit,  // the last component is a file name
	has_bad_name_bit,  // a name was refused; nothing may be done with the reference
};

// file_reference_get_name
enum
{
	_name_directory_bit,
	_name_filename_bit,
	_name_extension_bit,
	NUMBER_OF_NAME_FLAGS
};

// file_reference_open
enum
{
	_permission_read_bit,
	_permission_write_bit,
	_permission_append_bit,
	NUMBER_OF_PERMISSION_FLAGS
};

// find_files_begin
enum
{
	_find_files_recursive_bit,
	NUMBER_OF_FIND_FILES_FLAGS
};

struct file_reference
{
	tag signature; // FILE_REFERENCE_SIGNATURE once initialised
	uint16_t flags;
	int16_t location;
	char path[MAXIMUM_FILENAME_LENGTH + 1];
	platform_file_handle handle; // PLATFORM_FILE_NONE while closed
};

// Forgets the volume names, the CD's drive and an unfinished listing.
void x_files_initialize(void);
void x_files_dispose(void);

// Only location 1 has a volume name, and it is set once.
bool file_reference_set_volume_name(int16_t location, const char *volume_name);
// True for the program's folder; for the CD, whether a volume with its
// name is mounted (it then becomes the CD's drive).
bool file_reference_location_available(int16_t location);

void file_reference_initialize(file_reference *info, int16_t location);
// Both refuse (false, reference marked bad) a name that is empty, has a ".."
// or "." component, an empty component, a drive prefix or a leading
// separator; set_name takes exactly one component. A name that does not fit
// is cut at the length limit and the reference is marked bad.
bool file_reference_add_directory(file_reference *info, const char *directory);
bool file_reference_set_name(file_reference *info, const char *name);
// Writes the parts named by flags (_name_… bits) into name
// (MAXIMUM_FILENAME_LENGTH + 1 bytes) and returns it; an empty text when the
// flags are refused.
char *file_reference_get_name(const file_reference *info, uint16_t flags, char *name);

bool file_reference_exists(const file_reference *info);
// Whether anything, even a link to nothing, has the reference's path.
bool file_reference_name_taken(const file_reference *info);
bool file_reference_create(const file_reference *info);
bool file_reference_delete(const file_reference *info);
bool file_reference_rename(file_reference *info, const char *new_name);
// Moves the file source names over the file destination names (which may
// exist); see platform_file_replace.
bool file_reference_replace(const file_reference *source, const file_reference *destination);

bool file_reference_open(file_reference *info, uint16_t permission_flags);
// Opens the file for reading and writing, creating it when missing without
// truncating it (with only_new: only a file that did not exist); see
// platform_file_open_or_create.
bool file_reference_open_or_create(file_reference *info, bool only_new);
// Makes an open file's contents reach the disk.
bool file_reference_flush(file_reference *info);
bool file_reference_close(file_reference *info);
int32_t file_reference_get_eof(const file_reference *info); // NONE on failure
// True only when exactly count bytes moved.
bool file_reference_read(file_reference *info, int32_t count, void *buffer);
bool file_reference_write(file_reference *info, int32_t count, const void *buffer);
bool file_read_from_position(file_reference *info, int32_t position, int32_t count, void *buffer);
bool file_reference_write_at(file_reference *info, int32_t position, int32_t count, const void *buffer);

// Lists the files (never the folders) of a folder reference; with
// _find_files_recursive_bit also those of its subfolders, at most
// MAXIMUM_FIND_FILES_DEPTH levels deep. One listing at a time: beginning a
// new one ends the unfinished one.
bool find_files_begin(uint16_t flags, const file_reference *directory);
bool find_files_next(file_reference *file);
