// drevlund_connectors_test.cpp: the editor's working copy of the connectors:
// building a connector from clicked posts, removing posts with splitting,
// clearing, and the copy back into the map before a save.
#include "drevlund_connectors.h"

#include "data.h"
#include "definitions.h"
#include "error_manager.h"
#include "markers.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Builds a record whose unused posts are zero. The length is not checked, so callers must keep the
// list within the posts array.
connector_record record_of(std::vector<int16_t> posts)
{
	connector_record record = {};
	for (size_t index = 0; index < posts.size(); index++) record.posts[index] = posts[index];
	record.post_count = static_cast<int16_t>(posts.size());
	return record;
}

// Copies out the finished connectors for comparison. A connector still being built sits just past
// count and is therefore not in the result.
std::vector<std::vector<int16_t>> working_posts(void)
{
	std::vector<std::vector<int16_t>> result;
	const connecting_globals_record *globals = drevlund_connectors_get();
	for (int16_t index = 0; index < globals->count; index++)
	{
		const connector_record &record = globals->records[index];
		result.emplace_back(record.posts, record.posts + record.post_count);
	}
	return result;
}

// Starts the definitions, data, connectors and markers anew for each test, with the editor's
// working copy on top of them.
class drevlund_connectors_test : public log_capture_test
{
protected:
	void SetUp() override
	{
		log_capture_test::SetUp();
		definitions_reset_registry();
		data_start();
		connectors_start();
		connectors_new_map();
		markers_start();
		// The working copy comes last here and is closed first in TearDown, so the connectors and
		// markers it works on exist for as long as it does.
		drevlund_connectors_start();
	}
	void TearDown() override
	{
		drevlund_connectors_close();
		markers_dispose_map();
		connectors_dispose_map();
		definitions_reset_registry();
		log_capture_test::TearDown();
	}

	// The map's connectors, then the working copy opened from them.
	static void open_with(std::vector<connector_record> records)
	{
		// A failed ASSERT leaves only this helper, not the test that called it; the working copy
		// would then not be opened from the new records.
		ASSERT_TRUE(connectors_set_records(records.data(), static_cast<int16_t>(records.size())));
		drevlund_connectors_open();
	}

	// A scenery marker standing as if placed with this object index.
	static int16_t scenery_post(int16_t object_index)
	{
		marker_data marker = {};
		marker.type = _marker_scenery;
		// The object index is written into the stored marker after the add. The functions under
		// test are given object indices, while connectors store the marker identifiers returned
		// here.
		marker_data *added = marker_add(&marker);
		added->object_index = object_index;
		return added->identifier;
	}
};

// One removal: the connectors before, the post taken out, whether a change is reported, and the
// connectors expected after, in table order.
struct removal_row
{
	const char *name;
	std::vector<std::vector<int16_t>> before;
	int16_t removed;
	bool changed;
	std::vector<std::vector<int16_t>> after;
};

TEST_F(drevlund_connectors_test, removing_posts)
{
	// The order in the results matters. When a connector splits, the front part keeps its place
	// and the rest goes to the end: taking 9 from {1, 9, 2}, {9}, {3, 9} leaves {1}, {3}, {2}. A
	// connector left without posts disappears and the later ones move up.
	const removal_row rows[] = {
		{"middle of five splits into two and two", {{1, 2, 3, 4, 5}}, 3, true, {{1, 2}, {4, 5}}},
		{"first post shortens", {{1, 2, 3, 4, 5}}, 1, true, {{2, 3, 4, 5}}},
		{"last post shortens", {{1, 2, 3}}, 3, true, {{1, 2}}},
		{"only post removes the connector", {{7}, {1, 2}, {8}}, 7, true, {{1, 2}, {8}}},
		{"second of three splits into ones", {{1, 2, 3}}, 2, true, {{1}, {3}}},
		{"every connector holding it", {{1, 9, 2}, {9}, {3, 9}}, 9, true, {{1}, {3}, {2}}},
		{"twice in one connector", {{9, 1, 9, 2}}, 9, true, {{1}, {2}}},
		{"not a post", {{1, 2}}, 5, false, {{1, 2}}},
	};
	for (const removal_row &row : rows)
	{
		SCOPED_TRACE(row.name);
		std::vector<connector_record> records;
		for (const std::vector<int16_t> &posts : row.before) records.push_back(record_of(posts));
		// Opening replaces the working copy left by the row before, so the rows are independent.
		open_with(records);
		EXPECT_EQ(drevlund_connectors_remove_post(row.removed), row.changed);
		EXPECT_EQ(working_posts(), row.after);
	}
}

