// cli_sample_data.cpp: make-data lays out a data folder the editor can start
// in: the folders "local", "plugins", "tags" and "preferences", and the five
// install files, written with the same writer as pack. Running it again
// rewrites the install files and leaves everything else alone.

#include "cli_sample_data.h"

#include "cli_commands.h"
#include "cli_data_folder.h"

#include "sample_tags.h"
#include "tag_files/monolithic_file_writer.h"
#include "tag_files/tag_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static const char *const data_folder_names[] = {"local", "plugins", "tags", "preferences"};

static bool make_folder(const std::string &path)
{
	struct stat status;
	if (stat(path.c_str(), &status) == 0)
	{
		if (S_ISDIR(status.st_mode)) return true;
		cli_error("make-data: '%s' is in the way: it is not a folder", path.c_str());
		return false;
	}
	if (mkdir(path.c_str(), 0777) != 0)
	{
		cli_error("make-data: can't create the folder '%s': %s", path.c_str(), strerror(errno));
		return false;
	}
	return true;
}

// A running editor holds the lock file "local/tools" for itself alone.
static bool data_folder_in_use(const std::string &data_folder)
{
	std::string lock = data_folder + "/local/tools";
	int file = open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	if (file < 0) return false;
	bool held = flock(file, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
	close(file);
	return held;
}

int cli_make_data(int argument_count, char **arguments)
{
	std::vector<const char *> operands;
	if (!cli_parse_arguments("make-data", argument_count, arguments, nullptr, 0, &operands)) return CLI_EXIT_USAGE;
	if (operands.size() != 1)
	{
		cli_error("make-data: expected one data folder (usage: %s)", cli_usage("make-data").c_str());
		return CLI_EXIT_USAGE;
	}

	std::string data_folder = operands[0];
	while (data_folder.size() > 1 && data_folder.back() == '/') data_folder.pop_back();
	if (!make_folder(data_folder)) return CLI_EXIT_FAILURE;
	if (data_folder_in_use(data_folder))
	{
		cli_error("make-data: an editor is running on '%s' (its lock 'local/tools' is held)", data_folder.c_str());
		return CLI_EXIT_FAILURE;
	}
	for (const char *name : data_folder_names)
	{
		if (!make_folder(data_folder + "/" + name)) return CLI_EXIT_FAILURE;
	}

	std::error_code error;
	std::string tags_folder = std::filesystem::absolute(data_folder + "/tags", error).string();
	if (error)
	{
		cli_error("make-data: can't find the folder '%s/tags': %s", data_folder.c_str(), error.message().c_str());
		return CLI_EXIT_FAILURE;
	}

	// The writer reports through the engine's log, which must not land in
	// the data folder.
	cli_workspace workspace;
	if (!cli_workspace_begin(&workspace, nullptr)) return CLI_EXIT_FAILURE;
	int result = CLI_EXIT_SUCCESS;
	int tag_count = 0;
	std::string error_text;
	if (!sample_install_files_write(tags_folder.c_str(), &tag_count, &error_text))
	{
		if (!cli_workspace_report_errors(&workspace)) cli_error("make-data: %s", error_text.c_str());
		result = CLI_EXIT_FAILURE;
	}
	cli_workspace_end(&workspace);

	if (result == CLI_EXIT_SUCCESS)
	{
		printf("'%s': folders local, plugins, tags and preferences; %d install files in tags with %d tag%s\n", data_folder.c_str(),
			install_file_count(), tag_count, tag_count == 1 ? "" : "s");
	}
	return result;
}
