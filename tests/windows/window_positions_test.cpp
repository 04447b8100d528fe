// Tests of the window positions: defaults, stored values, sizes of zero,
// the maximised state, and what is written.

#include "window_positions.h"

#include "Dialogs/MapActionsDlg.h"
#include "DrevlundFrameWnd.h"
#include "OverheadFrameWnd.h"
#include "TerrainWnd.h"
#include "ToolOptionsBar.h"
#include "ToolsPalette.h"
#include "library/profile_settings.h"
#include "windows_test_support.h"

#include "drevlund.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <memory>

namespace {

// Checks that the editor's window rectangles and maximised states are restored from the settings
// and saved back to them, with defaults where nothing is stored. Restore and save both take an
// array of widget pointers indexed by editor window, which SetUp fills with the real frame,
// dialogs and bars. The array owns nothing: after frame.reset() its pointers are stale until SetUp
// runs again. Tests imitate a second program run in just that way, while the profile and its
// stored values stay alive across it.
class window_positions_test : public ::testing::Test
{
protected:
	// Declared ahead of the profile, so the settings folder is in place before the profile opens
	// and is still there when it closes.
	scratch_settings settings_folder;
	profile_settings profile{QStringLiteral("Orvask"), QStringLiteral("WinDrevlund")};
	std::unique_ptr<CDrevlundFrameWnd> frame;
	QWidget *windows[NUMBER_OF_EDITOR_WINDOWS] = {};

	void SetUp() override
	{
		drevlund_reset_globals();
		frame = std::make_unique<CDrevlundFrameWnd>();
		frame->create_tools_palette();
		windows[_screen_window] = frame.get();
		windows[_overhead_window] = new COverheadFrameWnd(frame.get());
		windows[_tools_window] = frame->tools_palette();
		windows[_map_actions_window] = new CMapActionsDlg(frame.get());
		windows[_scenery_window] = frame->tool_options_bar();
		windows[_terrain_window] = new CTerrainWnd(frame.get());
		// As at the end of start-up: the frame and the palette are shown.
		frame->show();
		frame->tools_palette()->show();
		process_events();
	}

	// The offscreen platform pushes a shown window whose 2-pixel frame would
	// leave the screen back onto it; hidden, the palette keeps the exact
	// default position (0, 480) that these tests check.
	void hide_palette()
	{
		frame->tools_palette()->hide();
		process_events();
	}

	void TearDown() override
	{
		// The overhead, map actions and terrain windows have the frame as their Qt parent, so
		// deleting the frame deletes them too.
		frame.reset();
		drevlund_reset_globals();
	}

	// Writes through a separate QSettings object with the key names spelled out, so a renamed key
	// or section in the tested code shows up. QSettings objects for the same file in one process
	// see each other's changes.
	void store(const char *key, int value)
	{
		QSettings settings(QStringLiteral("Orvask"), QStringLiteral("WinDrevlund"));
		settings.setValue(QStringLiteral("Window Positions/") + QString::fromUtf8(key), value);
	}

