// documents_test.cpp: open, save, close and reopen of a map through the real
// commands, offscreen, on a sample data folder written by our own writers.

#include "DrevlundFrameWnd.h"
#include "library/command_menu.h"
#include "window_set.h"
#include "windows_test_support.h"

#include "log_capture.h"
#include "sample_fixture.h"
#include "sample_tags.h"

#include "cseries/windows_dialogs.h"
#include "drevlund.h"
#include "drevlund_commands.h"
#include "drevlund_documents.h"
#include "map_actions/map_actions.h"
#include "markers.h"
#include "mesh.h"
#include "map_model_support.h"
#include "mesh_file.h"
#include "tag_dialogs.h"
#include "tag_files/tag_files.h"
#include "tag_files/x_files_windows.h"
#include "vael.h"
#include "bmp_file_utils.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>

#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace
{

// Runs the document commands end to end: a test sets the answers the dialogs will give, sends a
// command to the frame's on_command, then checks the open document count, the modified flag, the
// menu, the windows and the files on disk. Message boxes, the tag picker, the open-file dialog and
// the namer are replaced by functions that read their answers from variables in this file and
// record the boxes shown. Those variables outlive a single test, so SetUp clears them before it
// installs the functions and starts the engine.
const tag mesh_group_tag = MESH_GROUP_TAG;
const tag preferences_group_tag = PREFERENCES_GROUP_TAG;

// What the scripted dialogs answer and what they were asked.
std::deque<message_box_result> box_answers;
// Each box is kept as "caption: text", for example "Warning: Save 'x' before closing?", in the
// order shown.
std::vector<std::string> boxes;
// NONE stands for Cancel in the picker.
int32_t picker_answer = NONE;

// Answers are used from the front, one per box. When none are left the box is answered OK, so a
// test that expects a question must queue its answer first, and one that expects no box should
// check that boxes is empty.
message_box_result scripted_box(message_box_owner, const char *caption, const char *text, message_box_icon, message_box_buttons)
{
	boxes.push_back(std::string(caption ? caption : "") + ": " + text);
	message_box_result answer = box_answers.empty() ? _message_box_result_ok : box_answers.front();
	if (!box_answers.empty()) box_answers.pop_front();
	return answer;
}

int32_t scripted_picker(const char *, tag, tag_dialog_filter)
{
	return picker_answer;
}

// The open-file dialog answers with this path; Cancel while it is empty.
std::string open_file_answer;
bool scripted_open_file(const file_dialog_request *, char *path, int path_size)
{
	if (open_file_answer.empty()) return false;
	// The caller's buffer size bounds the copy, so a longer path would be cut short, still with
	// its terminating zero.
	snprintf(path, static_cast<size_t>(path_size), "%s", open_file_answer.c_str());
	return true;
}

// The namer creates the tag under this name; Cancel while it is empty.
std::string namer_answer;
int32_t scripted_namer(const char *, tag group_tag, const char *, int16_t version)
{
	return namer_answer.empty() ? NONE : tag_namer_create(group_tag, namer_answer, version);
}

const dialog_services scripted_boxes = {scripted_box, scripted_open_file, nullptr};
const tag_dialog_services scripted_pickers = {scripted_picker, scripted_namer};

std::string caption;
void record_caption(const char *text) { caption = text; }

// The base class supplies the scratch folder and the captured log that count_lines_matching
// searches. Plain QWidgets stand in for the editor windows other than the frame, which is enough
// to see whether the program shows or hides them.
class documents_test : public log_capture_test
{
protected:
	std::unique_ptr<CDrevlundFrameWnd> frame;
	// Slot 0 stays empty because the frame itself is the screen window; code that goes through
	// this array has to treat that window separately, as shown does.
	std::unique_ptr<QWidget> windows[NUMBER_OF_EDITOR_WINDOWS];

	void SetUp() override
	{
		test_application();
		log_capture_test::SetUp();
		std::string error;
		// The sample data has to exist before vael_start below. A failed assertion here ends SetUp
		// and the test body is skipped.
		ASSERT_TRUE(sample_fixture_make_data_folder(folder.path(), &error)) << error;

		drevlund_reset_globals();
		box_answers.clear();
		boxes.clear();
		picker_answer = NONE;
		open_file_answer.clear();
		namer_answer.clear();
		dialog_services_install(&scripted_boxes);
		tag_dialogs_install(&scripted_pickers);

		frame = std::make_unique<CDrevlundFrameWnd>();
		frame->load_menu_and_accelerators();
		// All window slots are filled before the window services are installed and the engine
		// starts, so a request to show a window finds a widget.
		editor_window_set(_screen_window, frame.get());
		for (int index = 1; index < NUMBER_OF_EDITOR_WINDOWS; index++)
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
		if (drevlund_get_globals()->open_document_count > 0)
		{
			// Closing a modified map asks whether to save. No is queued because the fallback
			// answer, OK, is not a choice to discard the changes.
			box_answers = {_message_box_result_no};
			drevlund_close_map();
		}
		vael_dispose();
		editor_window_services_install(false);
		// The slots hold plain pointers to widgets the fixture owns, so they are emptied before
		// the widgets are destroyed.
		for (int index = 0; index < NUMBER_OF_EDITOR_WINDOWS; index++) editor_window_set(static_cast<editor_window>(index), nullptr);
		frame.reset();
		for (auto &window : windows) window.reset();
		tag_dialogs_install(nullptr);
		dialog_services_install(nullptr);
		drevlund_reset_globals();
		log_capture_test::TearDown();
	}

	// A command without a menu item counts as disabled, so a wrong number makes an
	// expected-enabled check fail instead of crashing.
	bool enabled(int command) const
	{
		QAction *action = frame->menu()->action(command);
		return action && action->isEnabled();
	}

	bool shown(editor_window window) const
	{
		return window == _screen_window ? frame->isVisible() : windows[window]->isVisible();
	}

	// Sends the real Open command with the picker answering the small sample map. The assertions
	// leave only this helper, so the calling test goes on after a failure here.
	void open_small_map()
	{
		picker_answer = small_sample_map_tag();
		ASSERT_NE(picker_answer, NONE);
		frame->on_command(_command_open_map);
		ASSERT_EQ(drevlund_get_globals()->open_document_count, 1);
	}

	// Built from the name of the map that is open now, so call it only while a map is open.
	std::string local_map_path() const
	{
		return folder.file(std::string("local/meshes/") + drevlund_map_name());
	}
};

TEST_F(documents_test, with_no_map_only_new_open_and_exit_are_enabled)
{
	EXPECT_TRUE(enabled(_command_new_map));
	EXPECT_TRUE(enabled(_command_open_map));
	EXPECT_FALSE(enabled(_command_close_map));
	EXPECT_FALSE(enabled(_command_save_map));
	EXPECT_TRUE(enabled(_command_exit));
}

TEST_F(documents_test, cancel_in_the_picker_opens_nothing)
{
	// The picker answer is still NONE from SetUp, which is the Cancel case.
	frame->on_command(_command_open_map);
	EXPECT_EQ(drevlund_get_globals()->open_document_count, 0);
	EXPECT_TRUE(boxes.empty());
}

TEST_F(documents_test, open_shows_the_map_windows_and_the_caption)
{
	open_small_map();
	EXPECT_EQ(frame->windowTitle().toStdString(), std::string("mesh:") + drevlund_map_name());
	EXPECT_TRUE(shown(_tools_window));
	EXPECT_TRUE(shown(_overhead_window));
	EXPECT_FALSE(shown(_terrain_window));
	EXPECT_FALSE(shown(_map_actions_window));
	EXPECT_EQ(vael_game_data()->state, _game_state_running);
	EXPECT_TRUE(mesh_is_loaded());

	EXPECT_FALSE(enabled(_command_open_map));
	EXPECT_TRUE(enabled(_command_close_map));
	EXPECT_FALSE(enabled(_command_save_map));
	// Setting the flag must refresh the menu by itself: no menu update is called before Save is
	// checked again.
	drevlund_set_modified(true);
	EXPECT_TRUE(enabled(_command_save_map));
	EXPECT_EQ(count_lines_matching(".*[Ee]rror.*"), 0);
}

TEST_F(documents_test, save_writes_a_local_tag_and_leaves_the_archive_alone)
{
	// The install files are read whole before the save and compared byte for byte afterwards, so
	// even a change that keeps the size would show.
	std::vector<std::string> archives_before;
	for (int level = 0; level < NUMBER_OF_SAMPLE_INSTALL_FILES; level++)
	{
		archives_before.push_back(read_whole_file(folder.file(std::string("tags/") + sample_install_file_names[level])));
	}
	open_small_map();
	drevlund_set_modified(true);
	frame->on_command(_command_save_map);
	EXPECT_FALSE(drevlund_is_modified());
	EXPECT_FALSE(enabled(_command_save_map));
	EXPECT_TRUE(std::filesystem::exists(local_map_path())) << local_map_path();
	for (int level = 0; level < NUMBER_OF_SAMPLE_INSTALL_FILES; level++)
	{
		EXPECT_EQ(read_whole_file(folder.file(std::string("tags/") + sample_install_file_names[level])), archives_before[level]);
	}
	EXPECT_TRUE(boxes.empty());
}

TEST_F(documents_test, close_with_changes_asks_and_cancel_keeps_the_map)
{
	open_small_map();
	// Copied into a string because the name is needed again after the map has closed.
	std::string name = drevlund_map_name();
	drevlund_set_modified(true);

	box_answers = {_message_box_result_cancel};
	frame->on_command(_command_close_map);
	ASSERT_EQ(boxes.size(), 1u);
	EXPECT_EQ(boxes[0], "Warning: Save '" + name + "' before closing?");
	EXPECT_EQ(drevlund_get_globals()->open_document_count, 1);
	EXPECT_TRUE(drevlund_is_modified());

	// The first attempt left the map open and modified, so the second asks again. No closes it
	// without writing a local file.
	box_answers = {_message_box_result_no};
	frame->on_command(_command_close_map);
	EXPECT_EQ(drevlund_get_globals()->open_document_count, 0);
	EXPECT_FALSE(shown(_tools_window));
	EXPECT_FALSE(shown(_overhead_window));
	EXPECT_FALSE(std::filesystem::exists(folder.file("local/meshes/" + name)));
	EXPECT_EQ(vael_game_data()->state, _game_state_none);
}

TEST_F(documents_test, a_failed_save_warns_and_keeps_the_map_open_and_modified)
{
	open_small_map();
	std::string name = drevlund_map_name();
	drevlund_set_modified(true);
	// The disk fills up halfway through the map.
	platform_fail_writes_after(1000);

	frame->on_command(_command_save_map);
	ASSERT_EQ(boxes.size(), 1u);
	// Searched for rather than compared whole, since more text may follow the first sentence.
	EXPECT_NE(boxes[0].find("Warning: Could not save the map '" + name + "'."), std::string::npos) << boxes[0];
	EXPECT_TRUE(drevlund_is_modified());
	EXPECT_TRUE(enabled(_command_save_map));

	// Yes at the close prompt with a save that fails keeps the map.
	boxes.clear();
	// Two boxes are expected: Yes answers the save question, and OK dismisses the warning that the
	// save failed. The close must then stop, or the unsaved changes would be lost.
	box_answers = {_message_box_result_yes, _message_box_result_ok};
	frame->on_command(_command_close_map);
	EXPECT_EQ(drevlund_get_globals()->open_document_count, 1);
	EXPECT_TRUE(drevlund_is_modified());
	EXPECT_EQ(boxes.size(), 2u);

	// With room again the same map saves.
	platform_fail_writes_after(-1);
	boxes.clear();
	frame->on_command(_command_save_map);
	// The streamed text is evaluated only when the check fails, and then boxes has at least one
	// entry, so boxes[0] is valid.
	EXPECT_TRUE(boxes.empty()) << boxes[0];
	EXPECT_FALSE(drevlund_is_modified());
	EXPECT_TRUE(std::filesystem::exists(local_map_path()));
}

// The map is unmodified, so the close asks nothing. The preferences tag is then looked up by its
// group and name, and exactly one match must exist.
TEST_F(documents_test, close_writes_the_editor_preferences_without_saving_the_map)
{
	open_small_map();
	frame->on_command(_command_close_map);
	EXPECT_EQ(drevlund_get_globals()->open_document_count, 0);
	tag_info filter;
	tag_info_new_filter(&filter);
	filter.group_tag = preferences_group_tag;
	snprintf(filter.name, sizeof(filter.name), "%s", "drevlund");
	EXPECT_EQ(tag_file_query(&filter, nullptr, -1), 1);
}

TEST_F(documents_test, open_close_and_open_again_finds_every_module_ready)
{
	open_small_map();
	frame->on_command(_command_close_map);
	open_small_map();
	// A module that the close left in its loaded state would be named in a log line of this form
	// on the next open. The reopen below goes through the same check in a single call.
	EXPECT_EQ(count_lines_matching(".*not ready for new map.*"), 0);
	EXPECT_TRUE(drevlund_reopen_map());
	EXPECT_EQ(drevlund_get_globals()->open_document_count, 1);
	EXPECT_EQ(count_lines_matching(".*not ready for new map.*"), 0);
}

TEST_F(documents_test, a_damaged_map_is_reported_and_the_editor_goes_back_to_no_map)
{
	// A local copy of the map whose header claims far more cells than it has.
	int32_t tag_index = small_sample_map_tag();
	ASSERT_NE(tag_index, NONE);
	tag_info info;
	ASSERT_TRUE(tag_file_get_info(tag_index, &info));
	std::string data(static_cast<size_t>(info.size), 0);
	ASSERT_TRUE(tag_file_read(tag_index, 0, info.size, data.data()));
	// The header stores the high byte first, so these two bytes make a width of 0x0102, or 258
	// submeshes, while the cell data keeps its old length.
	data[8] = 0x01; // submesh_width 0x0102
	data[9] = 0x02;
	// The index is passed by address because the write can change it; the picker below must answer
	// with the value it holds afterwards.
	ASSERT_TRUE(tag_file_write(&tag_index, 0, static_cast<int32_t>(data.size()), data.data()));

	picker_answer = tag_index;
	frame->on_command(_command_open_map);
	EXPECT_EQ(drevlund_get_globals()->open_document_count, 0);
	ASSERT_EQ(boxes.size(), 1u);
	EXPECT_NE(boxes[0].find("Could not open the map"), std::string::npos) << boxes[0];
	EXPECT_EQ(vael_game_data()->state, _game_state_none);
	EXPECT_TRUE(enabled(_command_open_map));
	EXPECT_FALSE(mesh_is_loaded());

	// The editor is still usable: a sound map opens.
	boxes.clear();
	// The damaged copy has to go first, so that looking up the small map finds the sound one
	// again.
	ASSERT_TRUE(tag_file_delete(tag_file_find(mesh_group_tag, info.subgroup_tag)));
	open_small_map();
	EXPECT_TRUE(boxes.empty());
}

// Maps another editor may save open with their repairs named in one
// warning, and the map is open and usable.
TEST_F(documents_test, a_map_that_needs_repairs_opens_with_one_warning)
{
	// Each row damages a fresh copy of the map in one or both ways and lists fragments the single
	// warning must contain. The last row shows that two repairs share one box.
	struct
	{
		const char *name;
		bool dangling_marker;
		bool deep_indentation;
		std::vector<std::string> shown;
	} rows[] = {
		{"a dangling palette index", true, false, {"1 marker named a marker palette entry that does not exist and was dropped."}},
		{"indentation 12", false, true, {"1 map action had an indentation above 9 or a deactivation mode above 4 and was clamped."}},
		{"both", true, true, {"1 marker named", "1 map action had"}},
	};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.name);
		int32_t tag_index = small_sample_map_tag();
		ASSERT_NE(tag_index, NONE);
		tag_info info;
		ASSERT_TRUE(tag_file_get_info(tag_index, &info));
		std::vector<uint8_t> data(static_cast<size_t>(info.size), 0);
		ASSERT_TRUE(tag_file_read(tag_index, 0, info.size, data.data()));
		mesh_header header;
		ASSERT_TRUE(mesh_header_decode(data.data(), info.size, &header));
		// Position in the file of the palette index of the first marker: the start of the data,
		// plus the start of the markers within it, plus the field's place in the record. The row
		// below then puts 99 in the byte after that position, giving an index the palette does not
		// have.
		size_t marker = static_cast<size_t>(header.data_offset + header.markers_offset) + offsetof(marker_data, palette_index);
		if (row.dangling_marker) data[marker + 1] = 99;
		// The sample map has no actions: one goes in, indented 12 levels.
		if (row.deep_indentation) ASSERT_TRUE(insert_map_actions_section(&data, one_action_section("deep", 12), 1));
		// Writes data.size() bytes, not info.size, because an inserted action section makes the
		// map longer.
		ASSERT_TRUE(tag_file_write(&tag_index, 0, static_cast<int32_t>(data.size()), data.data()));

		boxes.clear();
		picker_answer = tag_index;
		frame->on_command(_command_open_map);
		EXPECT_EQ(drevlund_get_globals()->open_document_count, 1);
		ASSERT_EQ(boxes.size(), 1u);
		EXPECT_NE(boxes[0].find("Warning: Repaired the map 'green hollow'."), std::string::npos) << boxes[0];
		for (const std::string &text : row.shown) EXPECT_NE(boxes[0].find(text), std::string::npos) << text << "\n" << boxes[0];
		EXPECT_TRUE(mesh_is_loaded());
		// The repaired map is not its file any more: it can be saved, and closing asks.
		EXPECT_TRUE(drevlund_is_modified());
		boxes.clear();
		// The repair made the map modified, so closing asks once; No leaves the file as it was
		// written above.
		box_answers = {_message_box_result_no};
		ASSERT_TRUE(drevlund_close_map());
		EXPECT_EQ(boxes.size(), 1u);
		// Removes the altered copy so that the next row starts from the original map and does not
		// carry this row's damage.
		ASSERT_TRUE(tag_file_delete(tag_file_find(mesh_group_tag, info.subgroup_tag)));
	}
}

} // namespace

