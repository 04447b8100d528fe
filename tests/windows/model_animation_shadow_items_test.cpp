// model_animation_shadow_items_test.cpp: the two model-animation shadow
// items of the menu, greyed until Preview picks the sample map's model
// animation, then computing its maps into its tag and removing them.

#include "mesh_tools_fixture.h"

#include "definitions.h"
#include "observer.h"
#include "world/model_animations.h"

namespace
{

class model_animation_shadow_items_test : public mesh_tools_test
{
protected:
	static int32_t animation_tag_size(const marker_data *marker)
	{
		const world_object *object = world_object_get(marker->object_index);
		if (!object) return -1;
		tag_info info;
		int32_t tag_index = definitions_get_tag(model_animation_definitions_record(), object->definition_index);
		return tag_file_get_info(tag_index, &info) ? info.size : -1;
	}

	static std::string last_console_line()
	{
		int16_t count = console_line_count();
		const char *line = count > 0 ? console_get_line(static_cast<int16_t>(count - 1)) : nullptr;
		return line ? line : "";
	}
};

TEST_F(model_animation_shadow_items_test, greyed_until_a_model_animation_is_picked_then_compute_and_remove)
{
	marker_iterator iterator;
	marker_iterator_new(&iterator, _marker_model_animation, NONE, NONE);
	const marker_data *animation = marker_iterator_next(&iterator);
	ASSERT_NE(animation, nullptr) << "the small sample map places a model animation";
	const int commands[] = {_command_compute_model_animation_shadows, _command_remove_model_animation_shadows};
	for (int command : commands) EXPECT_FALSE(enabled(command)) << command;

	// Preview on its model selects it.
	observer_look_at(animation->location.x, animation->location.y);
	render();
	world_point3d roof = animation->location;
	roof.z += 448;
	float x = 0, y = 0;
	ASSERT_TRUE(render_project_point(&roof, &x, &y));
	click(0, QPoint(static_cast<int>(x), static_cast<int>(y)));
	ASSERT_TRUE(model_animation_selected());
	for (int command : commands) EXPECT_TRUE(enabled(command)) << command;

	ASSERT_EQ(animation_tag_size(animation), 1024);
	frame->on_command(_command_compute_model_animation_shadows);
	EXPECT_TRUE(boxes.empty()) << boxes.front();
	EXPECT_EQ(last_console_line().rfind("Model animation 'hut': shadow maps of 8 frames, ", 0), 0u) << last_console_line();
	EXPECT_GT(animation_tag_size(animation), 1024);
	// The map itself is not changed.
	EXPECT_FALSE(drevlund_is_modified());

	frame->on_command(_command_remove_model_animation_shadows);
	EXPECT_TRUE(boxes.empty());
	EXPECT_EQ(last_console_line(), "Model animation 'hut': shadow maps removed.");
	EXPECT_EQ(animation_tag_size(animation), 1024);

	// Another tool drops the selection and greys them again.
	drevlund_select_tool(_tool_place_unit);
	drevlund_update_menu_state();
	for (int command : commands) EXPECT_FALSE(enabled(command)) << command;
}

} // namespace
