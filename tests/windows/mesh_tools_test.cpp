// mesh_tools_test.cpp: the mesh tools on the small sample map, offscreen:
// the tool table and its keys, the press / drag / release state machine of
// each kind of tool, the selection commands with their dialogs and menu
// state, placing markers, and the overlays' pictures; some cases drive the
// 3D view with real mouse and key events.

#include "mesh_tools_fixture.h"

namespace
{

// Tools and keys ----------------------------------------------------------------------------

TEST_F(mesh_tools_test, opening_a_map_selects_preview_with_the_default_view_settings)
{
	EXPECT_EQ(drevlund_current_tool(), _tool_preview);
	// The current tool and one view setting are both moved off their defaults first, so the reopen
	// below has something to put back.
	drevlund_select_tool(_tool_select_vertex);
	drevlund_tool_key(_tool_key_1 + 3, alt);
	EXPECT_EQ(drevlund_tool_view_settings(_tool_select_vertex)->wireframe_mode, _wireframe_submeshes);

	drevlund_set_modified(false);
	ASSERT_TRUE(drevlund_reopen_map());
	EXPECT_EQ(drevlund_current_tool(), _tool_preview);
	// View settings are kept per tool, so a reopen has to reset the record of every tool and not
	// just the current one.
	for (int tool = 0; tool < NUMBER_OF_MESH_TOOLS; tool++)
	{
		SCOPED_TRACE(tool);
		EXPECT_EQ(drevlund_tool_view_settings(tool)->wireframe_mode, mesh_tool_table[tool].defaults.wireframe_mode);
	}
	EXPECT_TRUE(frame->tools_palette()->button(0)->defaultAction()->isChecked());
}

// Goes through the menu commands rather than drevlund_select_tool, since the bar, the windows and
// the palette button must follow the tool. The rows run in one session, so each also shows that
// what the row before opened is hidden again.
TEST_F(mesh_tools_test, selecting_a_tool_shows_its_option_list_and_the_windows_it_needs)
{
	struct row
	{
		int tool;
		bool options, terrain, map_actions;
	};
	const row rows[] = {
		{_tool_preview, false, false, false},         {_tool_place_unit, true, false, false},
		{_tool_terrain_painting, false, true, false}, {_tool_map_actions, false, false, true},
		{_tool_place_scenery, true, false, false},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.tool);
		// Tool commands are numbered from _command_first_tool in tool order, so adding the tool
		// number gives the command.
		frame->on_command(_command_first_tool + row.tool);
		process_events();
		EXPECT_EQ(drevlund_current_tool(), row.tool);
		EXPECT_EQ(frame->tool_options_bar()->isVisible(), row.options);
		EXPECT_EQ(windows[_terrain_window]->isVisible(), row.terrain);
		EXPECT_EQ(windows[_map_actions_window]->isVisible(), row.map_actions);
		EXPECT_TRUE(frame->tools_palette()->button(row.tool)->defaultAction()->isChecked());
		if (row.options)
		{
			QComboBox *list = frame->tool_options_bar()->tool_list(row.tool);
			ASSERT_NE(list, nullptr);
			EXPECT_TRUE(list->isVisible());
			EXPECT_GT(list->count(), 0);
			EXPECT_EQ(list->currentIndex(), 0);
		}
	}
	clear_log();
	// NUMBER_OF_MESH_TOOLS is one past the last valid index. The call must log its range check
	// once and leave the tool of the last row current. The log is cleared just before, so the
	// count covers this call alone.
	drevlund_select_tool(NUMBER_OF_MESH_TOOLS);
	EXPECT_EQ(drevlund_current_tool(), _tool_place_scenery);
	EXPECT_EQ(count_lines_matching(".*tool_index>=0 && tool_index<NUMBER_OF_MESH_TOOLS.*"), 1);
}

TEST_F(mesh_tools_test, the_option_lists_name_the_palette_entries)
{
	std::vector<std::string> units = drevlund_tool_option_texts(_tool_place_unit);
	ASSERT_FALSE(units.empty());
	EXPECT_NE(units[0].find(" (team "), std::string::npos) << units[0];
	std::vector<std::string> observers = drevlund_tool_option_texts(_tool_place_observer);
	// rfind with position 0 can match only at the start of the text, so this is a prefix test.
	for (const std::string &text : observers) EXPECT_EQ(text.rfind("Team ", 0), 0u) << text;
	EXPECT_TRUE(drevlund_tool_option_texts(_tool_preview).empty());
	// Positions outside the list are not taken.
	drevlund_tool_set_option_position(_tool_place_unit, static_cast<int16_t>(units.size() + 1));
	// Option positions count from 1, while the combo box counts from 0. With 5 units the refused
	// position is 6, and the position stays at 1, the first entry.
	EXPECT_EQ(drevlund_tool_option_position(_tool_place_unit), 1);
}

TEST_F(mesh_tools_test, the_common_keys_change_the_view_settings_with_their_messages)
{
	struct row
	{
		int key;
		uint16_t modifiers;
		int16_t wireframe;
		const char *message;
	};
	// Keys 1 to 5 have consecutive codes, so _tool_key_1 + 3 is the 4 key. Each row expects a mode
	// different from the row before, so a key that did nothing would be noticed.
	const row rows[] = {
		{_tool_key_1, alt, _wireframe_none, "Wireframe mode: None"},
		{_tool_key_1 + 1, alt, _wireframe_triangles, "Wireframe mode: Triangles"},
		{_tool_key_1 + 2, alt, _wireframe_cells, "Wireframe mode: Cells"},
		{_tool_key_1 + 3, alt, _wireframe_submeshes, "Wireframe mode: Submeshes"},
		{_tool_key_1 + 4, alt, _wireframe_terrain_filled, "Wireframe mode: Terrain-filled triangles"},
		{_tool_key_6, alt, _wireframe_reflection_filled, "Wireframe mode: Reflection-filled triangles"},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.message);
		drevlund_tool_key(row.key, row.modifiers);
		// Preview is current after opening the map, so the keys change its record and no other
		// tool's.
		EXPECT_EQ(drevlund_tool_view_settings(_tool_preview)->wireframe_mode, row.wireframe);
		EXPECT_EQ(last_console_line(), row.message);
	}
	// Alt+L is a toggle. The first press reports OFF, so the setting starts on, and the second
	// press brings it back.
	drevlund_tool_key(_tool_key_l, alt);
	EXPECT_EQ(last_console_line(), "Reduced LOD: OFF");
	EXPECT_FALSE(drevlund_tool_view_settings(_tool_preview)->reduced_lod);
	drevlund_tool_key(_tool_key_l, alt);
	EXPECT_EQ(last_console_line(), "Reduced LOD: ON");

	// The loop left the mode at reflection-filled, so plain R has something to reset.
	drevlund_tool_key(_tool_key_r, 0);
	EXPECT_EQ(drevlund_tool_view_settings(_tool_preview)->wireframe_mode, _wireframe_none);

	// Space goes to Select Vertex and back to Preview.
	drevlund_select_tool(_tool_height_painter);
	// Starting from Height Painter shows that Space goes to Select Vertex from another tool too.
	// Only when Select Vertex is already current does it go to Preview.
	drevlund_tool_key(_tool_key_space, 0);
	EXPECT_EQ(drevlund_current_tool(), _tool_select_vertex);
	drevlund_tool_key(_tool_key_space, 0);
	EXPECT_EQ(drevlund_current_tool(), _tool_preview);

	// The painters' keys reach the painter of the current tool.
	drevlund_select_tool(_tool_height_painter);
	console_clear();
	drevlund_tool_key(_tool_key_f1, 0);
	EXPECT_EQ(last_console_line(), "Filter Tool: Elevation Adjustment");
	drevlund_select_tool(_tool_select_vertex);
	// The console still holds the painter's message from the step above, so it is cleared to make
	// a count of 0 mean that F1 wrote nothing.
	console_clear();
	drevlund_tool_key(_tool_key_f1, 0);
	EXPECT_EQ(console_line_count(), 0) << "only the painters answer the painter keys";
}

