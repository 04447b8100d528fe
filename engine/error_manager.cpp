// error_manager.cpp: the log, the recorded error, exit procedures and halt.

#include "error_manager.h"

#include "cseries/cseries.h"
#include "cseries/windows_dialogs.h"
#include "cseries/windows_utilities.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

// Holds the log file and at most one pending error, and ends the process when an error is fatal.
// error_record writes the message to the log, makes the error pending if none is or if it is
// fatal, and passes a fatal one to error_consume, which calls halt; a non-fatal one waits until a
// caller consumes it. halt runs the registered exit procedures and then exits. The log and pending
// error need error_manager_start or its held variant first, while the exit table is static and
// works without them.
struct error_manager_globals
{
	int16_t pending_kind;
	int16_t secondary_code;
	bool consuming; // re-entry guard while a pending error is consumed
	FILE *log;
	bool log_held; // log is an anonymous file until the real one may be made
	// The text of the error that last became pending, kept after it is
	// consumed so that a caller can tell the user what went wrong.
	char pending_message[512];
};

struct atexit_entry
{
	char source_file[64];
	int16_t line;
	exit_procedure procedure;
};

struct atexit_table
{
	atexit_entry entries[MAXIMUM_ATEXIT_FUNCTIONS];
	int16_t count;
	bool halting;
};

static error_manager_globals *globals = nullptr;
static atexit_table atexit_data = {};
// One buffer shared by alert and the callers of error_manager_text_buffer; each alert overwrites
// it.
static char text_buffer[ERROR_MANAGER_TEXT_BUFFER_SIZE];

// Indexed by error kind, so the order must match the enumeration.
static const char *const error_kind_names[NUMBER_OF_ERROR_KINDS] = {
	"None",
	"Unknown",
	"User Quit or Cancel",
	"File system Read",
	"File system Write",
	"File system Open",
	"File system Create",
	"File system General",
	"Out of Memory",
	"Data Version Mismatch",
	"Data Corrupted",
	"Data Missing",
	"Data Mismatch",
	"Array Full",
	"Fatal Recursion",
	"Array Out of Bounds",
	"Assertion Failure",
	"Out of Sync",
	"Warning",
};

// Can be run repeatedly, or without globals, which matters because it is called directly and also
// registered as an exit procedure.
static void close_log(void)
{
	if (globals && globals->log)
	{
		fclose(globals->log);
		globals->log = nullptr;
	}
	if (globals) globals->log_held = false;
}

static void write_text(const char *text)
{
	if (globals && globals->log)
	{
		fputs(text, globals->log);
		// Flushed after each write so that the text is out of the process's buffer if the program
		// then stops abruptly.
		fflush(globals->log);
	}
}

// Shortens a path to what follows the last known root, without its extension. In
// "/work/engine/editor/map.cpp" the root "/editor/" begins later than "/engine/", so the result is
// "map". A path without a root, such as "engine/definitions.cpp", only loses its extension.
// Returns buffer, so the call can stand inside a print argument.
const char *source_module_name(const char *source_file, char *buffer, int buffer_size)
{
	static const char *const roots[] = {"/engine/", "/editor/", "/windows/", "/cli/", "/tests/", "/fuzz/", "/bench/"};
	const char *start = source_file;
	const char *best = nullptr;

	if (buffer_size <= 0) return buffer;
	buffer[0] = 0;
	if (!source_file) return buffer;
	for (const char *root : roots)
	{
		for (const char *hit = strstr(source_file, root); hit; hit = strstr(hit + 1, root))
		{
			if (!best || hit > best) { best = hit; start = hit + strlen(root); }
		}
	}
	int length = static_cast<int>(strlen(start));
	const char *dot = strrchr(start, '.');
	const char *slash = strrchr(start, '/');
	// A dot before the last slash belongs to a directory name and is not an extension.
	if (dot && (!slash || dot > slash)) length = static_cast<int>(dot - start);
	if (length >= buffer_size) length = buffer_size - 1;
	memcpy(buffer, start, static_cast<size_t>(length));
	buffer[length] = 0;
	return buffer;
}

