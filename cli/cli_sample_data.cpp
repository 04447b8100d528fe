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

struct built_tag
{
	monolithic_file_tag tag;
	std::vector<unsigned char> data;
};

// The tags of one install file, data included.
static bool build_install_file_tags(int16_t install_level, std::vector<built_tag> *tags)
{
	for (const sample_tag *const *table = sample_tag_tables; *table; table++)
	for (const sample_tag *sample = *table; sample->name; sample++)
	{
		if (sample->install_level != install_level) continue;
		const tag_group *group = tag_group_get(sample->group_tag);
		built_tag built = {};
		if (!sample->build(&built.data))
		{
			cli_error("make-data: can't build the sample tag '%s'", sample->name);
			return false;
		}
		built.tag.group_tag = sample->group_tag;
		built.tag.subgroup_tag = sample->subgroup_tag == static_cast<tag>(NONE) ? make_subgroup_tag(sample->name) : sample->subgroup_tag;
		snprintf(built.tag.name, sizeof(built.tag.name), "%s", sample->name);
		built.tag.user_data = sample->user_data;
		built.tag.version = sample->version != NONE ? sample->version : group ? group->version : 1;
		built.tag.install_level = static_cast<int8_t>(install_level);
		built.tag.size = static_cast<int32_t>(built.data.size());
		built.tag.printable_name = sample->printable_name;
		tags->push_back(std::move(built));
	}
	// The data pointers last: the vector no longer moves.
	for (built_tag &built : *tags) built.tag.data = built.data.data();
	return true;
}

int cli_make_data(int argument_count, char **arguments)
{
	std::vector<const char *> operands;
	if (!cli_parse_arguments("make-data", argument_count, arguments, nullptr, 0, &operands)) return CLI_EXIT_USAGE;
	if (operands.size() != 1)
	{
		cli_error("make-data: expected one data folder (usage: make-data DIR)");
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
	for (int16_t install_level = 0; install_level < install_file_count() && result == CLI_EXIT_SUCCESS; install_level++)
	{
		std::vector<built_tag> built;
		std::vector<monolithic_file_tag> tags;
		monolithic_file_options options = {};
		options.type = _tag_file_type_install;
		std::string path = tags_folder + "/" + install_file_names[install_level];
		if (!build_install_file_tags(install_level, &built))
		{
			result = CLI_EXIT_FAILURE;
			break;
		}
		for (const built_tag &one : built) tags.push_back(one.tag);
		if (!monolithic_file_write(path.c_str(), &options, tags.data(), static_cast<int32_t>(tags.size())))
		{
			if (!cli_workspace_report_errors(&workspace)) cli_error("make-data: can't write '%s/tags/%s'", data_folder.c_str(), install_file_names[install_level]);
			result = CLI_EXIT_FAILURE;
		}
		tag_count += static_cast<int>(tags.size());
	}
	cli_workspace_end(&workspace);

	if (result == CLI_EXIT_SUCCESS)
	{
		printf("'%s': folders local, plugins, tags and preferences; %d install files in tags with %d tag%s\n", data_folder.c_str(),
			install_file_count(), tag_count, tag_count == 1 ? "" : "s");
	}
	return result;
}
