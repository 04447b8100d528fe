// sample_tags.h: the tags that make-data puts into the install files of a
// sample data folder. Each file of this folder contributes one table (ending
// with a null name); the tests and benchmarks build the same tags.
#pragma once

#include "cseries/cseries.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One tag of the sample data. build fills in the tag's data in disk order
// and returns false when it cannot.
struct sample_tag
{
	const char *name; // null ends a table
	int16_t install_level; // the install file it goes into
	tag group_tag;
	tag subgroup_tag; // NONE: made from the name
	int16_t version;  // NONE: the group's current version
	uint32_t user_data;
	bool (*build)(std::vector<unsigned char> *data);
};

extern const sample_tag sample_definition_tags[]; // sample_definitions.cpp
extern const sample_tag sample_collection_tags[]; // sample_collections.cpp
extern const sample_tag sample_map_tags[];        // sample_maps.cpp
extern const sample_tag sample_map_action_tags[]; // sample_map_actions.cpp

// Every table above, ending with a null pointer.
extern const sample_tag *const sample_tag_tables[];

// The names of the five install files, in install-level order.
extern const char *const sample_install_file_names[];
enum
{
	NUMBER_OF_SAMPLE_INSTALL_FILES = 5,
};

// How the tests lay out a sample folder of their own: edit may change a
// tag's built data, or return false to leave the tag out; with
// all_in_small_install every tag goes into the small install.
struct sample_install_options
{
	std::function<bool(const sample_tag *sample, std::vector<unsigned char> *data)> edit;
	bool all_in_small_install = false;
};

// Builds every sample tag and writes the five install files into the
// folder (which must exist). The writer reports through the engine's log.
// False, with what failed in error, when a tag cannot be built or a file
// cannot be written; tag_count receives the number of tags written.
bool sample_install_files_write(const char *tags_folder, int *tag_count, std::string *error, const sample_install_options *options = nullptr);