TEST_F(drevlund_connectors_test, a_full_table_shortens_instead_of_splitting)
{
	// The table is full, so splitting record 4 would need a record that does not exist. Post 12 is
	// taken out and the gap closed instead, giving {10, 11, 13, 14} in one connector.
	std::vector<connector_record> records(MAXIMUM_CONNECTOR_RECORDS, record_of({1, 2}));
	records[4] = record_of({10, 11, 12, 13, 14});
	open_with(records);
	EXPECT_TRUE(drevlund_connectors_remove_post(12));
	std::vector<std::vector<int16_t>> posts = working_posts();
	ASSERT_EQ(posts.size(), static_cast<size_t>(MAXIMUM_CONNECTOR_RECORDS));
	EXPECT_EQ(posts[4], (std::vector<int16_t>{10, 11, 13, 14}));

	// Nor can a 33rd connector be started.
	EXPECT_FALSE(drevlund_connector_start());
	EXPECT_FALSE(drevlund_connectors_connecting());
}

TEST_F(drevlund_connectors_test, building_a_connector_from_clicked_posts)
{
	open_with({record_of({1, 2})});
	int16_t first = scenery_post(40);
	int16_t second = scenery_post(41);
	marker_data unit = {};
	unit.type = _marker_unit;
	// A marker with a valid object index but of the wrong type, to show that the type is what gets
	// it refused.
	marker_add(&unit)->object_index = 42;

	ASSERT_TRUE(drevlund_connector_start());
	EXPECT_TRUE(drevlund_connectors_connecting());
	EXPECT_TRUE(drevlund_connector_add_post(40));
	EXPECT_FALSE(drevlund_connector_add_post(42)); // not scenery
	EXPECT_FALSE(drevlund_connector_add_post(NONE));
	EXPECT_TRUE(drevlund_connector_add_post(41));
	// One connector was opened, so the one being built is at index 1, the current count, and holds
	// marker identifiers in the order of the clicks.
	const connector_record &building = drevlund_connectors_get()->records[1];
	EXPECT_EQ(std::vector<int16_t>(building.posts, building.posts + building.post_count), (std::vector<int16_t>{first, second}));

	// Splitting an existing connector while building keeps the new one.
	open_with({record_of({1, 2, 3})});
	// Starting succeeds although the previous connector was never finished: opening the working
	// copy has ended that building.
	ASSERT_TRUE(drevlund_connector_start());
	EXPECT_TRUE(drevlund_connector_add_post(40));
	EXPECT_TRUE(drevlund_connectors_remove_post(2));
	EXPECT_EQ(working_posts(), (std::vector<std::vector<int16_t>>{{1}, {3}}));
	// The split raised the count from 1 to 2, so the connector being built had to move from index
	// 1 to index 2; otherwise the new {3} would have overwritten it.
	const connector_record &kept = drevlund_connectors_get()->records[2];
	EXPECT_EQ(std::vector<int16_t>(kept.posts, kept.posts + kept.post_count), (std::vector<int16_t>{first}));
	// Deleting a post's scenery takes it out of the connector being built too.
	EXPECT_FALSE(drevlund_connectors_remove_object(40));
	// The call above returned false although this post went away: its result speaks for the
	// finished connectors, and neither {1} nor {3} held the post.
	EXPECT_EQ(drevlund_connectors_get()->records[2].post_count, 0);

	// Without resolved connector definitions finishing keeps nothing.
	EXPECT_TRUE(drevlund_connector_add_post(41));
	EXPECT_FALSE(drevlund_connector_finish());
	// A failed finish still ends the building, so the user can start again, and the count stays at
	// the two finished connectors.
	EXPECT_FALSE(drevlund_connectors_connecting());
	EXPECT_EQ(drevlund_connectors_get()->count, 2);
}

