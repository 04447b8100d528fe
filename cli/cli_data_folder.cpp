// cli_data_folder.cpp: the workspace in which drevlund-cli runs the engine,
// codes as text, and the check of local tag files.

#include "cli_data_folder.h"

#include "cli_commands.h"

#include "cseries/windows_utilities.h"
#include "tag_files/tag_files.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// Gives the commands a private temporary folder to run the engine in, and turns what the engine
// logs there into messages about the user's own paths. cli_workspace_begin makes the folder, links
// the data into it, enters it and starts the error manager; cli_workspace_take_errors then reads
// the log on from a saved offset, and cli_workspace_end undoes the setup. The recorded links serve
// twice, as the store's way to the data and as the table by which user_path turns store paths
// back. This pointer names the running workspace for the halt procedure, so a cli_workspace must
// stay in place from begin to end. The other helpers parse arguments, write output files and check
// tag headers without a workspace.
static cli_workspace *halting_workspace = nullptr;

// Group names are tried before codes, so a text that is both a group's name and another group's
// code gives the group with that name.
const tag_group *tag_group_from_text(const char *text)
{
	for (const tag_group *group = tag_group_next(nullptr); group; group = tag_group_next(group))
	{
		if (strcmp(group->name, text) == 0) return group;
	}
	tag code;
	// The parser pads shorter texts with spaces, so the length test keeps a mistyped short name
	// from being taken for a code.
	if (strlen(text) == 4 && four_character_code_parse(text, &code)) return tag_group_get(code);
	return nullptr;
}

// Adds the program's name and the newline itself, so the format should carry neither.
void cli_error(const char *format, ...)
{
	va_list arguments;
	va_start(arguments, format);
	fprintf(stderr, "%s: ", CLI_PROGRAM_NAME);
	vfprintf(stderr, format, arguments);
	fputc('\n', stderr);
	va_end(arguments);
}

const char *const install_file_names[] = {
	"small install",
	"medium install",
	"large install",
	"international small install",
	"international large install",
};
// The array takes its length from its entries, and install_file_count returns the constant; if the
// two differed, a loop over the count would run past the names or miss some.
static_assert(sizeof(install_file_names) / sizeof(install_file_names[0]) == NUMBER_OF_INSTALL_FILES);

int install_file_count(void)
{
	return NUMBER_OF_INSTALL_FILES;
}

// Counts up to the first entry with a null name, which is why option tables end in an empty entry.
// A null table counts as zero options.
int cli_option_count(const cli_option *options)
{
	int count = 0;
	while (options && options[count].name) count++;
	return count;
}

// Writes value and seen straight into the caller's table and never clears them, so the table must
// come in fresh. The values and operands point into the arguments and are not copies. After a
// false return the table and the operands may be partly filled.
bool cli_parse_arguments(const char *command, int argument_count, char **arguments, cli_option *options, int option_count, std::vector<const char *> *operands)
{
	bool options_ended = false;
	for (int index = 0; index < argument_count; index++)
	{
		const char *argument = arguments[index];
		// A lone "-" and an empty argument count as operands, not as options.
		if (options_ended || argument[0] != '-' || argument[1] == 0)
		{
			operands->push_back(argument);
			continue;
		}
		if (strcmp(argument, "--") == 0)
		{
			options_ended = true;
			continue;
		}
		const char *name = argument[1] == '-' ? argument + 2 : argument + 1;
		const char *equals = strchr(name, '=');
		// For "--shift=2,3" the name is the 5 characters before the "=", so the comparison below
		// needs both the length and the characters: "--shif" must not match "shift".
		size_t name_length = equals ? static_cast<size_t>(equals - name) : strlen(name);
		cli_option *option = nullptr;
		for (int which = 0; which < option_count; which++)
		{
			if (argument[1] == '-' && strlen(options[which].name) == name_length && strncmp(options[which].name, name, name_length) == 0) option = &options[which];
			if (argument[1] != '-' && argument[2] == 0 && options[which].short_name == argument[1]) option = &options[which];
		}
		if (!option)
		{
			// With an empty table no spelling could be right, so the message says that the command
			// takes no options instead of calling this one unknown.
			if (option_count == 0) cli_error("%s: takes no options (try '%s %s --help')", command, CLI_PROGRAM_NAME, command);
			else cli_error("%s: unknown option '%s' (try '%s %s --help')", command, argument, CLI_PROGRAM_NAME, command);
			return false;
		}
		if (!option->takes_value)
		{
			if (equals)
			{
				cli_error("%s: the option '--%s' takes no value", command, option->name);
				return false;
			}
			option->seen = true;
			continue;
		}
		if (equals)
		{
			// "--name=" gives an empty value, which still counts as given; the command's own check
			// of the value has to refuse it.
			option->value = equals + 1;
		}
		else if (index + 1 < argument_count)
		{
			// The next argument is taken whatever it looks like, so "--shift -2,0" works although
			// the value begins with a dash. The increment keeps the loop from reading it again as
			// an argument.
			option->value = arguments[++index];
		}
		else
		{
			cli_error("%s: the option '--%s' needs a value", command, option->name);
			return false;
		}
		option->seen = true;
	}
	return true;
}

