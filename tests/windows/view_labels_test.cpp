// view_labels_test.cpp: the sound sources' labels over the 3D view of the
// small sample map while Place Sound Source is current.

#include "mesh_tools_fixture.h"

#include "drevlund_mesh_drawing.h"
#include "observer.h"

#include <cmath>

namespace
{

TEST_F(mesh_tools_test, sound_sources_show_their_ambient_sound_tag_with_their_tool)
{
	marker_iterator iterator;
	marker_iterator_new(&iterator, _marker_sound_source, NONE, NONE);
	const marker_data *sound = marker_iterator_next(&iterator);
	ASSERT_NE(sound, nullptr);
	observer_look_at(sound->location.x, sound->location.y);
	render();
	EXPECT_TRUE(drevlund_view_labels().empty()); // Preview shows none

	drevlund_select_tool(_tool_place_sound_source);
	std::vector<view_label> labels = drevlund_view_labels();
	ASSERT_EQ(labels.size(), 1u);
	EXPECT_EQ(labels[0].text, "bird");
	float x = 0, y = 0;
	ASSERT_TRUE(render_project_point(&sound->location, &x, &y));
	EXPECT_NEAR(labels[0].left + labels[0].width / 2.0, x, 1.0);
	EXPECT_NEAR(labels[0].top + labels[0].height / 2.0, y, 1.0);
	EXPECT_EQ(labels[0].width, 60);
	EXPECT_EQ(labels[0].height, 20);
	EXPECT_EQ(labels[0].red, 227);

	// Seen from the far corner of the map the label is left out once the
	// source is too far away.
	const render_view_data *view = render_last_view();
	const int32_t far = mesh_width() * WORLD_ONE - 1;
	for (world_point2d corner : {world_point2d{0, 0}, world_point2d{far, 0}, world_point2d{0, far}, world_point2d{far, far}})
	{
		observer_look_at(corner.x, corner.y);
		render();
		view = render_last_view();
		double distance = std::hypot(double(sound->location.x) - view->position.x, double(sound->location.y) - view->position.y);
		float sx, sy;
		bool in_front = render_project_point(&sound->location, &sx, &sy);
		EXPECT_EQ(drevlund_view_labels().size(), distance < MAXIMUM_LABEL_DISTANCE && in_front ? 1u : 0u) << distance;
	}
}

} // namespace
