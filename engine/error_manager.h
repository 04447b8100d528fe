// error_manager.h: the log, the check lines, the recorded error, the exit
// procedures and halting. Every module reports through this interface.
//
// Checks never stop the program: a failed check writes one log line naming
// the module and line and execution goes on. Only a recorded error of a fatal
// kind, a crash or an explicit halt ends the process.
#pragma once

#include <cstdint>

enum error_kind : int16_t
{
	_error_none = 0,
	_error_unknown,
	_error_user_quit_or_cancel,
	_error_file_system_read,
	_error_file_system_write,
	_error_file_system_open,
	_error_file_system_create,
	_error_file_system_general,
	_error_out_of_memory,
	_error_data_version_mismatch,
	_error_data_corrupted,
	_error_data_missing,
	_error_data_mismatch,
	_error_array_full,
	_error_fatal_recursion,
	_error_array_out_of_bounds,
	_error_assertion_failure,
	_error_out_of_sync,
	_error_warning,
	NUMBER_OF_ERROR_KINDS
};

enum
{
	MAXIMUM_ATEXIT_FUNCTIONS = 16,
	ERROR_MANAGER_TEXT_BUFFER_SIZE = 4096,
};

#define LOG_FILE_NAME "vael_log.txt"

#if defined(__GNUC__)
#define VAEL_PRINTF(format_index, first_argument) __attribute__((format(printf, format_index, first_argument)))
#else
#define VAEL_PRINTF(format_index, first_argument)
#endif

typedef void (*exit_procedure)(void);

// Starts the error manager: creates LOG_FILE_NAME in the current directory
// (truncating it), registers the exit procedure that closes it and writes the
// banner. Halts with -1 when the globals cannot be allocated. A log that cannot
// be created leaves the system running without one.
void error_manager_start(const char *name);
// The same, but the log file is neither made nor touched until
// error_manager_open_log_file: the lines wait in memory meanwhile (and are
// lost if the process ends first). A program that may be refused by another
// one's lock on the folder starts this way, so the other's log stays whole.
void error_manager_start_held(const char *name);
// Makes the log file and writes the lines held so far into it; nothing to do
// when the log is not held. Whether a log file is open afterwards.
bool error_manager_open_log_file(void);

// Closes the log and frees the globals; the manager returns to its
// not-started state (writes are skipped until the next start).
void error_manager_dispose(void);

bool error_manager_log_is_open(void);

const char *error_kind_name(int16_t kind); // "None" … "Warning"; "Unknown" for codes out of range
bool error_kind_is_fatal(int16_t kind);

// One log line: "%s, line #%d: %s\n" with a source, "%s\n" without. The source
// is turned into its module path ("tag_files/tag_files"). Flushed at once.
void log_line(const char *source_file, int line, const char *format, ...) VAEL_PRINTF(3, 4);

// Records an error (see the error manager's rules on which kind stays
// pending). A fatal kind is consumed at once and halts with the kind as exit
// code. format may be null.
void error_record(int16_t kind, const char *source_file, int line, const char *format, ...) VAEL_PRINTF(4, 5);

// 0 when nothing is pending; 1 when a non-fatal error was pending (now
// cleared); halts when the pending error is fatal.
int error_consume(void);

int16_t error_pending_kind(void);
// The message of the error that last became pending, kept after it is
// consumed; empty when it had none.
const char *error_pending_message(void);
int16_t error_secondary_code(void);

void register_exit_procedure(const char *source_file, int line, exit_procedure procedure);
int error_manager_exit_procedure_count(void);

// Runs the exit procedures last-registered-first, once in the process's
// life: every way out of a program runs them (a normal return from main
// too), so the lock and the log are let go however it ends.
void run_exit_procedures(void);
// Runs the exit procedures (once) and ends the process.
[[noreturn]] void halt(int code);

// Formats into the shared text buffer and shows a modal warning box owned by
// the 3D view with the default caption (standard error when headless).
void alert(const char *format, ...) VAEL_PRINTF(1, 2);

// The shared text buffer (ERROR_MANAGER_TEXT_BUFFER_SIZE bytes). Do not keep
// pointers into it across another call that formats.
char *error_manager_text_buffer(void);

// Writes the module path of a source file ("/x/engine/tag_files/tag_files.cpp"
// -> "tag_files/tag_files") into buffer; returns buffer.
const char *source_module_name(const char *source_file, char *buffer, int buffer_size);

#define RECORD_ERROR(kind, ...) error_record((kind), __FILE__, __LINE__, __VA_ARGS__)
#define REGISTER_EXIT_PROCEDURE(procedure) register_exit_procedure(__FILE__, __LINE__, (procedure))

// Check lines. Each evaluates to whether the condition held, so a caller can
// leave a function early instead of running on with bad state; none of them
// stops the program.
#define VCHECK(condition) \
	(static_cast<bool>(condition) ? true : (log_line(__FILE__, __LINE__, "assert: %s", #condition), false))
#define VASSERT(condition, explanation) \
	(static_cast<bool>(condition) ? true : (log_line(__FILE__, __LINE__, "vassert: %s - %s", (explanation), #condition), false))
#define VWARN(condition, explanation) \
	(static_cast<bool>(condition) ? true : (log_line(__FILE__, __LINE__, "vwarn: %s - %s", (explanation), #condition), false))
#define VPAUSE(condition) \
	(static_cast<bool>(condition) ? true : (log_line(__FILE__, __LINE__, "vpause: %s", #condition), false))
// Where a debugging build would have halted; the program goes on.
#define VHALT() log_line(__FILE__, __LINE__, "halt")
#define VHALT_TEXT(text) log_line(__FILE__, __LINE__, "halt: %s", (text))