// Accepts a sign but no surrounding text: "-12" passes, while "12x" and " 12" fail. value is
// written only on success, so a caller's default survives a refusal.
bool cli_parse_integer(const char *text, long minimum, long maximum, long *value)
{
	char *end = nullptr;
	errno = 0;
	// strtol would skip leading white space without a word, so it is refused here. The cast is
	// needed because isspace is undefined for negative char values.
	if (!text || !*text || isspace(static_cast<unsigned char>(*text))) return false;
	long result = strtol(text, &end, 10);
	// errno catches numbers too large for a long, which strtol clamps to the nearest limit. For a
	// text without digits, such as "-", end stays at the start, so *end is not 0.
	if (errno != 0 || *end != 0 || result < minimum || result > maximum) return false;
	*value = result;
	return true;
}

// Has to be called before cli_workspace_begin changes the current directory. When the current
// directory can't be read, the path comes back as it was given.
std::string cli_absolute_path(const char *path)
{
	char current[PATH_MAX];
	if (path[0] == '/' || !getcwd(current, sizeof(current))) return path;
	return std::string(current) + "/" + path;
}

// Goes through a temporary file, so a failure before the rename leaves an existing file at path as
// it was.
bool cli_write_file_beside(const char *command, const std::string &path, const char *shown, const void *bytes, size_t size)
{
	struct stat status;
	// lstat looks at the name itself, so a symbolic link at path is refused here and not replaced
	// by the rename. When nothing is there, lstat fails and the write goes on.
	if (lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
	{
		cli_error("%s: won't write '%s': %s", command, shown, S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file");
		return false;
	}
	size_t slash = path.rfind('/');
	std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
	// The temporary file lies in the target's own folder because rename can't cross file systems.
	// For "/home/a/map.txt" the pattern is "/home/a/.map.txt.drevlund-XXXXXX", and mkstemp
	// replaces the six X's in place.
	std::string temporary = folder + "/." + path_file_name(path) + ".drevlund-XXXXXX";
	int file = mkstemp(temporary.data());
	if (file < 0)
	{
		cli_error("%s: can't create a file in '%s' to write '%s': %s", command, folder.c_str(), shown, strerror(errno));
		return false;
	}
	const char *next = static_cast<const char *>(bytes);
	size_t left = size;
	int error = 0;
	while (left > 0 && !error)
	{
		ssize_t done = write(file, next, left);
		// A write broken off by a signal before it wrote anything is tried again.
		if (done < 0 && errno == EINTR) continue;
		// A write of 0 bytes while some are left counts as a full disk; otherwise the loop would
		// never end. A short write is no error: the branch below moves on by what was done.
		if (done <= 0) error = done < 0 ? errno : ENOSPC;
		else
		{
			next += done;
			left -= static_cast<size_t>(done);
		}
	}
	// mkstemp makes the file for its owner alone; the output gets the usual mode.
	mode_t mask = umask(0);
	// umask can only be read by setting it, so the line above sets 0 and this one puts the old
	// mask back. With a mask of 022 the file gets mode 0644.
	umask(mask);
	if (!error && fchmod(file, 0666 & ~mask) != 0) error = errno;
	// The bytes are forced to the disk before the rename, so that path doesn't come to name a file
	// whose contents are still unwritten.
	if (!error && fsync(file) != 0) error = errno;
	// close runs even after an error, to release the descriptor, and its own failure counts only
	// when it is the first. Some file systems report a failed write only here.
	if (close(file) != 0 && !error) error = errno;
	if (!error && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
	if (error)
	{
		cli_error("%s: can't write '%s': %s", command, shown, strerror(error));
		unlink(temporary.c_str());
		return false;
	}
	return true;
}

// A code that is already a failure passes through unchanged, even when the flush fails too.
int cli_finish_output(int code)
{
	// ferror also remembers a write that failed earlier, in which case the flush may set no errno;
	// clearing it first keeps a stale reason out of the message, and EIO then stands in.
	errno = 0;
	if ((fflush(stdout) != 0 || ferror(stdout)) && code == CLI_EXIT_SUCCESS)
	{
		// A command that failed has said why already.
		cli_error("can't write to standard output: %s", strerror(errno ? errno : EIO));
		return CLI_EXIT_FAILURE;
	}
	return code;
}

// Works on the user's own path, so it has to run before the workspace is entered. It must also
// come before cli_workspace_begin because that links "local" only when the folder exists.
bool cli_prepare_local_folder(const char *command, const char *data_folder)
{
	struct stat status;
	std::string base = data_folder;
	while (base.size() > 1 && base.back() == '/') base.pop_back();
	std::string local = base + "/local";
	if (stat(base.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
	{
		cli_error("'%s' is not a folder", data_folder);
		return false;
	}
	if (stat(local.c_str(), &status) == 0)
	{
		if (S_ISDIR(status.st_mode)) return true;
		cli_error("%s: can't save into '%s': it is not a folder", command, local.c_str());
		return false;
	}
	// errno is still that of the stat above. Only a missing name leads to mkdir; another failure,
	// such as a folder that may not be searched, is reported with stat's own reason.
	if (errno != ENOENT || mkdir(local.c_str(), 0777) != 0)
	{
		cli_error("%s: can't create the folder '%s': %s", command, local.c_str(), strerror(errno));
		return false;
	}
	return true;
}

// Trailing slashes are dropped first, so "local/meshes/" gives "meshes". "/" alone gives an empty
// name.
std::string path_file_name(const std::string &path)
{
	std::string trimmed = path;
	while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
	size_t slash = trimmed.rfind('/');
	return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// The workspace ----------------------------------------------------------------

static bool is_folder(const std::string &path)
{
	// stat follows links, so a link to a folder counts as a folder.
	struct stat status;
	return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A fatal error halts inside the engine; its message must still reach the
// user and the workspace must not be left behind.
static void workspace_halt_procedure(void)
{
	cli_workspace *workspace = halting_workspace;
	if (!workspace) return;
	// Cleared before the work starts, so that a second halt during the report finds null and
	// returns.
	halting_workspace = nullptr;
	// The log lies inside the folder, so it has to be read before the folder is removed.
	cli_workspace_report_errors(workspace);
	// A failed return to the old directory is ignored, because the removal should be tried all the
	// same.
	if (!workspace->previous_directory.empty() && chdir(workspace->previous_directory.c_str()) != 0) {}
	std::error_code ignored;
	std::filesystem::remove_all(workspace->folder, ignored);
}

#define WORKSPACE_PREFIX std::string("drevlund-cli-")

// Workspaces of runs that were killed: "drevlund-cli-<pid>-XXXXXX" of ours
// whose process is gone. remove_all removes the links in them, never what
// they point to.
static void remove_abandoned_workspaces(const std::string &temporary)
{
	DIR *folder = opendir(temporary.c_str());
	if (!folder) return;
	std::vector<std::string> abandoned;
	for (const struct dirent *entry; (entry = readdir(folder)) != nullptr;)
	{
		std::string name = entry->d_name;
		if (name.compare(0, WORKSPACE_PREFIX.size(), WORKSPACE_PREFIX) != 0) continue;
		char *end = nullptr;
		long pid = strtol(name.c_str() + WORKSPACE_PREFIX.size(), &end, 10);
		// Takes just the names that mkdtemp makes from our pattern: in "drevlund-cli-4242-a1B2c3"
		// the number is 4242 and the rest, "-a1B2c3", is 7 characters long.
		if (pid <= 0 || *end != '-' || strlen(end) != 7) continue;
		struct stat status;
		// The entry itself has to be a folder of this user; a link that carries such a name is
		// passed over.
		if (fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid()) continue;
		// Signal 0 only asks whether the process exists. Success, or a refusal for lack of
		// permission, means that it does, so only ESRCH marks the folder as abandoned. If the
		// number has gone to a new process, the folder stays until a later run.
		if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
		// Gathered first and removed after closedir, so the folder isn't changed while it is being
		// read.
		abandoned.push_back(temporary + "/" + name);
	}
	closedir(folder);
	for (const std::string &path : abandoned)
	{
		std::error_code ignored;
		std::filesystem::remove_all(path, ignored);
	}
}

// Links path into the workspace as folder/name (folder may be null).
static bool link_into_workspace(cli_workspace *workspace, const char *folder, const char *name, const char *path)
{
	char resolved[PATH_MAX];
	// A relative target would be looked up from the link's own folder, so the link needs the full
	// path. It has to be resolved while the user's directory is still the current one.
	if (!realpath(path, resolved))
	{
		cli_error("can't read '%s': %s", path, strerror(errno));
		return false;
	}
	std::string link = workspace->folder + "/";
	std::string store_name;
	if (folder)
	{
		link += std::string(folder) + "/";
		// Two spellings are built side by side: link with "/" for the file system and store_name
		// with "\" as the store writes it, for example "files\x".
		store_name = std::string(folder) + "\\";
		// The second file for the same folder finds it there already, so EEXIST is no error.
		if (mkdir(link.c_str(), 0700) != 0 && errno != EEXIST)
		{
			cli_error("can't prepare a workspace for '%s': %s", path, strerror(errno));
			return false;
		}
	}
	link += name;
	store_name += name;
	if (symlink(resolved, link.c_str()) != 0)
	{
		cli_error("can't prepare a workspace for '%s': %s", path, strerror(errno));
		return false;
	}
	// Keeps the path as the user wrote it, not the resolved one, because user_path shows it in
	// messages.
	workspace->links.push_back({store_name, path});
	return true;
}

// Until mkdtemp succeeds there is nothing to undo; later failures go through cli_workspace_end,
// which undoes only what the fields say was done. After a false return the caller therefore has
// nothing to clean up.
bool cli_workspace_begin(cli_workspace *workspace, const char *data_folder, const std::vector<cli_workspace_link> &extra_links)
{
	*workspace = cli_workspace();
	workspace->log_offset = 0;
	workspace->started = false;

	if (data_folder && !is_folder(data_folder))
	{
		cli_error("'%s' is not a folder", data_folder);
		return false;
	}

	std::error_code error;
	std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
	if (error) temporary = "/tmp";
	// Each run clears up after killed ones before it makes its own folder.
	remove_abandoned_workspaces(temporary.string());
	// The process number goes into the name so that later runs can tell whether the owner still
	// lives.
	std::string pattern = (temporary / (WORKSPACE_PREFIX + std::to_string(getpid()) + "-XXXXXX")).string();
	if (!mkdtemp(pattern.data()))
	{
		cli_error("can't create a workspace in '%s': %s", temporary.c_str(), strerror(errno));
		return false;
	}
	workspace->folder = pattern;

	if (data_folder)
	{
		std::string base = data_folder;
		while (base.size() > 1 && base.back() == '/') base.pop_back();
		// What the store reads: the archives, the local tags and the group
		// folders that lie beside them.
		std::vector<std::string> names = {"local", "plugins", "tags"};
		for (const tag_group *group = tag_group_next(nullptr); group; group = tag_group_next(group))
		{
			if (TEST_FLAG(group->flags, _tag_group_outside_local_folder_bit)) names.push_back(group->name);
		}
		for (const std::string &name : names)
		{
			std::string part = base + "/" + name;
			// Parts that the data folder lacks are skipped without a message; whatever the store
			// creates under such a name then lies in the workspace.
			if (is_folder(part) && !link_into_workspace(workspace, nullptr, name.c_str(), part.c_str()))
			{
				cli_workspace_end(workspace);
				return false;
			}
		}
	}
	// Files of the user's go in a folder of their own, so that none of them
	// can stand where the engine writes its log.
	for (const cli_workspace_link &link : extra_links)
	{
		if (!link_into_workspace(workspace, CLI_WORKSPACE_FILES_FOLDER, link.name.c_str(), link.user_path.c_str()))
		{
			cli_workspace_end(workspace);
			return false;
		}
	}

	char current[PATH_MAX];
	// Stored only now, after the links, so a failure before this point makes cli_workspace_end
	// change no directory.
	if (getcwd(current, sizeof(current))) workspace->previous_directory = current;
	if (chdir(workspace->folder.c_str()) != 0)
	{
		cli_error("can't enter the workspace '%s': %s", workspace->folder.c_str(), strerror(errno));
		cli_workspace_end(workspace);
		return false;
	}

	system_probe();
	error_manager_start(CLI_PROGRAM_NAME);
	if (!error_manager_log_is_open())
	{
		cli_error("can't write the log in the workspace '%s'", workspace->folder.c_str());
		cli_workspace_end(workspace);
		return false;
	}
	// Set once the log is known to be open; from here on cli_workspace_end also shuts down the tag
	// files and the error manager.
	workspace->started = true;
	halting_workspace = workspace;
	// The procedure finds its workspace through the pointer and does nothing once
	// cli_workspace_end has cleared it.
	REGISTER_EXIT_PROCEDURE(workspace_halt_procedure);
	// The banner is not news.
	cli_workspace_take_errors(workspace);
	return true;
}

// A second call does little harm: started and folder are reset, so nothing is shut down or removed
// twice.
void cli_workspace_end(cli_workspace *workspace)
{
	if (workspace->started)
	{
		// The store is shut down while the error manager is still running, and both before the
		// folder with the log goes away.
		tag_files_terminate();
		error_manager_dispose();
		workspace->started = false;
	}
	halting_workspace = nullptr;
	if (!workspace->previous_directory.empty() && chdir(workspace->previous_directory.c_str()) != 0) {}
	// remove_all removes links, never what they point to.
	if (!workspace->folder.empty())
	{
		std::error_code ignored;
		std::filesystem::remove_all(workspace->folder, ignored);
		workspace->folder.clear();
	}
}

// "plugins\bad plugin" (the store's path, relative to the workspace) as the
// user named it: "data/plugins/bad plugin".
static std::string user_path(const cli_workspace *workspace, const std::string &store_path)
{
	// The store names files with either separator.
	std::string path = store_path;
	// Both sides are compared with "/" as the separator. Here "plugins\bad plugin" becomes
	// "plugins/bad plugin".
	for (char &c : path) if (c == '\\') c = '/';
	for (const cli_workspace_link &link : workspace->links)
	{
		std::string name = link.name;
		for (char &c : name) if (c == '\\') c = '/';
		if (path == name) return link.user_path;
		// The character after the name has to be a separator, so "plugins2/x" is not taken for
		// something inside "plugins".
		if (path.size() > name.size() && path.compare(0, name.size(), name) == 0 && path[name.size()] == '/')
		{
			// The rest keeps its leading "/", so the user's path gives up its trailing ones:
			// "data/plugins" and "/bad plugin" join with one slash.
			std::string rest = path.substr(name.size());
			std::string base = link.user_path;
			while (base.size() > 1 && base.back() == '/') base.pop_back();
			return base + rest;
		}
	}
	// Quoted words that are no path of a link come back exactly as they were, backslashes
	// included.
	return store_path;
}

// The next quote at or after from that stands outside a word: the
// apostrophe of "couldn't" opens and closes nothing.
static size_t find_quote(const std::string &message, size_t from, bool opening)
{
	for (size_t quote = message.find('\'', from); quote != std::string::npos; quote = message.find('\'', quote + 1))
	{
		// An opening quote is judged by the character before it, a closing one by the character
		// after it. For a quote at position 0 the subtraction wraps around, but at_edge is then
		// true and the neighbour is not read.
		size_t neighbour = opening ? quote - 1 : quote + 1;
		bool at_edge = opening ? quote == 0 : neighbour >= message.size();
		if (at_edge || !isalnum(static_cast<unsigned char>(message[neighbour]))) return quote;
	}
	return std::string::npos;
}

// Goes through the message pair by pair: the text up to and including the opening quote is copied,
// and the words between the quotes go through user_path. A quote without a partner ends the loop,
// and the rest is copied unchanged.
static std::string translate_paths(const cli_workspace *workspace, const std::string &message)
{
	std::string result;
	size_t position = 0;
	for (;;)
	{
		size_t open = find_quote(message, position, true);
		size_t close = open == std::string::npos ? std::string::npos : find_quote(message, open + 1, false);
		if (close == std::string::npos) break;
		result += message.substr(position, open + 1 - position);
		result += user_path(workspace, message.substr(open + 1, close - open - 1));
		result += '\'';
		position = close + 1;
	}
	return result + message.substr(position);
}

// "Error: Data Corrupted in tag_files/tag_files, line #12: text" gives the
// kind and the text; other lines (the checks) are the developers' business.
static bool parse_error_line(const std::string &line, cli_logged_error *error)
{
	// Kept as arrays, so that sizeof less the NUL gives their lengths: 7 and 8.
	static const char prefix[] = "Error: ";
	static const char where[] = ", line #";
	size_t prefix_length = sizeof(prefix) - 1;
	size_t in = line.find(" in ", prefix_length);
	size_t at = line.find(where, prefix_length);
	// Lines of failed assertions have no "Error: " but the same ", line #" part, so both forms
	// share the code below.
	bool assertion = line.compare(0, 8, "halt in ") == 0 || line.compare(0, 9, "pause in ") == 0;

	if (line.compare(0, prefix_length, prefix) != 0 && !assertion) return false;
	if (at == std::string::npos) return false;
	size_t digits = at + sizeof(where) - 1;
	size_t end = digits;
	while (end < line.size() && isdigit(static_cast<unsigned char>(line[end]))) end++;
	// At least one digit and then ": " have to follow; without them the line is not one of the
	// engine's reports.
	if (end == digits || line.compare(end, 2, ": ") != 0) return false;
	// In the example above " in " stands at 21, so the kind is the 14 characters from 7 on, "Data
	// Corrupted".
	error->kind = assertion ? "Assertion Failure" : (in == std::string::npos ? "" : line.substr(prefix_length, in - prefix_length));
	error->message = line.substr(end + 2);
	return true;
}

// Reads the log file itself, from log_offset on, so errors that were recorded one after another
// are all found and not just the pending one.
std::vector<cli_logged_error> cli_workspace_take_errors(cli_workspace *workspace)
{
	std::vector<cli_logged_error> errors;
	// Without a folder there is no log: the workspace was never begun, or has ended.
	if (!workspace->started && workspace->folder.empty()) return errors;
	if (workspace->started) error_consume();

	std::string log_path = workspace->folder + "/" + LOG_FILE_NAME;
	FILE *log = fopen(log_path.c_str(), "rb");
	if (!log) return errors;
	std::string text;
	if (fseek(log, workspace->log_offset, SEEK_SET) == 0)
	{
		char buffer[4096];
		size_t count;
		while ((count = fread(buffer, 1, sizeof(buffer), log)) > 0) text.append(buffer, count);
	}
	fclose(log);

	// Only whole lines; a partly written one waits for the next call.
	size_t start = 0;
	for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
	{
		cli_logged_error error;
		if (!parse_error_line(text.substr(start, end - start), &error)) continue;
		// Translated before the comparison, so reported holds the messages as the user saw them.
		error.message = translate_paths(workspace, error.message);
		bool seen = false;
		// Only the text is compared, not the kind, and against the whole life of the workspace: a
		// message that comes again in a later step is not given again.
		for (const std::string &reported : workspace->reported) seen = seen || reported == error.message;
		if (seen) continue;
		workspace->reported.push_back(error.message);
		errors.push_back(error);
	}
	// start is just past the last newline. If "a\nb" was read, it is 2, so the next call begins at
	// "b" and gets that line whole.
	workspace->log_offset += static_cast<long>(start);
	return errors;
}

// The count lets a caller print a line of its own when the engine gave no reason. It has to be
// called before cli_workspace_end, which removes the log.
int cli_workspace_report_errors(cli_workspace *workspace)
{
	std::vector<cli_logged_error> errors = cli_workspace_take_errors(workspace);
	for (const cli_logged_error &error : errors)
	{
		if (error.kind == error_kind_name(_error_warning)) cli_error("warning: %s", error.message.c_str());
		else cli_error("%s", error.message.c_str());
	}
	return static_cast<int>(errors.size());
}

// Local tag files ------------------------------------------------------------

bool local_tag_file_check(const char *path, const tag_group *group, tag_header *header, std::string *problem)
{
	char text[FOUR_CHARACTER_CODE_TEXT_SIZE];
	char other[FOUR_CHARACTER_CODE_TEXT_SIZE];
	char buffer[256];

	// A file that can't be opened, or a short one, thus leaves zeros in the part of the header
	// that was not read.
	memset(header, 0, sizeof(*header));
	FILE *file = fopen(path, "rb");
	if (!file)
	{
		*problem = std::string("it can't be opened: ") + strerror(errno);
		return false;
	}
	size_t count = fread(header, 1, sizeof(*header), file);
	struct stat status;
	// The limit is 2147483647 bytes, the largest size that a signed 32-bit number holds.
	bool too_large = fstat(fileno(file), &status) == 0 && status.st_size > INT32_MAX;
	fclose(file);
	if (too_large)
	{
		*problem = "it is larger than 2 GB, more than the editor can read as a tag";
		return false;
	}
	if (count < sizeof(*header))
	{
		snprintf(buffer, sizeof(buffer), "it is shorter (%zu bytes) than a tag header (64 bytes)", count);
		*problem = buffer;
		return false;
	}
	// The numbers are in the file's byte order until here, so no field may be compared earlier.
	byte_swap_structures(&tag_header_definition, header, 1);

	// The file's name is the tag's name.
	std::string name = path_file_name(path);
	char sanitized[MAXIMUM_TAG_NAME_LENGTH + 1];
	// A longer name is cut to fit here; the comparison of lengths below refuses it.
	snprintf(sanitized, sizeof(sanitized), "%s", name.c_str());
	memcpy(header->name, sanitized, sizeof(header->name));
	// The store takes only a name that its name rule leaves exactly as it
	// is; any other could not be found again by the tag's name.
	bool changed = sanitize_tag_name(sanitized);
	if (changed || name.size() > MAXIMUM_TAG_NAME_LENGTH || name != sanitized)
	{
		*problem = "its file name is not a valid tag name (at most 31 characters, none of \\ / | \" < > * ? :, not ending in a space or period)";
		return false;
	}

	// The checks form one chain, so problem names the first rule that the header breaks, beginning
	// with the signature that makes it a tag header at all.
	if (header->signature != TAG_HEADER_SIGNATURE)
	{
		snprintf(buffer, sizeof(buffer), "its header's signature is '%s', not 'vae2'", four_character_code_text(header->signature, text));
		*problem = buffer;
	}
	else if (group && header->group_tag != group->group_tag)
	{
		// Two codes stand in one message, so each needs a buffer of its own; with a shared one
		// both would show the code written last.
		snprintf(buffer, sizeof(buffer), "its header's group is '%s' but it lies in the folder of group '%s'",
			four_character_code_text(header->group_tag, text), four_character_code_text(group->group_tag, other));
		*problem = buffer;
	}
	else if (!group && !tag_group_get(header->group_tag))
	{
		snprintf(buffer, sizeof(buffer), "its header's group '%s' is not a known group", four_character_code_text(header->group_tag, text));
		*problem = buffer;
	}
	else if (header->offset != LOCAL_TAG_DATA_OFFSET)
	{
		snprintf(buffer, sizeof(buffer), "its header's data offset is %d, not 64", static_cast<int>(header->offset));
		*problem = buffer;
	}
	else if (header->type != _tag_file_type_local)
	{
		snprintf(buffer, sizeof(buffer), "its header's type is %d, not 0 (a local tag)", header->type);
		*problem = buffer;
	}
	else if (header->owner_index != 0xFF)
	{
		snprintf(buffer, sizeof(buffer), "its header's owner index is %d, not 255 (a local tag)", header->owner_index);
		*problem = buffer;
	}
	else if (header->install_level < _install_level_none || header->install_level >= NUMBER_OF_INSTALL_LEVELS)
	{
		snprintf(buffer, sizeof(buffer), "its header's install level is %d, not -1 to 4", header->install_level);
		*problem = buffer;
	}
	else
	{
		return true;
	}
	return false;
}