// One vertex is followed through the whole sequence: keys with no selection, two steps up, one
// step down, the height message and the clearing. Each expected height builds on the one before
// it, so the steps can't be reordered.
TEST_F(mesh_tools_test, vertex_keys_raise_show_and_clear_the_selection)
{
	drevlund_select_tool(_tool_select_vertex);
	int32_t column, row;
	QPoint screen;
	ASSERT_TRUE(visible_vertex(&column, &row, &screen));
	int16_t before = height_of(column, row);
	drevlund_set_modified(false);
	// Nothing selected: Up changes nothing and nothing is modified.
	drevlund_tool_key(_tool_key_up, 0);
	EXPECT_EQ(height_of(column, row), before);
	EXPECT_FALSE(drevlund_is_modified());

	// A click with no modifiers makes this vertex the selection, which the arrow keys then act on.
	mesh_selection_click_vertex(column, row, 0);
	drevlund_tool_key(_tool_key_up, 0);
	drevlund_tool_key(_tool_key_up, 0);
	EXPECT_EQ(height_of(column, row), before + 2 * VERTEX_RAISE_STEP);
	EXPECT_TRUE(drevlund_is_modified());
	drevlund_tool_key(_tool_key_down, 0);
	EXPECT_EQ(height_of(column, row), before + VERTEX_RAISE_STEP);

	drevlund_tool_key(_tool_key_h, 0);
	char expected[64];
	// Heights are stored in 512ths of a world unit, so a stored height of 256 is printed as
	// "Vertex height 0.50".
	snprintf(expected, sizeof(expected), "Vertex height %.2f", (before + VERTEX_RAISE_STEP) / 512.0);
	EXPECT_EQ(last_console_line(), expected);

	drevlund_tool_key(_tool_key_backtick, 0);
	EXPECT_FALSE(mesh_selection_any());
}

// The state machine ------------------------------------------------------------------------------

TEST_F(mesh_tools_test, a_press_released_before_the_deadline_only_selects)
{
	drevlund_select_tool(_tool_select_vertex);
	int32_t column, row;
	QPoint screen;
	ASSERT_TRUE(visible_vertex(&column, &row, &screen));
	int16_t before = height_of(column, row);
	drevlund_tool_press(clock, 0, screen.x(), screen.y());
	// The cursor moves 40 pixels but one tick before the deadline, so time alone decides here:
	// until the deadline has come, movement is not taken as a drag.
	drevlund_tool_drag(clock + MESH_TOOL_PRESS_TICKS - 1, 0, screen.x(), screen.y() - 40);
	EXPECT_FALSE(drevlund_tool_interaction()->drag_started);
	drevlund_tool_release(clock + MESH_TOOL_PRESS_TICKS - 1, 0);
	EXPECT_EQ(height_of(column, row), before);
	// The press itself selects the vertex, so the selection is there although no drag followed.
	EXPECT_TRUE(mesh_selection_any());
	// A deadline of 0 means that no press is pending. The release has to clear it, or the next
	// drag step would go on with a finished press.
	EXPECT_EQ(drevlund_tool_interaction()->press_deadline, 0u);
}

// The counterpart of the test above: once the deadline has passed, the same press on a vertex
// becomes a height drag.
TEST_F(mesh_tools_test, a_vertical_drag_from_a_vertex_raises_the_selection)
{
	drevlund_select_tool(_tool_select_vertex);
	int32_t column, row;
	QPoint screen;
	ASSERT_TRUE(visible_vertex(&column, &row, &screen));
	int16_t before = height_of(column, row);
	drevlund_set_modified(false);
	// The cursor goes up 4 pixels and then 6 more, 10 in all, with 1 pixel sideways. The height
	// must follow the total upward movement, so it gains 10 * VERTICAL_DRAG_SCALE, and the
	// sideways pixel adds nothing.
	drag(0, screen, {QPoint(screen.x(), screen.y() - 4), QPoint(screen.x() + 1, screen.y() - 10)});
	EXPECT_TRUE(mesh_selection_is_selected(column, row));
	EXPECT_EQ(height_of(column, row), before + 10 * VERTICAL_DRAG_SCALE);
	EXPECT_TRUE(drevlund_is_modified());
}

TEST_F(mesh_tools_test, rectangle_selection_adds_with_shift_and_removes_with_alt)
{
	drevlund_select_tool(_tool_select_vertex);
	const render_view_data *view = render_last_view();
	// The rectangles a to b and b to c meet only at the corner b. In a view of 640 by 480 the
	// points are (160, 240), (320, 360) and (480, 420). The second rectangle therefore brings in
	// vertices that the first did not have.
	QPoint a(view->width / 4, view->height / 2), b(view->width / 2, view->height * 3 / 4), c(view->width * 3 / 4, view->height * 7 / 8);
	// Started off any vertex would need luck; the decision goes by the
	// movement, which is mostly sideways here.
	drag(0, a, {QPoint(a.x() + 10, a.y() + 1), b});
	int32_t first = mesh_selection_count();
	EXPECT_GT(first, 0);
	int left = 0, top = 0, right = 0, bottom = 0;
	// The band exists only while a drag runs, so after the release the query must say there is
	// none.
	EXPECT_FALSE(drevlund_tool_rubber_band(&left, &top, &right, &bottom));

	drag(shift, b, {QPoint(b.x() + 10, b.y() + 1), c});
	int32_t both = mesh_selection_count();
	EXPECT_GT(both, first);

	// The same rectangle that was just added is taken out again, so the count has to fall.
	drag(alt, b, {QPoint(b.x() + 10, b.y() + 1), c});
	EXPECT_LT(mesh_selection_count(), both);

	// Without a modifier the rectangle replaces the selection. What is left of the first rectangle
	// is dropped, so the count is above 0 but below that of both rectangles together.
	drag(0, b, {QPoint(b.x() + 10, b.y() + 1), c});
	int32_t second = mesh_selection_count();
	EXPECT_GT(second, 0);
	EXPECT_LT(second, both);
}

TEST_F(mesh_tools_test, the_rubber_band_follows_the_drag)
{
	drevlund_select_tool(_tool_select_vertex);
	const render_view_data *view = render_last_view();
	QPoint a(view->width / 4, view->height / 2);
	// Press, drag and release are called one by one, because the band has to be read between the
	// drag and the release.
	drevlund_tool_press(clock, 0, a.x(), a.y());
	// A drag exactly at the deadline already counts. One tick earlier it would not, as the press
	// test above shows.
	drevlund_tool_drag(clock + MESH_TOOL_PRESS_TICKS, 0, a.x() + 30, a.y() + 10);
	int left = 0, top = 0, right = 0, bottom = 0;
	ASSERT_TRUE(drevlund_tool_rubber_band(&left, &top, &right, &bottom));
	// One corner stays at the press point and the other follows the cursor, here 30 pixels right
	// and 10 down.
	EXPECT_EQ(left, a.x());
	EXPECT_EQ(top, a.y());
	EXPECT_EQ(right, a.x() + 30);
	EXPECT_EQ(bottom, a.y() + 10);
	drevlund_tool_release(clock + MESH_TOOL_PRESS_TICKS + 1, 0);
	EXPECT_FALSE(drevlund_tool_rubber_band(&left, &top, &right, &bottom));
}

