// connector_marks_test.cpp: the cells a connector crosses carry the
// run-time mark in memory, lose it when the posts go, and never carry it in
// a saved map.
#include "connectors.h"
#include "markers.h"
#include "mesh.h"
#include "world/objects.h"

#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Follows the connector mark from placed posts to the cells in memory and on to the saved map.
// SetUp loads a landscape map, registers a connector definition and places three posts in an L
// shape, each a scenery marker tied to a world object; the tests name them as posts 10000 to
// 10002. A test stores a record with set, has connectors_mark_cells build and mark from it, and
// then reads the cell flags. The map must be loaded before its header or cells are touched.
class connector_marks_test : public mesh_test
{
protected:
	tag map = 0;

	void SetUp() override
	{
		mesh_test::SetUp();
		map_fixture fixture;
		map = write_map(build_map_data(fixture, landscape));
		ASSERT_TRUE(mesh_load_map(map));
		objects_start();
		objects_new_map();

		connector_definition definition = {};
		definition.collection_index = 0;
		int16_t definition_index = definitions_add(&connector_definitions, TAG('f', 'e', 'n', 'c'), &definition);
		ASSERT_EQ(definition_index, 0);
		// This slot ties the loaded map to the definition just added, and the first test expects
		// connectors_definition_index to return the same 0.
		mesh_get_header()->resolved_indices[_mesh_connector_definitions_slot] = definition_index;

		marker_palette_entry entry = {};
		entry.type = _marker_scenery;
		entry.definition = TAG('p', 'o', 's', 't');
		ASSERT_NE(marker_palette_add(&entry), nullptr);
		// Posts at cells (2, 3), (6, 3) and (6, 7), placed by hand.
		for (world_point2d cell : {world_point2d{2, 3}, world_point2d{6, 3}, world_point2d{6, 7}})
		{
			marker_data marker = {};
			marker.type = _marker_scenery;
			// The extra 100 puts the post inside its cell instead of on the cell's corner.
			marker.location = {cell.x * WORLD_ONE + 100, cell.y * WORLD_ONE + 100, 0};
			marker_data *added = marker_add(&marker);
			ASSERT_NE(added, nullptr);
			world_object_placement placement = {};
			placement.kind = _object_kind_scenery;
			placement.position = marker.location;
			// The link goes into the marker that marker_add returned, not the local one, which was
			// just its input.
			added->object_index = world_object_new(&placement);
			ASSERT_NE(added->object_index, NONE);
			added->object_identifier = static_cast<int16_t>(world_object_get(added->object_index)->identifier);
		}
	}

	void TearDown() override
	{
		markers_dispose_map();
		objects_dispose_map();
		mesh_test::TearDown();
	}

	static bool marked(int32_t i, int32_t j)
	{
		return TEST_FLAG(mesh_get_cell(i, j)->flags, _cell_connector_mark_bit);
	}

	static int32_t marked_count(void)
	{
		int32_t count = 0;
		for (int32_t j = 0; j < mesh_height(); j++)
		for (int32_t i = 0; i < mesh_width(); i++) count += marked(i, j);
		return count;
	}

	static void set(std::vector<int16_t> posts)
	{
		connector_record record = {};
		for (size_t index = 0; index < posts.size(); index++) record.posts[index] = posts[index];
		record.post_count = static_cast<int16_t>(posts.size());
		ASSERT_TRUE(connectors_set_records(&record, 1));
	}
};

TEST_F(connector_marks_test, segments_mark_their_cells_in_memory_only)
{
	ASSERT_EQ(connectors_definition_index(), 0);
	set({10000, 10001, 10002});
	connectors_mark_cells();
	EXPECT_EQ(connectors_runtime_count(), 1);
	// The segments cover five cells each and share the corner (6, 3), which makes the 9 marks
	// required below. More are allowed, since a connector may touch neighbouring cells.
	for (int32_t i = 2; i <= 6; i++) EXPECT_TRUE(marked(i, 3)) << i;
	for (int32_t j = 3; j <= 7; j++) EXPECT_TRUE(marked(6, j)) << j;
	EXPECT_FALSE(marked(2, 7));
	EXPECT_FALSE(marked(1, 3));
	int32_t marks = marked_count();
	EXPECT_GE(marks, 9);

	ASSERT_TRUE(mesh_save());
	// Still marked in memory, never in the file.
	EXPECT_EQ(marked_count(), marks);
	std::vector<uint8_t> data = map_bytes(map);
	const int32_t cell_count = mesh_width() * mesh_height();
	ASSERT_GE(data.size(), static_cast<size_t>(MESH_HEADER_SIZE + MESH_CELL_SIZE * cell_count));
	int32_t stored_marks = 0;
	// In a stored cell the mark would be bit 0x80 of byte 4. The size check above keeps this read
	// inside the data.
	for (int32_t index = 0; index < cell_count; index++) stored_marks += (data[MESH_HEADER_SIZE + MESH_CELL_SIZE * index + 4] & 0x80) != 0;
	EXPECT_EQ(stored_marks, 0);
}

TEST_F(connector_marks_test, marks_follow_the_posts)
{
	set({10000, 10001, 10002});
	connectors_mark_cells();
	// The corner post goes: only the first segment stays marked.
	connector_record shortened = {};
	shortened.posts[0] = 10000;
	shortened.posts[1] = 10001;
	shortened.post_count = 2;
	// The rebuild drops the old marks and sets the new ones itself, so no call to
	// connectors_mark_cells follows. Cell (4, 3) lies on the segment that stays, (6, 6) on the one
	// that went.
	EXPECT_EQ(connectors_rebuild(&shortened, 1), 1);
	EXPECT_TRUE(marked(4, 3));
	EXPECT_FALSE(marked(6, 6));
	// Zero records with a null pointer is valid input and clears the last connector and its marks.
	EXPECT_EQ(connectors_rebuild(nullptr, 0), 0);
	EXPECT_EQ(marked_count(), 0);
	EXPECT_EQ(connectors_runtime_count(), 0);
}

} // namespace
