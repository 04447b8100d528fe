// x_files_windows.cpp: the Win32 file semantics on POSIX. Sharing modes are
// whole-file flock locks taken without waiting: shared for an open that lets
// other readers in, exclusive for one that shares nothing.

#include "x_files_windows.h"

#include "../cseries/cseries.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Carries out file and folder operations for callers that pass backslash paths and get a
// file_error back. A path first goes through native_path, which looks drive letters up in a table
// that platform_find_volume fills, so a volume has to be found before paths with its letter
// resolve. An open file is handed out as its descriptor plus one, and the functions that take a
// handle undo this before each system call. error_from_errno turns errno into a file_error and
// keeps the reason for platform_last_error_text. The drive table, the failure record, the armed
// test faults and the write budget are static state shared by every caller in the process.
enum
{
	NUMBER_OF_DRIVE_LETTERS = 26,
	FIRST_VOLUME_DRIVE = 'D' - 'A', // A to C are never volumes of ours
	MAXIMUM_LABEL_LENGTH = 255,
};

#define DEFAULT_LABEL_FOLDER "/dev/disk/by-label"
#define DEFAULT_MOUNTS_FILE "/proc/self/mounts"

struct platform_folder_listing
{
	// Owned by the listing: opened by platform_folder_open and closed by platform_folder_close.
	DIR *folder;
};

struct x_files_windows_globals
{
	// An empty string here or in mounts_file means the default location, so the zeroed globals
	// work without any setup call.
	char label_folder[PATH_MAX];
	char mounts_file[PATH_MAX];
	char drive_roots[NUMBER_OF_DRIVE_LETTERS][PATH_MAX]; // empty: no such drive
};

static x_files_windows_globals platform_globals = {};

enum
{
	// Longer texts are cut to 127 characters and the NUL by the snprintf in set_last_error_text.
	LAST_ERROR_TEXT_SIZE = 128,
};

// Why the last operation failed, as the system put it; and the failures
// tests inject, counted down per kind of operation.
struct platform_failure_record
{
	int32_t last_error;
	char last_error_text[LAST_ERROR_TEXT_SIZE];
	int32_t countdown[NUMBER_OF_PLATFORM_FAULTS]; // 0: none armed
};

static platform_failure_record platform_failures = {};

static void set_last_error_text(const char *text)
{
	snprintf(platform_failures.last_error_text, sizeof(platform_failures.last_error_text), "%s", text);
}

int32_t platform_last_error(void)
{
	return platform_failures.last_error;
}

const char *platform_last_error_text(void)
{
	// The text is empty until the first failure is recorded, and the caller still gets a printable
	// string then.
	return platform_failures.last_error_text[0] ? platform_failures.last_error_text : "unknown reason";
}

// An unknown kind is ignored, and zero or a negative n disarms the kind. Each kind has its own
// countdown, so several can be armed together.
void platform_fail_nth(int16_t fault, int32_t n)
{
	if (fault < 0 || fault >= NUMBER_OF_PLATFORM_FAULTS) return;
	platform_failures.countdown[fault] = n > 0 ? n : 0;
}

// True when a test has armed this kind of operation to fail now; errno is
// then the system's error for it.
static bool injected_failure(int16_t fault)
{
	// Indexed by the fault enum in the header, so the order has to match: write, sync, rename,
	// truncate.
	static const int codes[NUMBER_OF_PLATFORM_FAULTS] = {ENOSPC, EIO, EIO, EIO};
	int32_t &countdown = platform_failures.countdown[fault];
	// Counts one operation. With n = 3 the first two calls leave 2 and 1 and return false, the
	// third reaches 0 and fails, and from then on the kind is disarmed.
	if (countdown <= 0 || --countdown > 0) return false;
	errno = codes[fault];
	return true;
}

// Indexed by file_error, so a new error needs its name at the same place in this list:
// _file_error_sharing_violation is 3 and finds the fourth string.
static const char *const file_error_names[NUMBER_OF_FILE_ERRORS] = {
	"no error",
	"not found",
	"access denied",
	"sharing violation",
	"already exists",
	"folder not empty",
	"bad path",
	"end of file",
	"disk full",
	"too many open files",
	"invalid handle",
	"general failure",
};

const char *file_error_name(int32_t error)
{
	if (error < 0 || error >= NUMBER_OF_FILE_ERRORS) return "unknown error";
	return file_error_names[error];
}

static int32_t file_error_of_errno(int code);

static int32_t error_from_errno(int code)
{
	// Code 0 gets its own text because strerror(0) would describe a success.
	set_last_error_text(code ? strerror(code) : "unknown reason");
	platform_failures.last_error = file_error_of_errno(code);
	return platform_failures.last_error;
}