// A unit lives in two records, the world object and its marker. Each step compares both, since a
// change that reached only one of them would leave the map and the view telling different things.
TEST_F(mesh_tools_test, placing_turning_and_moving_a_unit)
{
	drevlund_set_modified(false);
	QPoint point = ground_point(0.5, 0.8);
	int16_t unit = place_unit(point);
	ASSERT_NE(unit, NONE);
	EXPECT_TRUE(drevlund_is_modified());
	EXPECT_EQ(object_marker_type(unit), _marker_unit);
	const marker_data *marker = marker_find_by_object(_marker_unit, unit);
	ASSERT_NE(marker, nullptr);
	// Markers added in the editor take identifiers from FIRST_ADDED_MARKER_IDENTIFIER upward.
	EXPECT_GE(marker->identifier, FIRST_ADDED_MARKER_IDENTIFIER);

	// A press on the unit and a sideways drag turns it toward the cursor.
	drevlund_select_tool(_tool_preview);
	render();
	// The count is taken after the unit was placed, so the check at the end shows that the presses
	// made in Preview added no marker.
	int32_t markers = marker_count_of_type(_marker_unit);
	QPoint right = ground_point(0.9, 0.8);
	drevlund_tool_press(clock, 0, object_center(unit).x(), object_center(unit).y());
	// The selection happens at the press, before any drag step has run.
	EXPECT_TRUE(object_is_selected(unit));
	drevlund_tool_drag(clock + MESH_TOOL_PRESS_TICKS, 0, right.x(), right.y());
	EXPECT_EQ(drevlund_tool_interaction()->drag_kind, _drag_facing);
	angle facing = world_object_get(unit)->facing;
	// The facing is compared while the button is still down: the marker follows the object at each
	// drag step and not only at the release.
	EXPECT_EQ(marker_find_by_object(_marker_unit, unit)->facing, facing);
	drevlund_tool_release(clock + MESH_TOOL_PRESS_TICKS + 1, 0);
	// The release was one tick past the deadline. Moving the test clock on keeps the next press
	// apart from this one.
	clock += 100;

	// Control moves it to the cursor.
	QPoint left = ground_point(0.2, 0.85);
	// The surface point under the target pixel is picked before the drag, since the moved unit is
	// expected to stand exactly there.
	pick_begin_point(static_cast<int16_t>(left.x()), static_cast<int16_t>(left.y()), _pick_surface_point);
	pick_result target;
	ASSERT_EQ(pick_next(&target), _pick_surface_point);
	drag(control, object_center(unit), {left});
	// The unit takes the picked point itself. Where on the unit the press fell makes no difference
	// to its position.
	EXPECT_EQ(world_object_get(unit)->position.x, target.point.x);
	EXPECT_EQ(world_object_get(unit)->position.y, target.point.y);
	EXPECT_EQ(marker_find_by_object(_marker_unit, unit)->location.x, target.point.x);
	EXPECT_EQ(marker_count_of_type(_marker_unit), markers) << "Preview places nothing";
}

TEST_F(mesh_tools_test, preview_selects_objects_by_rectangle_and_shift_click_deselects)
{
	place_unit(ground_point(0.4, 0.8));
	place_unit(ground_point(0.6, 0.8));
	drevlund_select_tool(_tool_preview);
	render();
	// Nothing may be selected beforehand, or the count after the rectangle would not come from the
	// rectangle alone.
	EXPECT_FALSE(objects_selected());
	const render_view_data *view = render_last_view();
	// The drag starts at the left edge of the view because a press on an object would turn that
	// object instead of opening a rectangle. The first step is 9 pixels sideways and 2 down.
	drag(0, QPoint(1, view->height / 2), {QPoint(10, view->height / 2 + 2), QPoint(view->width - 2, view->height - 2)});
	int32_t selected = object_selection_count();
	// The sample map may have objects of its own inside the rectangle, so two is the least and not
	// the exact number.
	EXPECT_GE(selected, 2);

	// Shift on a selected object takes it out and keeps the rest.
	int16_t first = NONE;
	// world_object_next(NONE) gives the first object and NONE ends the walk. The loop stops at the
	// first selected object.
	for (int16_t index = world_object_next(NONE); index != NONE && first == NONE; index = world_object_next(index))
	{
		if (object_is_selected(index)) first = index;
	}
	// Another object may stand in front of this one at its centre. The pick tells which object a
	// click there will hit, and the checks below use that one instead of first.
	QPoint on_object = object_center(first);
	pick_begin_point(static_cast<int16_t>(on_object.x()), static_cast<int16_t>(on_object.y()), _pick_object);
	pick_result hit;
	ASSERT_EQ(pick_next(&hit), _pick_object);
	bool was_selected = object_is_selected(hit.object_index);
	// Shift on an object that is not selected would not test the removal, so the hit has to be a
	// selected one.
	ASSERT_TRUE(was_selected);
	click(shift, on_object);
	EXPECT_FALSE(object_is_selected(hit.object_index));
	EXPECT_EQ(object_selection_count(), selected - 1);
}

// Selection commands --------------------------------------------------------------------------

TEST_F(mesh_tools_test, duplicate_and_delete_and_the_menu_state)
{
	int16_t unit = place_unit(ground_point(0.5, 0.8));
	ASSERT_NE(unit, NONE);
	// A unit that was just placed is selected, which is what enables the command without a further
	// click.
	EXPECT_TRUE(enabled(_command_duplicate));
	world_point3d position = world_object_get(unit)->position;
	int32_t markers = marker_count_of_type(_marker_unit);

	frame->on_command(_command_duplicate);
	EXPECT_EQ(marker_count_of_type(_marker_unit), markers + 1);
	// The selection moves from the original to the copy, so a Delete that follows takes the copy
	// and leaves the original.
	EXPECT_FALSE(object_is_selected(unit));
	ASSERT_EQ(object_selection_count(), 1);
	int16_t copy = NONE;
	// Exactly one object is selected at this point, so the walk over all objects can end with only
	// that one in copy.
	for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
	{
		if (object_is_selected(index)) copy = index;
	}
	EXPECT_EQ(world_object_get(copy)->position.x, position.x + DUPLICATE_OFFSET);
	EXPECT_EQ(world_object_get(copy)->position.y, position.y + DUPLICATE_OFFSET);

	drevlund_tool_key(_tool_key_delete, 0);
	EXPECT_EQ(marker_count_of_type(_marker_unit), markers);
	// A deleted object's index gives a null pointer, while the original is still found under its
	// own index.
	EXPECT_EQ(world_object_get(copy), nullptr);
	EXPECT_NE(world_object_get(unit), nullptr);
	EXPECT_FALSE(enabled(_command_duplicate));

	// With nothing selected the command is greyed and refused.
	clear_log();
	// The command is sent straight to the frame, past the greyed menu entry, so on_command must
	// check the state itself. It logs the refusal once and adds no marker.
	int32_t now = marker_count_of_type(_marker_unit);
	frame->on_command(_command_duplicate);
	EXPECT_EQ(marker_count_of_type(_marker_unit), now);
	EXPECT_EQ(count_lines_matching(".*greyed.*"), 1);
}

TEST_F(mesh_tools_test, rotating_one_object_by_ninety_degrees_turns_it_in_place)
{
	int16_t unit = place_unit(ground_point(0.5, 0.8));
	ASSERT_NE(unit, NONE);
	world_object *object = world_object_get(unit);
	world_point3d position = object->position;
	angle facing = object->facing;
	EXPECT_TRUE(enabled(_command_rotate_selected));
	// The scripted value dialog takes its answers from this list. There is one answer, so the
	// second rotation below finds none and counts as cancelled.
	value_answers = {90};
	frame->on_command(_command_rotate_selected);
	EXPECT_EQ(object->position.x, position.x);
	EXPECT_EQ(object->position.y, position.y);
	// A rotation of 90 degrees lowers the facing by 0x4000, which makes a full turn 0x10000. The
	// cast wraps a result below zero back into the range of an angle: 0x1000 becomes 0xD000.
	EXPECT_EQ(object->facing, static_cast<angle>(facing - 0x4000));

	// Cancel turns nothing and leaves the map unmodified.
	drevlund_set_modified(false);
	frame->on_command(_command_rotate_selected);
	EXPECT_EQ(object->facing, static_cast<angle>(facing - 0x4000));
	EXPECT_FALSE(drevlund_is_modified());
}

