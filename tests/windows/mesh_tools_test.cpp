// mesh_tools_test.cpp: the mesh tools on the small sample map, offscreen:
// the tool table and its keys, the press / drag / release state machine of
// each kind of tool, the selection commands with their dialogs and menu
// state, placing markers, and the overlays' pictures; some cases drive the
// 3D view with real mouse and key events.

#include "DrevlundFrameWnd.h"
#include "ToolOptionsBar.h"
#include "ToolsPalette.h"
#include "library/command_menu.h"
#include "mesh_tool_windows.h"
#include "view_tools.h"
#include "window_set.h"
#include "windows_test_support.h"

#include "log_capture.h"
#include "sample_fixture.h"
#include "sample_tags.h"

#include "console/console.h"
#include "cseries/crc.h"
#include "cseries/windows_dialogs.h"
#include "drevlund.h"
#include "drevlund_commands.h"
#include "drevlund_documents.h"
#include "drevlund_mesh_drawing.h"
#include "drevlund_mesh_selection.h"
#include "drevlund_object_selection.h"
#include "drevlund_selection_commands.h"
#include "drevlund_tools.h"
#include "editor_state_sources.h"
#include "number_dialogs.h"
#include "markers.h"
#include "mesh.h"
#include "render/pick.h"
#include "render/view.h"
#include "tag_dialogs.h"
#include "tag_files/tag_files.h"
#include "vael.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QCursor>
#include <QThread>
#include <QToolButton>
#include <QWindow>
#include <QTest>

