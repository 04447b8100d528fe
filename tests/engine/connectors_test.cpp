// connectors_test.cpp: the map's connector records (stored form and its
// corruption rows) and the run-time connectors built from them.
#include "connectors.h"

#include "data.h"
#include "markers.h"
#include "world/objects.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Covers connector records in their stored form and the run-time connectors made from them.
// Records enter through connectors_set_records or connectors_load and leave through
// connectors_serialize, so a round trip or a patched section can be checked byte by byte. The
// run-time test adds markers and objects of its own and calls connector_build directly, which
// turns post identifiers into linked objects. SetUp opens an empty connector map for each test,
// and no mesh is loaded here.
connector_record record_of(std::vector<int16_t> posts)
{
	connector_record record = {};
	for (size_t index = 0; index < posts.size(); index++) record.posts[index] = posts[index];
	record.post_count = static_cast<int16_t>(posts.size());
	return record;
}

// Big-endian, like the section. The cast to unsigned comes first so that a negative value is
// shifted as its bit pattern: -1 is stored as 0xFF 0xFF.
void put16(std::vector<uint8_t> &bytes, size_t offset, int16_t value)
{
	bytes[offset] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
	bytes[offset + 1] = static_cast<uint8_t>(value);
}

class connectors_test : public log_capture_test
{
protected:
	void SetUp() override
	{
		log_capture_test::SetUp();
		definitions_reset_registry();
		data_start();
		connectors_start();
		connectors_new_map();
	}
	void TearDown() override
	{
		connectors_dispose_map();
		definitions_reset_registry();
		log_capture_test::TearDown();
	}

	static std::vector<uint8_t> serialized(int32_t *count = nullptr)
	{
		std::vector<uint8_t> section;
		// The serializer gets a local count because the caller's pointer may be null.
		int32_t connector_count;
		EXPECT_TRUE(connectors_serialize(&section, &connector_count));
		if (count) *count = connector_count;
		return section;
	}

	static void set(std::vector<connector_record> records)
	{
		ASSERT_TRUE(connectors_set_records(records.data(), static_cast<int16_t>(records.size())));
	}
};

TEST_F(connectors_test, records_round_trip_byte_exact)
{
	set({record_of({10000, 10001, 10002}), record_of({1000}), record_of(std::vector<int16_t>(MAXIMUM_POSTS_PER_CONNECTOR, -2))});
	int32_t count;
	std::vector<uint8_t> first = serialized(&count);
	ASSERT_EQ(count, 3);
	ASSERT_EQ(first.size(), 3u * CONNECTOR_SIZE);
	// Big-endian words: the first post, the post count at 62.
	EXPECT_EQ(first[0], 0x27);
	// 10000 is 0x2710. A record is 64 bytes: 31 posts of two bytes fill 0 to 61, and the count
	// takes the last two.
	EXPECT_EQ(first[1], 0x10);
	EXPECT_EQ(first[62], 0);
	EXPECT_EQ(first[63], 3);
	EXPECT_EQ(first[64 + 63], 1);
	EXPECT_EQ(first[128 + 63], 31);

	// Starting a new map drops the records set above, so what is compared next can come from the
	// loaded bytes alone.
	connectors_dispose_map();
	connectors_new_map();
	ASSERT_TRUE(connectors_load(first.data(), static_cast<int32_t>(first.size()), count));
	EXPECT_EQ(serialized(), first);
	int16_t loaded_count;
	const connector_record *records = connectors_get_records(&loaded_count);
	ASSERT_EQ(loaded_count, 3);
	EXPECT_EQ(records[0].posts[2], 10002);
	EXPECT_TRUE(log_lines().empty());
}

TEST_F(connectors_test, no_connectors)
{
	EXPECT_TRUE(connectors_load(nullptr, 0, 0));
	// Starts at -1 so that the 0 checked below has to come from the serializer.
	int32_t count = -1;
	EXPECT_TRUE(serialized(&count).empty());
	EXPECT_EQ(count, 0);
}

// One way to alter a valid section of 32 records and 2048 bytes. The two changes are added to the
// count and size given to the loader, and message is a pattern for the expected log line, null
// when the section loads.
struct corruption_row
{
	const char *name;
	int32_t count_change;
	int32_t size_change;
	int patch_offset; // NONE for no patch
	int16_t patch_value;
	bool loads;
	const char *message;
};

