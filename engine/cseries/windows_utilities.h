// windows_utilities.h: the operating-system probe and process services the
// engine needs from the platform (program folder, current directory, clock,
// crash hook, large pages).
#pragma once

#include <cstddef>
#include <cstdint>

enum system_platform : int16_t
{
	_platform_unknown = -1,
	_platform_win32_consumer = 1, // minor version 0: "Win95", else "Win98"
	_platform_win32_nt = 2,
	_platform_macos = 3,          // system type 1 in the banner, "MacOS %lx (Intel)"
	_platform_posix = 4,          // our own port: the kernel name (uname)
};

struct system_information
{
	bool initialized;
	int16_t platform;
	uint32_t major_version;
	uint32_t minor_version;
	char system_name[65]; // for _platform_posix (the kernel name)
};

// Fills the system information that the log banner names.
void system_probe(void);
const system_information *system_information_get(void);
void system_information_reset(void); // back to not probed (tests)

// The banner's system text ("WinNT", "Linux", … or "").
void system_name_text(const system_information *information, char *buffer, int buffer_size);

// The folder that holds the running program, without a trailing separator.
// Returns false when it cannot be found.
bool program_folder(char *buffer, int buffer_size);
bool set_current_folder(const char *path);

// A block of size bytes for the megabytes a map loads: backed by large
// pages where the system offers them, since fresh memory otherwise costs a
// page fault every 4 KB when it is first touched. Null when it cannot be
// had; large_block_free lets it go (null is fine).
void *large_block_allocate(size_t size);
void large_block_free(void *block);

// Under AddressSanitizer the blocks come from plain malloc: large pages are
// only advice, and the checked builds gain nothing from them.
#if defined(__SANITIZE_ADDRESS__)
#define LARGE_BLOCKS_FROM_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LARGE_BLOCKS_FROM_MALLOC 1
#endif
#endif
#ifndef LARGE_BLOCKS_FROM_MALLOC
#define LARGE_BLOCKS_FROM_MALLOC 0
#endif

// Milliseconds since an arbitrary fixed start (monotonic).
uint32_t system_milliseconds(void);

// Installs the crash handler: on the first crash it writes "Crashed!" to the
// log and halts with -1; a crash during that lets the platform end the process.
void install_crash_handler(void);