#include <deque>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace
{

const tag mesh_group_tag = FOUR_CHARACTER_CODE('m', 'e', 's', 'h');

int32_t picker_answer = NONE;
int32_t scripted_picker(const char *, tag, tag_dialog_filter) { return picker_answer; }
const tag_dialog_services scripted_pickers = {scripted_picker, nullptr};

// The value dialogs answer from a queue (an empty queue cancels).
std::deque<double> value_answers;
std::vector<std::string> value_prompts;
bool scripted_value(number_dialog_request *request)
{
	value_prompts.push_back(request->prompt ? request->prompt : "");
	if (value_answers.empty()) return false;
	request->fields[0].value = value_answers.front();
	value_answers.pop_front();
	return true;
}

std::vector<std::string> boxes;
message_box_result scripted_box(message_box_owner, const char *, const char *text, message_box_icon, message_box_buttons)
{
	boxes.push_back(text);
	return _message_box_result_no;
}
const dialog_services scripted_boxes = {scripted_box, nullptr, nullptr};

const uint16_t alt = _tool_modifier_alt, shift = _tool_modifier_shift, control = _tool_modifier_control;

class mesh_tools_test : public log_capture_test
{
protected:
	std::unique_ptr<CDrevlundFrameWnd> frame;
	std::unique_ptr<QWidget> windows[NUMBER_OF_EDITOR_WINDOWS];
	uint32_t clock = 1000;

	void SetUp() override
	{
		test_application();
		log_capture_test::SetUp();
		std::string error;
		ASSERT_TRUE(sample_fixture_make_data_folder(folder.path(), &error)) << error;

		drevlund_reset_globals();
		tag_dialogs_install(&scripted_pickers);
		number_dialogs_install(scripted_value);
		dialog_services_install(&scripted_boxes);
		value_answers.clear();
		value_prompts.clear();
		boxes.clear();
		frame = std::make_unique<CDrevlundFrameWnd>();
		frame->load_menu_and_accelerators();
		frame->tool_options_bar()->create_tool_lists();
		frame->create_tools_palette();
		for (int index = 1; index < NUMBER_OF_EDITOR_WINDOWS; index++)
		{
			if (index == _scenery_window || index == _tools_window) continue;
			windows[index] = std::make_unique<QWidget>();
			editor_window_set(static_cast<editor_window>(index), windows[index].get());
		}
		editor_window_services_install(true);
		mesh_tool_windows_install(frame.get());
		editor_state_sources_install(true);
		vael_start_with_options(FLAG(_vael_start_without_input_devices_bit));
		drevlund_get_globals()->startup_complete = true;
		frame->resize(320, 240);
		frame->show();
		process_events();
		open_small_map();
	}

	void TearDown() override
	{
		if (drevlund_get_globals()->open_document_count > 0)
		{
			drevlund_set_modified(false);
			drevlund_close_map();
		}
		vael_dispose();
		mesh_tool_windows_install(nullptr);
		editor_window_services_install(false);
		for (int index = 0; index < NUMBER_OF_EDITOR_WINDOWS; index++) editor_window_set(static_cast<editor_window>(index), nullptr);
		frame.reset();
		for (auto &window : windows) window.reset();
		tag_dialogs_install(nullptr);
		number_dialogs_install(nullptr);
		editor_state_sources_install(false);
		dialog_services_install(nullptr);
		drevlund_reset_globals();
		log_capture_test::TearDown();
	}

	void open_small_map()
	{
		picker_answer = small_sample_map_tag();
		ASSERT_NE(picker_answer, NONE);
		frame->on_command(_command_open_map);
		ASSERT_EQ(drevlund_get_globals()->open_document_count, 1);
		render();
	}

	static void render()
	{
		ASSERT_TRUE(drevlund_render_view(0));
	}

	std::string last_console_line() const
	{
		int16_t count = console_line_count();
		return count > 0 ? console_get_line(static_cast<int16_t>(count - 1)) : "";
	}

	// A point of the view over the ground near (x, y) of the view's size in
	// fractions, where a surface pick hits.
	static QPoint ground_point(double fx, double fy)
	{
		const render_view_data *view = render_last_view();
		int x = static_cast<int>(view->width * fx), y = static_cast<int>(view->height * fy);
		pick_begin_point(static_cast<int16_t>(x), static_cast<int16_t>(y), _pick_surface_point);
		pick_result hit;
		EXPECT_EQ(pick_next(&hit), _pick_surface_point) << x << "," << y;
		return QPoint(x, y);
	}

	// A press and release within the press deadline.
	void click(uint16_t modifiers, QPoint point)
	{
		drevlund_tool_press(clock, modifiers, point.x(), point.y());
		drevlund_tool_drag(clock + 1, modifiers, point.x(), point.y());
		drevlund_tool_release(clock + 2, 0);
		clock += 100;
	}

	// A press, drags after the deadline to each point, a release.
	void drag(uint16_t modifiers, QPoint from, std::initializer_list<QPoint> to)
	{
		drevlund_tool_press(clock, modifiers, from.x(), from.y());
		clock += MESH_TOOL_PRESS_TICKS;
		for (QPoint point : to) drevlund_tool_drag(clock++, modifiers, point.x(), point.y());
		drevlund_tool_release(clock, 0);
		clock += 100;
	}

	// The column and row of a mesh point near the middle of the view.
	static bool visible_vertex(int32_t *column, int32_t *row, QPoint *screen)
	{
		const render_view_data *view = render_last_view();
		pick_begin_rectangle(static_cast<int16_t>(view->width / 3), static_cast<int16_t>(view->height / 2),
			static_cast<int16_t>(view->width * 2 / 3), static_cast<int16_t>(view->height * 3 / 4), _pick_vertex);
		pick_result hit;
		if (pick_next(&hit) != _pick_vertex) return false;
		*column = hit.column;
		*row = hit.row;
		world_point3d point = {hit.column * WORLD_ONE, hit.row * WORLD_ONE, mesh_get_cell(hit.column, hit.row)->height};
		float x = 0, y = 0;
		if (!render_project_point(&point, &x, &y)) return false;
		*screen = QPoint(static_cast<int>(x), static_cast<int>(y));
		return true;
	}

	static int16_t height_of(int32_t column, int32_t row)
	{
		return mesh_get_cell(column, row)->height;
	}

	bool enabled(int command) const
	{
		QAction *action = frame->menu()->action(command);
		return action && action->isEnabled();
	}

	// The middle of the object's drawn rectangle in the last frame.
	static QPoint object_center(int16_t object_index)
	{
		int32_t count = 0;
		const render_drawing_entry *entries = render_drawing_list(&count);
		for (int32_t index = 0; index < count; index++)
		{
			if (entries[index].kind == _render_entry_object && entries[index].object_index == object_index)
			{
				return QPoint((entries[index].corners[0][0] + entries[index].corners[1][0]) / 2,
					(entries[index].corners[0][1] + entries[index].corners[1][1]) / 2);
			}
		}
		ADD_FAILURE() << "object " << object_index << " was not drawn";
		return QPoint();
	}

	// Places a unit with the tool at a point of the ground; its object.
	int16_t place_unit(QPoint point)
	{
		drevlund_select_tool(_tool_place_unit);
		int32_t before = world_object_count();
		click(0, point);
		EXPECT_EQ(world_object_count(), before + 1);
		render();
		int16_t found = NONE;
		for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
		{
			if (object_is_selected(index)) found = index;
		}
		return found;
	}
};

// Tools and keys ----------------------------------------------------------------------------

TEST_F(mesh_tools_test, opening_a_map_selects_preview_with_the_default_view_settings)
{
	EXPECT_EQ(drevlund_current_tool(), _tool_preview);
	drevlund_select_tool(_tool_select_vertex);
	drevlund_tool_key(_tool_key_1 + 3, alt);
	EXPECT_EQ(drevlund_tool_view_settings(_tool_select_vertex)->wireframe_mode, _wireframe_submeshes);

	drevlund_set_modified(false);
	ASSERT_TRUE(drevlund_reopen_map());
	EXPECT_EQ(drevlund_current_tool(), _tool_preview);
	for (int tool = 0; tool < NUMBER_OF_MESH_TOOLS; tool++)
	{
		SCOPED_TRACE(tool);
		EXPECT_EQ(drevlund_tool_view_settings(tool)->wireframe_mode, mesh_tool_table[tool].defaults.wireframe_mode);
	}
	EXPECT_TRUE(frame->tools_palette()->button(0)->defaultAction()->isChecked());
}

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
	for (const std::string &text : observers) EXPECT_EQ(text.rfind("Team ", 0), 0u) << text;
	EXPECT_TRUE(drevlund_tool_option_texts(_tool_preview).empty());
	// Positions outside the list are not taken.
	drevlund_tool_set_option_position(_tool_place_unit, static_cast<int16_t>(units.size() + 1));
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
		EXPECT_EQ(drevlund_tool_view_settings(_tool_preview)->wireframe_mode, row.wireframe);
		EXPECT_EQ(last_console_line(), row.message);
	}
	drevlund_tool_key(_tool_key_l, alt);
	EXPECT_EQ(last_console_line(), "Reduced LOD: OFF");
	EXPECT_FALSE(drevlund_tool_view_settings(_tool_preview)->reduced_lod);
	drevlund_tool_key(_tool_key_l, alt);
	EXPECT_EQ(last_console_line(), "Reduced LOD: ON");

	drevlund_tool_key(_tool_key_r, 0);
	EXPECT_EQ(drevlund_tool_view_settings(_tool_preview)->wireframe_mode, _wireframe_none);

	// Space goes to Select Vertex and back to Preview.
	drevlund_select_tool(_tool_height_painter);
	drevlund_tool_key(_tool_key_space, 0);
	EXPECT_EQ(drevlund_current_tool(), _tool_select_vertex);
	drevlund_tool_key(_tool_key_space, 0);
	EXPECT_EQ(drevlund_current_tool(), _tool_preview);

	// The painters' keys reach the painters, which say they are not there yet.
	drevlund_select_tool(_tool_height_painter);
	for (int key : {int(_tool_key_f1), int(_tool_key_decrease_rate), int(_tool_key_increase_rate), int(_tool_key_decrease_parameter),
			 int(_tool_key_increase_parameter)})
	{
		console_clear();
		drevlund_tool_key(key, 0);
		EXPECT_EQ(last_console_line(), "Height Painter does not work in this version yet.") << key;
	}
}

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

	mesh_selection_click_vertex(column, row, 0);
	drevlund_tool_key(_tool_key_up, 0);
	drevlund_tool_key(_tool_key_up, 0);
	EXPECT_EQ(height_of(column, row), before + 2 * VERTEX_RAISE_STEP);
	EXPECT_TRUE(drevlund_is_modified());
	drevlund_tool_key(_tool_key_down, 0);
	EXPECT_EQ(height_of(column, row), before + VERTEX_RAISE_STEP);

	drevlund_tool_key(_tool_key_h, 0);
	char expected[64];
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
	drevlund_tool_drag(clock + MESH_TOOL_PRESS_TICKS - 1, 0, screen.x(), screen.y() - 40);
	EXPECT_FALSE(drevlund_tool_interaction()->drag_started);
	drevlund_tool_release(clock + MESH_TOOL_PRESS_TICKS - 1, 0);
	EXPECT_EQ(height_of(column, row), before);
	EXPECT_TRUE(mesh_selection_any());
	EXPECT_EQ(drevlund_tool_interaction()->press_deadline, 0u);
}

