// files_windows.h: the table of open files through which the map image files
// and the map actions text files are read and written. A file is opened by
// its full path and then named by its reference number (refnum), the
// position of its entry in the table.
//
// Each operation returns a file_error (x_files_windows.h), 0 for success.
// Every open shares nothing: no other open of the file succeeds meanwhile.
#pragma once

#include "../tag_files/x_files_windows.h"
#include "cseries.h"

#include <cstdint>

enum
{
	MAXIMUM_OPEN_FILES = 32, // entries; at most 31 files are open at once
};

// Closes every file still open and empties the table.
void files_windows_dispose(void);

// The file must exist; a file being written is made writable first. On
// failure *refnum is NONE.
int32_t open_file_for_reading(const char *path, int16_t *refnum);
int32_t open_file_for_writing(const char *path, int16_t *refnum);
int32_t open_file_for_reading_and_writing(const char *path, int16_t *refnum);
// Creates the file, truncating an existing one, and closes it; the file type
// has no effect.
int32_t create_file(const char *path, tag file_type);
int32_t close_file(int16_t refnum);

int32_t get_file_position(int16_t refnum); // NONE on failure
int32_t set_file_position(int16_t refnum, int32_t position);
// Moves to length and ends the file there.
int32_t set_file_length(int16_t refnum, int32_t length);
uint32_t get_file_length(int16_t refnum); // 0xFFFFFFFF on failure

// A read that reaches the end of the file before count bytes fails with
// _file_error_end_of_file; the bytes before the end are in buffer.
int32_t read_from_file(int16_t refnum, int32_t count, void *buffer);
int32_t write_to_file(int16_t refnum, int32_t count, const void *buffer);
int32_t read_from_file_at(int16_t refnum, int32_t position, int32_t count, void *buffer);
int32_t write_to_file_at(int16_t refnum, int32_t position, int32_t count, const void *buffer);

// True when the file can be opened for reading or exists but is held by
// someone else (access denied or sharing violation).
bool file_exists(const char *path);