static void write_banner(const char *name)
{
	const system_information *information = system_information_get();
	char system_name[80];
	char line[512];

	if (!information->initialized) log_line(__FILE__, __LINE__, "assert: %s", "sys_info.initialized");
	system_name_text(information, system_name, sizeof(system_name));

	time_t now = time(nullptr);
	struct tm local = {};
	localtime_r(&now, &local);
	// tm_year counts from 1900 and tm_mon from 0, so March 2001 is stored as 101 and 2.
	snprintf(line, sizeof(line), "%04d-%02d-%02d %02d:%02d:%02d  %s running under %s ------------------------------------------------------------\n",
		local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, name, system_name);
	write_text(line);
}

// Can be called again without a dispose: the globals are reused, the old log is closed and the
// pending error is dropped.
static void start(const char *name, bool held)
{
	if (!globals)
	{
		globals = new (std::nothrow) error_manager_globals();
		if (!globals) halt(-1);
	}
	close_log();
	globals->pending_kind = _error_none;
	globals->secondary_code = 0;
	globals->consuming = false;
	// Without a log the system runs on; every write is skipped.
	globals->log = held ? tmpfile() : fopen(LOG_FILE_NAME, "w");
	// False when tmpfile failed, so error_manager_open_log_file does not try to copy from a null
	// file.
	globals->log_held = held && globals->log;
	// Exit procedures run in reverse order, so those registered after this one can still write to
	// the log.
	REGISTER_EXIT_PROCEDURE(close_log);
	write_banner(name);
}

void error_manager_start(const char *name)
{
	start(name, false);
}

void error_manager_start_held(const char *name)
{
	start(name, true);
}

// Replaces the held log with the real file and copies over what was written so far. Opening with
// "w" empties an existing log file, and a held start delays that until this call. If the file
// can't be opened, the held text is discarded and logging stops.
bool error_manager_open_log_file(void)
{
	char buffer[4096];
	size_t count;

	if (!globals || !globals->log_held) return error_manager_log_is_open();
	FILE *held = globals->log;
	FILE *file = fopen(LOG_FILE_NAME, "w");
	globals->log = file;
	globals->log_held = false;
	// The stream was last written to, and it must be repositioned before it can be read from the
	// start.
	rewind(held);
	while (file && (count = fread(buffer, 1, sizeof(buffer), held)) > 0) fwrite(buffer, 1, count, file);
	if (file) fflush(file);
	fclose(held);
	return file != nullptr;
}

// Forgets the exit procedures without running them, and clears halting so that a later run is
// possible.
void error_manager_dispose(void)
{
	close_log();
	delete globals;
	globals = nullptr;
	atexit_data = {};
}

bool error_manager_log_is_open(void)
{
	return globals && globals->log;
}

const char *error_kind_name(int16_t kind)
{
	if (kind < 0 || kind >= NUMBER_OF_ERROR_KINDS) return error_kind_names[_error_unknown];
	return error_kind_names[kind];
}

bool error_kind_is_fatal(int16_t kind)
{
	return kind == _error_out_of_memory || kind == _error_assertion_failure || kind == _error_out_of_sync;
}

// Writes to the log only and leaves the pending error alone. Text beyond 2047 characters is cut.
static void log_line_arguments(const char *source_file, int line, const char *format, va_list arguments)
{
	if (!globals || !globals->log) return;

	char text[2048];
	char module[128];
	vsnprintf(text, sizeof(text), format, arguments);
	if (source_file)
	{
		fprintf(globals->log, "%s, line #%d: %s\n", source_module_name(source_file, module, sizeof(module)), line, text);
	}
	else
	{
		fprintf(globals->log, "%s\n", text);
	}
	fflush(globals->log);
}

void log_line(const char *source_file, int line, const char *format, ...)
{
	va_list arguments;
	va_start(arguments, format);
	log_line_arguments(source_file, line, format, arguments);
	va_end(arguments);
}

