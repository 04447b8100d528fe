// sample_fixture.h: the sample tags the build writes once, for the tests to
// copy (generating the sample maps takes seconds; copying them, milliseconds).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum sample_fixture_kind
{
	_sample_fixture_full,  // the five install files as make-data writes them
	_sample_fixture_small, // every sample tag but the large map, all in the small install
};

// A data folder as make-data lays it out (local, plugins, tags and
// preferences, the full sample install files in tags). False, with the
// reason in error, when a folder or a file cannot be made.
bool sample_fixture_make_data_folder(const std::string &data_folder, std::string *error);

// Copies the kind's install files into tags_folder, which must exist. For
// the small kind the small map's tag data goes to map_data when it is not
// null. False, with the reason in error, when the fixture is missing or a
// file cannot be copied.
bool sample_fixture_copy(sample_fixture_kind kind, const std::string &tags_folder, std::string *error,
	std::vector<uint8_t> *map_data = nullptr);
