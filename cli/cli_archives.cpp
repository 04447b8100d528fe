// cli_archives.cpp: tags, check, cat and pack: the tag store seen from the
// command line. The store runs in a workspace (cli_data_folder.h), so a data
// folder is read exactly as the editor reads it and is never written.

#include "cli_archives.h"

#include "cli_commands.h"
#include "cli_data_folder.h"

#include "cseries/byte_swapping.h"
#include "cseries/crc.h"
#include "definitions.h"
#include "mesh_file.h"
#include "string_lists.h"
#include "tag_files/monolithic_file_writer.h"
#include "tag_files/tag_files.h"
#include "vael.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

// Runs four commands over the engine's tag store: listing or loading tags, copying one tag to
// standard output, checking files or a whole data folder, and packing local tags into one archive.
// Each command parses its operands, begins a workspace, works through the store, collects what the
// store logged and ends the workspace. The workspace becomes the current directory, so relative
// paths must be resolved or linked before it begins, and each return after a successful begin must
// end it. A wrong command line gives the usage exit code, and what fails later mostly gives the
// failure code.
enum
{
	CLI_READ_CHUNK_SIZE = 65536,
	TAG_FILE_HEADER_SIZE = sizeof(tag_file_header),
	TAG_FILE_ENTRY_POINT_SIZE = sizeof(tag_file_entry_point),
	TAG_HEADER_SIZE = sizeof(tag_header),
};

// Helpers ----------------------------------------------------------------------

