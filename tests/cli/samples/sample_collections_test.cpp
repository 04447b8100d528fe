// sample_collections_test.cpp: every sample collection builds and prepares,
// the sprites have the sequences other definitions rely on, and every
// collection has a reference of the same name that names it.
#include "collection_writer.h"
#include "error_manager.h"
#include "sample_tags.h"
#include "shapes.h"
#include "tag_files/tag_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

// Joins four bytes with the highest first, so 0, 0, 1, 0 gives 256. Nothing checks the bounds:
// offset + 3 must lie inside data.
uint32_t be32(const std::vector<unsigned char> &data, size_t offset)
{
	return (uint32_t(data[offset]) << 24) | (uint32_t(data[offset + 1]) << 16) | (uint32_t(data[offset + 2]) << 8) | data[offset + 3];
}

TEST(sample_collections, build_prepare_and_are_referenced)
{
	// The keys double as the list of expected collections. The at() lookup throws for a collection
	// that isn't listed here, and the size comparison after the loop catches one that was never
	// built.
	const std::map<std::string, uint32_t> sequence_counts = {{"plac", 3}, {"sold", 2}, {"arch", 2}, {"beas", 2}, {"tree", 1}, {"rock", 1},
		{"post", 1}, {"watr", 0}};
	std::map<std::string, int> collections, references;
	for (const sample_tag *sample = sample_collection_tags; sample->name; sample++)
	{
		SCOPED_TRACE(sample->name);
		EXPECT_EQ(sample->install_level, _install_level_small);
		EXPECT_EQ(make_subgroup_tag(sample->name), FOUR_CHARACTER_CODE(sample->name[0], sample->name[1], sample->name[2], sample->name[3]));
		std::vector<unsigned char> data;
		ASSERT_TRUE(sample->build(&data));
		if (sample->group_tag == COLLECTION_GROUP_TAG)
		{
			collections[sample->name]++;
			EXPECT_TRUE(collection_check_tag_data(sample->name, data.data(), static_cast<int32_t>(data.size())));
			EXPECT_EQ(be32(data, 128), sequence_counts.at(sample->name));
			if (std::string(sample->name) == "watr")
			{
				EXPECT_EQ(be32(data, 96), 1u);
				// Two hops: the field at 100 leads to a record, and that record's field at 64
				// leads to the bitmap. Both offsets count from the end of the collection header.
				size_t bitmap = COLLECTION_HEADER_SIZE + be32(data, COLLECTION_HEADER_SIZE + be32(data, 100) + 64);
				EXPECT_EQ(data[bitmap], 1); // width 256
				EXPECT_EQ(data[bitmap + 2], 1);
			}
		}
		else
		{
			ASSERT_EQ(sample->group_tag, COLLECTION_REFERENCE_GROUP_TAG);
			ASSERT_EQ(data.size(), size_t(COLLECTION_REFERENCE_SIZE));
			references[sample->name]++;
			EXPECT_EQ(be32(data, 0), make_subgroup_tag(sample->name));
		}
	}
	EXPECT_EQ(collections.size(), sequence_counts.size());
	// The maps hold counts as well as names, so a collection listed twice with a single reference
	// fails too.
	EXPECT_EQ(references, collections);
	EXPECT_EQ(error_pending_kind(), _error_none);
}

} // namespace
