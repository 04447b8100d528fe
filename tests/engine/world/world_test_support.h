// world_test_support.h: definitions as the tag store holds them, built from
// our own layouts and descriptions, and a fixture that starts the whole
// engine on a scratch data folder.
#pragma once

#include "../tag_files/tag_store_test_support.h"

#include "definitions.h"
#include "vael.h"
#include "world/world_definitions.h"

#include <cstring>
#include <string>

// The record in disk order, as the bytes of a tag's data.
template <typename record_type>
std::string disk_bytes(record_type record, const byte_swap_code *codes)
{
	byte_swap_data("test", &record, sizeof(record), 1, codes);
	return std::string(reinterpret_cast<const char *>(&record), sizeof(record));
}

// A zeroed record with every tag field a caller does not set left at NONE.
template <typename record_type>
record_type blank_record(void)
{
	record_type record;
	memset(&record, 0, sizeof(record));
	return record;
}

inline fixture_tag definition_tag(tag group_tag, const char *name, const std::string &data, int16_t version = 1)
{
	fixture_tag result;
	result.group_tag = group_tag;
	result.subgroup_tag = make_subgroup_tag(name);
	result.name = name;
	result.data = data;
	result.version = version;
	return result;
}

class engine_test : public tag_store_test
{
protected:
	void TearDown() override
	{
		if (started) vael_dispose();
		tag_store_test::TearDown();
	}

	// Writes the five install files (tags in the first) and starts the engine.
	void start_engine(const std::vector<fixture_tag> &tags = {})
	{
		write_foundation({tags});
		vael_start();
		started = true;
	}

	// "Error: <kind> in <module>, line #?: <text>"
	static std::string error_in(const char *kind, const char *module, const std::string &text)
	{
		return std::string("Error: ") + kind + " in " + module + ", line #?: " + text;
	}

	int count_containing(const std::string &text)
	{
		int count = 0;
		for (const std::string &line : log()) count += line.find(text) != std::string::npos;
		return count;
	}

	bool started = false;
};