static int32_t file_error_of_errno(int code)
{
	// EWOULDBLOCK is what flock with LOCK_NB reports when another open holds a conflicting lock,
	// which makes it the sharing violation.
	switch (code)
	{
	case 0: return _file_error_general; // a failure without a reason is still a failure
	case ENOENT:
	case ENOTDIR: return _file_error_not_found;
	case EACCES:
	case EPERM:
	case EROFS:
	case EISDIR:
	case ENXIO: // a special file, such as a pipe without a reader
	case ENODEV: return _file_error_access_denied;
	case EWOULDBLOCK: return _file_error_sharing_violation;
	case EEXIST: return _file_error_already_exists;
	case ENOTEMPTY: return _file_error_folder_not_empty;
	case ENAMETOOLONG:
	case ELOOP: return _file_error_bad_path;
	case ENOSPC:
	case EDQUOT: return _file_error_disk_full;
	case EMFILE:
	case ENFILE: return _file_error_too_many_open_files;
	case EBADF: return _file_error_invalid_handle;
	default: return _file_error_general;
	}
}

static const char *label_folder(void)
{
	return platform_globals.label_folder[0] ? platform_globals.label_folder : DEFAULT_LABEL_FOLDER;
}

static const char *mounts_file(void)
{
	return platform_globals.mounts_file[0] ? platform_globals.mounts_file : DEFAULT_MOUNTS_FILE;
}

// The program's path in the platform's form: backslashes become slashes, a
// drive prefix becomes the root of its volume, an empty path is the current
// folder.
static int32_t native_path(const char *path, char native[PATH_MAX])
{
	// Counts the characters written to native so far. Each write below keeps length + 1 under
	// PATH_MAX, so the closing NUL has room.
	size_t length = 0;
	const char *rest = path;

	if (!path) return _file_error_bad_path;
	native[0] = 0;
	if (path[0] && path[1] == ':')
	{
		// Drive letters work in either case: "d:" and "D:" both give index 3.
		int letter = toupper(static_cast<unsigned char>(path[0])) - 'A';
		// Unknown drives, the placeholder "?:" among them, do not exist.
		if (letter < 0 || letter >= NUMBER_OF_DRIVE_LETTERS || !platform_globals.drive_roots[letter][0]) return _file_error_not_found;
		const char *root = platform_globals.drive_roots[letter];
		length = strlen(root);
		// Leaves room for the slash that may be added after the root as well as for the NUL.
		if (length + 1 >= PATH_MAX) return _file_error_bad_path;
		memcpy(native, root, length);
		rest = path + 2;
		while (*rest == '\\' || *rest == '/') rest++;
		// With the root "/mnt/data", "D:\maps\a" becomes "/mnt/data/maps/a". A root that already
		// ends in a slash, such as "/", gets no second one. Separators after the colon were
		// skipped, so "D:maps" also starts at the root.
		if (length == 0 || native[length - 1] != '/') native[length++] = '/';
	}
	else if (!path[0])
	{
		native[length++] = '.';
	}
	for (; *rest; rest++)
	{
		if (length + 1 >= PATH_MAX) return _file_error_bad_path;
		native[length++] = *rest == '\\' ? '/' : *rest;
	}
	native[length] = 0;
	return _file_error_none;
}

static int descriptor(platform_file_handle file)
{
	// Handles are descriptors plus one, so descriptor 0 becomes handle 1 and PLATFORM_FILE_NONE
	// stays free to mean closed. Zero and negative handles give -1, which callers test before any
	// system call.
	return file > 0 ? file - 1 : -1;
}

static int lock_without_waiting(int descriptor, int operation)
{
	int result;
	do
	{
		// LOCK_NB makes a conflict return at once with EWOULDBLOCK. Only an interruption by a
		// signal is tried again.
		result = flock(descriptor, operation | LOCK_NB);
	} while (result != 0 && errno == EINTR);
	return result;
}

// Opens without blocking on special files and makes sure the result is a
// regular file; returns the descriptor or -1 with *error set.
static int open_regular_file(const char *native, int mode, int32_t *error)
{
	// O_NONBLOCK keeps the open of a pipe from waiting for its other end, and O_NOCTTY keeps a
	// terminal from becoming the controlling one. O_CLOEXEC matters for sharing too: a program
	// started with an inherited descriptor would keep the flock lock alive after our close.
	int file = open(native, mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
	struct stat status;

	if (file < 0)
	{
		*error = error_from_errno(errno);
		// Files we write are never reached through a link.
		if (errno == ELOOP && (mode & O_NOFOLLOW)) set_last_error_text("it is a symbolic link");
		return -1;
	}
	// The type is checked on the open descriptor, not on the path, so the file tested is the very
	// file that is returned.
	if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode))
	{
		close(file);
		*error = _file_error_access_denied;
		set_last_error_text(S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file");
		return -1;
	}
	// Non-blocking mode was needed for the open alone, so it is taken off again before the
	// descriptor is used for transfers.
	int flags = fcntl(file, F_GETFL);
	if (flags != -1) fcntl(file, F_SETFL, flags & ~O_NONBLOCK);
	*error = _file_error_none;
	return file;
}

