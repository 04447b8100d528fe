// cli_data_folder.h: what the tag store commands of drevlund-cli share:
// four-character codes as text, the workspace in which the engine runs,
// the engine's recorded errors passed on to the user, and the check of a
// local tag file.
#pragma once

#include "cseries/cseries.h"
#include "tag_files/tag_file_definitions.h"
#include "tag_files/tag_groups.h"

#include <cstdint>
#include <string>
#include <vector>

#define CLI_PROGRAM_NAME "drevlund-cli"

enum
{
	FOUR_CHARACTER_CODE_TEXT_SIZE = 17, // four "\xNN" escapes and the NUL
};

// The code as its four characters ("mesh", ".256"); a byte that is not
// printable, or a backslash, is written as "\xNN" (NONE is "\xff\xff\xff\xff").
char *four_character_code_text(tag code, char text[FOUR_CHARACTER_CODE_TEXT_SIZE]);
// One to four characters (shorter texts are padded with spaces, as codes
// made from short names are), with "\xNN" and "\\" escapes. False for
// anything else.
bool four_character_code_parse(const char *text, tag *code);
// A group named by its four characters ("mesh") or by its name ("meshes");
// null when neither.
const tag_group *tag_group_from_text(const char *text);

// One line on standard error: "drevlund-cli: " and the text.
void cli_error(const char *format, ...) VAEL_PRINTF(1, 2);

// The five install files of "tags", in the order the store mounts them
// (which is also their install level).
extern const char *const install_file_names[];
int install_file_count(void);

// An option of a command: "--name VALUE" or "--name=VALUE" for one that
// takes a value, "--name" for one that does not.
struct cli_option
{
	const char *name; // without the dashes
	bool takes_value;
	const char *value; // the last one given; null when absent
	bool seen;
};

// Sorts a command's arguments into the options of the table and the rest
// (in order; after "--" everything is an operand). False, after one line on
// standard error, for an unknown option or a missing value.
bool cli_parse_arguments(const char *command, int argument_count, char **arguments, cli_option *options, int option_count, std::vector<const char *> *operands);
// A whole decimal number in [minimum, maximum].
bool cli_parse_integer(const char *text, long minimum, long maximum, long *value);

/* The workspace is a fresh folder under the system's temporary folder in
   which the engine runs: it becomes the current directory, the engine's log
   is written there, and links to the parts of a data folder ("local",
   "plugins", "tags", "preferences", …) stand in it. The store thus reads the
   data folder as it is but creates its missing folders, and the log, in the
   workspace; the data folder itself is never written. */
struct cli_workspace_link
{
	std::string name;      // in the workspace, as the store names it ("plugins", "files\\x")
	std::string user_path; // what the user called it
};

// The workspace folder that holds the extra links of cli_workspace_begin.
#define CLI_WORKSPACE_FILES_FOLDER "files"

struct cli_workspace
{
	std::string folder;
	std::string previous_directory;
	std::vector<cli_workspace_link> links;
	std::vector<std::string> reported; // messages already shown
	long log_offset;
	bool started;
};

// Creates the workspace, links into it every part of the data folder (if
// any) that the store reads and the extra files or folders (named by their
// name in CLI_WORKSPACE_FILES_FOLDER), enters it and
// starts the error manager there. False (after one line on standard error)
// when that cannot be done.
bool cli_workspace_begin(cli_workspace *workspace, const char *data_folder, const std::vector<cli_workspace_link> &extra_links = {});
// Disposes the error manager, leaves the workspace and removes it (the
// links only, never what they point to).
void cli_workspace_end(cli_workspace *workspace);

struct cli_logged_error
{
	std::string kind;    // the error kind's display name ("Data Corrupted")
	std::string message; // the engine's text, paths given as the user knows them
};

// The errors recorded since the last call, each once. Consumes the pending
// error so the next step starts clean.
std::vector<cli_logged_error> cli_workspace_take_errors(cli_workspace *workspace);
// Prints the errors recorded since the last call; returns how many there were.
int cli_workspace_report_errors(cli_workspace *workspace);

// Reads the 64-byte header of a local tag file and checks it by the rules of
// the store's scan of the local folders. The name is the file's own name.
// group is the group whose folder holds the file, or null when the file
// lies elsewhere (any known group will do). Returns false with the reason in
// problem (without the file's name) when the file is not a valid local tag;
// header then holds what could be read.
bool local_tag_file_check(const char *path, const tag_group *group, tag_header *header, std::string *problem);

// The path as given, made absolute against the folder the user started the
// tool in (the workspace is entered later).
std::string cli_absolute_path(const char *path);
// Writes bytes to a new file beside path and renames it over path once
// complete and on the disk. Something at path that is not a regular file is
// refused; on failure only the tool's own new file is removed. shown is the
// path as the user gave it. False after one line on standard error.
bool cli_write_file_beside(const char *command, const std::string &path, const char *shown, const void *bytes, size_t size);
// The exit code once standard output is flushed: a failed write of the
// output turns success into failure (after a message).
int cli_finish_output(int code);
// For the commands that save into the data folder: its "local" folder must
// be a folder (made when missing), or the tag would be saved nowhere. False
// after a message.
bool cli_prepare_local_folder(const char *command, const char *data_folder);

// The last component of a path ("local/meshes/great gorge" gives
// "great gorge").
std::string path_file_name(const std::string &path);