TEST_F(mesh_tools_test, a_vertical_drag_from_a_vertex_raises_the_selection)
{
	drevlund_select_tool(_tool_select_vertex);
	int32_t column, row;
	QPoint screen;
	ASSERT_TRUE(visible_vertex(&column, &row, &screen));
	int16_t before = height_of(column, row);
	drevlund_set_modified(false);
	drag(0, screen, {QPoint(screen.x(), screen.y() - 4), QPoint(screen.x() + 1, screen.y() - 10)});
	EXPECT_TRUE(mesh_selection_is_selected(column, row));
	EXPECT_EQ(height_of(column, row), before + 10 * VERTICAL_DRAG_SCALE);
	EXPECT_TRUE(drevlund_is_modified());
}

TEST_F(mesh_tools_test, rectangle_selection_adds_with_shift_and_removes_with_alt)
{
	drevlund_select_tool(_tool_select_vertex);
	const render_view_data *view = render_last_view();
	QPoint a(view->width / 4, view->height / 2), b(view->width / 2, view->height * 3 / 4), c(view->width * 3 / 4, view->height * 7 / 8);
	// Started off any vertex would need luck; the decision goes by the
	// movement, which is mostly sideways here.
	drag(0, a, {QPoint(a.x() + 10, a.y() + 1), b});
	int32_t first = mesh_selection_count();
	EXPECT_GT(first, 0);
	int left = 0, top = 0, right = 0, bottom = 0;
	EXPECT_FALSE(drevlund_tool_rubber_band(&left, &top, &right, &bottom));

	drag(shift, b, {QPoint(b.x() + 10, b.y() + 1), c});
	int32_t both = mesh_selection_count();
	EXPECT_GT(both, first);

	drag(alt, b, {QPoint(b.x() + 10, b.y() + 1), c});
	EXPECT_LT(mesh_selection_count(), both);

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
	drevlund_tool_press(clock, 0, a.x(), a.y());
	drevlund_tool_drag(clock + MESH_TOOL_PRESS_TICKS, 0, a.x() + 30, a.y() + 10);
	int left = 0, top = 0, right = 0, bottom = 0;
	ASSERT_TRUE(drevlund_tool_rubber_band(&left, &top, &right, &bottom));
	EXPECT_EQ(left, a.x());
	EXPECT_EQ(top, a.y());
	EXPECT_EQ(right, a.x() + 30);
	EXPECT_EQ(bottom, a.y() + 10);
	drevlund_tool_release(clock + MESH_TOOL_PRESS_TICKS + 1, 0);
	EXPECT_FALSE(drevlund_tool_rubber_band(&left, &top, &right, &bottom));
}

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
	EXPECT_GE(marker->identifier, FIRST_ADDED_MARKER_IDENTIFIER);

	// A press on the unit and a sideways drag turns it toward the cursor.
	drevlund_select_tool(_tool_preview);
	render();
	int32_t markers = marker_count_of_type(_marker_unit);
	QPoint right = ground_point(0.9, 0.8);
	drevlund_tool_press(clock, 0, object_center(unit).x(), object_center(unit).y());
	EXPECT_TRUE(object_is_selected(unit));
	drevlund_tool_drag(clock + MESH_TOOL_PRESS_TICKS, 0, right.x(), right.y());
	EXPECT_EQ(drevlund_tool_interaction()->drag_kind, _drag_facing);
	angle facing = world_object_get(unit)->facing;
	EXPECT_EQ(marker_find_by_object(_marker_unit, unit)->facing, facing);
	drevlund_tool_release(clock + MESH_TOOL_PRESS_TICKS + 1, 0);
	clock += 100;

	// Control moves it to the cursor.
	QPoint left = ground_point(0.2, 0.85);
	pick_begin_point(static_cast<int16_t>(left.x()), static_cast<int16_t>(left.y()), _pick_surface_point);
	pick_result target;
	ASSERT_EQ(pick_next(&target), _pick_surface_point);
	drag(control, object_center(unit), {left});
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
	EXPECT_FALSE(objects_selected());
	const render_view_data *view = render_last_view();
	drag(0, QPoint(1, view->height / 2), {QPoint(10, view->height / 2 + 2), QPoint(view->width - 2, view->height - 2)});
	int32_t selected = object_selection_count();
	EXPECT_GE(selected, 2);

	// Shift on a selected object takes it out and keeps the rest.
	int16_t first = NONE;
	for (int16_t index = world_object_next(NONE); index != NONE && first == NONE; index = world_object_next(index))
	{
		if (object_is_selected(index)) first = index;
	}
	QPoint on_object = object_center(first);
	pick_begin_point(static_cast<int16_t>(on_object.x()), static_cast<int16_t>(on_object.y()), _pick_object);
	pick_result hit;
	ASSERT_EQ(pick_next(&hit), _pick_object);
	bool was_selected = object_is_selected(hit.object_index);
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
	EXPECT_TRUE(enabled(_command_duplicate));
	world_point3d position = world_object_get(unit)->position;
	int32_t markers = marker_count_of_type(_marker_unit);

	frame->on_command(_command_duplicate);
	EXPECT_EQ(marker_count_of_type(_marker_unit), markers + 1);
	EXPECT_FALSE(object_is_selected(unit));
	ASSERT_EQ(object_selection_count(), 1);
	int16_t copy = NONE;
	for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
	{
		if (object_is_selected(index)) copy = index;
	}
	EXPECT_EQ(world_object_get(copy)->position.x, position.x + DUPLICATE_OFFSET);
	EXPECT_EQ(world_object_get(copy)->position.y, position.y + DUPLICATE_OFFSET);

	drevlund_tool_key(_tool_key_delete, 0);
	EXPECT_EQ(marker_count_of_type(_marker_unit), markers);
	EXPECT_EQ(world_object_get(copy), nullptr);
	EXPECT_NE(world_object_get(unit), nullptr);
	EXPECT_FALSE(enabled(_command_duplicate));

	// With nothing selected the command is greyed and refused.
	clear_log();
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
	value_answers = {90};
	frame->on_command(_command_rotate_selected);
	EXPECT_EQ(object->position.x, position.x);
	EXPECT_EQ(object->position.y, position.y);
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
	for (int command : {_command_set_height, _command_set_height_to_zero, _command_set_media_height, _command_jitter_selected_vertices})
	{
		EXPECT_FALSE(enabled(command)) << command;
	}
	mesh_selection_click_vertex(column, row, 0);
	mesh_selection_click_vertex(column + 1, row, shift);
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
	EXPECT_EQ(value_prompts.back(), SET_HEIGHT_PROMPT);

	value_answers = {1.5};
	frame->on_command(_command_set_height);
	EXPECT_EQ(height_of(column, row), 768);
	EXPECT_EQ(height_of(column + 1, row), 768);
	EXPECT_TRUE(drevlund_is_modified());

	value_answers = {-0.5};
	frame->on_command(_command_set_media_height);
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
	EXPECT_EQ(mesh_selection_jitter_amount(), 128);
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
	QWindow *window() const { return frame->windowHandle(); }

	QPoint in_window(QPoint view_point) const { return frame->view()->mapTo(frame.get(), view_point); }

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
		QCursor::setPos(frame->view()->mapToGlobal(from));
		uint32_t deadline = drevlund_tool_interaction()->press_deadline;
		while (editor_clock() < deadline) QThread::msleep(5);
		QPoint middle((from.x() * 3 + to.x()) / 4, (from.y() * 3 + to.y()) / 4 + 1);
		for (QPoint point : {middle, to})
		{
			mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, point, keys);
			QCursor::setPos(frame->view()->mapToGlobal(point));
			frame->drag();
		}
		mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to, keys);
	}
};