int32_t platform_file_open(const char *path, uint16_t access_flags, platform_sharing sharing, platform_file_handle *file)
{
	char native[PATH_MAX];
	int32_t error;

	if (!VCHECK(file)) return _file_error_general;
	*file = PLATFORM_FILE_NONE;
	if (!VCHECK(VALID_FLAGS(access_flags, NUMBER_OF_PLATFORM_ACCESS_FLAGS) && access_flags != 0)) return _file_error_general;
	bool writing = TEST_FLAG(access_flags, _platform_access_write_bit);
	// flock cannot let readers in beside a writer; nothing asks for that.
	if (!VCHECK(sharing == _platform_share_nothing || !writing)) return _file_error_general;
	if ((error = native_path(path, native)) != _file_error_none) return error;

	// Only an open for writing refuses a link as the last part of the path; a plain read follows
	// it.
	int mode = writing ? (TEST_FLAG(access_flags, _platform_access_read_bit) ? O_RDWR : O_WRONLY) | O_NOFOLLOW : O_RDONLY;
	int opened = open_regular_file(native, mode, &error);
	if (opened < 0) return error;
	// Shared locks coexist, while an exclusive lock conflicts with shared and exclusive ones
	// alike. A flock lock belongs to the open, not to the process, so two opens within this
	// program conflict just as two programs do.
	if (lock_without_waiting(opened, sharing == _platform_share_reading ? LOCK_SH : LOCK_EX) != 0)
	{
		error = error_from_errno(errno);
		close(opened);
		return error;
	}
	*file = opened + 1;
	return _file_error_none;
}

int32_t platform_file_create(const char *path)
{
	char native[PATH_MAX];
	int32_t error;

	if ((error = native_path(path, native)) != _file_error_none) return error;
	struct stat before;
	// Has to be asked before the open, because O_CREAT makes the file and afterwards a new file
	// looks like an old empty one.
	bool existed = lstat(native, &before) == 0;
	// Opened without O_TRUNC on purpose: that would empty the file before the lock shows whether
	// someone else holds it. The ftruncate below runs only once the lock is held.
	int created = open_regular_file(native, O_WRONLY | O_CREAT | O_NOFOLLOW, &error);
	if (created < 0) return error;
	// Truncating a file that someone holds open is a sharing violation.
	if (lock_without_waiting(created, LOCK_EX) != 0 || injected_failure(_platform_fault_truncate) || ftruncate(created, 0) != 0)
	{
		// Read before unlink and close, which may change errno.
		error = error_from_errno(errno);
		// A file this call made and could not finish is not left behind.
		if (!existed) unlink(native);
		close(created);
		return error;
	}
	close(created);
	return _file_error_none;
}

int32_t platform_file_open_or_create(const char *path, bool only_new, platform_file_handle *file)
{
	char native[PATH_MAX];
	int32_t error;

	if (!VCHECK(file)) return _file_error_general;
	*file = PLATFORM_FILE_NONE;
	if ((error = native_path(path, native)) != _file_error_none) return error;
	// O_EXCL makes the test for an existing name and the creation one step, so of two callers
	// creating the same new file only one succeeds.
	int opened = open_regular_file(native, O_RDWR | O_CREAT | O_NOFOLLOW | (only_new ? O_EXCL : 0), &error);
	if (opened < 0) return error;
	if (lock_without_waiting(opened, LOCK_EX) != 0)
	{
		error = error_from_errno(errno);
		close(opened);
		return error;
	}
	*file = opened + 1;
	return _file_error_none;
}

int32_t platform_file_close(platform_file_handle file)
{
	// Closing also drops the flock lock, so a handle has to stay open for as long as its sharing
	// should hold.
	if (descriptor(file) < 0) return _file_error_invalid_handle;
	// The descriptor is gone after close even when it reports an error.
	return close(descriptor(file)) == 0 ? _file_error_none : error_from_errno(errno);
}