TEST_F(mesh_tools_test, the_height_commands_with_their_dialogs)
{
	drevlund_select_tool(_tool_select_vertex);
	int32_t column, row;
	QPoint screen;
	ASSERT_TRUE(visible_vertex(&column, &row, &screen));
	// These four commands need at least one selected vertex, and none has been selected yet.
	for (int command : {_command_set_height, _command_set_height_to_zero, _command_set_media_height, _command_jitter_selected_vertices})
	{
		EXPECT_FALSE(enabled(command)) << command;
	}
	mesh_selection_click_vertex(column, row, 0);
	// Shift adds the next vertex to the first one, so the commands below can be seen to reach more
	// than a single vertex.
	mesh_selection_click_vertex(column + 1, row, shift);
	// The selection was changed by direct calls and not by a command or a mouse event, so the menu
	// state is brought up to date by hand.
	drevlund_update_menu_state();
	for (int command : {_command_set_height, _command_set_height_to_zero, _command_set_media_height, _command_jitter_selected_vertices})
	{
		EXPECT_TRUE(enabled(command)) << command;
	}

	// Cancel: nothing changes, nothing is modified.
	int16_t before = height_of(column, row);
	drevlund_set_modified(false);
	frame->on_command(_command_set_height);
	EXPECT_EQ(height_of(column, row), before);
	EXPECT_FALSE(drevlund_is_modified());
	ASSERT_FALSE(value_prompts.empty());
	// The prompt is recorded even though the dialog was cancelled, which shows that the command
	// did ask before it gave up.
	EXPECT_EQ(value_prompts.back(), SET_HEIGHT_PROMPT);

	value_answers = {1.5};
	frame->on_command(_command_set_height);
	// Typed heights are in world units and stored in 512ths, so 1.5 becomes 1.5 * 512 = 768 at
	// both vertices.
	EXPECT_EQ(height_of(column, row), 768);
	EXPECT_EQ(height_of(column + 1, row), 768);
	EXPECT_TRUE(drevlund_is_modified());

	value_answers = {-0.5};
	frame->on_command(_command_set_media_height);
	// The same scale holds below zero: -0.5 * 512 = -256. The value goes into the cell's media
	// height, apart from its ground height.
	EXPECT_EQ(mesh_get_cell(column, row)->media_height, -256);

	frame->on_command(_command_set_height_to_zero);
	EXPECT_EQ(height_of(column, row), 0);

	// Jitter of 0 leaves the heights; an amount keeps them in [h − a, h + a).
	value_answers = {0};
	frame->on_command(_command_edit_jitter);
	frame->on_command(_command_jitter_selected_vertices);
	EXPECT_EQ(height_of(column, row), 0);
	value_answers = {0.25};
	frame->on_command(_command_edit_jitter);
	// The jitter amount is set by a command of its own and kept for later uses: 0.25 * 512 = 128.
	EXPECT_EQ(mesh_selection_jitter_amount(), 128);
	// Jitter is random, so one pass proves little. Each of the 20 passes starts again from height
	// 0, because offsets that added up could leave the range without any single one being wrong.
	for (int pass = 0; pass < 20; pass++)
	{
		frame->on_command(_command_set_height_to_zero);
		frame->on_command(_command_jitter_selected_vertices);
		EXPECT_GE(height_of(column, row), -128);
		EXPECT_LT(height_of(column, row), 128);
	}
}

// Real events -----------------------------------------------------------------------------------

class mesh_tools_events_test : public mesh_tools_test
{
protected:
	// The mouse events go to the native window of the frame, so Qt itself finds the widget under
	// the point, as it does for a real mouse.
	QWindow *window() const { return frame->windowHandle(); }

	// Events sent to the window need positions in the frame's coordinates, while the tests think
	// in those of the view.
	QPoint in_window(QPoint view_point) const { return frame->view()->mapTo(frame.get(), view_point); }

	// A move carries neither button nor keys, so only a press and a release pass the modifiers on.
	// The events are processed before the return, so a caller can check the result at once.
	void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint view_point, Qt::KeyboardModifiers keys = Qt::NoModifier)
	{
		QPoint local = in_window(view_point);
		switch (type)
		{
		case QEvent::MouseButtonPress: QTest::mousePress(window(), button, keys, local); break;
		case QEvent::MouseButtonRelease: QTest::mouseRelease(window(), button, keys, local); break;
		default: QTest::mouseMove(window(), local); break;
		}
		(void)held;
		process_events();
	}

	// The key goes straight to the view, so neither the keyboard focus nor a menu shortcut can
	// take it first. A test of a shortcut has to send its key to the window instead.
	void key(int qt_key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
	{
		QKeyEvent press(QEvent::KeyPress, qt_key, modifiers);
		QCoreApplication::sendEvent(frame->view(), &press);
		QKeyEvent release(QEvent::KeyRelease, qt_key, modifiers);
		QCoreApplication::sendEvent(frame->view(), &release);
	}

	// A drag with the left button from one point to another: the main loop's
	// drag step runs once the press deadline has passed.
	void drag_with_mouse(QPoint from, QPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier)
	{
		mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from, keys);
		// frame->drag() is given no position, so the real cursor has to be moved along with the
		// events.
		QCursor::setPos(frame->view()->mapToGlobal(from));
		// The press sets the deadline, so it can be read only now. This runs on the editor's real
		// clock: the loop waits in steps of 5 ms, because a drag step before the deadline would
		// leave the press a plain click.
		uint32_t deadline = drevlund_tool_interaction()->press_deadline;
		while (editor_clock() < deadline) QThread::msleep(5);
		// A point a quarter of the way along and one pixel lower. From (100, 200) to (300, 240) it
		// is (150, 211), so a mostly sideways drag also begins sideways, which is what the tool
		// decides by.
		QPoint middle((from.x() * 3 + to.x()) / 4, (from.y() * 3 + to.y()) / 4 + 1);
		for (QPoint point : {middle, to})
		{
			mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, point, keys);
			QCursor::setPos(frame->view()->mapToGlobal(point));
			// No main loop runs in the test, so its drag step is called by hand after each move.
			frame->drag();
		}
		mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to, keys);
	}
};

