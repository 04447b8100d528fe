// Tests of the editor's window operations and the "&Окна" commands.

#include "editor_windows.h"

#include "drevlund.h"
#include "drevlund_commands.h"
#include "definitions.h"
#include "error_manager.h"
#include "observer.h"
#include "cseries/windows_utilities.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Global because the services are plain function pointers and carry no context. SetUp empties it
// for each test.
std::vector<std::string> operations;

void record_show(editor_window window) { operations.push_back("show " + std::to_string(window)); }
void record_hide(editor_window window) { operations.push_back("hide " + std::to_string(window)); }
void record_bring_back(editor_window window) { operations.push_back("bring back " + std::to_string(window)); }
void record_caption(const char *caption) { operations.push_back(std::string("caption ") + caption); }

const editor_window_services recording = {record_show, record_hide, record_bring_back, record_caption};

class editor_windows_test : public ::testing::Test
{
protected:
	// As a member it is destroyed after TearDown, so the folder outlives the error manager that
	// logs into it.
	scratch_folder folder{true};

	void SetUp() override
	{
		system_probe();
		error_manager_start("drevlund");
		drevlund_reset_globals();
		operations.clear();
		editor_windows_install(&recording);
	}

	void TearDown() override
	{
		editor_windows_install(nullptr);
		drevlund_reset_globals();
		error_manager_dispose();
	}

	// The log without its banner.
	std::string log_after_banner()
	{
		std::string contents = read_whole_file(folder.file(LOG_FILE_NAME));
		// The banner ends at the first newline. A log with no newline at all counts as having
		// nothing after the banner.
		size_t end_of_banner = contents.find('\n');
		return end_of_banner == std::string::npos ? std::string() : contents.substr(end_of_banner + 1);
	}
};

TEST_F(editor_windows_test, operations_reach_the_installed_services)
{
	editor_show_window(_overhead_window);
	editor_hide_window(_terrain_window);
	editor_bring_back_window(_screen_window);
	editor_set_windows_caption("mesh:river");
	// Windows are recorded by their enum value, so this also pins the numbers: overhead 1, terrain
	// 5, screen 0.
	const std::vector<std::string> expected = {"show 1", "hide 5", "bring back 0", "caption mesh:river"};
	EXPECT_EQ(operations, expected);
}

TEST_F(editor_windows_test, a_window_out_of_range_is_a_failed_check_and_nothing_happens)
{
	// One past the last window and one below the first, so both ends of the range are tried.
	editor_show_window(NUMBER_OF_EDITOR_WINDOWS);
	editor_hide_window(static_cast<editor_window>(-1));
	EXPECT_TRUE(operations.empty());
	// The source line number is matched as any digits, so edits to editor_windows do not break the
	// test.
	EXPECT_TRUE(std::regex_search(log_after_banner(), std::regex(R"(editor_windows, line #\d+: assert: window >= 0)"))) << log_after_banner();
}

TEST_F(editor_windows_test, without_services_nothing_happens)
{
	// Takes out the table that SetUp installed. The calls below must then cope with having no
	// table, and an empty list shows the old one is no longer used.
	editor_windows_install(nullptr);
	editor_show_window(_overhead_window);
	editor_bring_back_window(_tools_window);
	editor_set_windows_caption("Drevlund");
	EXPECT_TRUE(operations.empty());
}

TEST_F(editor_windows_test, window_commands_bring_their_windows_back)
{
	// The window commands check that a map is open; a count of one satisfies them and keeps the
	// log empty.
	drevlund_get_globals()->open_document_count = 1;
	EXPECT_TRUE(drevlund_dispatch(_command_show_3d_view));
	EXPECT_TRUE(drevlund_dispatch(_command_show_overhead_view));
	EXPECT_TRUE(drevlund_dispatch(_command_show_tools_palette));
	const std::vector<std::string> expected = {"bring back 0", "bring back 1", "bring back 2"};
	EXPECT_EQ(operations, expected);
	EXPECT_EQ(log_after_banner(), "");
}

TEST_F(editor_windows_test, with_no_map_a_window_command_notes_the_check_and_shows_the_window_anyway)
{
	// The count is still 0 from the reset. The failed check is only noted: the dispatch still
	// reports true and the window still comes back. The regex_match below has to cover the whole
	// log, so a second line would fail.
	EXPECT_TRUE(drevlund_dispatch(_command_show_overhead_view));
	EXPECT_EQ(operations, std::vector<std::string>{"bring back 1"});
	EXPECT_TRUE(std::regex_match(log_after_banner(), std::regex(R"(drevlund_commands, line #\d+: assert: open_document_count > 0\n)"))) << log_after_banner();
}

// The menu calls about one command: "enable 1", "check 0", ...
std::vector<std::string> menu_calls;
// Keeps only the calls about one command, so updates of other menu items do not disturb the
// expected lists. The bool is written as 1 or 0.
void record_enable_item(int command, bool enabled)
{
	if (command == _command_constrained_observer) menu_calls.push_back("enable " + std::to_string(enabled));
}
void record_check_item(int command, bool checked)
{
	if (command == _command_constrained_observer) menu_calls.push_back("check " + std::to_string(checked));
}
void ignore_entry(int, bool) {}
void ignore_redraw(void) {}
const menu_state_services recording_menu = {record_enable_item, record_check_item, ignore_entry, ignore_redraw};

TEST_F(editor_windows_test, constrained_observer_toggles_the_mode_and_its_check_mark)
{
	observer_start(); // a map opens constrained
	drevlund_commands_install_menu_services(&recording_menu);
	// Drops whatever installing the services may have recorded, so the list starts with the first
	// dispatch.
	menu_calls.clear();
	drevlund_get_globals()->open_document_count = 1;
	EXPECT_TRUE(drevlund_dispatch(_command_constrained_observer));
	EXPECT_FALSE(observer_is_constrained());
	EXPECT_TRUE(drevlund_dispatch(_command_constrained_observer));
	EXPECT_TRUE(observer_is_constrained());
	// Each toggle yields an enable call followed by a check call, and the check carries the new
	// mode: 0 after it is switched off, 1 after it is switched on.
	EXPECT_EQ(menu_calls, (std::vector<std::string>{"enable 1", "check 0", "enable 1", "check 1"}));

	// Without a map the item is greyed and the command is refused with a line.
	menu_calls.clear();
	drevlund_get_globals()->open_document_count = 0;
	// The dispatch returns true even for a refused command, so the unchanged mode and the log line
	// are what prove it was not run. The check mark is cleared although the mode itself stays
	// constrained.
	EXPECT_TRUE(drevlund_dispatch(_command_constrained_observer));
	EXPECT_TRUE(observer_is_constrained());
	EXPECT_EQ(menu_calls, (std::vector<std::string>{"enable 0", "check 0"}));
	EXPECT_TRUE(std::regex_search(log_after_banner(), std::regex(R"(drevlund_commands, line #\d+: command 32803 is greyed now and was not run)"))) << log_after_banner();

	// The fixture knows nothing of the menu services or the observer, so the test undoes them
	// itself. The checks above are EXPECTs, which let a failing run still get here.
	drevlund_commands_install_menu_services(nullptr);
	observer_dispose();
	definitions_reset_registry();
}

} // namespace