// Moves count bytes through read or write, going on after interruptions and
// partial transfers, and stopping early only at the end of the file. done
// receives what went through, also on failure.
template <typename transfer_function, typename byte_pointer>
static int32_t transfer_exact(platform_file_handle file, int32_t count, byte_pointer buffer, int32_t *done, transfer_function transfer)
{
	*done = 0;
	// An unusable handle is reported before the count and buffer are looked at. A count of 0 may
	// come with a null buffer and succeeds without a system call.
	if (descriptor(file) < 0) return _file_error_invalid_handle;
	if (count < 0 || (count > 0 && !buffer)) return _file_error_general;
	while (*done < count)
	{
		// Each round asks only for what is left. If 100 bytes are wanted and the first call moves
		// 60, the next starts at buffer + 60 and asks for 40.
		ssize_t result = transfer(descriptor(file), buffer + *done, static_cast<size_t>(count - *done));
		if (result < 0)
		{
			if (errno == EINTR) continue;
			// A handle without the access asked for, as Win32 says it.
			return errno == EBADF ? _file_error_access_denied : error_from_errno(errno);
		}
		// For a read this is the end of the file, which counts as success with done below count.
		// platform_file_write compares the two itself and reports a full disk.
		if (result == 0) break;
		*done += static_cast<int32_t>(result);
	}
	return _file_error_none;
}

int32_t platform_file_read(platform_file_handle file, int32_t count, void *buffer, int32_t *moved)
{
	// Collected in a local because moved may be null, and handed over on failure too.
	int32_t done = 0;
	int32_t error = transfer_exact(file, count, static_cast<char *>(buffer), &done, ::read);
	if (moved) *moved = done;
	return error;
}

static int64_t write_budget = NONE; // bytes before writes fail; NONE: no limit

void platform_fail_writes_after(int64_t byte_count)
{
	write_budget = byte_count < 0 ? static_cast<int64_t>(NONE) : byte_count;
}

int32_t platform_file_write(platform_file_handle file, int32_t count, const void *buffer, int32_t *moved)
{
	int32_t done = 0;
	int32_t allowed = count;
	// Cuts the write to the rest of the budget. With 10 bytes left and a count of 16, 10 bytes
	// really reach the file, the budget drops to 0, *moved is 10 and the result is disk full.
	if (write_budget != NONE && count > write_budget) allowed = static_cast<int32_t>(write_budget);
	// A write of no bytes does not use up the countdown. An injected failure moves nothing at all,
	// unlike the budget, which lets part of the data through.
	if (count > 0 && injected_failure(_platform_fault_write))
	{
		if (moved) *moved = 0;
		return error_from_errno(errno);
	}
	int32_t error = transfer_exact(file, allowed, static_cast<const char *>(buffer), &done, ::write);
	// Charged with the bytes that really moved, also when the transfer failed, so it never drops
	// below zero.
	if (write_budget != NONE) write_budget -= done;
	if (moved) *moved = done;
	if (error != _file_error_none) return error;
	if (done == count) return _file_error_none;
	return error_from_errno(ENOSPC);
}

int32_t platform_file_flush(platform_file_handle file)
{
	int result;
	if (descriptor(file) < 0) return _file_error_invalid_handle;
	if (injected_failure(_platform_fault_sync)) return error_from_errno(errno);
	// The empty body is intended: fsync is simply called again after an interruption.
	while ((result = fsync(descriptor(file))) != 0 && errno == EINTR) {}
	return result == 0 ? _file_error_none : error_from_errno(errno);
}

int32_t platform_file_get_position(platform_file_handle file, int64_t *position)
{
	if (descriptor(file) < 0) return _file_error_invalid_handle;
	off_t result = lseek(descriptor(file), 0, SEEK_CUR);
	if (result < 0) return error_from_errno(errno);
	*position = result;
	return _file_error_none;
}

int32_t platform_file_set_position(platform_file_handle file, int64_t position)
{
	if (descriptor(file) < 0) return _file_error_invalid_handle;
	if (position < 0) return _file_error_general;
	// A position past the end is accepted and does not lengthen the file by itself; a later write
	// or platform_file_set_end there does.
	return lseek(descriptor(file), static_cast<off_t>(position), SEEK_SET) < 0 ? error_from_errno(errno) : _file_error_none;
}

int32_t platform_file_set_position_to_end(platform_file_handle file)
{
	if (descriptor(file) < 0) return _file_error_invalid_handle;
	return lseek(descriptor(file), 0, SEEK_END) < 0 ? error_from_errno(errno) : _file_error_none;
}

int32_t platform_file_get_length(platform_file_handle file, int64_t *length)
{
	struct stat status;

	if (descriptor(file) < 0) return _file_error_invalid_handle;
	// Asks for the size without seeking, so the file position stays where it was.
	if (fstat(descriptor(file), &status) != 0) return error_from_errno(errno);
	*length = status.st_size;
	return _file_error_none;
}

