// The editor's commands on an open sample map, offscreen: every command
// whose work is in the program reaches it (a table of number → observed
// effect) and sets the modified flag; Save greys until the next edit; the
// close button is Exit; and the overhead view: mapping, zoom, click to move
// the camera, rectangle selection of vertices, and its pictures (CRC-32).

#include "DrevlundFrameWnd.h"
#include "OverheadFrameWnd.h"
#include "library/command_menu.h"
#include "window_set.h"
#include "windows_test_support.h"

#include "log_capture.h"
#include "sample_fixture.h"
#include "shadow_editor.h"
#include "sample_tags.h"

#include "cseries/windows_dialogs.h"
#include "drevlund.h"
#include "drevlund_commands.h"
#include "drevlund_connectors.h"
#include "drevlund_documents.h"
#include "markers.h"
#include "mesh.h"
#include "number_dialogs.h"
#include "observer.h"
#include "overhead_view.h"
#include "tag_dialogs.h"
#include "tag_files/tag_files.h"
#include "vael.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace
{

// Sends commands to the editor with a sample map open and checks what they did to the mesh,
// markers, menu and windows, then tests the overhead view with a real COverheadFrameWnd. Message
// boxes, the tag picker, the number dialogs and the overhead view's tool sources are replaced by
// functions that read and write variables in this file, which SetUp resets before each test. The
// table of commands runs one row per test: open the map, queue the dialog answers, dispatch, look
// at the effect, then compare the modified flag with the Save item.
const tag mesh_group_tag = MESH_GROUP_TAG;

std::vector<std::string> boxes;
int32_t picker_answer = NONE;
// What the number dialogs answer: the fields' values, or Cancel when empty.
std::deque<std::vector<double>> dialog_answers;
std::vector<int> dialogs_asked;

// Answers No to every box, so a save question on closing discards the changes and no test needs to
// queue an answer. The text is kept as "caption: text" for the checks.
message_box_result scripted_box(message_box_owner, const char *caption, const char *text, message_box_icon, message_box_buttons)
{
	boxes.push_back(std::string(caption ? caption : "") + ": " + text);
	return _message_box_result_no;
}

int32_t scripted_picker(const char *, tag, tag_dialog_filter)
{
	return picker_answer;
}

// Takes one answer per dialog. Values go into the fields in order, up to the shorter of the two
// lists, and fields beyond the answer keep the values they came with. There are two ways to
// Cancel: no answer queued, or an empty answer, which is still used up so that the table test can
// see the dialog was opened.
bool scripted_numbers(number_dialog_request *request)
{
	dialogs_asked.push_back(request->resource);
	if (dialog_answers.empty()) return false;
	std::vector<double> answer = dialog_answers.front();
	dialog_answers.pop_front();
	if (answer.empty()) return false;
	for (int index = 0; index < request->field_count && index < static_cast<int>(answer.size()); index++) request->fields[index].value = answer[index];
	return true;
}

const dialog_services scripted_boxes = {scripted_box, nullptr, nullptr};
const tag_dialog_services scripted_pickers = {scripted_picker, nullptr};

// The selection as the overhead view reports it.
std::set<std::pair<int32_t, int32_t>> selected_vertices;
// The tool the overhead view is told about. Tests set it directly, without a tool command, so it
// can differ from the tool chosen in the menu.
int tool_now = _tool_preview;
int current_tool() { return tool_now; }
void clear_vertices() { selected_vertices.clear(); }
void select_vertex(int32_t column, int32_t row) { selected_vertices.insert({column, row}); }
// Lets the view's selection calls land in selected_vertices, where a test can count them.
const overhead_tool_sources test_tool_sources = {current_tool, nullptr, clear_vertices, select_vertex};

// Like a user's session with a map, but with a real overhead window where other editor windows are
// plain widgets. The scratch folder and the captured log come from the base class.
class editor_commands_test : public log_capture_test
{
protected:
	std::unique_ptr<CDrevlundFrameWnd> frame;
	std::unique_ptr<COverheadFrameWnd> overhead;
	// The first two slots stay empty, because the screen and overhead windows have their own
	// members above; the loop in SetUp starts at 2 for that reason.
	std::unique_ptr<QWidget> windows[NUMBER_OF_EDITOR_WINDOWS];

	void SetUp() override
	{
		test_application();
		log_capture_test::SetUp();
		std::string error;
		ASSERT_TRUE(sample_fixture_make_data_folder(folder.path(), &error)) << error;

		drevlund_reset_globals();
		boxes.clear();
		dialog_answers.clear();
		dialogs_asked.clear();
		selected_vertices.clear();
		tool_now = _tool_preview;
		dialog_services_install(&scripted_boxes);
		tag_dialogs_install(&scripted_pickers);
		number_dialogs_install(scripted_numbers);
		// Installed before the overhead window is created, so the view has its tool sources from
		// the start.
		overhead_view_install_tool_sources(&test_tool_sources);

		frame = std::make_unique<CDrevlundFrameWnd>();
		frame->load_menu_and_accelerators();
		overhead = std::make_unique<COverheadFrameWnd>(nullptr);
		editor_window_set(_screen_window, frame.get());
		editor_window_set(_overhead_window, overhead.get());
		for (int index = 2; index < NUMBER_OF_EDITOR_WINDOWS; index++)
		{
			windows[index] = std::make_unique<QWidget>();
			editor_window_set(static_cast<editor_window>(index), windows[index].get());
		}
		editor_window_services_install(true);
		frame->show();
		process_events();
		vael_start();
		drevlund_update_menu_state();
	}

	void TearDown() override
	{
		// A modified map needs no queued answer here, since scripted_box says No to the save
		// question.
		if (drevlund_get_globals()->open_document_count > 0) drevlund_close_map();
		vael_dispose();
		editor_window_services_install(false);
		// Empties the slots while the widgets still exist, because they hold plain pointers to
		// objects the fixture is about to destroy.
		for (int index = 0; index < NUMBER_OF_EDITOR_WINDOWS; index++) editor_window_set(static_cast<editor_window>(index), nullptr);
		frame.reset();
		overhead.reset();
		for (auto &window : windows) window.reset();
		overhead_view_install_tool_sources(nullptr);
		number_dialogs_install(nullptr);
		tag_dialogs_install(nullptr);
		dialog_services_install(nullptr);
		drevlund_reset_globals();
		log_capture_test::TearDown();
	}

	// Opens a sample map by name through the real Open command. The assertions leave only this
	// helper, so a failure here does not end the calling test.
	void open_map(const char *name)
	{
		picker_answer = sample_map_tag(name);
		ASSERT_NE(picker_answer, NONE) << name;
		frame->on_command(_command_open_map);
		ASSERT_EQ(drevlund_get_globals()->open_document_count, 1);
	}

	bool enabled(int command) const
	{
		QAction *action = frame->menu()->action(command);
		return action && action->isEnabled();
	}

	bool checked(int command) const
	{
		QAction *action = frame->menu()->action(command);
		return action && action->isChecked();
	}

	// Sends a mouse event straight to the overhead window, with x and y in its own pixels. The
	// call returns after the event is handled, so results can be checked on the next line. Qt
	// reports no changed button for a move, only the buttons held; a release should pass
	// Qt::NoButton as buttons, because the left one is no longer down.
	void mouse(QEvent::Type type, int x, int y, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::LeftButton)
	{
		QPointF point(x, y);
		QMouseEvent event(type, point, overhead->mapToGlobal(point), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
			modifiers);
		QApplication::sendEvent(overhead.get(), &event);
	}
};

// Command → what it does to the small map, seen from outside.
struct command_case
{
	const char *name;
	int command;
	std::vector<std::vector<double>> answers; // of the number dialogs it opens
	// Called after the command has been dispatched, and true when the work is seen. It may
	// dispatch further commands itself, as the edge rise rows do.
	std::function<bool(void)> effect;
	bool sets_modified;
};

// The low byte of the flags of the cell at (0, 0), or 0 when there is no such cell.
int corner_terrain() { return mesh_get_cell(0, 0) ? mesh_get_cell(0, 0)->flags & 0xFF : 0; }

const command_case command_cases[] = {
	{"raise edges", _command_raise_mesh_edges, {}, [] { return mesh_get_cell(0, 5)->height == DEFAULT_EDGE_RISE; }, true},
	{"edit edge rise, then raise", _command_edit_edge_rise, {{2.5}},
		[] {
			// Editing the rise only stores a number; the mesh changes when the edges are raised,
			// so that command follows here.
			drevlund_dispatch(_command_raise_mesh_edges);
			return drevlund_edge_rise() == 1280 && mesh_get_cell(5, 0)->height == 1280;
		},
		true},
	{"impassable edges", _command_make_edges_impassable, {}, [] { return (corner_terrain() & 0xFF) == 0xFF; }, true},
	{"all media heights", _command_set_all_media_heights, {{1.5}}, [] { return mesh_get_cell(7, 9)->media_height == 768; }, true},
	{"shift grid and markers", _command_shift_grid_and_markers, {{-16, 16}},
		[] { return mesh_get_cell(0, 0)->height == 0 && mesh_get_cell(0, 15)->height == 0; }, true},
	{"shift beyond the map", _command_shift_grid_and_markers, {{100, 0}},
		[] { return boxes.size() == 1 && boxes[0].find("couldn't shift the map") != std::string::npos; }, false},
	{"raise edges too high", _command_edit_edge_rise, {{100}},
		[] {
			drevlund_dispatch(_command_raise_mesh_edges);
			// Puts the default rise back before the checks are evaluated, so it happens whatever
			// their outcome.
			drevlund_set_edge_rise(DEFAULT_EDGE_RISE);
			return boxes.size() == 1 && mesh_get_cell(0, 5)->height != DEFAULT_EDGE_RISE;
		},
		false},
	{"LOD grid", _command_compute_lod_grids, {}, [] {
		 int32_t words = 0;
		 // The count is filled in by the call on the left of the &&, so it is read only after that
		 // call has returned data. One word is expected for every four cells.
		 return mesh_lod_data(&words) && words == mesh_width() * mesh_height() / 4;
	 }, true},
	{"mesh parameters", _command_set_mesh_parameters, {{3, 4, 5, 6}},
		[] {
			// Four different numbers are used so that two swapped edges would be noticed.
			const mesh_header *header = mesh_get_header();
			return header->observer_edge_left == 3 && header->observer_edge_right == 4 && header->observer_edge_top == 5 &&
				header->observer_edge_bottom == 6;
		},
		true},
	{"mesh parameters that lock the camera", _command_set_mesh_parameters, {{40, 40, 0, 0}},
		[] { return mesh_get_header()->observer_edge_left != 40 && boxes.size() == 1 && boxes[0].rfind(INVALID_VALUE_CAPTION, 0) == 0; },
		false},
	{"mesh parameters cancelled", _command_set_mesh_parameters, {{}}, [] { return true; }, false},
	{"reset observer", _command_reset_observer, {}, [] { return marker_count_of_type(_marker_observer) >= 1; }, true},
	{"constrained observer", _command_constrained_observer, {}, [] { return !observer_is_constrained(); }, false},
	{"new connector", _command_new_connector, {}, [] { return drevlund_connectors_connecting(); }, false},
	{"remove all connectors", _command_remove_all_connectors, {}, [] { return drevlund_connectors_get()->count == 0; }, true},
	{"mesh limits", _command_mesh_limits, {},
		[] { return boxes.size() == 1 && boxes[0].rfind(std::string(MESH_LIMITS_CAPTION) + ": ambient sound definitions: ", 0) == 0; }, false},
	{"zoom in", _command_zoom_in, {}, [] { return overhead_view_scale() > overhead_view_minimum_scale() * 8.5f; }, false},
	{"zoom out", _command_zoom_out, {}, [] { return overhead_view_scale() < overhead_view_minimum_scale() * 7.5f; }, false},
	{"show the overhead view", _command_show_overhead_view, {}, [] { return editor_window_get(_overhead_window)->isVisible(); }, false},
	{"show the tools palette", _command_show_tools_palette, {}, [] { return editor_window_get(_tools_window)->isVisible(); }, false},
};

// Joins the fixture with a table row as parameter, so each command starts with its own data
// folder, window set and newly opened map.
class command_table_test : public editor_commands_test, public ::testing::WithParamInterface<command_case>
{
};

TEST_P(command_table_test, reaches_its_work)
{
	const command_case &row = GetParam();
	open_map("green hollow");
	EXPECT_FALSE(drevlund_is_modified());
	// Queued only after the map is open, so that nothing during the opening can use up an answer
	// meant for the command.
	for (const auto &answer : row.answers) dialog_answers.push_back(answer);
	boxes.clear();
	EXPECT_TRUE(drevlund_dispatch(row.command));
	// Runs before the modified flag is checked, because some effects dispatch the command that
	// changes the mesh.
	EXPECT_TRUE(row.effect()) << row.name;
	EXPECT_EQ(drevlund_is_modified(), row.sets_modified);
	EXPECT_EQ(enabled(_command_save_map), row.sets_modified);
	// Every queued answer must have been taken, which shows that the expected number dialogs
	// really opened.
	EXPECT_TRUE(dialog_answers.empty());
}

INSTANTIATE_TEST_SUITE_P(commands, command_table_test, ::testing::ValuesIn(command_cases),
	[](const ::testing::TestParamInfo<command_case> &info) {
		std::string name = info.param.name;
		// GoogleTest accepts only letters, digits and underscores in these names, so "raise edges"
		// becomes "raise_edges". A row whose name has other characters, such as a hyphen, needs
		// them replaced here too, and the results must stay unique.
		for (char &c : name) if (c == ' ' || c == ',') c = '_';
		return name;
	});

TEST_F(editor_commands_test, saving_greys_save_until_the_next_edit)
{
	open_map("green hollow");
	frame->on_command(_command_make_edges_impassable);
	EXPECT_TRUE(enabled(_command_save_map));
	frame->on_command(_command_save_map);
	EXPECT_FALSE(enabled(_command_save_map));
	// A different command from the first edit, so Save must come back for any change and not just
	// for a repeat of the same one.
	frame->on_command(_command_raise_mesh_edges);
	EXPECT_TRUE(enabled(_command_save_map));
}

TEST_F(editor_commands_test, the_connector_item_check_follows_two_presses)
{
	open_map("green hollow");
	EXPECT_FALSE(checked(_command_new_connector));
	frame->on_command(_command_new_connector);
	EXPECT_TRUE(checked(_command_new_connector));
	// The second press ends the connector begun by the first, and the check mark goes with it.
	frame->on_command(_command_new_connector);
	EXPECT_FALSE(checked(_command_new_connector));
	// A connector without posts adds nothing.
	EXPECT_FALSE(drevlund_is_modified());
}

TEST_F(editor_commands_test, the_menu_with_and_without_a_map)
{
	EXPECT_TRUE(enabled(_command_open_map));
	EXPECT_FALSE(enabled(_command_mesh_limits));
	// Position 4 is the Mesh entry of the menu bar, greyed as a whole until a map is open.
	EXPECT_FALSE(frame->menu()->top_level_menu(4)->menuAction()->isEnabled());
	open_map("broad river");
	EXPECT_TRUE(frame->menu()->top_level_menu(4)->menuAction()->isEnabled());
	EXPECT_TRUE(enabled(_command_mesh_limits));
	EXPECT_TRUE(checked(_command_constrained_observer));
	EXPECT_FALSE(enabled(_command_cut));
	EXPECT_FALSE(enabled(_command_duplicate));
	EXPECT_TRUE(enabled(_command_zoom_in));
	EXPECT_TRUE(enabled(_command_zoom_out));
}

TEST_F(editor_commands_test, the_windows_follow_the_tool)
{
	open_map("green hollow");
	// The options column is the scenery window, which also appears for placing the observer. The
	// rows run in sequence on one map, so each also checks that the previous tool's window has
	// been hidden.
	struct { int tool; bool options, terrain, map_actions; } cases[] = {
		{_tool_terrain_painting, false, true, false},
		{_tool_map_actions, false, false, true},
		{_tool_place_scenery, true, false, false},
		{_tool_place_observer, true, false, false},
		{_tool_select_vertex, false, false, false},
	};
	for (const auto &row : cases)
	{
		SCOPED_TRACE(row.tool);
		// Tool commands are numbered in a row from _command_first_tool, so adding the tool gives
		// its command.
		frame->on_command(_command_first_tool + row.tool);
		EXPECT_TRUE(overhead->isVisible());
		EXPECT_EQ(windows[_scenery_window]->isVisible(), row.options);
		EXPECT_EQ(windows[_terrain_window]->isVisible(), row.terrain);
		EXPECT_EQ(windows[_map_actions_window]->isVisible(), row.map_actions);
	}
	frame->on_command(_command_first_tool);
	frame->on_command(_command_close_map);
	for (editor_window window : {_overhead_window, _tools_window, _scenery_window, _terrain_window, _map_actions_window})
	{
		EXPECT_FALSE(editor_window_get(window)->isVisible()) << window;
	}
}

TEST_F(editor_commands_test, the_close_button_is_exit)
{
	open_map("green hollow");
	frame->on_command(_command_raise_mesh_edges);
	boxes.clear();
	QCloseEvent event;
	// Sent directly, this is the event Qt delivers when the user presses the close button. The
	// edit above makes the map modified, so that the save question has to appear.
	QApplication::sendEvent(frame.get(), &event);
	// The save question came (answered No) and the map closed.
	ASSERT_EQ(boxes.size(), 1u);
	EXPECT_NE(boxes[0].find("before closing?"), std::string::npos);
	EXPECT_EQ(drevlund_get_globals()->open_document_count, 0);
	EXPECT_TRUE(drevlund_get_globals()->quit);
}

TEST_F(editor_commands_test, a_show_command_with_no_map_logs_and_shows_an_empty_view)
{
	EXPECT_TRUE(drevlund_dispatch(_command_show_overhead_view));
	EXPECT_TRUE(overhead->isVisible());
	// Paints at once, so the view has to cope with having no map. The count below then covers both
	// steps: the command logs the assertion once and the painting adds no second line.
	overhead->repaint();
	EXPECT_EQ(count_lines_matching(".*assert: open_document_count > 0"), 1);
}

// The overhead view ---------------------------------------------------------------

TEST_F(editor_commands_test, overhead_scale_fits_the_desktop_and_zoom_keeps_its_limits)
{
	open_map("broad river");
	// The two arguments are the desktop's size. The map is 16 submeshes of 256 pixels wide, 4096
	// at full scale, so this desktop just fits it at scale 1; on 1280 × 1024 it comes down to an
	// eighth, 512 pixels.
	ASSERT_TRUE(overhead_view_build(4096, 4096 + 512));
	EXPECT_FLOAT_EQ(overhead_view_scale(), 1.0f);
	EXPECT_EQ(overhead->width(), 4096);
	ASSERT_TRUE(overhead_view_build(1280, 400));
	EXPECT_FLOAT_EQ(overhead_view_scale(), 0.1f); // too short a desktop
	ASSERT_TRUE(overhead_view_build(1280, 1024));
	EXPECT_FLOAT_EQ(overhead_view_scale(), 0.125f);
	// Ten steps are more than the range needs, since one step doubles or halves the scale, so the
	// extra ones must stop at the limit. The zoom item greys there as well.
	for (int step = 0; step < 10; step++) frame->on_command(_command_zoom_in);
	EXPECT_FLOAT_EQ(overhead_view_scale(), overhead_view_maximum_scale());
	EXPECT_FALSE(enabled(_command_zoom_in));
	EXPECT_TRUE(enabled(_command_zoom_out));
	for (int step = 0; step < 10; step++) frame->on_command(_command_zoom_out);
	EXPECT_FLOAT_EQ(overhead_view_scale(), overhead_view_minimum_scale());
	EXPECT_FALSE(enabled(_command_zoom_out));
	EXPECT_EQ(overhead->width(), 16 * 4); // a submesh is four pixels at 1/64
}

TEST_F(editor_commands_test, overhead_mapping_is_mirrored_both_ways)
{
	open_map("green hollow");
	ASSERT_TRUE(overhead_view_build(512, 1024)); // scale 1
	const int32_t width = mesh_width() * 512;
	// At scale 1 a cell of 512 units covers 8 pixels, so a pixel is 64 units. Only x is mirrored:
	// pixel 0 is the far edge, and on this map, 64 cells or 32768 units wide, pixel 511 is 32768 -
	// 32704 = 64. For y, pixel 100 is simply 6400. The loop then converts each point back and must
	// reach the same pixel.
	struct { int32_t px, py, x, y; } cases[] = {{0, 0, width, 0}, {1, 1, width - 64, 64}, {511, 100, width - 511 * 64, 6400}, {256, 511, width - 256 * 64, 511 * 64}};
	for (const auto &row : cases)
	{
		SCOPED_TRACE(row.px);
		world_point2d point = overhead_view_pixel_to_world(row.px, row.py);
		EXPECT_EQ(point.x, row.x);
		EXPECT_EQ(point.y, row.y);
		int32_t px, py;
		overhead_view_world_to_pixel(point.x, point.y, &px, &py);
		EXPECT_EQ(px, row.px);
		EXPECT_EQ(py, row.py);
	}
}

TEST_F(editor_commands_test, overhead_click_moves_the_camera)
{
	open_map("broad river");
	ASSERT_TRUE(overhead_view_build(1280, 1024)); // 512 × 512 pixels for 512 × 512 cells
	overhead->show();
	// The left edge is the map's largest x; the camera looks at the point.
	mouse(QEvent::MouseButtonPress, 0, 256, Qt::NoModifier);
	mouse(QEvent::MouseButtonRelease, 0, 256, Qt::NoModifier, Qt::NoButton);
	const observer_data *observer = observer_get();
	// The point the camera looks at: 6272 units, or 12.25 cells, ahead of its position along its
	// facing. The sine and cosine have 14 fraction bits, hence the shift.
	int32_t x = observer->position.x + ((6272 * mesh_cosine(observer->facing)) >> 14);
	int32_t y = observer->position.y + ((6272 * mesh_sine(observer->facing)) >> 14);
	EXPECT_GT(x, mesh_width() * 512 - 8 * 512);
	// At an eighth scale a pixel is 8 × 64 = 512 units, one cell, so pixel row 256 should be at
	// 131072. Both checks allow 8 cells, since the camera need not land exactly on the point.
	EXPECT_NEAR(y, 256 * 8 * 64, 8 * 512);
	EXPECT_FALSE(overhead_view_selecting());
}

TEST_F(editor_commands_test, overhead_shift_drag_selects_a_block_of_vertices)
{
	open_map("green hollow");
	ASSERT_TRUE(overhead_view_build(512, 1024)); // scale 1: a cell is 8 pixels
	overhead->show();
	tool_now = _tool_select_vertex;
	// One vertex outside the block is selected beforehand, to tell adding to the selection from
	// replacing it.
	selected_vertices = {{0, 0}};
	// Pixel 84 is in cell 10 from the left, which is column 64 - 10 = 54 once mirrored; the move
	// ends in cell 12, column 52. Rows 2 to 5 are not mirrored, so the block has 3 × 4 = 12
	// vertices, 13 with the earlier one.
	mouse(QEvent::MouseButtonPress, 8 * 10 + 4, 8 * 2 + 4, Qt::ShiftModifier);
	EXPECT_TRUE(overhead_view_selecting());
	mouse(QEvent::MouseMove, 8 * 12 + 4, 8 * 5 + 4, Qt::ShiftModifier);
	// Columns 52..54 (mirrored from 64), rows 2..5; the earlier one stays.
	EXPECT_EQ(selected_vertices.size(), 1u + 3 * 4);
	EXPECT_EQ(selected_vertices.count({54, 2}), 1u);
	EXPECT_EQ(selected_vertices.count({52, 5}), 1u);
	// Without Shift the block replaces the earlier selection.
	mouse(QEvent::MouseMove, 8 * 12 + 4, 8 * 5 + 4, Qt::NoModifier);
	EXPECT_EQ(selected_vertices.size(), 12u);
	mouse(QEvent::MouseButtonRelease, 8 * 12 + 4, 8 * 5 + 4, Qt::NoModifier, Qt::NoButton);
	EXPECT_FALSE(overhead_view_selecting());

	// With another tool a Shift press moves the camera instead.
	tool_now = _tool_preview;
	mouse(QEvent::MouseButtonPress, 10, 10, Qt::ShiftModifier);
	EXPECT_FALSE(overhead_view_selecting());
}

TEST_F(editor_commands_test, map_action_points_keep_128_and_count_the_rest)
{
	open_map("green hollow");
	overhead_view_clear_map_action_points();
	// 200 points are offered and 128 are kept, so 200 - 128 = 72 must be counted as left out.
	for (int index = 0; index < 200; index++) overhead_view_add_map_action_point(index * 100, index * 50);
	EXPECT_EQ(overhead_view_map_action_point_count(), MAXIMUM_OVERHEAD_MAP_ACTION_POINTS);
	EXPECT_EQ(overhead_view_map_action_points_left_out(), 72);
	tool_now = _tool_map_actions;
	overhead_view_set_join_points(true);
	// Draws with the list full and the points joined, which must not read past the last point
	// kept. The clear that follows has to reset the left-out count as well as the points.
	overhead_view_recompose();
	overhead_view_clear_map_action_points();
	EXPECT_EQ(overhead_view_map_action_points_left_out(), 0);
}

// The pictures of the sample maps as they open (units and camera drawn), at
// the scale they open with and zoomed in once.
struct picture_case
{
	const char *map;
	// Positive steps zoom in and negative ones zoom out.
	int zoom_steps;
	int32_t width;
	uint32_t crc;
};

// The overhead view is built from the landscape, so a command that rewrites
// the landscape (here the lighting's "no shadows") redraws it.
TEST_F(editor_commands_test, overhead_follows_the_landscape_when_it_is_rewritten)
{
	open_map("green hollow");
	ASSERT_TRUE(overhead_view_build(1280, 1024));
	uint32_t before = overhead_view_image_crc();
	shadow_request request = {_shadow_mode_none, SHADOW_WHOLE_MAP, SHADOW_WHOLE_MAP, false, SHADOW_ALL_CORES, nullptr};
	shadow_result result = {};
	std::string error;
	ASSERT_TRUE(shadow_apply_to_map(&request, &result, &error)) << error;
	// Makes sure the lighting really altered the landscape; with nothing changed, the picture
	// would rightly stay the same and the last check would mean nothing.
	ASSERT_GT(result.changed, 0);
	// The view is not rebuilt by the test, so a new CRC means the landscape change reached it by
	// itself.
	EXPECT_NE(overhead_view_image_crc(), before);
}

TEST_F(editor_commands_test, overhead_pictures)
{
	const picture_case cases[] = {
		{"green hollow", 0, 512, 0xF8D0B282},
		{"green hollow", -1, 256, 0x23142880},
		{"broad river", 0, 512, 0xE1B22215},
		{"broad river", 1, 1024, 0xC3742E52},
	};
	for (const picture_case &row : cases)
	{
		SCOPED_TRACE(std::string(row.map) + " " + std::to_string(row.zoom_steps));
		open_map(row.map);
		// Built again for each row, so the starting scale comes from this desktop size and not
		// from the zoom of the row before.
		ASSERT_TRUE(overhead_view_build(1280, 1024));
		for (int step = 0; step < row.zoom_steps; step++) overhead_view_zoom_in();
		// At most one of the two loops runs, depending on the sign; with 0 steps neither does. One
		// step in turns 512 pixels into 1024, and one step out gives 256.
		for (int step = 0; step > row.zoom_steps; step--) overhead_view_zoom_out();
		int32_t width = 0, height = 0;
		ASSERT_NE(overhead_view_image(&width, &height), nullptr);
		EXPECT_EQ(width, row.width);
		// Covers the whole picture, so a deliberate change to the drawing or to the sample maps
		// needs new values in the table.
		EXPECT_EQ(overhead_view_image_crc(), row.crc);
		// Open is greyed while a map is open and open_map expects a single document, so each row
		// closes its map before the next begins.
		drevlund_close_map();
	}
}

} // namespace