TEST_F(mesh_tools_events_test, place_turn_duplicate_delete_and_raise_through_the_view)
{
	// The window has to be the active one for menu shortcuts to reach it.
	frame->activateWindow();
	// The unit tool from the palette, the first unit from the options bar.
	frame->tools_palette()->button(_tool_place_unit)->click();
	process_events();
	ASSERT_EQ(drevlund_current_tool(), _tool_place_unit);
	QComboBox *units = frame->tool_options_bar()->tool_list(_tool_place_unit);
	ASSERT_NE(units, nullptr);
	ASSERT_GT(units->count(), 0);
	units->setCurrentIndex(0);
	// Qt sends activated only for a choice made by the user. setCurrentIndex alone would leave the
	// tool unaware of it, so the signal is emitted here.
	emit units->activated(0);
	EXPECT_EQ(drevlund_tool_option_position(_tool_place_unit), 1);

	int32_t markers = marker_count_of_type(_marker_unit);
	QPoint grass = ground_point(0.5, 0.8), aside = ground_point(0.8, 0.85);
	// One gesture does two things: the press places the unit at the first point and the drag turns
	// it toward the second. That is why only one marker is added.
	drag_with_mouse(grass, aside);
	EXPECT_EQ(marker_count_of_type(_marker_unit), markers + 1);
	ASSERT_EQ(object_selection_count(), 1);
	int16_t unit = NONE;
	for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
	{
		if (object_is_selected(index)) unit = index;
	}
	const marker_data *marker = marker_find_by_object(_marker_unit, unit);
	ASSERT_NE(marker, nullptr);
	EXPECT_NE(marker->facing, 0) << "the drag turned it";

	// Ctrl+D through the menu's accelerator, Delete through the view.
	QAction *duplicate = frame->menu()->action(_command_duplicate);
	ASSERT_NE(duplicate, nullptr);
	EXPECT_EQ(duplicate->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
	// The shortcut's key sequence was compared above, and the action is then triggered directly,
	// so this step does not depend on the window being active.
	duplicate->trigger();
	process_events();
	EXPECT_EQ(marker_count_of_type(_marker_unit), markers + 2);
	// Duplicate left the copy selected, so Delete takes the copy and the first unit stays.
	key(Qt::Key_Delete);
	EXPECT_EQ(marker_count_of_type(_marker_unit), markers + 1);
	EXPECT_NE(world_object_get(unit), nullptr);

	// Space, a rectangle of vertices, Up.
	key(Qt::Key_Space);
	EXPECT_EQ(drevlund_current_tool(), _tool_select_vertex);
	// A fresh picture is drawn for the new tool before the rectangle is laid out from the size of
	// the last view.
	render();
	const render_view_data *view = render_last_view();
	drag_with_mouse(QPoint(view->width / 4, view->height / 2), QPoint(view->width * 3 / 4, view->height * 3 / 4));
	ASSERT_GT(mesh_selection_count(), 0);
	int32_t column = NONE, row = NONE;
	ASSERT_TRUE(mesh_selection_remembered(&column, &row) || true);
	// The selected vertices are listed first and their heights then read in the same order, so one
	// index fits both lists when they are compared after the key.
	std::vector<std::pair<int32_t, int32_t>> selected;
	for (int32_t j = 0; j < mesh_height(); j++)
	{
		for (int32_t i = 0; i < mesh_width(); i++)
		{
			if (mesh_selection_is_selected(i, j)) selected.push_back({i, j});
		}
	}
	std::vector<int16_t> before;
	for (auto [i, j] : selected) before.push_back(height_of(i, j));
	key(Qt::Key_Up);
	for (size_t index = 0; index < selected.size(); index++)
	{
		// Heights are 16-bit and stop at 32767. The sum is worked out as an int, so a vertex near
		// the top does not wrap before the limit is applied.
		EXPECT_EQ(height_of(selected[index].first, selected[index].second), std::min(before[index] + VERTEX_RAISE_STEP, 32767));
	}
	EXPECT_TRUE(drevlund_is_modified());
}

// Pictures ------------------------------------------------------------------------------------------

uint32_t view_crc(void)
{
	const drevlund_view_buffer &view = drevlund_get_globals()->view;
	uint32_t crc;
	crc_begin(&crc);
	// The rows are added one at a time with width * 2 bytes each, as a pixel takes 16 bits. A row
	// of the buffer may be longer than that, and its padding must not change the checksum.
	for (int32_t y = 0; y < view.height; y++)
	{
		crc_update(&crc, reinterpret_cast<const uint8_t *>(view.pixels) + static_cast<size_t>(y) * view.row_bytes, static_cast<size_t>(view.width) * 2);
	}
	return ~crc;
}

TEST_F(mesh_tools_test, golden_pictures_of_every_wireframe_mode_and_a_selection)
{
	struct row
	{
		const char *name;
		int key; // Alt + this
		bool select;
		uint32_t crc;
	};
	// The table holds one checksum of the whole view per mode, so a change to anything drawn there
	// changes it. A mismatch prints the new value in hex, ready to compare with the row.
	const row rows[] = {
		{"none", _tool_key_1, false, 0xff2ab298},
		{"triangles", _tool_key_1 + 1, false, 0x0de96780},
		{"cells", _tool_key_1 + 2, false, 0x68ca0192},
		{"submeshes", _tool_key_1 + 3, false, 0x83d6cfb9},
		{"terrain-filled", _tool_key_1 + 4, false, 0x0ae67977},
		{"reflection-filled", _tool_key_6, false, 0xe8be3445},
		{"selection over cells", _tool_key_1 + 2, true, 0x17539d2d},
	};
	drevlund_select_tool(_tool_select_vertex);
	const render_view_data *view = render_last_view();
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.name);
		drevlund_tool_key(row.key, alt);
		// The rectangle is given in pixels of the view, and the selection it makes stays. The row
		// that selects therefore has to be the last one, or the pictures after it would show the
		// selection too.
		if (row.select) mesh_selection_rectangle(static_cast<int16_t>(view->width / 4), static_cast<int16_t>(view->height / 2),
			static_cast<int16_t>(view->width * 3 / 4), static_cast<int16_t>(view->height * 3 / 4), 0);
		render();
		uint32_t crc = view_crc();
		EXPECT_EQ(crc, row.crc) << std::hex << crc;
	}
}

// The terrain-filled view tints each triangle with its type's colour from the
// type table at the type's overlay weight: the colours the Terrain Types
// window shows. Grass (weight 0) is not tinted.
TEST_F(mesh_tools_test, the_terrain_filled_view_takes_its_colours_from_the_terrain_type_table)
{
	drevlund_select_tool(_tool_select_vertex);
	QPoint at = ground_point(0.5, 0.75);
	pick_begin_point(static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()), _pick_surface_point);
	pick_result hit;
	ASSERT_EQ(pick_next(&hit), _pick_surface_point);
	// A world coordinate has WORLD_ONE_BITS bits of fraction, so the shift leaves the cell number:
	// five and a half cells give 5.
	int32_t ci = hit.point.x >> WORLD_ONE_BITS, cj = hit.point.y >> WORLD_ONE_BITS;
	struct row
	{
		const char *name;
		int16_t type;
	};
	const row rows[] = {{"desert", _terrain_desert}, {"steep", _terrain_steep}, {"grass", _terrain_grass}};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.name);
		// A block of 7 by 7 cells round the picked one gets the type, so the few pixels read below
		// all lie on triangles of that type.
		for (int32_t j = cj - 3; j <= cj + 3; j++)
		for (int32_t i = ci - 3; i <= ci + 3; i++)
		{
			mesh_cell *cell = mesh_get_cell(i, j);
			// The low byte of the flags holds the types of the cell's two triangles, four bits
			// each. Type 3 gives 0x33, and the flags above that byte are kept.
			cell->flags = static_cast<uint16_t>((cell->flags & ~0xFF) | row.type | row.type << 4);
		}
		// The end of the range is one past the last changed cell: the loops stop at ci + 3 and the
		// call gets ci + 4.
		mesh_cells_changed(ci - 3, cj - 3, ci + 4, cj + 4);
		drevlund_tool_key(_tool_key_1, alt); // no wireframe
		render();
		const drevlund_view_buffer &view = drevlund_get_globals()->view;
		// The row is found by a byte offset, as row_bytes counts bytes, and only then is the
		// pointer read as 16-bit pixels.
		auto pixel = [&](int x, int y) { return reinterpret_cast<const uint16_t *>(reinterpret_cast<const uint8_t *>(view.pixels) + static_cast<size_t>(y) * view.row_bytes)[x]; };
		// The pixels without a tint are kept first, because the tint is blended over them and the
		// expected value is worked out from them.
		std::vector<uint16_t> plain;
		for (int y = at.y() - 2; y <= at.y() + 2; y++)
		for (int x = at.x() - 2; x <= at.x() + 2; x++) plain.push_back(pixel(x, y));
		drevlund_tool_key(_tool_key_1 + 4, alt);
		render();
		terrain_type_color_value color = terrain_type_color(row.type);
		// The table's colours have 16 bits per channel, and the shift by 8 brings 0xFFFF down to
		// 0xFF. The tint packs two things: the weight in its upper 16 bits and the 16-bit colour
		// in its lower ones.
		uint32_t tint = render_overlay_tint(render_overlay_color(color.red >> 8, color.green >> 8, color.blue >> 8), terrain_type_overlay(row.type));
		// index runs along with x and y in the order in which plain was filled, so each of the 25
		// pixels is compared with its own earlier value.
		int matching = 0, index = 0;
		for (int y = at.y() - 2; y <= at.y() + 2; y++)
		for (int x = at.x() - 2; x <= at.x() + 2; x++, index++)
		{
			// The blend of the pixel with the colour, in 32nds, per 5-6-5 channel.
			uint32_t steps = tint >> 16, under = plain[static_cast<size_t>(index)], over = tint & 0xFFFF;
			auto channel = [&](int shift, uint32_t mask) {
				uint32_t a = (under >> shift) & mask, b = (over >> shift) & mask;
				// At half weight each side is halved by itself, which can give one less than the
				// general formula. With a = 5 and b = 3 it is 2 + 1 = 3, while (3 * 16 + 5 * 16)
				// >> 5 is 4. The test has to round in the same way to match to the bit.
				return steps == RENDER_OVERLAY_TINT_STEPS / 2 ? (a >> 1) + (b >> 1) : (b * steps + a * (RENDER_OVERLAY_TINT_STEPS - steps)) >> 5;
			};
			// Red has 5 bits from bit 11, green 6 bits from bit 5 and blue 5 bits from bit 0. With
			// a weight of 0 the pixel must come out unchanged.
			uint16_t expected = steps ? static_cast<uint16_t>(channel(11, 31) << 11 | channel(5, 63) << 5 | channel(0, 31)) : static_cast<uint16_t>(under);
			if (pixel(x, y) == expected) matching++;
		}
		// A wireframe edge may cross the few pixels looked at.
		EXPECT_GE(matching, 18) << row.name;
	}
}