int32_t platform_file_set_end(platform_file_handle file)
{
	if (descriptor(file) < 0) return _file_error_invalid_handle;
	off_t position = lseek(descriptor(file), 0, SEEK_CUR);
	// Works both ways: a position before the end cuts the rest off, and one past the end lengthens
	// the file with zero bytes.
	if (position < 0 || injected_failure(_platform_fault_truncate) || ftruncate(descriptor(file), position) != 0) return error_from_errno(errno);
	return _file_error_none;
}

int32_t platform_get_attributes(const char *path, platform_attributes *attributes)
{
	char native[PATH_MAX];
	struct stat status;
	int32_t error;

	if ((error = native_path(path, native)) != _file_error_none) return error;
	// Follows links, so a link reports what it points to and a dangling one is not found.
	// platform_path_taken uses lstat and sees the link itself.
	if (stat(native, &status) != 0) return error_from_errno(errno);
	// Null is allowed, for a caller that only wants to know whether the path exists.
	if (attributes)
	{
		attributes->folder = S_ISDIR(status.st_mode);
		// Only the owner's write bit counts: mode 0444 is read-only, 0644 is not. Folders are
		// never reported as read-only.
		attributes->read_only = S_ISREG(status.st_mode) && !(status.st_mode & S_IWUSR);
	}
	return _file_error_none;
}

int32_t platform_set_normal_attributes(const char *path)
{
	char native[PATH_MAX];
	struct stat status;
	int32_t error;

	if ((error = native_path(path, native)) != _file_error_none) return error;
	// Never changes a file through a link.
	if (lstat(native, &status) != 0) return error_from_errno(errno);
	if (S_ISREG(status.st_mode) && !(status.st_mode & S_IWUSR))
	{
		// The mask drops the file type bits and keeps the permissions: 0444 becomes 0644, with the
		// group and other bits unchanged.
		if (chmod(native, (status.st_mode & 07777) | S_IWUSR) != 0) return error_from_errno(errno);
	}
	return _file_error_none;
}

