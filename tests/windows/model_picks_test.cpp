// model_picks_test.cpp: a model of the small sample map drawn from its
// geometry: its triangles are in the frame's drawing list with their world
// corners, a model pick hits it, Preview selects it and Delete removes it.

#include "mesh_tools_fixture.h"

#include "observer.h"

namespace
{

class model_picks_test : public mesh_tools_test
{
protected:
	// The sample map's hut, with the camera looking at it.
	const marker_data *look_at_hut()
	{
		marker_iterator iterator;
		marker_iterator_new(&iterator, _marker_model, NONE, NONE);
		const marker_data *hut = marker_iterator_next(&iterator);
		if (!hut) return nullptr;
		observer_look_at(hut->location.x, hut->location.y);
		render();
		return hut;
	}

	// Where the middle of the hut's roof is drawn.
	static QPoint roof_of(const marker_data *hut)
	{
		world_point3d roof = hut->location;
		roof.z += 448;
		float x = 0, y = 0;
		EXPECT_TRUE(render_project_point(&roof, &x, &y));
		return QPoint(static_cast<int>(x), static_cast<int>(y));
	}
};

TEST_F(model_picks_test, a_model_is_drawn_from_its_geometry_and_picked)
{
	const marker_data *hut = look_at_hut();
	ASSERT_NE(hut, nullptr);
	ASSERT_NE(hut->object_index, NONE);
	int16_t hut_object = hut->object_index;

	int32_t count = 0, model_triangles = 0;
	const render_drawing_entry *entries = render_drawing_list(&count);
	for (int32_t index = 0; index < count; index++)
	{
		if (entries[index].kind != _render_entry_model_triangle) continue;
		model_triangles++;
		EXPECT_EQ(entries[index].object_index, hut_object);
		world_point3d corners[3];
		ASSERT_TRUE(render_model_triangle_corners(index, corners));
		for (const world_point3d &corner : corners)
		{
			EXPECT_LE(std::abs(corner.x - hut->location.x), 460); // the half width turned by any facing
			EXPECT_GE(corner.z, hut->location.z);
			EXPECT_LE(corner.z, hut->location.z + 576);
		}
	}
	// The faces turned away from the camera are left out.
	EXPECT_GT(model_triangles, 0);
	EXPECT_LT(model_triangles, 12);

	QPoint roof = roof_of(hut);
	pick_begin_point(static_cast<int16_t>(roof.x()), static_cast<int16_t>(roof.y()), _pick_model_point | _pick_object);
	pick_result hit;
	ASSERT_EQ(pick_next(&hit), _pick_model_point);
	EXPECT_EQ(hit.model_index, hut_object);
	EXPECT_NEAR(hit.point.x, hut->location.x, 320);
	EXPECT_NEAR(hit.point.y, hut->location.y, 320);
	EXPECT_GT(hit.point.z, hut->location.z + 300);
	// A model is no object: it has no sprite to hit.
	while (int16_t kind = pick_next(&hit)) EXPECT_NE(hit.object_index, hut_object) << kind;
}

TEST_F(model_picks_test, preview_selects_the_model_and_delete_removes_it)
{
	const marker_data *hut = look_at_hut();
	ASSERT_NE(hut, nullptr);
	int16_t hut_object = hut->object_index;
	QPoint roof = roof_of(hut);
	drevlund_set_modified(false);

	click(0, roof);
	EXPECT_TRUE(model_selected());
	EXPECT_FALSE(model_animation_selected());
	EXPECT_EQ(model_selected_object(), hut_object);
	EXPECT_EQ(drevlund_tool_option_position(_tool_place_model), 1);
	EXPECT_FALSE(objects_selected());

	// Another tool clears it; a press on the ground too.
	drevlund_select_tool(_tool_place_unit);
	EXPECT_FALSE(model_selected());
	drevlund_select_tool(_tool_preview);
	click(0, roof);
	ASSERT_TRUE(model_selected());

	drevlund_tool_key(_tool_key_delete, 0);
	EXPECT_FALSE(model_selected());
	EXPECT_EQ(marker_count_of_type(_marker_model), 0);
	EXPECT_EQ(world_object_get(hut_object), nullptr);
	EXPECT_TRUE(drevlund_is_modified());
	render();
	pick_begin_point(static_cast<int16_t>(roof.x()), static_cast<int16_t>(roof.y()), _pick_model_point);
	pick_result hit;
	EXPECT_EQ(pick_next(&hit), 0);
}

} // namespace