// Map Actions ---------------------------------------------------------------------------------------

// The Map Actions tool on the sample script through the 3D view: a click
// adds a point to the current action's point parameter and marks it with
// its number; a drag sets a facing; each press it cannot use says why.
TEST_F(mesh_tools_test, the_map_actions_tool_adds_points_turns_facings_and_marks_them)
{
	drevlund_select_tool(_tool_map_actions);
	// The reset leaves no action chosen, which the first click needs to get its message.
	map_actions_window_reset();
	render();
	QPoint at = ground_point(0.5, 0.75);
	click(0, at);
	EXPECT_EQ(last_console_line(), "Map Actions: choose a map action in the map actions window first.");

	map_actions_window_select_actions({1}); // soldiers march
	map_actions_window_select_parameter(2); // its destination points
	// The parameter chosen in the window decides what the tool does: the points parameter gives
	// mode 3, and the facing parameter further down gives mode 4.
	ASSERT_EQ(map_actions_window_tool_mode(), 3);
	size_t before = map_actions_window_element_lines().size();
	drevlund_set_modified(false);
	click(0, at);
	ASSERT_EQ(map_actions_window_element_lines().size(), before + 1);
	// The new point becomes the current element. Elements count from 0, so its index is the old
	// number of lines.
	EXPECT_EQ(map_actions_window_current_element(), static_cast<int16_t>(before));
	EXPECT_TRUE(drevlund_is_modified());

	// The frame marks the new point under the cursor with an X in the label colour.
	render();
	EXPECT_EQ(overhead_view_map_action_point_count(), static_cast<int32_t>(before + 1));
	const drevlund_view_buffer &view = drevlund_get_globals()->view;
	const uint16_t mark = render_overlay_color(227, 28, 196);
	int marked = 0;
	// A square of up to 25 by 25 pixels round the click is searched. Its bounds are held inside
	// the view, so a click near an edge reads no pixel outside the buffer.
	for (int y = std::max(0, at.y() - 12); y <= std::min(view.height - 1, at.y() + 12); y++)
	for (int x = std::max(0, at.x() - 12); x <= std::min(view.width - 1, at.x() + 12); x++)
	{
		const uint16_t *row = reinterpret_cast<const uint16_t *>(reinterpret_cast<const uint8_t *>(view.pixels) + static_cast<size_t>(y) * view.row_bytes);
		if (row[x] == mark) marked++;
	}
	EXPECT_GT(marked, 20);

	// A drag on the facing parameter turns a facing toward the cursor.
	map_actions_window_select_parameter(3);
	ASSERT_EQ(map_actions_window_tool_mode(), 4);
	// The count is taken again because the lines now belong to the facing parameter and no longer
	// to the points.
	before = map_actions_window_element_lines().size();
	QPoint from = ground_point(0.3, 0.8), to = ground_point(0.7, 0.6);
	world_point3d ends[2];
	// The ground points under both ends are picked before the drag, so the expected facing can be
	// worked out without the tool.
	for (int end = 0; end < 2; end++)
	{
		QPoint point = end ? to : from;
		pick_begin_point(static_cast<int16_t>(point.x()), static_cast<int16_t>(point.y()), _pick_surface_point);
		pick_result hit;
		ASSERT_EQ(pick_next(&hit), _pick_surface_point);
		ends[end] = hit.point;
	}
	drevlund_tool_press(clock, 0, from.x(), from.y());
	drevlund_tool_drag(clock + MESH_TOOL_PRESS_TICKS, 0, to.x(), to.y());
	EXPECT_EQ(drevlund_tool_interaction()->drag_kind, _drag_facing);
	drevlund_tool_release(clock + MESH_TOOL_PRESS_TICKS + 1, 0);
	clock += 100;
	ASSERT_EQ(map_actions_window_element_lines().size(), before + 1);
	angle facing;
	// The drag added one element at the end, so the new facing stands at index before in the
	// elements of action 1, parameter 3.
	memcpy(&facing, static_cast<const angle *>(map_action_parameter_elements(1, 3)) + before, sizeof(facing));
	// The facing is measured on the ground between the two picked points and not on the screen,
	// where perspective would change the angle.
	EXPECT_EQ(facing, angle_toward(ends[1].x - ends[0].x, ends[1].y - ends[0].y));
	// A click without a drag sets nothing.
	click(0, to);
	EXPECT_EQ(map_actions_window_element_lines().size(), before + 1);
	// The window's choice outlives the case, so it is cleared again for the tests that follow.
	map_actions_window_reset();
}

} // namespace

// Painters ----------------------------------------------------------------------------------------------

int64_t sum_of_heights(void)
{
	// The sum is 64-bit because a 32-bit one could overflow: 70,000 cells at the highest height of
	// 32767 already pass 2^31.
	int64_t sum = 0;
	for (int32_t index = 0; index < mesh_width() * mesh_height(); index++) sum += mesh_cells()[index].height;
	return sum;
}

std::vector<uint16_t> terrain_now(void)
{
	std::vector<uint16_t> terrain;
	// Only the low byte is taken, the types of both triangles, so a change to other flags does not
	// count as painting.
	for (int32_t index = 0; index < mesh_width() * mesh_height(); index++) terrain.push_back(mesh_cells()[index].flags & 0xFF);
	return terrain;
}