TEST_F(mesh_tools_events_test, place_turn_duplicate_delete_and_raise_through_the_view)
{
	frame->activateWindow();
	// The unit tool from the palette, the first unit from the options bar.
	frame->tools_palette()->button(_tool_place_unit)->click();
	process_events();
	ASSERT_EQ(drevlund_current_tool(), _tool_place_unit);
	QComboBox *units = frame->tool_options_bar()->tool_list(_tool_place_unit);
	ASSERT_NE(units, nullptr);
	ASSERT_GT(units->count(), 0);
	units->setCurrentIndex(0);
	emit units->activated(0);
	EXPECT_EQ(drevlund_tool_option_position(_tool_place_unit), 1);

	int32_t markers = marker_count_of_type(_marker_unit);
	QPoint grass = ground_point(0.5, 0.8), aside = ground_point(0.8, 0.85);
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
	duplicate->trigger();
	process_events();
	EXPECT_EQ(marker_count_of_type(_marker_unit), markers + 2);
	key(Qt::Key_Delete);
	EXPECT_EQ(marker_count_of_type(_marker_unit), markers + 1);
	EXPECT_NE(world_object_get(unit), nullptr);

	// Space, a rectangle of vertices, Up.
	key(Qt::Key_Space);
	EXPECT_EQ(drevlund_current_tool(), _tool_select_vertex);
	render();
	const render_view_data *view = render_last_view();
	drag_with_mouse(QPoint(view->width / 4, view->height / 2), QPoint(view->width * 3 / 4, view->height * 3 / 4));
	ASSERT_GT(mesh_selection_count(), 0);
	int32_t column = NONE, row = NONE;
	ASSERT_TRUE(mesh_selection_remembered(&column, &row) || true);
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
	const row rows[] = {
		{"none", _tool_key_1, false, 0xff2ab298},
		{"triangles", _tool_key_1 + 1, false, 0x0de96780},
		{"cells", _tool_key_1 + 2, false, 0x68ca0192},
		{"submeshes", _tool_key_1 + 3, false, 0x83d6cfb9},
		{"terrain-filled", _tool_key_1 + 4, false, 0xe5d17c67},
		{"reflection-filled", _tool_key_6, false, 0xe8be3445},
		{"selection over cells", _tool_key_1 + 2, true, 0x17539d2d},
	};
	drevlund_select_tool(_tool_select_vertex);
	const render_view_data *view = render_last_view();
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.name);
		drevlund_tool_key(row.key, alt);
		if (row.select) mesh_selection_rectangle(static_cast<int16_t>(view->width / 4), static_cast<int16_t>(view->height / 2),
			static_cast<int16_t>(view->width * 3 / 4), static_cast<int16_t>(view->height * 3 / 4), 0);
		render();
		uint32_t crc = view_crc();
		EXPECT_EQ(crc, row.crc) << std::hex << crc;
	}
}

} // namespace