TEST_F(connectors_test, corrupted_sections_are_refused)
{
	// Most rows break one rule alone. Count 33 comes with 2112 bytes, which match, so the range
	// check has to refuse it; count 31 is in range but needs 1984 bytes, not 2048. A patch at 64 *
	// 5 + 62 = 382 overwrites the post count of connector 5.
	const corruption_row rows[] = {
		{"exactly 32 connectors", 0, 0, NONE, 0, true, nullptr},
		{"count one less than the records", -1, 0, NONE, 0, false,
			R"(Error: Data Corrupted in connectors, line #\d+: connectors size #2048 does not match #31 records of #64 bytes\.)"},
		{"count 33 with its size", 1, 64, NONE, 0, false, R"(.*connector count #33 is out of range \(0\.\.#32\)\.)"},
		{"negative count", -33, -2048, NONE, 0, false, R"(.*connector count #-1 is out of range \(0\.\.#32\)\.)"},
		{"one byte short", 0, -1, NONE, 0, false, R"(.*connectors size #2047 does not match #32 records of #64 bytes\.)"},
		{"31 posts", 0, 0, 62, 31, true, nullptr},
		{"32 posts", 0, 0, 64 * 5 + 62, 32, false, R"(.*connector #5 has #32 posts \(not 0\.\.#31\)\.)"},
		{"negative post count", 0, 0, 64 * 31 + 62, -1, false, R"(.*connector #31 has #-1 posts \(not 0\.\.#31\)\.)"},
		{"no posts", 0, 0, 62, 0, true, nullptr},
	};
	std::vector<connector_record> records(MAXIMUM_CONNECTOR_RECORDS, record_of({1, 2, 3}));
	set(records);
	int32_t count;
	const std::vector<uint8_t> valid = serialized(&count);
	for (const corruption_row &row : rows)
	{
		SCOPED_TRACE(row.name);
		clear_log();
		std::vector<uint8_t> section = valid;
		// The sum is signed because size_change may be negative: 2048 - 2048 leaves an empty
		// section. Growth is filled with zeros, so a 33rd record would have no posts.
		section.resize(static_cast<size_t>(static_cast<int32_t>(section.size()) + row.size_change), 0);
		if (row.patch_offset != NONE) put16(section, static_cast<size_t>(row.patch_offset), row.patch_value);
		EXPECT_EQ(connectors_load(section.data(), static_cast<int32_t>(section.size()), count + row.count_change), row.loads);
		int16_t loaded;
		connectors_get_records(&loaded);
		if (row.loads)
		{
			EXPECT_EQ(loaded, MAXIMUM_CONNECTOR_RECORDS);
			EXPECT_TRUE(log_lines().empty());
		}
		else
		{
			// A refused section leaves no records at all, not even those that an earlier row
			// loaded.
			EXPECT_EQ(loaded, 0);
			EXPECT_EQ(count_lines_matching(row.message), 1);
		}
		error_consume();
	}
}

TEST_F(connectors_test, records_stay_without_connector_definitions)
{
	set({record_of({10000, 10001})});
	// No map: the definitions are not resolved, nothing is built.
	EXPECT_EQ(connectors_definition_index(), NONE);
	// Does nothing here, since there is no definition to build from, and the stored record must
	// come through untouched.
	connectors_mark_cells();
	EXPECT_EQ(connectors_runtime_count(), 0);
	int32_t count;
	std::vector<uint8_t> section = serialized(&count);
	EXPECT_EQ(count, 1);
	EXPECT_EQ(section.size(), 64u);
}

TEST_F(connectors_test, run_time_connectors_link_the_placed_posts)
{
	objects_start();
	objects_new_map();
	markers_start();
	connector_definition definition = {};
	// The 7 differs from the zeros around it, so the check on the built connector shows that it
	// was taken from the definition.
	definition.collection_index = 7;
	definition.color_table_index = 0;
	int16_t definition_index = definitions_add(&connector_definitions, FOUR_CHARACTER_CODE('f', 'e', 'n', 'c'), &definition);
	ASSERT_EQ(definition_index, 0);

	// Four scenery markers, three of them with objects (as if placed).
	marker_palette_entry entry = {};
	entry.type = _marker_scenery;
	entry.definition = FOUR_CHARACTER_CODE('p', 'o', 's', 't');
	ASSERT_NE(marker_palette_add(&entry), nullptr);
	for (int index = 0; index < 4; index++)
	{
		marker_data marker = {};
		marker.type = _marker_scenery;
		marker.location = {512 * index, 512, 0};
		marker_data *added = marker_add(&marker);
		ASSERT_NE(added, nullptr);
		added->object_index = added->object_identifier = NONE;
		// The third marker, identifier 10002, stays without an object, as a post that was not
		// placed.
		if (index == 2) continue;
		world_object_placement placement = {};
		placement.kind = _object_kind_scenery;
		placement.position = marker.location;
		added->object_index = world_object_new(&placement);
		added->object_identifier = static_cast<int16_t>(world_object_get(added->object_index)->identifier);
	}

	// Of five posts, 10002 has no object and 9999 no marker, which leaves 10000, 10001 and 10003.
	connector_record record = record_of({10000, 10001, 10002, 10003, 9999});
	int16_t connector_index = connector_build(&record, definition_index);
	const connector_datum *connector = connector_get(connector_index);
	ASSERT_NE(connector, nullptr);
	EXPECT_EQ(connector->collection_index, 7);
	// The unplaced post and the unknown identifier are left out.
	ASSERT_EQ(connector->post_count, 3);
	// Three posts make two segments, so bits 0 and 1 are set.
	EXPECT_EQ(connector->segment_flags, 0x3u);
	EXPECT_EQ(connector->posts[0].object_index, marker_find_by_identifier(_marker_scenery, 10000)->object_index);
	EXPECT_EQ(connector->posts[0].next_object_index, connector->posts[1].object_index);
	// The chain closes over the gap: 10001 links straight to 10003, and the last post links to
	// nothing.
	EXPECT_EQ(connector->posts[1].next_object_index, marker_find_by_identifier(_marker_scenery, 10003)->object_index);
	EXPECT_EQ(connector->posts[2].next_object_index, NONE);

	connector_record empty = record_of({});
	EXPECT_EQ(connector_build(&empty, definition_index), NONE);
	EXPECT_EQ(connector_build(&record, NONE), NONE);
	// Still one connector, so neither refused build left a partial one behind.
	EXPECT_EQ(connectors_runtime_count(), 1);
	connector_delete(connector_index);
	EXPECT_EQ(connectors_runtime_count(), 0);

	// Objects and markers were started by this test and not by SetUp, so they have to be disposed
	// of here.
	markers_dispose_map();
	objects_dispose_map();
}

TEST_F(connectors_test, cell_marks_never_reach_the_stored_records)
{
	set({record_of({10000, 10001})});
	int32_t count;
	std::vector<uint8_t> before = serialized(&count);
	connectors_mark_cells();
	EXPECT_EQ(serialized(), before);
	// Every word of the section is a post or a post count, nothing else.
	EXPECT_EQ(before.size(), static_cast<size_t>(count) * sizeof(connector_record));
}

} // namespace