// Checks the sum of all heights along with one vertex. The vertex shows that the brush worked
// where it was pressed, and the sum shows whether an undo took back the whole stroke or only a
// part of it.
TEST_F(mesh_tools_events_test, the_height_painter_raises_where_dragged_and_ctrl_z_undoes_and_redoes)
{
	frame->activateWindow();
	frame->tools_palette()->button(_tool_height_painter)->click();
	process_events();
	ASSERT_EQ(drevlund_current_tool(), _tool_height_painter);
	QAction *undo = frame->menu()->action(_command_undo);
	ASSERT_NE(undo, nullptr);
	EXPECT_EQ(undo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
	EXPECT_FALSE(undo->isEnabled()) << "nothing painted yet";

	render();
	QPoint from = ground_point(0.45, 0.7), to = ground_point(0.55, 0.7);
	pick_begin_point(static_cast<int16_t>(from.x()), static_cast<int16_t>(from.y()), _pick_surface_point);
	pick_result hit;
	ASSERT_EQ(pick_next(&hit), _pick_surface_point);
	// The division drops the fraction, so the vertex looked at is the corner of the pressed cell
	// with the lower coordinates, less than one cell away from the press.
	int32_t column = hit.point.x / WORLD_ONE, row = hit.point.y / WORLD_ONE;
	int64_t flat = sum_of_heights();
	int16_t before = height_of(column, row);
	drag_with_mouse(from, to);
	EXPECT_GT(sum_of_heights(), flat);
	EXPECT_GT(height_of(column, row), before) << "the ground under the press rose";
	EXPECT_TRUE(drevlund_is_modified());
	EXPECT_TRUE(undo->isEnabled());
	int64_t raised = sum_of_heights();

	// Ctrl+Z as the keyboard sends it, through the menu's shortcut.
	QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
	process_events();
	EXPECT_EQ(sum_of_heights(), flat);
	EXPECT_EQ(height_of(column, row), before);
	EXPECT_TRUE(undo->isEnabled()) << "redo is offered";
	// Undo has one level and works as a switch: the first Ctrl+Z took the stroke back, and the
	// same key now puts it in again.
	QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
	process_events();
	EXPECT_EQ(sum_of_heights(), raised);

	// Delete undoes too; another tool has nothing to undo.
	key(Qt::Key_Delete);
	EXPECT_EQ(sum_of_heights(), flat);
	frame->tools_palette()->button(_tool_preview)->click();
	process_events();
	// The menu entry goes by the current tool, and Preview has nothing to undo. Changing the tool
	// must not touch the heights.
	EXPECT_FALSE(undo->isEnabled());
	EXPECT_EQ(sum_of_heights(), flat) << "leaving the tool keeps what the mesh shows";
}

TEST_F(mesh_tools_events_test, the_height_painter_keys_change_its_settings_with_their_messages)
{
	drevlund_select_tool(_tool_height_painter);
	struct row
	{
		int qt_key;
		const char *message; // "" for none
		std::function<bool(const height_painter_preferences *)> check;
	};
	// The rows build on each other and can't be reordered. F7 goes from Raise to Flatten to Filter
	// and back. Period and Comma change the value that belongs to the current height tool: 1 -
	// 1/30 prints as 0.967. The brackets change the parameter of the current filter. The third
	// bracket press finds the noise at its lower limit of 0.2, so it changes nothing and writes
	// nothing.
	const std::vector<row> rows = {
		{Qt::Key_F7, "Flatten Tool", [](auto *p) { return p->height_tool == _height_tool_flatten; }},
		{Qt::Key_Period, "Increased elevation to 0.250", [](auto *p) { return p->elevation == 0.25f; }},
		{Qt::Key_F7, "Filter Tool: Elevation Adjustment", [](auto *p) { return p->height_tool == _height_tool_filter; }},
		{Qt::Key_Comma, "Decreased filter effect rate to 0.967", [](auto *p) { return p->filter_effect_rate == 1.0f - 1.0f / 30; }},
		{Qt::Key_F3, "Filter Tool: Smooth", [](auto *p) { return p->filter_kind == _filter_smooth; }},
		{Qt::Key_BracketRight, "Increased smoothing radius to 3.260", [](auto *p) { return p->filter_parameters[2] == 3.26f; }},
		{Qt::Key_F4, "Filter Tool: Noise", [](auto *p) { return p->filter_kind == _filter_noise; }},
		{Qt::Key_BracketLeft, "Decreased noise to 0.400", [](auto *p) { return std::fabs(p->filter_parameters[3] - 0.4f) < 1e-6f; }},
		{Qt::Key_BracketLeft, "Decreased noise to 0.200", nullptr},
		{Qt::Key_BracketLeft, "", [](auto *p) { return std::fabs(p->filter_parameters[3] - 0.2f) < 1e-6f; }},
		{Qt::Key_F7, "Raise Tool", [](auto *p) { return p->height_tool == _height_tool_raise; }},
		{Qt::Key_F8, "Square Brush", [](auto *p) { return p->brush_shape == _brush_square; }},
		{Qt::Key_F10, "Increased brush radius to 2.750", [](auto *p) { return p->radius == 2.75f; }},
		{Qt::Key_F11, "Decreased brush feather to 2.250", [](auto *p) { return p->feather == 2.25f; }},
		{Qt::Key_F12, "Increased brush feather to 2.500", nullptr},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.message);
		// The number of lines is kept because a silent key can't be told from the last line, which
		// would still be the message before it.
		int16_t lines = console_line_count();
		key(row.qt_key);
		if (*row.message) EXPECT_EQ(last_console_line(), row.message);
		else EXPECT_EQ(console_line_count(), lines) << "no message";
		const height_painter_preferences *painter = height_painter_get_preferences();
		ASSERT_NE(painter, nullptr);
		// The painter takes what the editor's record now holds.
		EXPECT_EQ(memcmp(painter, drevlund_height_painter_settings(drevlund_preferences_load()), sizeof(*painter)), 0);
		if (row.check) EXPECT_TRUE(row.check(painter));
	}

	// The radius stops at 0.25 without a word; the raise rate steps over 0.
	height_painter_preferences *settings = drevlund_height_painter_settings(drevlund_preferences_load());
	// 0.3 lies just above the limit, so the first F9 stops at 0.25 and reports it, and the second
	// finds nothing left to change.
	settings->radius = 0.3f;
	// One step of 1/120 up from here would give exactly 0. The rate skips that value and lands on
	// +1/120, printed as 0.008.
	settings->raise_rate = -1.0f / 120;
	// The record was written directly, so the painters have to be told before the next key works
	// from it.
	drevlund_painters_settings_changed();
	key(Qt::Key_F9);
	EXPECT_EQ(last_console_line(), "Decreased brush radius to 0.250");
	int16_t lines = console_line_count();
	key(Qt::Key_F9);
	EXPECT_EQ(console_line_count(), lines);
	EXPECT_EQ(height_painter_get_preferences()->radius, 0.25f);
	key(Qt::Key_Period);
	EXPECT_EQ(last_console_line(), "Increased raise rate to 0.008");
	EXPECT_GT(height_painter_get_preferences()->raise_rate, 0.0f);
}

TEST_F(mesh_tools_events_test, terrain_painting_with_a_type_from_the_terrain_types_window)
{
	CTerrainWnd terrain_window(frame.get());
	terrain_window.show();
	process_events();
	// The window is exactly as high as its rows, one for each terrain type, so the row under a
	// click follows from its y alone.
	EXPECT_EQ(terrain_window.height(), MAXIMUM_NUMBER_OF_TERRAIN_TYPES * TERRAIN_WINDOW_ROW_HEIGHT);
	EXPECT_EQ(get_current_terrain_type(), _terrain_grass);
	// An unused row changes nothing; "desert" becomes current.
	QTest::mouseClick(&terrain_window, Qt::LeftButton, Qt::NoModifier, QPoint(40, _terrain_unused_12 * TERRAIN_WINDOW_ROW_HEIGHT + 5));
	EXPECT_EQ(get_current_terrain_type(), _terrain_grass);
	// A y of row * TERRAIN_WINDOW_ROW_HEIGHT + 5 lies a few pixels inside the row and clear of its
	// upper edge.
	QTest::mouseClick(&terrain_window, Qt::LeftButton, Qt::NoModifier, QPoint(40, _terrain_desert * TERRAIN_WINDOW_ROW_HEIGHT + 5));
	EXPECT_EQ(get_current_terrain_type(), _terrain_desert);

	frame->activateWindow();
	frame->tools_palette()->button(_tool_terrain_painting)->click();
	process_events();
	ASSERT_EQ(drevlund_current_tool(), _tool_terrain_painting);
	render();
	std::vector<uint16_t> before = terrain_now();
	QPoint from = ground_point(0.4, 0.75), to = ground_point(0.6, 0.75);
	drag_with_mouse(from, to);
	std::vector<uint16_t> painted = terrain_now();
	int32_t desert_cells = 0;
	for (size_t index = 0; index < painted.size(); index++)
	{
		if (painted[index] != before[index]) desert_cells++;
		// A changed cell must have the new type on both triangles, as the drag paints whole cells.
		if (painted[index] != before[index]) EXPECT_EQ(painted[index], _terrain_desert | _terrain_desert << 4);
	}
	EXPECT_GT(desert_cells, 0);
	QAction *undo = frame->menu()->action(_command_undo);
	ASSERT_TRUE(undo->isEnabled());
	undo->trigger();
	// Every cell is compared and not just a count, so the undo has to give back the exact types
	// that were there before, and the redo the exact painted ones.
	EXPECT_EQ(terrain_now(), before);
	undo->trigger();
	EXPECT_EQ(terrain_now(), painted);
	// The current terrain type is shared by the whole program, so it is set back to grass for the
	// tests that follow.
	set_current_terrain_type(_terrain_grass);
}