static bool is_folder(const std::string &path)
{
	struct stat status;
	// stat follows symbolic links, so a link to a folder counts as a folder. A path that can't be
	// examined is simply not one; no error is raised.
	return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// True for regular files alone, also through a link; pipes, devices and missing paths give false.
static bool is_file(const std::string &path)
{
	struct stat status;
	return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The names in a folder, sorted so that reports do not depend on the file
// system's order; folders is whether to list the subfolders or the files.
static std::vector<std::string> folder_entries(const std::string &folder, bool folders)
{
	std::vector<std::string> names;
	DIR *listing = opendir(folder.c_str());
	// A folder that is missing or can't be read gives an empty list, so callers can walk optional
	// folders such as "plugins" without testing for them first.
	if (!listing) return names;
	for (const struct dirent *entry; (entry = readdir(listing)) != nullptr;)
	{
		if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
		std::string path = folder + "/" + entry->d_name;
		// The type is asked of the full path and not of the directory entry, so linked files and
		// folders are listed as what they point to.
		if (folders ? is_folder(path) : is_file(path)) names.push_back(entry->d_name);
	}
	closedir(listing);
	std::sort(names.begin(), names.end());
	return names;
}

// Trailing slashes of the folder are dropped, so "data/" and "tags/x" give "data/tags/x". At least
// one character of the folder is kept, so "/" does not turn into an empty name.
static std::string joined_path(const std::string &folder, const std::string &name)
{
	std::string base = folder;
	while (base.size() > 1 && base.back() == '/') base.pop_back();
	return base + "/" + name;
}

// Stored headers in memory order, through the store's own descriptions.
static tag_file_header decode_file_header(const unsigned char *bytes)
{
	tag_file_header header;
	// Copied rather than cast: the bytes need not be aligned for the structure, and the caller's
	// bytes stay as they are stored, which the header checksum depends on. The caller must supply
	// TAG_FILE_HEADER_SIZE bytes.
	memcpy(&header, bytes, sizeof(header));
	byte_swap_structures(&tag_file_header_definition, &header, 1);
	return header;
}

// The counterpart for one tag's header, and bytes must hold TAG_HEADER_SIZE bytes. The offset and
// size in the result are usable as numbers only after the swap.
static tag_header decode_tag_header(const unsigned char *bytes)
{
	tag_header header;
	memcpy(&header, bytes, sizeof(header));
	byte_swap_structures(&tag_header_definition, &header, 1);
	return header;
}

// The text with its control characters written as "\xNN", so that a name
// can never break a line or a column of a listing. (The name rule leaves no
// backslash in a tag's name, so nothing is ambiguous.)
static std::string printable_text(const char *text)
{
	std::string result;
	for (const char *next = text; *next; next++)
	{
		// Unsigned, because where char is signed a byte above 0x7F would be negative, pass the
		// test for control characters and be escaped.
		unsigned char c = static_cast<unsigned char>(*next);
		if (c < 0x20 || c == 0x7F)
		{
			// Room for the backslash, the x, two digits and the closing null: a tab becomes \x09.
			char escape[5];
			snprintf(escape, sizeof(escape), "\\x%02x", c);
			result += escape;
		}
		else
		{
			result += static_cast<char>(c);
		}
	}
	return result;
}

// Compares the whole name exactly, capitals included, so "Small install" is not taken for "small
// install".
static bool is_install_file_name(const std::string &name)
{
	for (int index = 0; index < install_file_count(); index++)
	{
		if (name == install_file_names[index]) return true;
	}
	return false;
}

// tags -------------------------------------------------------------------------

struct listed_tag
{
	tag_info info;
	std::string source;
};

// Orders by group and then by subgroup, both as numbers. Names are not compared; the callers use a
// stable sort, so tags with equal codes stay in the order in which the store gave them.
static bool listed_tag_before(const listed_tag &a, const listed_tag &b)
{
	if (a.info.group_tag != b.info.group_tag) return a.info.group_tag < b.info.group_tag;
	return a.info.subgroup_tag < b.info.subgroup_tag;
}

// Mounts the data folder the way the editor's start-up does, with no
// plugins and the highest patch level.
static bool mount_data_folder(cli_workspace *workspace, const char *data_folder)
{
	// On false there is nothing left for the caller to end: either the workspace never began, or
	// it is ended here after its errors were reported. On true the caller owns the workspace and
	// must end it.
	if (!cli_workspace_begin(workspace, data_folder)) return false;
	if (!tag_files_initialize() || !tag_files_open(nullptr, 0, NONE))
	{
		cli_workspace_report_errors(workspace);
		cli_error("can't mount the tag store of '%s'", data_folder);
		cli_workspace_end(workspace);
		return false;
	}
	return true;
}

// tags --load ------------------------------------------------------------------

// Loads one tag through its group's cache, every group opened afresh so
// that one tag's dependencies never crowd out the next's. A map is loaded
// the way the editor opens it, as a game started on it; the string caches
// have a reader of their own.
static int16_t load_definition(definition_globals *definitions, tag subgroup_tag)
{
	// The previous game and the caches of each group go first, so that what an earlier tag left
	// behind can't make this one succeed or fail.
	vael_dispose_game();
	for (int16_t position = 0; position < definitions_registered_count(); position++) definitions_dispose_map(definitions_registered(position));
	if (definitions->group_tag == MESH_GROUP_TAG)
	{
		new_game_parameters parameters;
		vael_editor_game_parameters(&parameters, subgroup_tag);
		// Starting the game takes the place of the cache opening below, which is why this branch
		// returns early. A game that does not start gives NONE, and the caller counts that as a
		// failure even when nothing was logged.
		if (!vael_start_game(&parameters)) return NONE;
		return definitions_find(definitions, subgroup_tag);
	}
	for (int16_t position = 0; position < definitions_registered_count(); position++) definitions_new_map(definitions_registered(position));
	if (definitions->group_tag == STRING_LIST_DEFINITION_GROUP_TAG) return string_list_get(subgroup_tag);
	if (definitions->group_tag == STRING_DEFINITION_GROUP_TAG) return string_get(subgroup_tag);
	return definitions_get(definitions, subgroup_tag);
}

// The check lines ("assert", "vassert", "halt") the log gained since offset;
// they are the developers' business, but they mean a load went wrong.
static std::vector<std::string> check_lines_since(const cli_workspace *workspace, long *offset)
{
	std::vector<std::string> lines;
	FILE *log = fopen((workspace->folder + "/" + LOG_FILE_NAME).c_str(), "rb");
	// With no log there are no lines to give, and the offset stays where it was for the next call.
	if (!log) return lines;
	std::string text;
	if (fseek(log, *offset, SEEK_SET) == 0)
	{
		char buffer[4096];
		size_t count;
		while ((count = fread(buffer, 1, sizeof(buffer), log)) > 0) text.append(buffer, count);
	}
	fclose(log);
	// Only whole lines are taken, and the offset moves just past the last line break. If the log
	// gained "one", a break and "tw", the offset advances by 4 and "tw" is read again next time,
	// once its line is complete.
	size_t start = 0;
	for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
	{
		std::string line = text.substr(start, end - start);
		if (line.find(": assert: ") != std::string::npos || line.find(": vassert: ") != std::string::npos ||
			line.find(": halt") != std::string::npos)
		{
			lines.push_back(line);
		}
	}
	*offset += static_cast<long>(start);
	return lines;
}

// Loads every tag of the store (of one group, unless only_group is null;
// the local tags alone with only_local) and prints a line for each. With
// on_failure, nothing is printed for a tag that loads and each failure goes
// to on_failure instead. Returns the number of failures.
static int load_every_definition(cli_workspace *workspace, const tag_group *only_group, bool only_local = false,
	const std::function<void(const std::string &)> &on_failure = nullptr)
{
	int failures = 0;
	long log_offset = 0;
	// Problems of the engine itself belong to no tag, but they count as failures on both paths, so
	// a run whose start or stop logged an error can't end as a success.
	auto engine_problem = [&](const char *when, const std::string &text) {
		if (on_failure) on_failure(std::string(when) + " the engine: " + text);
		else cli_error("tags: %s the engine: %s", when, text.c_str());
		failures++;
	};

	// No caller has the store mounted at this point: cli_tags has only begun a workspace, and
	// check_data_folder has terminated the store. The walk over the tags below depends on this
	// start to mount it.
	vael_start_with_options(FLAG(_vael_start_without_exclusive_mode_bit) | FLAG(_vael_start_without_input_devices_bit));
	// The logged errors and the log's check lines are both drained here, so that messages from the
	// start are not blamed on the first tag loaded.
	for (const cli_logged_error &error : cli_workspace_take_errors(workspace)) engine_problem("starting", error.message);
	for (const std::string &line : check_lines_since(workspace, &log_offset)) engine_problem("starting", line);

	for (int16_t position = 0; position < definitions_registered_count(); position++)
	{
		definition_globals *definitions = definitions_registered(position);
		if (only_group && definitions->group_tag != only_group->group_tag) continue;
		// The group's tags are collected before any is loaded, so they can be sorted and the walk
		// over the store is not mixed with loads that dispose of and restart the game.
		std::vector<listed_tag> tags;
		for (int32_t tag_index = tag_file_next(NONE); tag_index != NONE; tag_index = tag_file_next(tag_index))
		{
			listed_tag listed;
			if (!tag_file_get_info(tag_index, &listed.info) || listed.info.group_tag != definitions->group_tag) continue;
			if (only_local && listed.info.type != _tag_file_type_local) continue;
			tags.push_back(listed);
		}
		std::stable_sort(tags.begin(), tags.end(), listed_tag_before);
		for (const listed_tag &listed : tags)
		{
			int16_t index = load_definition(definitions, listed.info.subgroup_tag);
			// A tag fails when anything was logged during its load, even if an index came back.
			// NONE with nothing logged gets a text of its own, so problems is empty only for a tag
			// that loaded without complaint.
			std::vector<std::string> problems;
			for (const cli_logged_error &error : cli_workspace_take_errors(workspace)) problems.push_back(error.message);
			for (const std::string &line : check_lines_since(workspace, &log_offset)) problems.push_back(line);
			if (index == NONE && problems.empty()) problems.push_back("it could not be loaded");

			char group_text[FOUR_CHARACTER_CODE_TEXT_SIZE];
			char subgroup_text[FOUR_CHARACTER_CODE_TEXT_SIZE];
			if (on_failure)
			{
				// A tag counts as one failure however many problems it has; they are joined with
				// semicolons into a single message, so check_data_folder also counts it once.
				if (problems.empty()) continue;
				failures++;
				const tag_group *group = tag_group_get(listed.info.group_tag);
				std::string text = std::string("the ") + (group ? group->name : "tag") + " tag '" + printable_text(listed.info.name) + "' (" +
					four_character_code_text(listed.info.subgroup_tag, subgroup_text) + ") can't be loaded as the editor loads it: " + problems.front();
				for (size_t which = 1; which < problems.size(); which++) text += "; " + problems[which];
				on_failure(text);
				continue;
			}
			printf("%s\t%s\t%s\t", four_character_code_text(listed.info.group_tag, group_text),
				four_character_code_text(listed.info.subgroup_tag, subgroup_text), printable_text(listed.info.name).c_str());
			if (problems.empty())
			{
				printf("ok\n");
				continue;
			}
			failures++;
			printf("failed: %s\n", problems.front().c_str());
			for (size_t which = 1; which < problems.size(); which++) printf("\t\t\t\t%s\n", problems[which].c_str());
		}
	}
	vael_dispose();
	// Stopping can log errors as well, so they are taken once more after the engine is down and
	// while the workspace still exists.
	for (const cli_logged_error &error : cli_workspace_take_errors(workspace)) engine_problem("stopping", error.message);
	return failures;
}

// cli_tags reads these by position, 0 for the group and 1 for --load, so a new option belongs
// after them and before the empty entry at the end. The parser stores what it saw in this table,
// which is why it is not const.
cli_option cli_tags_options[] = {
	{"group", true, nullptr, false, "G", "lists only the group G, named by its four characters ('mesh') or its name ('meshes')", 0, false},
	{"load", false, nullptr, false, nullptr, "also loads each tag through the engine (a map by starting a game on it) and prints ok or why it failed; exits 1 when any fails", 0, false},
	{},
};

int cli_tags(int argument_count, char **arguments)
{
	cli_option *options = cli_tags_options;
	std::vector<const char *> operands;
	if (!cli_parse_arguments("tags", argument_count, arguments, options, cli_option_count(options), &operands)) return CLI_EXIT_USAGE;
	if (operands.size() != 1)
	{
		cli_error("tags: expected one data folder (usage: %s)", cli_usage("tags").c_str());
		return CLI_EXIT_USAGE;
	}
	const tag_group *group = nullptr;
	// A null group means every group from here on, so text that names no group has to be refused;
	// otherwise a misspelt name would list the whole store.
	if (options[0].value && !(group = tag_group_from_text(options[0].value)))
	{
		cli_error("tags: unknown group '%s' (give its four characters, such as 'mesh', or its name, such as 'meshes')", options[0].value);
		return CLI_EXIT_USAGE;
	}

	if (options[1].seen)
	{
		cli_workspace workspace;
		// The store is not mounted here as it is for the plain listing, since
		// load_every_definition starts the engine.
		if (!cli_workspace_begin(&workspace, operands[0])) return CLI_EXIT_FAILURE;
		int failures = load_every_definition(&workspace, group);
		cli_workspace_end(&workspace);
		// Output is buffered, so a full disk or a closed pipe may show itself only at this flush;
		// without it an incomplete list could end as a success.
		if (fflush(stdout) != 0)
		{
			cli_error("tags: can't write to standard output: %s", strerror(errno));
			return CLI_EXIT_FAILURE;
		}
		if (failures) cli_error("tags: %d problem%s while loading", failures, failures == 1 ? "" : "s");
		return failures ? CLI_EXIT_FAILURE : CLI_EXIT_SUCCESS;
	}

	cli_workspace workspace;
	if (!mount_data_folder(&workspace, operands[0])) return CLI_EXIT_FAILURE;

	std::vector<listed_tag> tags;
	for (int32_t tag_index = tag_file_next(NONE); tag_index != NONE; tag_index = tag_file_next(tag_index))
	{
		listed_tag listed;
		if (!tag_file_get_info(tag_index, &listed.info)) continue;
		if (group && listed.info.group_tag != group->group_tag) continue;
		// A tag with no archive behind it lies in a file of its own. For the others the folder
		// follows from the type, which gives a source such as "tags/large install".
		const char *file = tag_file_get_monolithic_file_name(tag_index);
		if (!file) listed.source = "local";
		else listed.source = std::string(listed.info.type == _tag_file_type_install ? "tags/" : "plugins/") + file;
		tags.push_back(listed);
	}
	// Asked while the workspace and its store still stand; the listing afterwards works from the
	// collected entries.
	bool foundation = tag_files_foundation_present();
	int errors = cli_workspace_report_errors(&workspace);
	cli_workspace_end(&workspace);

	std::stable_sort(tags.begin(), tags.end(), listed_tag_before);
	for (const listed_tag &listed : tags)
	{
		char group_text[FOUR_CHARACTER_CODE_TEXT_SIZE];
		char subgroup_text[FOUR_CHARACTER_CODE_TEXT_SIZE];
		// Six columns parted by tabs: group, subgroup, name, version, size and source. Names pass
		// through printable_text, so a tab inside one can't shift the columns.
		printf("%s\t%s\t%s\t%d\t%d\t%s\n", four_character_code_text(listed.info.group_tag, group_text),
			four_character_code_text(listed.info.subgroup_tag, subgroup_text), printable_text(listed.info.name).c_str(), listed.info.version,
			static_cast<int>(listed.info.size), listed.source.c_str());
	}
	// Only a warning: the exit code depends on the errors the store logged, not on missing install
	// files.
	if (!foundation) cli_error("warning: '%s' lacks some of the five install files in 'tags'; the editor will not start on it", operands[0]);
	if (fflush(stdout) != 0)
	{
		cli_error("tags: can't write to standard output: %s", strerror(errno));
		return CLI_EXIT_FAILURE;
	}
	return errors ? CLI_EXIT_FAILURE : CLI_EXIT_SUCCESS;
}

// cat --------------------------------------------------------------------------

int cli_cat(int argument_count, char **arguments)
{
	std::vector<const char *> operands;
	if (!cli_parse_arguments("cat", argument_count, arguments, nullptr, 0, &operands)) return CLI_EXIT_USAGE;
	if (operands.size() != 3)
	{
		cli_error("cat: expected a data folder, a group and a subgroup (usage: %s)", cli_usage("cat").c_str());
		return CLI_EXIT_USAGE;
	}
	tag group_tag;
	tag subgroup_tag;
	// A group's name or code is tried first. A code that belongs to no known group is still
	// accepted, so the search decides whether such a tag exists.
	const tag_group *group = tag_group_from_text(operands[1]);
	if (group) group_tag = group->group_tag;
	else if (!four_character_code_parse(operands[1], &group_tag))
	{
		cli_error("cat: '%s' is neither a group's name nor a four-character code", operands[1]);
		return CLI_EXIT_USAGE;
	}
	if (!four_character_code_parse(operands[2], &subgroup_tag))
	{
		cli_error("cat: '%s' is not a four-character code", operands[2]);
		return CLI_EXIT_USAGE;
	}

	cli_workspace workspace;
	if (!mount_data_folder(&workspace, operands[0])) return CLI_EXIT_FAILURE;
	// Whatever the store said while mounting is not about this tag.
	cli_workspace_take_errors(&workspace);

	int result = CLI_EXIT_SUCCESS;
	tag_info info;
	int32_t tag_index = tag_file_find(group_tag, subgroup_tag);
	if (tag_index == NONE || !tag_file_get_info(tag_index, &info))
	{
		char group_text[FOUR_CHARACTER_CODE_TEXT_SIZE];
		char subgroup_text[FOUR_CHARACTER_CODE_TEXT_SIZE];
		cli_error("cat: '%s' has no tag '%s' '%s'", operands[0], four_character_code_text(group_tag, group_text),
			four_character_code_text(subgroup_tag, subgroup_text));
		result = CLI_EXIT_FAILURE;
	}
	else
	{
		// A reader that goes away early is a write error, not a signal.
		signal(SIGPIPE, SIG_IGN);
		std::vector<unsigned char> buffer(CLI_READ_CHUNK_SIZE);
		// The tag goes out in pieces, so memory use does not grow with its size: 150,000 bytes are
		// written as 65,536, 65,536 and 18,928. The first failed read or write ends the loop, and
		// a tag of size 0 writes nothing and succeeds.
		for (int32_t offset = 0; offset < info.size && result == CLI_EXIT_SUCCESS;)
		{
			int32_t count = std::min<int32_t>(info.size - offset, CLI_READ_CHUNK_SIZE);
			if (!tag_file_read(tag_index, offset, count, buffer.data()))
			{
				// The store's own explanation is preferred; the general message appears only when
				// it logged nothing, so a failure is never silent.
				if (!cli_workspace_report_errors(&workspace)) cli_error("cat: can't read the tag '%s'", info.name);
				result = CLI_EXIT_FAILURE;
			}
			else if (fwrite(buffer.data(), 1, static_cast<size_t>(count), stdout) != static_cast<size_t>(count))
			{
				cli_error("cat: can't write to standard output: %s", strerror(errno));
				result = CLI_EXIT_FAILURE;
			}
			offset += count;
		}
		// Flushed only when all went well so far, so that one failure does not produce a second
		// message.
		if (result == CLI_EXIT_SUCCESS && fflush(stdout) != 0)
		{
			cli_error("cat: can't write to standard output: %s", strerror(errno));
			result = CLI_EXIT_FAILURE;
		}
	}
	cli_workspace_end(&workspace);
	return result;
}

// check ------------------------------------------------------------------------

struct check_report
{
	// This alone decides the exit code of a check. The three counts below hold what passed, and
	// are printed only when no problem was found.
	int problems;
	int install_files;
	int plugins;
	int local_tags;
};

// Each finding goes to standard output as part of the report and is counted. cli_error is kept for
// what prevents the check itself.
static void report_problem(check_report *report, const std::string &message)
{
	printf("%s\n", message.c_str());
	report->problems++;
}

// Not counted, so a folder with warnings alone still ends with "no problems found" and a
// successful exit.
static void report_warning(const std::string &message)
{
	printf("warning: %s\n", message.c_str());
}

// Tells whether the store gave a reason, so that callers add their own words only when it did not.
// A failure is then neither passed over nor reported twice.
static bool report_logged_errors(cli_workspace *workspace, check_report *report)
{
	std::vector<cli_logged_error> errors = cli_workspace_take_errors(workspace);
	for (const cli_logged_error &error : errors) report_problem(report, error.message);
	return !errors.empty();
}

// The checksums the store does not look at: the header's over its own 128
// bytes and the one over every tag's data. Only for a file whose header and
// tag headers the store has accepted, so every range lies inside the file.
static void check_monolithic_file_checksums(const std::string &path, const std::string &shown, check_report *report)
{
	unsigned char header[TAG_FILE_HEADER_SIZE];
	char text[512];
	FILE *file = fopen(path.c_str(), "rb");
	if (!file || fread(header, 1, sizeof(header), file) != sizeof(header))
	{
		if (file) fclose(file);
		snprintf(text, sizeof(text), "the monolithic file '%s' can't be read again: %s", shown.c_str(), strerror(errno));
		report_problem(report, text);
		return;
	}

	tag_file_header file_header = decode_file_header(header);
	// The stored value is taken before its field is cleared below. The checksum covers the header
	// with that field as zero, and it runs over the raw bytes in file order, not over the decoded
	// copy.
	uint32_t stored_header_checksum = file_header.header_checksum;
	memset(header + offsetof(tag_file_header, header_checksum), 0, sizeof(file_header.header_checksum));
	uint32_t header_checksum;
	crc_begin(&header_checksum);
	crc_update(&header_checksum, header, sizeof(header));
	// A mismatch here does not end the check, so damage to the tags' data is still looked for and
	// both can be reported in one run.
	if (header_checksum != stored_header_checksum)
	{
		snprintf(text, sizeof(text), "the monolithic file '%s' has a bad header checksum (%08x stored, %08x computed)", shown.c_str(),
			stored_header_checksum, header_checksum);
		report_problem(report, text);
	}

	int16_t entry_point_count = file_header.entry_point_count;
	int16_t tag_count = file_header.tag_count;
	uint32_t stored_checksum = file_header.checksum;
	// The count goes into the position of the tag headers, and a negative one would point back
	// into the file header, so nothing after this could be read sensibly.
	if (entry_point_count < 0)
	{
		snprintf(text, sizeof(text), "the monolithic file '%s' has a negative entry point count (%d)", shown.c_str(), entry_point_count);
		report_problem(report, text);
		fclose(file);
		return;
	}

	std::vector<unsigned char> headers(static_cast<size_t>(tag_count) * TAG_HEADER_SIZE);
	std::vector<unsigned char> buffer(CLI_READ_CHUNK_SIZE);
	uint32_t checksum;
	// The tag headers follow the file header and the entry points: with 3 entry points they start
	// at TAG_FILE_HEADER_SIZE + 3 × TAG_FILE_ENTRY_POINT_SIZE.
	bool read = fseek(file, TAG_FILE_HEADER_SIZE + TAG_FILE_ENTRY_POINT_SIZE * entry_point_count, SEEK_SET) == 0 &&
		fread(headers.data(), 1, headers.size(), file) == headers.size();
	crc_begin(&checksum);
	// One running checksum covers the data of all tags, taken in the order of their headers,
	// wherever each tag lies in the file. It is begun once, before the loop; beginning it for each
	// tag, or going by offset, could give another value for a sound file.
	for (int16_t index = 0; read && index < tag_count; index++)
	{
		tag_header stored = decode_tag_header(headers.data() + index * TAG_HEADER_SIZE);
		long offset = stored.offset;
		long size = stored.size;
		read = fseek(file, offset, SEEK_SET) == 0;
		// Read in chunks, so a large tag needs no buffer of its own size; a tag without data adds
		// nothing to the checksum.
		while (read && size > 0)
		{
			size_t count = static_cast<size_t>(std::min<long>(size, CLI_READ_CHUNK_SIZE));
			read = fread(buffer.data(), 1, count, file) == count;
			if (read) crc_update(&checksum, buffer.data(), count);
			size -= static_cast<long>(count);
		}
	}
	fclose(file);
	// After a failed read the checksum covers only part of the data, so it is not compared; the
	// read failure is the one problem reported.
	if (!read)
	{
		snprintf(text, sizeof(text), "the monolithic file '%s' can't be read again", shown.c_str());
		report_problem(report, text);
	}
	else if (checksum != stored_checksum)
	{
		snprintf(text, sizeof(text), "the monolithic file '%s' has a bad checksum of its tags' data (%08x stored, %08x computed)", shown.c_str(),
			stored_checksum, checksum);
		report_problem(report, text);
	}
}

// The role settles which header types are acceptable in check_monolithic_file: a wrong type is a
// problem for an install file and a warning for a plugin, and it is not tested for any other file.
enum monolithic_file_role
{
	_role_install_file, // one of the five in "tags"
	_role_plugin,       // in "plugins"
	_role_other,        // in "tags" but not an install file, or a file on its own
};

// Checks one monolithic file as the store checks it, then what the store
// leaves alone. folder is where the workspace has it (null: at its top).
// False when the file is damaged (or not a monolithic file at all); *type
// is then NONE.
static bool check_monolithic_file(cli_workspace *workspace, const char *folder, const std::string &name, const std::string &path,
	monolithic_file_role role, check_report *report, int16_t *type)
{
	file_reference file;
	tag_file_header header;
	// The count on entry. Any step below may add to the report, and comparing the two counts at
	// the end tells whether this file caused a problem, without each step having to pass that on.
	int problems = report->problems;

	*type = NONE;
	file_reference_initialize(&file, _file_reference_application_relative);
	// The store addresses files relative to the workspace, by folder and name; path is only how
	// messages show the file to the user.
	if ((folder && !file_reference_add_directory(&file, folder)) || !file_reference_set_name(&file, name.c_str()))
	{
		report_problem(report, "the monolithic file '" + path + "' has a name the tag store can't use");
		return false;
	}
	if (!tag_file_read_header(&file, &header))
	{
		// The store skips this one without a word, and so do we.
		if (name == ".DS_Store") return true;
		if (!report_logged_errors(workspace, report)) report_problem(report, "the monolithic file '" + path + "' can't be opened");
		return false;
	}
	// The checksum pass further down relies on this step: it seeks by the offsets and sizes in the
	// tag headers, so it must not run on a file the store has turned down.
	if (!tag_file_mount(&file, &header, true))
	{
		if (!report_logged_errors(workspace, report)) report_problem(report, "the monolithic file '" + path + "' can't be mounted");
		return false;
	}
	// A mount can succeed and still have logged something. That counts as a problem, but the
	// remaining checks go on.
	report_logged_errors(workspace, report);

	char text[512];
	if (role == _role_install_file && header.type != _tag_file_type_install)
	{
		snprintf(text, sizeof(text), "the install file '%s' has type %d; only type %d is mounted as an install file", path.c_str(), header.type,
			_tag_file_type_install);
		report_problem(report, text);
	}
	// A warning and not a problem, since the file itself may be sound; the returned type lets
	// check_data_folder leave it out of the plugin count.
	if (role == _role_plugin && header.type != _tag_file_type_plugin && header.type != _tag_file_type_plugin_version_2)
	{
		snprintf(text, sizeof(text), "'%s' has type %d, so the editor ignores it (plugins have type %d or %d)", path.c_str(), header.type,
			_tag_file_type_plugin, _tag_file_type_plugin_version_2);
		report_warning(text);
	}
	if (header.patch_version < 0 || header.patch_version > MAXIMUM_PATCH_VERSION)
	{
		snprintf(text, sizeof(text), "the monolithic file '%s' has patch version %d, not 0 to %d", path.c_str(), header.patch_version,
			MAXIMUM_PATCH_VERSION);
		report_problem(report, text);
	}
	// The checksum pass opens the file with plain file calls, so it needs the workspace's path
	// written out. With a null folder the file lies directly in the workspace folder.
	std::string real_path = workspace->folder + "/" + (folder ? std::string(folder) + "/" : std::string()) + name;
	check_monolithic_file_checksums(real_path, path, report);
	if (report->problems != problems) return false;
	*type = header.type;
	return true;
}

// One path serves for both reading and messages, which suits a single file. check_data_folder
// calls local_tag_file_check itself, because there the path read and the path shown differ.
static bool check_local_tag_file(const std::string &path, const tag_group *group, check_report *report, tag_header *header)
{
	std::string problem;
	if (local_tag_file_check(path.c_str(), group, header, &problem)) return true;
	report_problem(report, "the local tag file '" + path + "' is not a valid tag: " + problem);
	return false;
}

static int check_data_folder(const char *data_folder)
{
	check_report report = {};
	cli_workspace workspace;

	// Files are reached through the absolute path, since the workspace
	// becomes the current directory; messages name them as the user did.
	std::error_code error;
	std::string root = std::filesystem::absolute(data_folder, error).string();
	if (error)
	{
		cli_error("check: can't read '%s': %s", data_folder, error.message().c_str());
		return CLI_EXIT_FAILURE;
	}
	// For a data folder given as "data", real leads to the absolute file, while shown gives
	// "data/tags/small install" for messages.
	auto real = [&](const std::string &relative) { return joined_path(root, relative); };
	auto shown = [&](const std::string &relative) { return joined_path(data_folder, relative); };

	if (!cli_workspace_begin(&workspace, data_folder)) return CLI_EXIT_FAILURE;
	// The store needs its tables to check files. What its scan of the
	// plugins says now is said again below, file by file.
	if (!tag_files_initialize())
	{
		cli_workspace_report_errors(&workspace);
		cli_workspace_end(&workspace);
		return CLI_EXIT_FAILURE;
	}
	// Both the pending errors and the record of reported ones are emptied, so that a message
	// raised again below counts as new and is tied to its file.
	cli_workspace_take_errors(&workspace);
	workspace.reported.clear();

	// Missing files are looked for by name first, since the walk over the folder below can only
	// see files that are there.
	for (int index = 0; index < install_file_count(); index++)
	{
		std::string relative = std::string("tags/") + install_file_names[index];
		if (!is_file(real(relative))) report_problem(&report, "the install file '" + shown(relative) + "' is missing; the editor will not start without it");
	}
	for (const std::string &name : folder_entries(real("tags"), false))
	{
		bool install = is_install_file_name(name);
		std::string relative = "tags/" + name;
		if (!install) report_warning("'" + shown(relative) + "' is not one of the five install files; the editor does not read it");
		int16_t type;
		// A file that is not an install file is still checked for damage, but it is never counted
		// as one.
		if (check_monolithic_file(&workspace, "tags", name, shown(relative), install ? _role_install_file : _role_other, &report, &type) && install)
		{
			report.install_files++;
		}
	}
	for (const std::string &name : folder_entries(real("plugins"), false))
	{
		int16_t type;
		if (name == ".DS_Store") continue;
		bool valid = check_monolithic_file(&workspace, "plugins", name, shown("plugins/" + name), _role_plugin, &report, &type);
		// The check can succeed for a file of another type, which drew only a warning; the editor
		// ignores it, so it is not counted.
		if (valid && (type == _tag_file_type_plugin || type == _tag_file_type_plugin_version_2)) report.plugins++;
	}

	// The local tags, folder by folder as the store scans them.
	for (const tag_group *group = tag_group_next(nullptr); group; group = tag_group_next(group))
	{
		// The folders of these two groups are not looked into, so their files add neither problems
		// nor to the count of local tags.
		if (!strcmp(group->name, "saved games") || !strcmp(group->name, "recordings")) continue;
		// Groups with this flag have a folder directly in the data folder, such as "preferences";
		// the others lie below "local", such as "local/meshes".
		bool outside = TEST_FLAG(group->flags, _tag_group_outside_local_folder_bit);
		std::string folder = outside ? std::string(group->name) : std::string("local/") + group->name;
		for (const std::string &name : folder_entries(real(folder), false))
		{
			tag_header header;
			std::string problem;
			std::string relative = folder + "/" + name;
			// Tested before the tag check, which would otherwise report the unfinished file as
			// damaged. It gets a note only: neither a problem nor a local tag.
			if (tag_files_is_incomplete_write(name.c_str()))
			{
				// Never a tag: the map beside it is as it was before that save.
				printf("note: '%s' was left by an interrupted save; the editor removes it when it next starts\n", shown(relative).c_str());
				continue;
			}
			if (local_tag_file_check(real(relative).c_str(), group, &header, &problem)) report.local_tags++;
			else report_problem(&report, "the local tag file '" + shown(relative) + "' is not a valid tag: " + problem);
		}
	}
	for (const std::string &name : folder_entries(real("local"), true))
	{
		const tag_group *group = nullptr;
		for (const tag_group *next = tag_group_next(nullptr); next && !group; next = tag_group_next(next))
		{
			// A group kept outside "local" does not match here, so a folder "local/preferences"
			// draws the warning even though a group has that name.
			if (name == next->name && !TEST_FLAG(next->flags, _tag_group_outside_local_folder_bit)) group = next;
		}
		if (!group) report_warning("'" + shown("local/" + name) + "' is not the folder of any tag group; the editor ignores it");
	}

	// Last, the mount the editor makes: it may fail on what no single file
	// shows (a patch that can't be mounted).
	if (!tag_files_open(nullptr, 0, NONE))
	{
		// The general message follows whatever was logged, so a failed mount always adds at least
		// one problem.
		report_logged_errors(&workspace, &report);
		report_problem(&report, std::string("the tag store of '") + data_folder + "' can't be mounted");
	}
	else
	{
		report_logged_errors(&workspace, &report);
		// Sound headers are not enough: every local tag is loaded as the
		// editor loads it (a map by starting a game on it). The archives'
		// tags are vouched for by their checksums; tags --load loads them.
		tag_files_terminate();
		// The returned count is not used: each failure, the engine's own included, already reaches
		// the report through the callback, and adding it would count them twice.
		load_every_definition(&workspace, nullptr, true, [&](const std::string &problem) { report_problem(&report, problem); });
	}
	cli_workspace_end(&workspace);

	if (report.problems) printf("'%s': %d problem%s found\n", data_folder, report.problems, report.problems == 1 ? "" : "s");
	else
	{
		printf("'%s': no problems found (%d install file%s, %d plugin%s, %d local tag%s)\n", data_folder, report.install_files,
			report.install_files == 1 ? "" : "s", report.plugins, report.plugins == 1 ? "" : "s", report.local_tags, report.local_tags == 1 ? "" : "s");
	}
	return report.problems ? CLI_EXIT_FAILURE : CLI_EXIT_SUCCESS;
}

// The group whose folder holds path ("…/local/meshes/x" or
// "…/preferences/x"), or null.
static const tag_group *group_of_folder(const std::string &path)
{
	// Goes by the names in the path alone, without touching the disk. A bare file name has no
	// parent folders, so it gives null, and check_single_file then goes by the file's signature.
	std::filesystem::path whole(path);
	std::string folder = whole.parent_path().filename().string();
	std::string above = whole.parent_path().parent_path().filename().string();
	for (const tag_group *group = tag_group_next(nullptr); group; group = tag_group_next(group))
	{
		bool outside = TEST_FLAG(group->flags, _tag_group_outside_local_folder_bit);
		// Outside groups match on the folder's name alone; the others also need "local" above it,
		// so a folder that merely happens to be called "meshes" does not count.
		if (folder == group->name && (outside || above == "local")) return group;
	}
	return nullptr;
}

static int check_single_file(const char *path)
{
	check_report report = {};
	std::string name = path_file_name(path);
	std::string folder = std::filesystem::path(path).parent_path().filename().string();
	const tag_group *group = group_of_folder(path);

	// Filled with zeros, so that what a short file leaves unread has a known value when it is
	// decoded.
	unsigned char start[TAG_FILE_HEADER_SIZE] = {};
	// A pipe or a device would never end, or never answer.
	if (!is_file(path))
	{
		cli_error("check: '%s' is neither a folder nor a regular file", path);
		return CLI_EXIT_FAILURE;
	}
	FILE *file = fopen(path, "rb");
	if (!file)
	{
		cli_error("check: can't read '%s': %s", path, strerror(errno));
		return CLI_EXIT_FAILURE;
	}
	// A short read is no error here, as a local tag file may be smaller than an archive's header.
	// The length decides which of the two signatures may be looked at.
	size_t length = fread(start, 1, sizeof(start), file);
	fclose(file);

	// Where the file lies says what it should be; elsewhere its signature.
	bool local = group || (folder != "tags" && folder != "plugins" &&
		!(length == TAG_FILE_HEADER_SIZE && decode_file_header(start).signature == TAG_FILE_HEADER_SIGNATURE) && length >= TAG_HEADER_SIZE &&
		decode_tag_header(start).signature == TAG_HEADER_SIGNATURE);
	// A file in a group's folder is checked as a local tag whatever it starts with, and one in
	// "tags" or "plugins" as an archive, so a damaged signature is reported and does not change
	// the kind of check.
	if (local)
	{
		tag_header header;
		if (check_local_tag_file(path, group, &report, &header))
		{
			char group_text[FOUR_CHARACTER_CODE_TEXT_SIZE];
			char subgroup_text[FOUR_CHARACTER_CODE_TEXT_SIZE];
			struct stat status;
			// The size printed is that of the data alone, without the header that starts the file.
			long size = stat(path, &status) == 0 ? static_cast<long>(status.st_size) - TAG_HEADER_SIZE : 0;
			printf("'%s': a valid local tag ('%s' '%s', version %d, %ld bytes of data)\n", path, four_character_code_text(header.group_tag, group_text),
				four_character_code_text(header.subgroup_tag, subgroup_text), header.version, size);
			return CLI_EXIT_SUCCESS;
		}
	}
	else
	{
		// Linked before the workspace becomes the current directory, which
		// would change what a relative path means.
		cli_workspace workspace;
		if (!cli_workspace_begin(&workspace, nullptr, {{name, path}})) return CLI_EXIT_FAILURE;
		if (!tag_files_initialize())
		{
			cli_workspace_report_errors(&workspace);
			cli_workspace_end(&workspace);
			return CLI_EXIT_FAILURE;
		}
		cli_workspace_take_errors(&workspace);
		// In "plugins" any name is a plugin; in "tags" only the five known names are install
		// files. Elsewhere no type is expected of the file.
		monolithic_file_role role = folder == "plugins" ? _role_plugin : folder == "tags" && is_install_file_name(name) ? _role_install_file : _role_other;
		int16_t type;
		bool valid = check_monolithic_file(&workspace, CLI_WORKSPACE_FILES_FOLDER, name, path, role, &report, &type);
		cli_workspace_end(&workspace);
		if (valid)
		{
			// Taken from the header bytes read at the beginning, so the file need not be opened
			// again after the workspace has ended.
			int16_t tag_count = decode_file_header(start).tag_count;
			printf("'%s': a valid monolithic file (type %d, %d tag%s)\n", path, type, tag_count, tag_count == 1 ? "" : "s");
			return CLI_EXIT_SUCCESS;
		}
	}
	// Reached only when the file failed, since both kinds of valid file have returned above.
	printf("'%s': %d problem%s found\n", path, report.problems, report.problems == 1 ? "" : "s");
	return CLI_EXIT_FAILURE;
}

int cli_check(int argument_count, char **arguments)
{
	std::vector<const char *> operands;
	if (!cli_parse_arguments("check", argument_count, arguments, nullptr, 0, &operands)) return CLI_EXIT_USAGE;
	if (operands.size() != 1)
	{
		cli_error("check: expected one data folder or file (usage: %s)", cli_usage("check").c_str());
		return CLI_EXIT_USAGE;
	}
	struct stat status;
	if (stat(operands[0], &status) != 0)
	{
		cli_error("check: can't read '%s': %s", operands[0], strerror(errno));
		return CLI_EXIT_FAILURE;
	}
	int result = S_ISDIR(status.st_mode) ? check_data_folder(operands[0]) : check_single_file(operands[0]);
	// Cleared so that an old error code is not blamed for the output. ferror also catches a write
	// that failed before this flush; errno may then still be 0, and EIO stands in for the reason.
	errno = 0;
	if (fflush(stdout) != 0 || ferror(stdout))
	{
		// The report is lost: say so, whatever it found.
		cli_error("check: can't write to standard output: %s", strerror(errno ? errno : EIO));
		return CLI_EXIT_FAILURE;
	}
	return result;
}

// pack -------------------------------------------------------------------------

struct pack_input
{
	// The path as the user typed it, for messages. The header comes from the check, so that groups
	// and duplicates can be judged before any tag's data is loaded.
	std::string path;
	tag_header header;
};

// cli_pack reads these by position, 0 for the type, 1 for the patch version and 2 for the url, so
// their order must stay as it is.
cli_option cli_pack_options[] = {
	{"type", true, nullptr, false, "plugin|install", "the kind of file: a plugin (to share maps) or an install file", 0, true},
	{"patch", true, nullptr, false, "N", "the patch version of a plugin (0, the default, is no patch)", 0, false},
	{"url", true, nullptr, false, "U", "the address stored in the file's header", 0, false},
	{},
};

int cli_pack(int argument_count, char **arguments)
{
	cli_option *options = cli_pack_options;
	std::vector<const char *> operands;
	if (!cli_parse_arguments("pack", argument_count, arguments, options, cli_option_count(options), &operands)) return CLI_EXIT_USAGE;

	monolithic_file_options file_options = {};
	long patch_version = 0;
	if (!options[0].value)
	{
		cli_error("pack: the option '--type plugin|install' is required");
		return CLI_EXIT_USAGE;
	}
	if (!strcmp(options[0].value, "plugin")) file_options.type = _tag_file_type_plugin;
	else if (!strcmp(options[0].value, "install")) file_options.type = _tag_file_type_install;
	else
	{
		cli_error("pack: unknown type '%s' (plugin or install)", options[0].value);
		return CLI_EXIT_USAGE;
	}
	if (options[1].value && !cli_parse_integer(options[1].value, 0, MAXIMUM_PATCH_VERSION, &patch_version))
	{
		cli_error("pack: the patch version '%s' is not a number from 0 to %d", options[1].value, MAXIMUM_PATCH_VERSION);
		return CLI_EXIT_USAGE;
	}
	// Only a version other than 0 is refused, so an install file may be given "--patch 0", which
	// means no patch.
	if (patch_version != 0 && file_options.type != _tag_file_type_plugin)
	{
		cli_error("pack: only a plugin can be a patch");
		return CLI_EXIT_USAGE;
	}
	file_options.patch_version = static_cast<int16_t>(patch_version);
	if (options[2].value && strlen(options[2].value) > MAXIMUM_TAG_FILE_URL_LENGTH)
	{
		cli_error("pack: the url is %zu characters long; at most %d fit", strlen(options[2].value), MAXIMUM_TAG_FILE_URL_LENGTH);
		return CLI_EXIT_USAGE;
	}
	file_options.url = options[2].value;
	if (operands.size() < 2)
	{
		cli_error("pack: expected an output file and at least one local tag file (usage: %s)", cli_usage("pack").c_str());
		return CLI_EXIT_USAGE;
	}

	// The store refuses a monolithic file whose name the name rule would
	// change (a trailing period or space aside), and finds plugins by name.
	std::string output = operands[0];
	std::string output_name = path_file_name(output);
	char sanitized[MAXIMUM_TAG_NAME_LENGTH + 1];
	// sanitize_tag_name works on the text in place, so it gets a copy. snprintf may cut a long
	// name short, which is why the length of the original is tested before the copy is judged.
	snprintf(sanitized, sizeof(sanitized), "%s", output_name.c_str());
	if (output_name.empty() || output_name.size() > MAXIMUM_TAG_NAME_LENGTH || sanitize_tag_name(sanitized))
	{
		cli_error("pack: '%s' is not a valid name for a monolithic file (at most 31 characters, none of \\ / | \" < > * ? :)", output_name.c_str());
		return CLI_EXIT_USAGE;
	}
	std::error_code error;
	// Made absolute before its folder is looked up: a bare name such as "maps" has no parent of
	// its own, and the path must still hold once the workspace is the current directory.
	std::filesystem::path output_path = std::filesystem::absolute(output, error);
	if (error || !is_folder(output_path.parent_path().string()))
	{
		cli_error("pack: can't write '%s': its folder does not exist", output.c_str());
		return CLI_EXIT_FAILURE;
	}
	// Only a folder is refused here; an output file that already exists passes.
	if (is_folder(output_path.string()))
	{
		cli_error("pack: can't write '%s': it is a folder", output.c_str());
		return CLI_EXIT_FAILURE;
	}

	std::vector<pack_input> inputs;
	for (size_t index = 1; index < operands.size(); index++)
	{
		pack_input input;
		std::string problem;
		input.path = operands[index];
		struct stat status;
		const char *reason = nullptr;
		if (stat(input.path.c_str(), &status) != 0) reason = strerror(errno);
		else if (S_ISDIR(status.st_mode)) reason = "it is a folder";
		else if (!S_ISREG(status.st_mode)) reason = "it is not a regular file";
		if (reason)
		{
			cli_error("pack: can't read '%s': %s", input.path.c_str(), reason);
			return CLI_EXIT_FAILURE;
		}
		// The folder an input lies in says which group its tag should have; for a file that lies
		// elsewhere null is passed.
		if (!local_tag_file_check(input.path.c_str(), group_of_folder(input.path), &input.header, &problem))
		{
			cli_error("pack: '%s' is not a valid local tag file: %s", input.path.c_str(), problem.c_str());
			return CLI_EXIT_FAILURE;
		}
		char group_text[FOUR_CHARACTER_CODE_TEXT_SIZE];
		char subgroup_text[FOUR_CHARACTER_CODE_TEXT_SIZE];
		four_character_code_text(input.header.group_tag, group_text);
		four_character_code_text(input.header.subgroup_tag, subgroup_text);
		const tag_group *group = tag_group_get(input.header.group_tag);
		// A tag whose group is not known has a null group and is let through; only groups marked
		// as outside are turned away.
		if (group && TEST_FLAG(group->flags, _tag_group_outside_local_folder_bit))
		{
			cli_error("pack: '%s' is a tag of group '%s' (%s), which never goes into a monolithic file", input.path.c_str(), group_text, group->name);
			return CLI_EXIT_FAILURE;
		}
		for (const pack_input &other : inputs)
		{
			// A tag's identity is its group and subgroup together: two groups may use the same
			// subgroup, and equal names do not clash.
			if (other.header.group_tag == input.header.group_tag && other.header.subgroup_tag == input.header.subgroup_tag)
			{
				cli_error("pack: '%s' and '%s' are both the tag '%s' '%s'", other.path.c_str(), input.path.c_str(), group_text, subgroup_text);
				return CLI_EXIT_FAILURE;
			}
		}
		// Compares the files and not the spelling of the paths, so "./x" or a link to the output
		// is caught. An output that does not exist yet gives false, and the error code set for it
		// is ignored.
		if (std::filesystem::equivalent(input.path, output_path, error))
		{
			cli_error("pack: '%s' is both an input and the output", input.path.c_str());
			return CLI_EXIT_USAGE;
		}
		inputs.push_back(input);
	}

	// The paths are made absolute before the workspace becomes the current
	// directory.
	std::vector<std::string> absolute_inputs;
	for (const pack_input &input : inputs) absolute_inputs.push_back(std::filesystem::absolute(input.path, error).string());

	cli_workspace workspace;
	if (!cli_workspace_begin(&workspace, nullptr)) return CLI_EXIT_FAILURE;
	std::vector<monolithic_file_tag> tags(inputs.size());
	// Counts the tags that were loaded in full. When a load fails the loop stops before counting
	// that one, so the release at the end covers exactly the loaded tags.
	size_t loaded = 0;
	int result = CLI_EXIT_SUCCESS;
	for (; loaded < inputs.size(); loaded++)
	{
		if (!monolithic_file_tag_load(absolute_inputs[loaded].c_str(), &tags[loaded]))
		{
			if (!cli_workspace_report_errors(&workspace)) cli_error("pack: can't read '%s'", inputs[loaded].path.c_str());
			result = CLI_EXIT_FAILURE;
			break;
		}
	}
	long entry_points = 0;
	if (result == CLI_EXIT_SUCCESS)
	{
		// Each map adds one; the sum serves only for the closing message.
		for (const monolithic_file_tag &tag : tags) entry_points += tag.group_tag == MESH_GROUP_TAG;
		// Each map's entry point carries the first line of the description
		// string list it names, when that list is packed with it.
		std::vector<std::string> titles, problems;
		mesh_titles_for_archive(tags.data(), static_cast<int32_t>(tags.size()), &titles, &problems);
		// A missing title does not stop the packing, so these are warnings and leave the exit code
		// alone.
		for (const std::string &problem : problems) cli_error("pack: warning: %s; its entry point takes the tag name", problem.c_str());
		if (!monolithic_file_write(output_path.c_str(), &file_options, tags.data(), static_cast<int32_t>(tags.size())))
		{
			if (!cli_workspace_report_errors(&workspace)) cli_error("pack: can't write '%s'", output.c_str());
			result = CLI_EXIT_FAILURE;
		}
	}
	// Released only after the write, which reads the tags' data, and on the failure paths too.
	for (size_t index = 0; index < loaded; index++) monolithic_file_tag_release(&tags[index]);
	cli_workspace_end(&workspace);

	if (result == CLI_EXIT_SUCCESS)
	{
		printf("'%s': %s, %zu tag%s, %ld entry point%s\n", output.c_str(), file_options.type == _tag_file_type_install ? "install file" : "plugin",
			tags.size(), tags.size() == 1 ? "" : "s", entry_points, entry_points == 1 ? "" : "s");
	}
	return result;
}
