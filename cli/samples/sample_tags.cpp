// sample_tags.cpp: the list of sample tag tables and the writer of the
// install files that hold them.
#include "sample_tags.h"

#include "mesh_file.h"
#include "tag_files/monolithic_file_writer.h"
#include "tag_files/tag_files.h"
#include "tag_files/tag_groups.h"

#include <cstdio>

// Both levels end on a sentinel: the null pointer here ends the list, and an entry with a null
// name ends each table. Tags enter an install file in this order.
const sample_tag *const sample_tag_tables[] = {sample_definition_tags, sample_collection_tags, sample_map_tags, sample_map_action_tags, nullptr};

// The position is the install level, so entry 0 receives the samples of level 0. The assert below
// catches a wrong count but not a wrong order.
const char *const sample_install_file_names[] = {
	"small install",
	"medium install",
	"large install",
	"international small install",
	"international large install",
};
static_assert(sizeof(sample_install_file_names) / sizeof(sample_install_file_names[0]) == NUMBER_OF_SAMPLE_INSTALL_FILES);

struct built_tag
{
	// Its data pointer refers to the bytes in the vector below, so it is good only while this
	// element stays alive and unchanged.
	monolithic_file_tag tag;
	std::vector<unsigned char> data;
};

// The tags of one install file, data included.
static bool build_install_file_tags(int16_t install_level, std::vector<built_tag> *tags, std::string *error, const sample_install_options *options)
{
	for (const sample_tag *const *table = sample_tag_tables; *table; table++)
	for (const sample_tag *sample = *table; sample->name; sample++)
	{
		// With all_in_small_install every sample counts as level 0: the first file gets them all
		// and the later levels are written with no tags.
		bool all_in_small = options && options->all_in_small_install;
		if ((all_in_small ? 0 : sample->install_level) != install_level) continue;
		const tag_group *group = tag_group_get(sample->group_tag);
		built_tag built = {};
		if (!sample->build(&built.data))
		{
			*error = std::string("can't build the sample tag '") + sample->name + "'";
			return false;
		}
		// The edit may change the bytes, so it runs before the size is taken; returning false
		// leaves the tag out.
		if (options && options->edit && !options->edit(sample, &built.data)) continue;
		built.tag.group_tag = sample->group_tag;
		built.tag.subgroup_tag = sample->subgroup_tag == static_cast<tag>(NONE) ? make_subgroup_tag(sample->name) : sample->subgroup_tag;
		snprintf(built.tag.name, sizeof(built.tag.name), "%s", sample->name);
		built.tag.user_data = sample->user_data;
		// The sample's own version wins, then its group's, then 1 when the group is not found.
		built.tag.version = sample->version != NONE ? sample->version : group ? group->version : 1;
		built.tag.install_level = static_cast<int8_t>(install_level);
		built.tag.size = static_cast<int32_t>(built.data.size());
		tags->push_back(std::move(built));
	}
	// The data pointers last: the vector no longer moves.
	for (built_tag &built : *tags) built.tag.data = built.data.data();
	return true;
}

// The maps' titles come from their description string lists, which must lie
// in the same install file.
static bool set_titles(std::vector<monolithic_file_tag> *tags, std::vector<std::string> *titles, std::string *error)
{
	std::vector<std::string> problems;
	mesh_titles_for_archive(tags->data(), static_cast<int32_t>(tags->size()), titles, &problems);
	if (problems.empty()) return true;
	*error = "the sample map " + problems[0];
	return false;
}

// Stops at the first failure; files of earlier levels stay on disk and tag_count holds their
// total. When options are given, a title problem leaves text in error without stopping the run, so
// success is told by the return value.
bool sample_install_files_write(const char *tags_folder, int *tag_count, std::string *error, const sample_install_options *options)
{
	*tag_count = 0;
	for (int16_t install_level = 0; install_level < NUMBER_OF_SAMPLE_INSTALL_FILES; install_level++)
	{
		// Owns the bytes that the entries in tags point to, so it has to outlive the write below.
		std::vector<built_tag> built;
		std::vector<monolithic_file_tag> tags;
		monolithic_file_options file_options = {};
		file_options.type = _tag_file_type_install;
		std::string path = std::string(tags_folder) + "/" + sample_install_file_names[install_level];
		if (!build_install_file_tags(install_level, &built, error, options)) return false;
		for (const built_tag &one : built) tags.push_back(one.tag);
		std::vector<std::string> titles;
		// A layout of the tests' may leave a map's list out on purpose.
		if (!set_titles(&tags, &titles, error) && !options) return false;
		if (!monolithic_file_write(path.c_str(), &file_options, tags.data(), static_cast<int32_t>(tags.size())))
		{
			*error = std::string("can't write '") + path + "'";
			return false;
		}
		*tag_count += static_cast<int>(tags.size());
	}
	return true;
}