TEST_F(drevlund_connectors_test, posts_stop_at_31)
{
	open_with({});
	scenery_post(40);
	ASSERT_TRUE(drevlund_connector_start());
	// The same scenery is clicked repeatedly, so a repeated post is accepted; the limit counts
	// entries, not different posts.
	for (int index = 0; index < MAXIMUM_POSTS_PER_CONNECTOR; index++) EXPECT_TRUE(drevlund_connector_add_post(40));
	EXPECT_FALSE(drevlund_connector_add_post(40));
	EXPECT_EQ(drevlund_connectors_get()->records[0].post_count, MAXIMUM_POSTS_PER_CONNECTOR);
}

TEST_F(drevlund_connectors_test, finishing_without_posts_adds_nothing)
{
	open_with({});
	ASSERT_TRUE(drevlund_connector_start());
	EXPECT_FALSE(drevlund_connector_finish());
	EXPECT_EQ(drevlund_connectors_get()->count, 0);
	// Finishing without posts is an ordinary outcome: it returns false but logs nothing, unlike
	// the misuse in the next test.
	EXPECT_TRUE(log_lines().empty());
}

TEST_F(drevlund_connectors_test, starting_twice_or_finishing_idle_is_an_internal_error)
{
	open_with({});
	EXPECT_FALSE(drevlund_connector_finish());
	// The pattern leaves the line number open, so moving the assert in its source does not break
	// the test. It cannot match the negated assert below, which has an exclamation mark after the
	// colon and space.
	EXPECT_EQ(count_lines_matching(R"(drevlund_connectors, line #\d+: assert: connecting_globals->connecting)"), 1);
	ASSERT_TRUE(drevlund_connector_start());
	EXPECT_FALSE(drevlund_connector_start());
	EXPECT_EQ(count_lines_matching(R"(drevlund_connectors, line #\d+: assert: !connecting_globals->connecting)"), 1);
}

TEST_F(drevlund_connectors_test, clearing_and_saving)
{
	open_with({record_of({1, 2}), record_of({3})});
	// Post 3 is the only one of its connector, so the whole connector goes and the working copy is
	// down to one.
	EXPECT_TRUE(drevlund_connectors_remove_post(3));
	// The map keeps its records until the save copies the working copy back.
	int16_t count;
	connectors_get_records(&count);
	EXPECT_EQ(count, 2);
	ASSERT_TRUE(drevlund_connectors_before_save());
	const connector_record *records = connectors_get_records(&count);
	ASSERT_EQ(count, 1);
	EXPECT_EQ(records[0].post_count, 2);

	// The result tells whether there was anything to clear, so the second call on the empty copy
	// returns false.
	EXPECT_TRUE(drevlund_connectors_clear());
	EXPECT_FALSE(drevlund_connectors_clear());
	ASSERT_TRUE(drevlund_connectors_before_save());
	connectors_get_records(&count);
	EXPECT_EQ(count, 0);
	std::vector<uint8_t> section;
	int32_t stored_count;
	// With no connectors the serialisation still succeeds, with a count of 0 and no bytes.
	ASSERT_TRUE(connectors_serialize(&section, &stored_count));
	EXPECT_EQ(stored_count, 0);
	EXPECT_TRUE(section.empty());
}

} // namespace