// A file that anyone holds open cannot be deleted or renamed. The lock is
// held until the caller closes the returned descriptor, so no open slips in
// between the test and the change. -1 with no error when the file cannot be
// opened to test (nothing of ours can hold it then).
static int hold_unshared(const char *native, const struct stat *status, int32_t *error)
{
	*error = _file_error_none;
	// Folders and links have no sharing lock to test, so callers go on with -1 and without an
	// error.
	if (!S_ISREG(status->st_mode)) return -1;
	int file = open(native, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
	if (file < 0) return -1;
	// An exclusive lock is granted only when no other open holds a lock of either kind, which
	// makes it the test for an unshared file.
	if (lock_without_waiting(file, LOCK_EX) != 0)
	{
		*error = error_from_errno(errno);
		close(file);
		return -1;
	}
	return file;
}

bool platform_path_taken(const char *path)
{
	char native[PATH_MAX];
	struct stat status;
	return native_path(path, native) == _file_error_none && lstat(native, &status) == 0;
}

int32_t platform_file_delete(const char *path)
{
	char native[PATH_MAX];
	struct stat status;
	int32_t error;

	if ((error = native_path(path, native)) != _file_error_none) return error;
	if (lstat(native, &status) != 0) return error_from_errno(errno);
	if (S_ISDIR(status.st_mode)) return _file_error_access_denied;
	// unlink needs write access to the folder, not to the file, so the system would let a
	// read-only file go. The Win32 rule has to be applied here.
	if (S_ISREG(status.st_mode) && !(status.st_mode & S_IWUSR)) return _file_error_access_denied;
	int held = hold_unshared(native, &status, &error);
	if (error != _file_error_none) return error;
	// Runs while the lock is still held. For a link, lstat described the link itself, and unlink
	// removes that and leaves its target alone.
	if (unlink(native) != 0) error = error_from_errno(errno);
	if (held >= 0) close(held);
	return error;
}

static void parent_folder(const char *native, char folder[PATH_MAX]);
static int32_t flush_to_disk(const char *native, int mode);

int32_t platform_rename(const char *old_path, const char *new_path)
{
	char old_native[PATH_MAX];
	char new_native[PATH_MAX];
	struct stat status;
	int32_t error;

	if ((error = native_path(old_path, old_native)) != _file_error_none) return error;
	if ((error = native_path(new_path, new_native)) != _file_error_none) return error;
	if (lstat(old_native, &status) != 0) return error_from_errno(errno);
	int held = hold_unshared(old_native, &status, &error);
	if (error != _file_error_none) return error;

	// Starts as a failure so that the fallback below also runs where RENAME_NOREPLACE is not
	// defined.
	int result = -1;
	if (injected_failure(_platform_fault_rename))
	{
		error = error_from_errno(errno);
		if (held >= 0) close(held);
		return error;
	}
#if defined(RENAME_NOREPLACE)
	result = renameat2(AT_FDCWD, old_native, AT_FDCWD, new_native, RENAME_NOREPLACE);
	// EINVAL and ENOSYS mean that the file system or the kernel lacks the no-replace flag. They
	// leave error clear, which leads to the fallback; other codes, EEXIST among them, are final.
	if (result != 0 && errno != EINVAL && errno != ENOSYS) error = error_from_errno(errno);
#endif
	if (result != 0 && error == _file_error_none)
	{
		// The file system cannot refuse to replace by itself.
		struct stat existing;
		if (lstat(new_native, &existing) == 0) error = error_from_errno(EEXIST);
		else if (rename(old_native, new_native) != 0) error = error_from_errno(errno);
	}
	if (held >= 0) close(held);
	if (error == _file_error_none)
	{
		// The new name lives in the folder.
		char folder[PATH_MAX];
		parent_folder(new_native, folder);
		// An error here comes after the move: the file already has its new name, but the change
		// may not be on the disk yet.
		error = flush_to_disk(folder, O_RDONLY | O_DIRECTORY);
	}
	return error;
}

// Flushes a file's contents (or a folder's entries) to the disk. A file
// system that cannot sync a folder at all (EINVAL) has nothing to flush.
static int32_t flush_to_disk(const char *native, int mode)
{
	// Takes no lock, so it works on a file that the caller holds through hold_unshared.
	int file = open(native, mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
	if (file < 0) return error_from_errno(errno);
	int result;
	// Sync faults count these flushes and those of platform_file_flush together. In
	// platform_file_replace, n = 1 hits the source before the rename and n = 2 hits the folder
	// after it.
	if (injected_failure(_platform_fault_sync)) result = -1;
	else while ((result = fsync(file)) != 0 && errno == EINTR) {}
	int32_t error = result == 0 || errno == EINVAL ? _file_error_none : error_from_errno(errno);
	close(file);
	return error;
}

static void parent_folder(const char *native, char folder[PATH_MAX])
{
	// Fits because both buffers hold PATH_MAX characters. "/a/b" gives "/a", "/b" gives "/" and a
	// bare "b" gives ".".
	strcpy(folder, native);
	char *separator = strrchr(folder, '/');
	if (!separator) strcpy(folder, ".");
	else if (separator == folder) folder[1] = 0;
	else *separator = 0;
}

int32_t platform_file_replace(const char *source_path, const char *destination_path)
{
	char source_native[PATH_MAX];
	char destination_native[PATH_MAX];
	char folder[PATH_MAX];
	struct stat status;
	struct stat existing;
	int32_t error;

	if ((error = native_path(source_path, source_native)) != _file_error_none) return error;
	if ((error = native_path(destination_path, destination_native)) != _file_error_none) return error;
	if (lstat(source_native, &status) != 0) return error_from_errno(errno);
	if (!S_ISREG(status.st_mode))
	{
		set_last_error_text("it is not a regular file");
		return _file_error_access_denied;
	}
	// Both files stay locked from here until after the rename. If source and destination are the
	// same file, the second lock conflicts with this one and the call ends in a sharing violation.
	int held_source = hold_unshared(source_native, &status, &error);
	if (error != _file_error_none) return error;
	int held_destination = -1;
	// A missing destination is no error: the rename then just gives the source its new name.
	if (lstat(destination_native, &existing) == 0)
	{
		// Assumed for the refusals below, which only add their text. The last branch hands error
		// to hold_unshared, which clears it first.
		error = _file_error_access_denied;
		if (S_ISLNK(existing.st_mode)) set_last_error_text("it is a symbolic link");
		else if (!S_ISREG(existing.st_mode)) set_last_error_text("it is not a regular file");
		else if (!(existing.st_mode & S_IWUSR)) set_last_error_text("it is read-only");
		else held_destination = hold_unshared(destination_native, &existing, &error);
	}
	// A save whose data may not be on the disk has not happened: the old
	// file stays.
	if (error == _file_error_none) error = flush_to_disk(source_native, O_RDONLY);
	if (error == _file_error_none)
	{
		// rename swaps the name in one step, so another program opening the destination finds
		// either the old file or the new one, never a gap.
		if (injected_failure(_platform_fault_rename) || rename(source_native, destination_native) != 0) error = error_from_errno(errno);
	}
	if (error == _file_error_none)
	{
		// The rename itself lives in the folder.
		parent_folder(destination_native, folder);
		error = flush_to_disk(folder, O_RDONLY | O_DIRECTORY);
	}
	// After the rename this descriptor refers to the replaced file, which has lost this name;
	// closing it lets go of the lock and that file.
	if (held_destination >= 0) close(held_destination);
	if (held_source >= 0) close(held_source);
	return error;
}

int32_t platform_folder_create(const char *path)
{
	char native[PATH_MAX];
	int32_t error;

	if ((error = native_path(path, native)) != _file_error_none) return error;
	// An existing file or folder of that name gives _file_error_already_exists. The process's
	// umask cuts down the mode.
	return mkdir(native, 0777) == 0 ? _file_error_none : error_from_errno(errno);
}

int32_t platform_folder_delete(const char *path)
{
	char native[PATH_MAX];
	int32_t error;

	if ((error = native_path(path, native)) != _file_error_none) return error;
	if (rmdir(native) == 0) return _file_error_none;
	// Systems may report a folder that is not empty as EEXIST instead of ENOTEMPTY, and
	// error_from_errno would call that "already exists".
	return errno == EEXIST ? _file_error_folder_not_empty : error_from_errno(errno);
}

int32_t platform_folder_open(const char *path, platform_folder_listing **listing)
{
	char native[PATH_MAX];
	int32_t error;

	if (!VCHECK(listing)) return _file_error_general;
	*listing = nullptr;
	if ((error = native_path(path, native)) != _file_error_none) return error;
	DIR *folder = opendir(native);
	if (!folder) return error_from_errno(errno);
	// Belongs to the caller until platform_folder_close, which frees it with free to match this
	// malloc.
	platform_folder_listing *opened = static_cast<platform_folder_listing *>(malloc(sizeof(platform_folder_listing)));
	if (!opened)
	{
		closedir(folder);
		return _file_error_general;
	}
	opened->folder = folder;
	*listing = opened;
	return _file_error_none;
}

bool platform_folder_next(platform_folder_listing *listing, char *name, int name_size, platform_entry_kind *kind)
{
	// kind is not tested here and has to point to a valid variable.
	if (!listing || !listing->folder || !name || name_size <= 0) return false;
	for (const struct dirent *entry; (entry = readdir(listing->folder)) != nullptr;)
	{
		const char *entry_name = entry->d_name;
		struct stat status;

		if (!strcmp(entry_name, ".") || !strcmp(entry_name, "..")) continue;
		// A name needs room for its NUL: with a name_size of 13, one of 12 characters is returned
		// and one of 13 is skipped.
		if (strchr(entry_name, '\\') || strlen(entry_name) >= static_cast<size_t>(name_size)) continue;
		// Looks the name up relative to the open folder, so no full path has to be built. An entry
		// that has vanished since readdir is passed over.
		if (fstatat(dirfd(listing->folder), entry_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
		if (S_ISLNK(status.st_mode))
		{
			// A link to a file is that file; links to folders are never
			// followed, so a walk cannot loop or leave its folder.
			if (fstatat(dirfd(listing->folder), entry_name, &status, 0) != 0 || !S_ISREG(status.st_mode)) continue;
		}
		if (S_ISDIR(status.st_mode)) *kind = _platform_entry_folder;
		else if (S_ISREG(status.st_mode)) *kind = _platform_entry_file;
		else continue;
		strcpy(name, entry_name);
		return true;
	}
	return false;
}

void platform_folder_close(platform_folder_listing *listing)
{
	if (!listing) return;
	if (listing->folder) closedir(listing->folder);
	free(listing);
}

static int hex_digit(char c)
{
	if (c >= '0' && c <= '9') return c - '0';
	if (c >= 'a' && c <= 'f') return c - 'a' + 10;
	if (c >= 'A' && c <= 'F') return c - 'A' + 10;
	return -1;
}

// Labels in the label folder escape unsafe characters as \xNN.
static void decode_label(const char *encoded, char *decoded, size_t decoded_size)
{
	size_t length = 0;
	// Stops one short of the buffer for the NUL, so a longer label is cut, not refused.
	while (*encoded && length + 1 < decoded_size)
	{
		if (encoded[0] == '\\' && encoded[1] == 'x' && hex_digit(encoded[2]) >= 0 && hex_digit(encoded[3]) >= 0)
		{
			// "\x20" gives 2 * 16 + 0 = 32, a blank. A backslash without x and two hex digits
			// after it is copied as it stands.
			decoded[length++] = static_cast<char>(hex_digit(encoded[2]) * 16 + hex_digit(encoded[3]));
			encoded += 4;
		}
		else
		{
			decoded[length++] = *encoded++;
		}
	}
	decoded[length] = 0;
}

// The mounts file escapes blanks and backslashes in its fields as \ooo.
static void decode_mount_field(char *field)
{
	// Decodes in place: four characters shrink to one, so the write position never passes the read
	// position.
	char *to = field;
	for (const char *from = field; *from;)
	{
		// The first digit stops at 3 so that the value fits a byte: "\040" is 4 * 8 = 32, a blank,
		// and the largest, "\377", is 255.
		if (from[0] == '\\' && from[1] >= '0' && from[1] <= '3' && from[2] >= '0' && from[2] <= '7' && from[3] >= '0' && from[3] <= '7')
		{
			*to++ = static_cast<char>((from[1] - '0') * 64 + (from[2] - '0') * 8 + (from[3] - '0'));
			from += 4;
		}
		else
		{
			*to++ = *from++;
		}
	}
	*to = 0;
}

static bool find_mount_point(const char *device, char mount_point[PATH_MAX])
{
	FILE *mounts = fopen(mounts_file(), "re");
	char *line = nullptr;
	size_t line_size = 0;
	bool found = false;

	if (!mounts) return false;
	// getline allocates line and enlarges it as needed, reusing it each round, so one free after
	// the loop is enough.
	while (!found && getline(&line, &line_size, mounts) != -1)
	{
		char *position = nullptr;
		char *mounted = strtok_r(line, " \t\n", &position);
		char *folder = strtok_r(nullptr, " \t\n", &position);
		char resolved[PATH_MAX];

		if (!mounted || !folder) continue;
		// Decoded only after the split, because a decoded blank in a folder name would otherwise
		// end the field too early: "/media/My\040Disk" becomes "/media/My Disk".
		decode_mount_field(mounted);
		decode_mount_field(folder);
		// The device may be listed under a link, while the caller passes a resolved path, so both
		// are compared in resolved form. An entry that is no real path, such as "proc", is
		// compared as written.
		const char *compared = realpath(mounted, resolved) ? resolved : mounted;
		if (strcmp(compared, device) == 0 && strlen(folder) < PATH_MAX)
		{
			strcpy(mount_point, folder);
			found = true;
		}
	}
	free(line);
	fclose(mounts);
	return found;
}

static bool drive_for_root(const char *root, char drive_name[PLATFORM_DRIVE_NAME_LENGTH])
{
	int letter = NONE;
	// The scan goes on after the first free letter, because a later one may already stand for this
	// root. Finding the same volume again therefore gives the same letter.
	for (int index = FIRST_VOLUME_DRIVE; index < NUMBER_OF_DRIVE_LETTERS; index++)
	{
		if (!strcmp(platform_globals.drive_roots[index], root))
		{
			letter = index;
			break;
		}
		// Remembers the lowest free letter. With D in use for another root and E free, a new root
		// gets index 4, "E:\".
		if (letter == NONE && !platform_globals.drive_roots[index][0]) letter = index;
	}
	// All 23 letters from D to Z stand for other roots; letters are only given back by
	// platform_set_volume_sources.
	if (letter == NONE) return false;
	strcpy(platform_globals.drive_roots[letter], root);
	drive_name[0] = static_cast<char>('A' + letter);
	drive_name[1] = ':';
	drive_name[2] = '\\';
	drive_name[3] = 0;
	return true;
}

bool platform_find_volume(const char *label, char drive_name[PLATFORM_DRIVE_NAME_LENGTH])
{
	DIR *labels;
	bool found = false;

	if (!label || !label[0] || !drive_name) return false;
	if (!(labels = opendir(label_folder()))) return false;
	for (const struct dirent *entry; !found && (entry = readdir(labels)) != nullptr;)
	{
		char decoded[MAXIMUM_LABEL_LENGTH + 1];
		char link[PATH_MAX];
		char device[PATH_MAX];
		char mount_point[PATH_MAX];

		if (entry->d_name[0] == '.') continue;
		decode_label(entry->d_name, decoded, sizeof(decoded));
		// Compares the decoded label, while the path built next needs the entry's name in its
		// escaped form, as it stands in the folder.
		if (strcasecmp(decoded, label) != 0) continue;
		if (snprintf(link, sizeof(link), "%s/%s", label_folder(), entry->d_name) >= static_cast<int>(sizeof(link))) continue;
		// A volume that is not mounted, or whose label cannot be resolved, is skipped.
		if (!realpath(link, device) || !find_mount_point(device, mount_point)) continue;
		// Ends the search on success. The skips above keep looking, so of two volumes with the
		// same label a mounted one is still found.
		found = drive_for_root(mount_point, drive_name);
	}
	closedir(labels);
	return found;
}

void platform_set_volume_sources(const char *label_folder, const char *mounts_file)
{
	// Empties the drive table too, so paths with a letter given out earlier fail as not found
	// until platform_find_volume is called again.
	platform_globals = {};
	if (label_folder) snprintf(platform_globals.label_folder, sizeof(platform_globals.label_folder), "%s", label_folder);
	if (mounts_file) snprintf(platform_globals.mounts_file, sizeof(platform_globals.mounts_file), "%s", mounts_file);
}