	// The default answer is a number that no test stores, so a missing key can be told from a
	// stored 0.
	int stored(const char *key, int absent = -12345)
	{
		return profile.read_int(WINDOW_POSITIONS_SECTION, QString::fromUtf8(key), absent);
	}
};

// Restore and save match table rows to widgets by index, so the order has to agree with the
// editor_window values.
TEST_F(window_positions_test, table_names_six_windows_in_order)
{
	const char *const stems[] = {"screenWindow", "overheadWindow", "toolsWindow", "mapActionsWindow", "sceneryWindow", "terrainWindow"};
	const bool sized[] = {true, false, false, true, false, false};
	for (int index = 0; index < NUMBER_OF_EDITOR_WINDOWS; index++)
	{
		SCOPED_TRACE(stems[index]);
		EXPECT_STREQ(window_position_table[index].stem, stems[index]);
		EXPECT_EQ(window_position_table[index].size_stored, sized[index]);
	}
}

TEST_F(window_positions_test, without_stored_values_the_defaults_apply)
{
	// Sizes are taken before the restore, because these two windows must be moved with their size
	// unchanged.
	QSize map_actions_size = windows[_map_actions_window]->size();
	QSize overhead_size = windows[_overhead_window]->size();
	hide_palette();
	window_positions_restore(profile, windows);
	process_events();

	EXPECT_EQ(frame->geometry(), QRect(200, 50, 640, 480));
	EXPECT_FALSE(frame->isMaximized());
	EXPECT_EQ(windows[_overhead_window]->geometry(), QRect(QPoint(640, 50), overhead_size));
	EXPECT_EQ(windows[_tools_window]->geometry().topLeft(), QPoint(0, 480));
	// The map actions window keeps its dialog size at 0,320.
	EXPECT_EQ(windows[_map_actions_window]->geometry(), QRect(QPoint(0, 320), map_actions_size));
	EXPECT_EQ(windows[_scenery_window]->geometry().topLeft(), QPoint(640, 0));
	EXPECT_EQ(windows[_terrain_window]->geometry().topLeft(), QPoint(640, 50));
}

// The stored numbers all differ, so a swapped key or a mixed-up window cannot pass unnoticed.
TEST_F(window_positions_test, stored_values_are_used)
{
	store("screenWindowX", 310);
	store("screenWindowY", 120);
	store("screenWindowWidth", 720);
	store("screenWindowHeight", 500);
	store("overheadWindowX", 20);
	store("overheadWindowY", 30);
	store("toolsWindowX", 40);
	store("toolsWindowY", 50);
	store("mapActionsWindowX", 60);
	store("mapActionsWindowY", 70);
	store("mapActionsWindowWidth", 400);
	store("mapActionsWindowHeight", 300);
	store("sceneryWindowX", 80);
	store("sceneryWindowY", 90);
	store("terrainWindowX", 100);
	store("terrainWindowY", 110);
	window_positions_restore(profile, windows);
	process_events();

	EXPECT_EQ(frame->geometry(), QRect(310, 120, 720, 500));
	EXPECT_EQ(windows[_overhead_window]->geometry().topLeft(), QPoint(20, 30));
	EXPECT_EQ(windows[_tools_window]->geometry().topLeft(), QPoint(40, 50));
	EXPECT_EQ(windows[_map_actions_window]->geometry(), QRect(60, 70, 400, 300));
	EXPECT_EQ(windows[_scenery_window]->geometry().topLeft(), QPoint(80, 90));
	EXPECT_EQ(windows[_terrain_window]->geometry().topLeft(), QPoint(100, 110));
}

TEST_F(window_positions_test, a_size_side_of_zero_or_below_moves_without_resizing)
{
	struct row { int width, height; };
	// One bad side drops the whole size: with 0 x 600 the height stays 400 and does not become
	// 600.
	const row rows[] = {{0, 600}, {800, 0}, {0, 0}, {-5, 600}};
	for (const row &r : rows)
	{
		SCOPED_TRACE(testing::Message() << r.width << " x " << r.height);
		// This size differs from the default 640 x 480, so falling back to the default would be
		// noticed. It is set again for each row.
		frame->setGeometry(10, 10, 500, 400);
		process_events();
		store("screenWindowX", 222);
		store("screenWindowY", 77);
		store("screenWindowWidth", r.width);
		store("screenWindowHeight", r.height);
		window_positions_restore(profile, windows);
		process_events();
		EXPECT_EQ(frame->geometry(), QRect(222, 77, 500, 400));
	}
}

TEST_F(window_positions_test, save_writes_each_row_and_only_sized_rows_have_sizes)
{
	hide_palette();
	// With nothing stored, the restore puts the windows at the known defaults, which are the
	// numbers expected below.
	window_positions_restore(profile, windows);
	process_events();
	ASSERT_TRUE(window_positions_save(profile, windows));

	EXPECT_EQ(stored("screenWindowX"), 200);
	EXPECT_EQ(stored("screenWindowY"), 50);
	EXPECT_EQ(stored("screenWindowWidth"), 640);
	EXPECT_EQ(stored("screenWindowHeight"), 480);
	// A plain window writes 0 instead of leaving the key out, so a 1 saved by an earlier run does
	// not linger.
	EXPECT_EQ(stored("screenWindowMaximized"), 0);
	EXPECT_EQ(stored("overheadWindowX"), 640);
	EXPECT_EQ(stored("overheadWindowY"), 50);
	EXPECT_EQ(stored("toolsWindowX"), 0);
	EXPECT_EQ(stored("toolsWindowY"), 480);
	EXPECT_EQ(stored("mapActionsWindowX"), 0);
	EXPECT_EQ(stored("mapActionsWindowY"), 320);
	// Compared with the live widget, since this window has no default size in numbers and keeps
	// its dialog's own.
	EXPECT_EQ(stored("mapActionsWindowWidth"), windows[_map_actions_window]->width());
	EXPECT_EQ(stored("mapActionsWindowHeight"), windows[_map_actions_window]->height());
	EXPECT_EQ(stored("mapActionsWindowMaximized"), 0);
	EXPECT_EQ(stored("sceneryWindowX"), 640);
	EXPECT_EQ(stored("sceneryWindowY"), 0);
	EXPECT_EQ(stored("terrainWindowX"), 640);
	EXPECT_EQ(stored("terrainWindowY"), 50);

	const char *const absent[] = {"overheadWindowWidth", "overheadWindowMaximized", "toolsWindowWidth", "toolsWindowHeight",
		"sceneryWindowWidth", "terrainWindowHeight", "terrainWindowMaximized"};
	for (const char *key : absent)
	{
		SCOPED_TRACE(key);
		EXPECT_EQ(stored(key), -12345);
	}
}

TEST_F(window_positions_test, the_file_is_the_companys_and_the_section_is_window_positions)
{
	window_positions_save(profile, windows);
	// The file is read while the profile is still open, so the save must already have reached the
	// disk.
	std::string contents = read_whole_file(settings_folder.file("Orvask", "WinDrevlund"));
	// Qt's INI format writes the space in the section name as %20.
	EXPECT_NE(contents.find("[Window%20Positions]"), std::string::npos) << contents;
	EXPECT_NE(contents.find("screenWindowX="), std::string::npos) << contents;
}

TEST_F(window_positions_test, a_maximised_window_is_saved_with_its_restored_rectangle_and_comes_back_maximised)
{
	store("screenWindowX", 150);
	store("screenWindowY", 60);
	store("screenWindowWidth", 700);
	store("screenWindowHeight", 520);
	window_positions_restore(profile, windows);
	frame->showMaximized();
	process_events();
	ASSERT_TRUE(frame->isMaximized());
	ASSERT_TRUE(window_positions_save(profile, windows));
	// The rectangle saved is the one from before maximising. Saving the full-screen one would
	// leave the next run nothing smaller to go back to.
	EXPECT_EQ(stored("screenWindowX"), 150);
	EXPECT_EQ(stored("screenWindowY"), 60);
	EXPECT_EQ(stored("screenWindowWidth"), 700);
	EXPECT_EQ(stored("screenWindowHeight"), 520);
	EXPECT_EQ(stored("screenWindowMaximized"), 1);

	// The next run: a fresh frame comes back maximised over that rectangle.
	frame.reset();
	// Builds new windows and refills the array; the profile is untouched, so the restore reads
	// what was just saved.
	SetUp();
	window_positions_restore(profile, windows);
	process_events();
	EXPECT_TRUE(frame->isMaximized());
	EXPECT_EQ(frame->normalGeometry(), QRect(150, 60, 700, 520));
	// Leaving the maximised state shows that the window really returns to the rectangle, beyond
	// merely reporting it.
	frame->showNormal();
	process_events();
	EXPECT_EQ(frame->geometry(), QRect(150, 60, 700, 520));
}

TEST_F(window_positions_test, a_hidden_window_stored_maximised_stays_hidden_until_shown)
{
	store("mapActionsWindowMaximized", 1);
	window_positions_restore(profile, windows);
	process_events();
	QWidget *map_actions = windows[_map_actions_window];
	EXPECT_FALSE(map_actions->isVisible());
	// The state is set on the hidden widget without showing it, as showMaximized() would have
	// done. The save below reads it back from there.
	EXPECT_TRUE(map_actions->windowState() & Qt::WindowMaximized);
	ASSERT_TRUE(window_positions_save(profile, windows));
	EXPECT_EQ(stored("mapActionsWindowMaximized"), 1);
}

TEST_F(window_positions_test, what_is_saved_comes_back_the_same)
{
	frame->setGeometry(123, 45, 678, 456);
	windows[_overhead_window]->move(11, 22);
	windows[_tools_window]->setGeometry(QRect(QPoint(33, 44), windows[_tools_window]->size()));
	windows[_map_actions_window]->setGeometry(55, 66, 333, 222);
	windows[_scenery_window]->move(77, 88);
	windows[_terrain_window]->move(99, 111);
	process_events();
	QRect before[NUMBER_OF_EDITOR_WINDOWS];
	// Read back after the events have settled, not taken from the numbers above: move() places a
	// window by its outer frame, while geometry() leaves the frame out.
	for (int index = 0; index < NUMBER_OF_EDITOR_WINDOWS; index++) before[index] = windows[index]->geometry();
	ASSERT_TRUE(window_positions_save(profile, windows));

	frame.reset();
	SetUp();
	window_positions_restore(profile, windows);
	process_events();
	for (int index = 0; index < NUMBER_OF_EDITOR_WINDOWS; index++)
	{
		SCOPED_TRACE(window_position_table[index].stem);
		// The other rows store no size, so the new widget's own size applies and just the corner
		// is compared.
		if (window_position_table[index].size_stored) EXPECT_EQ(windows[index]->geometry(), before[index]);
		else EXPECT_EQ(windows[index]->geometry().topLeft(), before[index].topLeft());
	}
}

TEST_F(window_positions_test, missing_windows_are_skipped)
{
	QWidget *none[NUMBER_OF_EDITOR_WINDOWS] = {};
	window_positions_restore(profile, none);
	// Saving succeeds with null entries and writes nothing for them, so the key read next is still
	// absent.
	EXPECT_TRUE(window_positions_save(profile, none));
	EXPECT_EQ(stored("screenWindowX"), -12345);
}

} // namespace