namespace
{

TEST_F(documents_test, new_builds_a_map_from_a_picture_and_opens_it_saved)
{
	// A 512 × 512 picture: the top-left quarter index 9, the rest index 200.
	bmp_color palette[256];
	bmp_grey_ramp(palette);
	std::vector<uint8_t> file;
	ASSERT_TRUE(bmp_begin(&file, 512, 512, palette));
	// The && binds tighter than the ?:, so index 9 is written only where both u and v are below
	// 256, and 200 in the other three quarters.
	for (int32_t v = 0; v < 512; v++)
	for (int32_t u = 0; u < 512; u++) bmp_begin_row(&file, 512, 512, v)[u] = u < 256 && v < 256 ? 9 : 200;
	open_file_answer = folder.file("ground.bmp");
	write_whole_file(open_file_answer, std::string(file.begin(), file.end()));
	namer_answer = "painted vale";
	tag_info filter;
	tag_info_new_filter(&filter);
	filter.group_tag = FOUR_CHARACTER_CODE('m', 'e', 'd', 'i');
	// Fills picker_answer with the first media tag in the sample data, so the picker has a real
	// tag to give when New asks for one.
	ASSERT_EQ(tag_file_query(&filter, &picker_answer, 1), 1);

	ASSERT_TRUE(enabled(_command_new_map));
	frame->on_command(_command_new_map);
	ASSERT_EQ(drevlund_get_globals()->open_document_count, 1) << (boxes.empty() ? "" : boxes.back());
	EXPECT_STREQ(drevlund_map_name(), "painted vale");
	// 512 pixels at 256 per submesh give 2 submeshes each way.
	EXPECT_EQ(mesh_submesh_width(), 2);
	EXPECT_EQ(mesh_submesh_height(), 2);
	EXPECT_FALSE(drevlund_is_modified());
	EXPECT_TRUE(std::filesystem::exists(folder.file("local/meshes/painted vale")));
	// The picture is the ground, mirrored: texel (0, 0) is pixel (511, 0).
	EXPECT_EQ(mesh_landscape_bitmap(0, _landscape_texture)[0], 200);
	// Submesh 1 is the right half of the top row, so its texel 255 is column 256 + 255 = 511 of
	// the ground. Mirrored, that is pixel 511 - 511 = 0, in the quarter with index 9. The check
	// above lands on pixel 511 and reads 200; without the mirroring the two values would be
	// swapped.
	EXPECT_EQ(mesh_landscape_bitmap(1, _landscape_texture)[255], 9);
	EXPECT_FALSE(enabled(_command_new_map));
}

TEST_F(documents_test, new_with_a_picture_of_the_wrong_size_says_why)
{
	bmp_color palette[256];
	bmp_grey_ramp(palette);
	std::vector<uint8_t> file;
	// The width of 300 is not a multiple of 256 while the height is, so one bad side must be
	// enough to refuse the picture. The pixels are not painted, because only the dimensions matter
	// here.
	ASSERT_TRUE(bmp_begin(&file, 300, 256, palette));
	open_file_answer = folder.file("odd.bmp");
	write_whole_file(open_file_answer, std::string(file.begin(), file.end()));
	namer_answer = "odd vale";
	tag_info filter;
	tag_info_new_filter(&filter);
	filter.group_tag = FOUR_CHARACTER_CODE('m', 'e', 'd', 'i');
	ASSERT_EQ(tag_file_query(&filter, &picker_answer, 1), 1);
	frame->on_command(_command_new_map);
	EXPECT_EQ(drevlund_get_globals()->open_document_count, 0);
	ASSERT_FALSE(boxes.empty());
	// The last box is the one compared, so the reason for the refusal has to be the final thing
	// the user sees.
	EXPECT_EQ(boxes.back(), "Error: This bitmap has dimensions 300x256.\nBitmap dimensions must be an even multiple of 256.");
}

} // namespace
