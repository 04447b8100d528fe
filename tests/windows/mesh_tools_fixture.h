// mesh_tools_fixture.h: the small sample map open in an offscreen frame
// with the tools installed, scripted dialogs and boxes, and helpers that
// press, drag and place through the tools; shared by the tools' tests.
#pragma once

#include "DrevlundFrameWnd.h"
#include "TerrainWnd.h"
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
#include "drevlund_painters.h"
#include "drevlund_preferences.h"
#include "drevlund_selection_commands.h"
#include "drevlund_tools.h"
#include "map_actions_window.h"
#include "overhead_view.h"
#include "map_actions/map_actions.h"
#include "render/overlay.h"
#include "editor_state_sources.h"
#include "height_painter.h"
#include "terrain_painter.h"
#include "terrain_utils.h"
#include "terrain_window.h"
#include "tool_preference_dialogs.h"
#include "overhead_view.h"
#include "render/overlay.h"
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

#include <cmath>
#include <deque>
#include <functional>
#include <filesystem>
#include <memory>
#include <sys/stat.h>


// The inline variables in this header are one shared object in the whole test program, however
// many test files include it.
inline const tag mesh_group_tag = FOUR_CHARACTER_CODE('m', 'e', 's', 'h');

// What the tag chooser returns; NONE acts as Cancel. Opening the map leaves the map's tag in it,
// so a test that reaches a chooser must set its own answer first.
inline int32_t picker_answer = NONE;
inline int32_t scripted_picker(const char *, tag, tag_dialog_filter) { return picker_answer; }
inline const tag_dialog_services scripted_pickers = {scripted_picker, nullptr};

// The value dialogs answer from a queue (an empty queue cancels).
inline std::deque<double> value_answers;
inline std::vector<std::string> value_prompts;
// The prompt is recorded before the queue is looked at, so a cancelled dialog shows up in
// value_prompts too. Only the first field is answered.
inline bool scripted_value(number_dialog_request *request)
{
	value_prompts.push_back(request->prompt ? request->prompt : "");
	if (value_answers.empty()) return false;
	request->fields[0].value = value_answers.front();
	value_answers.pop_front();
	return true;
}

// The texts of the message boxes in the order they appeared. box_answer stays in force until it is
// changed, so one setting can answer several boxes.
inline std::vector<std::string> boxes;
// The answer the next boxes give.
inline message_box_result box_answer = _message_box_result_no;
inline message_box_result scripted_box(message_box_owner, const char *, const char *text, message_box_icon, message_box_buttons)
{
	boxes.push_back(text);
	return box_answer;
}
inline const dialog_services scripted_boxes = {scripted_box, nullptr, nullptr};

inline const uint16_t alt = _tool_modifier_alt, shift = _tool_modifier_shift, control = _tool_modifier_control;

// The data folder comes from log_capture_test. Gestures and picks work on the last rendered frame,
// so a test that changes the scene should call render() before it picks again.
class mesh_tools_test : public log_capture_test
{
protected:
	std::unique_ptr<CDrevlundFrameWnd> frame;
	// Indexed by editor_window. Slot 0 and the scenery and tools windows stay null here; the
	// others get plain widgets that serve as the editor's windows.
	std::unique_ptr<QWidget> windows[NUMBER_OF_EDITOR_WINDOWS];
	// The time passed to the tool calls. It moves only when click() and drag() advance it, so
	// press deadlines do not depend on the machine's speed.
	uint32_t clock = 1000;

	// The order carries dependencies: the application before any widget, the data folder before
	// the engine starts, the scripted dialogs before the map is opened through one of them, and a
	// shown frame before the first render.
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
		// These variables outlive a test, so leftovers from the previous one are cleared here.
		value_answers.clear();
		value_prompts.clear();
		boxes.clear();
		box_answer = _message_box_result_no;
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
		// The map is closed while the engine, frame and scripted dialogs still exist. The modified
		// flag is dropped first, so closing finds no unsaved changes.
		if (drevlund_get_globals()->open_document_count > 0)
		{
			drevlund_set_modified(false);
			drevlund_close_map();
		}
		vael_dispose();
		mesh_tool_windows_install(nullptr);
		editor_window_services_install(false);
		// The window set holds plain pointers, so they are cleared before the widgets they point
		// to are destroyed.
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
		// The map opens by the real menu command, with the scripted chooser handing it this tag.
		picker_answer = small_sample_map_tag();
		ASSERT_NE(picker_answer, NONE);
		frame->on_command(_command_open_map);
		ASSERT_EQ(drevlund_get_globals()->open_document_count, 1);
		render();
	}

	static void render()
	{
		// ASSERT_TRUE leaves the function with a bare return, so it works only in a function
		// returning void. The helpers below that return a value use EXPECT or ADD_FAILURE.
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
		// The size comes from the last rendered view, so the fractions hold for any frame size. A
		// miss fails the test, but the point is still returned.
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
		// Press, drag and release fall on ticks 0, 1 and 2 without moving. The clock then jumps
		// 100, which keeps the next gesture apart from this one.
		drevlund_tool_press(clock, modifiers, point.x(), point.y());
		drevlund_tool_drag(clock + 1, modifiers, point.x(), point.y());
		drevlund_tool_release(clock + 2, 0);
		clock += 100;
	}

	// A press, drags after the deadline to each point, a release.
	void drag(uint16_t modifiers, QPoint from, std::initializer_list<QPoint> to)
	{
		drevlund_tool_press(clock, modifiers, from.x(), from.y());
		// Skipping the whole press time puts the first drag at the deadline, so the gesture counts
		// as a drag. Each further point comes one tick later, and the release follows the last.
		clock += MESH_TOOL_PRESS_TICKS;
		for (QPoint point : to) drevlund_tool_drag(clock++, modifiers, point.x(), point.y());
		drevlund_tool_release(clock, 0);
		clock += 100;
	}

	// The column and row of a mesh point near the middle of the view.
	static bool visible_vertex(int32_t *column, int32_t *row, QPoint *screen)
	{
		const render_view_data *view = render_last_view();
		// Searches the middle third across and the band from half to three quarters down: in a 300
		// by 200 view, x 100 to 200 and y 100 to 150.
		pick_begin_rectangle(static_cast<int16_t>(view->width / 3), static_cast<int16_t>(view->height / 2),
			static_cast<int16_t>(view->width * 2 / 3), static_cast<int16_t>(view->height * 3 / 4), _pick_vertex);
		pick_result hit;
		if (pick_next(&hit) != _pick_vertex) return false;
		*column = hit.column;
		*row = hit.row;
		world_point3d point = {hit.column * WORLD_ONE, hit.row * WORLD_ONE, mesh_get_cell(hit.column, hit.row)->height};
		float x = 0, y = 0;
		// On this false the column and row are already written but the screen point is not, so
		// callers must check the result before using any of them.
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
		// A command missing from the menu counts as disabled.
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
				// The middle is half the sum of the first two corners: (10, 20) and (30, 60) give
				// (20, 40).
				return QPoint((entries[index].corners[0][0] + entries[index].corners[1][0]) / 2,
					(entries[index].corners[0][1] + entries[index].corners[1][1]) / 2);
			}
		}
		// Marks the test as failed but lets it go on, with the point (0, 0).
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
		// The new unit is recognised by being selected after it is placed. If several objects are
		// selected the last one visited is returned, and if none is, NONE.
		for (int16_t index = world_object_next(NONE); index != NONE; index = world_object_next(index))
		{
			if (object_is_selected(index)) found = index;
		}
		return found;
	}
};