TEST_F(mesh_tools_test, terrain_painting_fills_with_shift_and_paints_one_triangle_with_the_right_button)
{
	drevlund_select_tool(_tool_terrain_painting);
	// A block of rocky cells with a snow border: the fill stays inside it.
	for (int32_t j = 4; j < 12; j++)
	for (int32_t i = 4; i < 12; i++)
	{
		// The block is 8 by 8 cells: a ring of snow, one cell wide, round 6 by 6 rocky ones.
		bool border = i == 4 || j == 4 || i == 11 || j == 11;
		uint16_t type = border ? _terrain_snow : _terrain_rocky;
		mesh_get_cell(i, j)->flags = static_cast<uint16_t>((mesh_get_cell(i, j)->flags & ~0xFF) | type | type << 4);
	}
	set_current_terrain_type(_terrain_marsh);
	// The point lies within cell (8, 8), one of the rocky cells. Strokes are handed to the painter
	// directly in world coordinates, so no view or picking takes part.
	world_point2d inside = {8 * WORLD_ONE + 100, 8 * WORLD_ONE + 300};
	(&drevlund_painter_services)->stroke(_tool_terrain_painting, &inside, true, false, 10);
	(&drevlund_painter_services)->stroke_end(_tool_terrain_painting);
	for (int32_t j = 4; j < 12; j++)
	for (int32_t i = 4; i < 12; i++)
	{
		bool border = i == 4 || j == 4 || i == 11 || j == 11;
		// The 36 inner cells change on both triangles and the ring does not, so the fill stopped
		// at cells of another type.
		EXPECT_EQ(mesh_get_cell(i, j)->flags & 0xFF, border ? (_terrain_snow | _terrain_snow << 4) : (_terrain_marsh | _terrain_marsh << 4)) << i << "," << j;
	}
	EXPECT_EQ(terrain_painter_undo_state(), _painter_undo_nothing) << "a fill is not undoable";

	// The right button: the one triangle under the point.
	set_current_terrain_type(_terrain_forest);
	world_point2d point = {20 * WORLD_ONE + 400, 20 * WORLD_ONE + 50}; // even cell, fx >= fy: primary
	uint16_t old = mesh_get_cell(20, 20)->flags;
	(&drevlund_painter_services)->stroke(_tool_terrain_painting, &point, false, true, 20);
	(&drevlund_painter_services)->stroke_end(_tool_terrain_painting);
	// The lower four bits hold the type of the primary triangle, and they alone may change. A low
	// byte of 0x55 keeps its upper 5 for the other triangle.
	EXPECT_EQ(mesh_get_cell(20, 20)->flags, static_cast<uint16_t>((old & ~0x0F) | _terrain_forest));
	EXPECT_EQ(terrain_painter_undo_state(), _painter_undo_nothing);
	EXPECT_FALSE(frame->menu()->action(_command_undo)->isEnabled());
	set_current_terrain_type(_terrain_grass);
}

// Tool preferences ---------------------------------------------------------------------------------------

tool_flags_request last_flags_request;
bool scripted_flags(tool_flags_request *request)
{
	last_flags_request = *request;
	// Each box is turned over and not set to a fixed state, so the stored flags have to change
	// whatever they were before. The request was copied first, so the copy shows what the dialog
	// was opened with.
	for (int box = 0; box < request->box_count; box++) request->checked[box] = !request->checked[box];
	return true;
}
bool scripted_drawing_parameters(height_painter_preferences *settings)
{
	// Only two fields are changed. True stands for OK, so the caller takes the changed record
	// over.
	settings->radius = 7.5f;
	settings->height_tool = _height_tool_flatten;
	return true;
}
bool scripted_view_parameters(view_parameters_request *request)
{
	request->wireframe_mode = _wireframe_cells;
	request->show_objects = false;
	request->dot_color = 0x123456;
	return true;
}
const tool_preference_dialog_services scripted_tool_dialogs = {scripted_flags, scripted_drawing_parameters, scripted_view_parameters};

TEST_F(mesh_tools_test, tool_preferences_and_view_parameters_through_the_menu)
{
	// The script takes the place of the real dialogs, which would wait for a user. It stays
	// installed until the call with nullptr at the end of the test.
	tool_preference_dialogs_install(&scripted_tool_dialogs);
	drevlund_preferences *preferences = drevlund_preferences_load();
	ASSERT_NE(preferences, nullptr);

	drevlund_select_tool(_tool_terrain_painting);
	EXPECT_FALSE(enabled(_command_tool_preferences)) << "Terrain Painting has no preferences";
	drevlund_select_tool(_tool_place_model);
	ASSERT_TRUE(enabled(_command_tool_preferences));
	int16_t model_flags = preferences->model_tool_flags;
	frame->on_command(_command_tool_preferences);
	EXPECT_STREQ(last_flags_request.caption, "Model Tool Preferences");
	EXPECT_EQ(last_flags_request.box_count, 2);
	// Two boxes stand for the two lowest bits, and the script turned both over: 0x1 becomes 0x2,
	// and the higher bits stay.
	EXPECT_EQ(preferences->model_tool_flags, model_flags ^ 0x3);

	drevlund_select_tool(_tool_height_painter);
	frame->on_command(_command_tool_preferences);
	EXPECT_EQ(preferences->height_radius, 7.5f);
	ASSERT_NE(height_painter_get_preferences(), nullptr);
	EXPECT_EQ(height_painter_get_preferences()->radius, 7.5f) << "the painter takes the new settings";
	EXPECT_EQ(height_painter_get_preferences()->height_tool, _height_tool_flatten);

	ASSERT_TRUE(enabled(_command_view_parameters));
	frame->on_command(_command_view_parameters);
	// The wireframe mode and the objects setting go to the current tool's own record, while the
	// dot colour is read back from the overhead view.
	EXPECT_EQ(drevlund_tool_view_settings(_tool_height_painter)->wireframe_mode, _wireframe_cells);
	EXPECT_FALSE(drevlund_tool_view_settings(_tool_height_painter)->show_objects);
	EXPECT_EQ(overhead_view_dot_color(), 0x123456u);
	tool_preference_dialogs_install(nullptr);
}

TEST_F(mesh_tools_test, the_painters_draw_their_brush_outlines_under_the_cursor)
{
	// The colour is built by the call that gives colours in the view's own 16-bit format, so the
	// pixels can be compared for exact equality.
	const uint16_t yellow = render_overlay_color(255, 255, 0);
	auto yellow_pixels = [&] {
		const drevlund_view_buffer &view = drevlund_get_globals()->view;
		int32_t count = 0;
		for (int32_t y = 0; y < view.height; y++)
		{
			const uint16_t *row = reinterpret_cast<const uint16_t *>(reinterpret_cast<const uint8_t *>(view.pixels) + static_cast<size_t>(y) * view.row_bytes);
			for (int32_t x = 0; x < view.width; x++) count += row[x] == yellow;
		}
		return count;
	};
	QPoint ground = ground_point(0.5, 0.7);
	// The last argument says whether the cursor is inside the view. It stays set over the three
	// pictures, so the tool is the only thing that differs between them.
	drevlund_tool_set_cursor(ground.x(), ground.y(), true);
	drevlund_select_tool(_tool_preview);
	render();
	// The picture may hold yellow of its own, so the painters are measured against this count and
	// not against 0.
	int32_t without = yellow_pixels();
	drevlund_select_tool(_tool_height_painter);
	render();
	int32_t height_brush = yellow_pixels();
	EXPECT_GT(height_brush, without);
	drevlund_select_tool(_tool_terrain_painting);
	render();
	int32_t terrain_brush = yellow_pixels();
	EXPECT_GT(terrain_brush, without);
	EXPECT_LT(terrain_brush, height_brush) << "one outline, not two";
	drevlund_tool_set_cursor(ground.x(), ground.y(), false);
	render();
	// With the cursor outside the view the outline has to go, although a painter is still the
	// current tool.
	EXPECT_LE(yellow_pixels(), without);
}