void error_record(int16_t kind, const char *source_file, int line, const char *format, ...)
{
	bool fatal = error_kind_is_fatal(kind);

	if (!globals)
	{
		log_line(__FILE__, __LINE__, "assert: %s", "globals");
		// Nothing can be kept pending without the globals, but a fatal error
		// must still end the process.
		if (fatal) halt(kind);
		return;
	}
	if (kind == _error_none) log_line(__FILE__, __LINE__, "assert: %s", "code!=_error_none");

	// A non-fatal error never replaces one that is already pending.
	bool becomes_pending = globals->pending_kind == _error_none || fatal;
	// If a read error is pending, a following write error is logged but the read error stays
	// pending; an out-of-memory error would replace it.
	if (becomes_pending)
	{
		globals->pending_kind = kind;
		globals->secondary_code = -1;
		// Cleared first so that an error without a format does not keep the text of an earlier
		// one.
		globals->pending_message[0] = 0;
	}

	if (format)
	{
		char text[2048];
		char module[128];
		char whole[2400];
		va_list arguments;
		va_start(arguments, format);
		vsnprintf(text, sizeof(text), format, arguments);
		va_end(arguments);
		if (becomes_pending) snprintf(globals->pending_message, sizeof(globals->pending_message), "%.511s", text);

		if (source_file)
		{
			source_module_name(source_file, module, sizeof(module));
			if (globals->pending_kind == _error_assertion_failure)
			{
				snprintf(whole, sizeof(whole), "%s in %s, line #%d: %s\n", fatal ? "halt" : "pause", module, line, text);
			}
			else
			{
				snprintf(whole, sizeof(whole), "Error: %s in %s, line #%d: %s\n", error_kind_name(globals->pending_kind), module, line, text);
			}
		}
		else
		{
			snprintf(whole, sizeof(whole), "%s\n", text);
		}
		write_text(whole);
	}

	// Comes after the write so that the log holds the reason for the halt.
	if (fatal) error_consume();
}

const char *error_pending_message(void)
{
	return globals ? globals->pending_message : "";
}

// Returns 1 if a non-fatal error was pending and is now cleared, otherwise 0. The message text is
// kept; a fatal error normally does not return from here.
int error_consume(void)
{
	if (!globals)
	{
		log_line(__FILE__, __LINE__, "assert: %s", "globals");
		return 0;
	}
	if (globals->pending_kind == _error_none) return 0;
	// An error raised while another is being consumed stays pending.
	if (globals->consuming) return 0;

	globals->consuming = true;
	// halt does not return, so consuming stays set while the exit procedures run. A fatal error
	// recorded by one of them then returns to it instead of starting a second halt.
	if (error_kind_is_fatal(globals->pending_kind)) halt(globals->pending_kind);

	globals->pending_kind = _error_none;
	globals->secondary_code = 0;
	globals->consuming = false;
	return 1;
}

int16_t error_pending_kind(void)
{
	return globals ? globals->pending_kind : static_cast<int16_t>(_error_none);
}

int16_t error_secondary_code(void)
{
	return globals ? globals->secondary_code : 0;
}

void register_exit_procedure(const char *source_file, int line, exit_procedure procedure)
{
	if (!(atexit_data.count >= 0 && atexit_data.count + 1 < MAXIMUM_ATEXIT_FUNCTIONS))
	{
		log_line(__FILE__, __LINE__, "assert: %s", "atexit_data.count>=0 && atexit_data.count+1<MAXIMUM_ATEXIT_FUNCTIONS");
	}
	// A full table drops the procedure, which then will not run at exit.
	if (atexit_data.count < 0 || atexit_data.count >= MAXIMUM_ATEXIT_FUNCTIONS) return;

	atexit_entry *entry = &atexit_data.entries[atexit_data.count];
	source_module_name(source_file, entry->source_file, sizeof(entry->source_file));
	entry->line = static_cast<int16_t>(line);
	entry->procedure = procedure;
	atexit_data.count++;
}

int error_manager_exit_procedure_count(void)
{
	return atexit_data.count;
}

void run_exit_procedures(void)
{
	// An exit procedure that halts again must not run the procedures twice.
	if (atexit_data.halting) return;
	atexit_data.halting = true;
	// Last registered runs first, so a module is shut down before those it was started after. The
	// count is read once, so a procedure registered during the run is not called.
	for (int index = atexit_data.count - 1; index >= 0; index--)
	{
		if (atexit_data.entries[index].procedure) atexit_data.entries[index].procedure();
	}
}

// When an exit procedure calls this, the nested run returns at once and the process exits with the
// inner code, leaving the remaining procedures uncalled.
void halt(int code)
{
	run_exit_procedures();
	exit(code);
}

char *error_manager_text_buffer(void)
{
	return text_buffer;
}

// The arguments must not point into the shared text buffer, because it is the destination of the
// formatting. Longer text is cut to fit.
void alert(const char *format, ...)
{
	va_list arguments;
	va_start(arguments, format);
	vsnprintf(text_buffer, sizeof(text_buffer), format, arguments);
	va_end(arguments);
	message_box(_message_box_owner_screen_window, nullptr, text_buffer, _message_box_icon_warning, _message_box_buttons_ok);
}
