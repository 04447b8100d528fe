// windows_utilities.cpp: the operating-system probe and process services on
// a POSIX system.

#include "windows_utilities.h"

#include "cseries.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <sys/mman.h>
#include <sys/utsname.h>

// Keeps one system record for the process, and supplies large memory blocks, folder lookup, a
// millisecond clock and a crash handler. The record stays zeroed until system_probe fills it, and
// readers get a pointer to that same record, so a later probe or reset changes what they see. The
// crash handler uses a flag of its own to tell a first crash from one raised while it is being
// handled.
static system_information sys_info = {};

void system_probe(void)
{
	struct utsname names = {};
	sys_info = {};
	sys_info.platform = _platform_posix;
	if (uname(&names) == 0)
	{
		snprintf(sys_info.system_name, sizeof(sys_info.system_name), "%s", names.sysname);
		unsigned major = 0, minor = 0;
		// A release such as "5.15.0" gives 5 and 15; one with a single number still counts and
		// leaves the minor version 0.
		if (sscanf(names.release, "%u.%u", &major, &minor) >= 1)
		{
			sys_info.major_version = major;
			sys_info.minor_version = minor;
		}
	}
	sys_info.initialized = true;
}

const system_information *system_information_get(void)
{
	return &sys_info;
}

enum
{
	LARGE_PAGE_SIZE = 2 << 20,
	// Below this a block is left to malloc: rounding it up to a large page
	// would waste more than it saves.
	MINIMUM_LARGE_BLOCK_SIZE = 1 << 20,
};

void *large_block_allocate(size_t size)
{
	// Without this the rounding below could wrap round to a tiny block.
	if (size > SIZE_MAX - LARGE_PAGE_SIZE) return nullptr;
	if (size < MINIMUM_LARGE_BLOCK_SIZE || LARGE_BLOCKS_FROM_MALLOC) return malloc(size ? size : 1);
	// Rounds up to a multiple of 2 MB, as aligned_alloc expects: 3 MB becomes 4 MB, and 4 MB stays
	// as it is.
	size_t rounded = (size + LARGE_PAGE_SIZE - 1) & ~static_cast<size_t>(LARGE_PAGE_SIZE - 1);
	void *block = aligned_alloc(LARGE_PAGE_SIZE, rounded);
#ifdef MADV_HUGEPAGE
	// Only advice: a system without large pages gives small ones.
	if (block) madvise(block, rounded, MADV_HUGEPAGE);
#endif
	return block;
}

void large_block_free(void *block)
{
	// Blocks from malloc and from aligned_alloc both go back through free, so the path taken need
	// not be remembered.
	free(block);
}

void system_information_reset(void)
{
	sys_info = {};
}

void system_name_text(const system_information *information, char *buffer, int buffer_size)
{
	if (buffer_size <= 0) return;
	// A record that was never probed has platform 0, which matches no case, so the text stays
	// empty.
	buffer[0] = 0;
	switch (information->platform)
	{
	case _platform_win32_consumer:
		snprintf(buffer, static_cast<size_t>(buffer_size), "%s", information->minor_version == 0 ? "Win95" : "Win98");
		break;
	case _platform_win32_nt:
		snprintf(buffer, static_cast<size_t>(buffer_size), "WinNT");
		break;
	case _platform_macos:
		snprintf(buffer, static_cast<size_t>(buffer_size), "MacOS %lx (Intel)", static_cast<unsigned long>(information->major_version));
		break;
	case _platform_posix:
		snprintf(buffer, static_cast<size_t>(buffer_size), "%s", information->system_name);
		break;
	default:
		break;
	}
}

bool program_folder(char *buffer, int buffer_size)
{
	if (buffer_size <= 1) return false;
	ssize_t length = readlink("/proc/self/exe", buffer, static_cast<size_t>(buffer_size - 1));
	// readlink neither terminates the text nor reports truncation, so a result that fills the
	// space is treated as cut off.
	if (length <= 0 || length >= buffer_size - 1) return false;
	buffer[length] = 0;
	char *slash = strrchr(buffer, '/');
	if (!slash) return false;
	// A program directly in the root keeps its slash: "/game" gives "/", not an empty string.
	if (slash == buffer) slash[1] = 0;
	else *slash = 0;
	return true;
}

bool set_current_folder(const char *path)
{
	return path && chdir(path) == 0;
}

uint32_t system_milliseconds(void)
{
	using namespace std::chrono;
	// The start is taken on the first call, so times count from there; the 32-bit result wraps
	// after about 49 days.
	static const steady_clock::time_point start = steady_clock::now();
	return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

static volatile sig_atomic_t crash_handler_entered = 0;

static void crash_handler(int signal_number)
{
	if (crash_handler_entered)
	{
		// A second crash while the first is handled: let the platform end it.
		std::signal(signal_number, SIG_DFL);
		std::raise(signal_number);
		return;
	}
	// Set before logging, so a crash inside log_line or halt takes the branch above.
	crash_handler_entered = 1;
	log_line(nullptr, 0, "Crashed!");
	halt(-1);
}

void install_crash_handler(void)
{
	static const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
	for (int signal_number : signals)
	{
		struct sigaction action = {};
		action.sa_handler = crash_handler;
		sigemptyset(&action.sa_mask);
		// Leaves the signal unblocked while its handler runs, so a repeat of the same signal
		// enters crash_handler again and finds the flag set.
		action.sa_flags = SA_NODEFER;
		sigaction(signal_number, &action, nullptr);
	}
}
