// The map height range dialog (155), offscreen: the bounds it shows, the
// numbers OK hands back, fields that are not numbers refused with a message
// while the dialog stays open, and the command around it: Cancel keeps the
// stored range, an empty range is refused with a message and asked again.

#include "Dialogs/HeightRangeDlg.h"
#include "log_capture.h"
#include "windows_test_support.h"

#include "cseries/windows_dialogs.h"
#include "drevlund_preferences.h"
#include "shadow_map_utils.h"
#include "vael.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Tests the height range dialog at two levels: CHeightRangeDlg alone, with accept called directly,
// and edit_map_height_range running it modally. Message boxes go to record_box, so a refusal shows
// up as a string in boxes. In the command tests a timer plays the user, giving each dialog that
// opens the next queued answer and noting the texts it opened with. The dialog works in cells
// while the preferences hold whole units of 1/512 cell.
std::vector<std::string> boxes;

// Returns OK at once, so the code that raised the box carries on without a user.
message_box_result record_box(message_box_owner, const char *caption, const char *text, message_box_icon, message_box_buttons)
{
	boxes.push_back(std::string(caption) + ": " + text);
	return _message_box_result_ok;
}

const dialog_services recording_boxes = {record_box, nullptr, nullptr};

// Caption and text joined as record_box joins them.
const char *const not_numbers_message = "Error: Both bounds must be numbers (mesh units, one cell = 1.0).";

class height_range_dialog_test : public log_capture_test
{
protected:
	void SetUp() override
	{
		test_application();
		log_capture_test::SetUp();
		boxes.clear();
		dialog_services_install(&recording_boxes);
	}
	void TearDown() override
	{
		dialog_services_install(nullptr);
		log_capture_test::TearDown();
	}
};

TEST_F(height_range_dialog_test, shows_the_bounds_and_hands_back_the_numbers)
{
	CHeightRangeDlg dialog(nullptr, -3, 2.5);
	EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Редактировавать край"));
	EXPECT_EQ(dialog.lower_edit()->text(), QStringLiteral("-3"));
	EXPECT_EQ(dialog.upper_edit()->text(), QStringLiteral("2.5"));
	EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("1058")), dialog.lower_edit());
	EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("1059")), dialog.upper_edit());
	dialog.show();
	// Blanks around a number are accepted: this text is read as -1.25.
	dialog.lower_edit()->setText(QStringLiteral(" -1.25 "));
	dialog.upper_edit()->setText(QStringLiteral("4"));
	dialog.accept();
	EXPECT_TRUE(boxes.empty());
	EXPECT_EQ(dialog.result(), QDialog::Accepted);
	EXPECT_DOUBLE_EQ(dialog.lower(), -1.25);
	EXPECT_DOUBLE_EQ(dialog.upper(), 4);
}

TEST_F(height_range_dialog_test, a_field_that_is_not_a_number_is_refused_and_the_dialog_stays)
{
	// A word, an empty field, a decimal comma, a number with text after it, and two bad fields at
	// once, which must still raise a single box.
	const char *const rows[][2] = {{"low", "3"}, {"-3", ""}, {"1,5", "3"}, {"-3", "3 cells"}, {"", ""}};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(std::string(row[0]) + " / " + row[1]);
		boxes.clear();
		CHeightRangeDlg dialog(nullptr, -3, 3);
		dialog.show();
		dialog.lower_edit()->setText(QString::fromUtf8(row[0]));
		dialog.upper_edit()->setText(QString::fromUtf8(row[1]));
		dialog.accept();
		ASSERT_EQ(boxes.size(), 1u);
		EXPECT_EQ(boxes[0], not_numbers_message);
		EXPECT_TRUE(dialog.isVisible());
		EXPECT_NE(dialog.result(), QDialog::Accepted);
		dialog.reject();
	}
}

// The command with the real dialog, answered while it is modal.
class height_range_command_test : public height_range_dialog_test
{
protected:
	// Taken from the front, one for each showing. A test checks that it ends up empty, which
	// proves the dialog was shown often enough.
	std::deque<std::function<void(CHeightRangeDlg *)>> answers;
	// The lower and upper texts as each dialog opened, before the answer changed them.
	std::vector<std::pair<QString, QString>> shown;
	QTimer answering;

	void SetUp() override
	{
		height_range_dialog_test::SetUp();
		for (const char *name : {"local", "plugins", "tags", "preferences"}) mkdir(folder.file(name).c_str(), 0777);
		vael_start_with_options(FLAG(_vael_start_without_input_devices_bit));
		height_range_dialog_install(qt_height_range_dialog_services(nullptr));
		// Each open dialog takes the next answer; one that closes it lets the
		// command go on.
		QObject::connect(&answering, &QTimer::timeout, [this] {
			// The cast gives null when no modal widget is up or it is another kind; that tick does
			// nothing and the next one tries again.
			CHeightRangeDlg *dialog = dynamic_cast<CHeightRangeDlg *>(QApplication::activeModalWidget());
			if (!dialog) return;
			if (answers.empty())
			{
				ADD_FAILURE() << "the dialog was shown once more than expected";
				// Without this the modal dialog would stay open and the test would hang instead of
				// failing.
				dialog->reject();
				return;
			}
			shown.emplace_back(dialog->lower_edit()->text(), dialog->upper_edit()->text());
			auto answer = answers.front();
			answers.pop_front();
			answer(dialog);
		});
		// edit_map_height_range does not return while the dialog is up, but the dialog's own event
		// loop still runs timers, and that is how the answers get in.
		answering.start(5);
	}
	void TearDown() override
	{
		// Stopped first so that no tick comes during the rest of the teardown. The preferences are
		// disposed of before the engine, and the base class goes last.
		answering.stop();
		height_range_dialog_install(nullptr);
		drevlund_preferences_dispose();
		vael_dispose();
		height_range_dialog_test::TearDown();
	}

	// The lambda keeps the bare pointers, so the strings must outlive the queued answer; literals
	// do.
	static std::function<void(CHeightRangeDlg *)> ok_with(const char *lower, const char *upper)
	{
		return [lower, upper](CHeightRangeDlg *dialog) {
			dialog->lower_edit()->setText(QString::fromUtf8(lower));
			dialog->upper_edit()->setText(QString::fromUtf8(upper));
			dialog->accept();
		};
	}
	static void cancel(CHeightRangeDlg *dialog) { dialog->reject(); }
};

TEST_F(height_range_command_test, cancel_keeps_the_range)
{
	drevlund_preferences *preferences = drevlund_preferences_load();
	ASSERT_NE(preferences, nullptr);
	// The starting range is -3 to 3 cells: 3 × 512 = 1536. The dialog must show it as "-3" and
	// "3".
	ASSERT_EQ(preferences->height_map_lower, -1536);
	ASSERT_EQ(preferences->height_map_upper, 1536);
	answers = {[](CHeightRangeDlg *dialog) {
		// A field is changed before the cancel, to show that an edited value is dropped too.
		dialog->lower_edit()->setText(QStringLiteral("-1"));
		cancel(dialog);
	}};
	edit_map_height_range();
	EXPECT_TRUE(answers.empty());
	ASSERT_EQ(shown.size(), 1u);
	EXPECT_EQ(shown[0], std::make_pair(QStringLiteral("-3"), QStringLiteral("3")));
	EXPECT_TRUE(boxes.empty());
	EXPECT_EQ(preferences->height_map_lower, -1536);
	EXPECT_EQ(preferences->height_map_upper, 1536);
}

TEST_F(height_range_command_test, ok_stores_the_bounds_truncated_toward_zero)
{
	drevlund_preferences *preferences = drevlund_preferences_load();
	ASSERT_NE(preferences, nullptr);
	answers = {ok_with("-2.0019", "4.25")};
	edit_map_height_range();
	EXPECT_TRUE(answers.empty());
	EXPECT_TRUE(boxes.empty());
	// -2.0019 × 512 = -1024.97, truncated to -1024.
	EXPECT_EQ(preferences->height_map_lower, -1024);
	// 4.25 × 512 is exactly 2176, so nothing is cut off here.
	EXPECT_EQ(preferences->height_map_upper, 2176);
}

// Bounds the dialog takes as numbers but that give no range: a box says
// why, the dialog comes back with them, and Cancel then keeps the old range.
TEST_F(height_range_command_test, an_unusable_range_is_refused_and_asked_again)
{
	drevlund_preferences *preferences = drevlund_preferences_load();
	ASSERT_NE(preferences, nullptr);
	// Equal bounds, reversed bounds, a lower bound below -64, and then Cancel. The first three are
	// refused with one box each, so the dialog is shown four times.
	answers = {ok_with("1.5", "1.5"), ok_with("2", "-2"), ok_with("-100", "3"), cancel};
	edit_map_height_range();
	EXPECT_TRUE(answers.empty());
	ASSERT_EQ(boxes.size(), 3u);
	EXPECT_NE(boxes[0].find("the lower bound must be below the upper bound"), std::string::npos) << boxes[0];
	EXPECT_NE(boxes[1].find("the lower bound must be below the upper bound"), std::string::npos) << boxes[1];
	EXPECT_NE(boxes[2].find("Each bound must be a number from -64 to 64"), std::string::npos) << boxes[2];
	ASSERT_EQ(shown.size(), 4u);
	// The second showing carries the entries refused in the first, and the fourth those of the
	// third, not the stored -3 and 3.
	EXPECT_EQ(shown[1], std::make_pair(QStringLiteral("1.5"), QStringLiteral("1.5")));
	EXPECT_EQ(shown[3], std::make_pair(QStringLiteral("-100"), QStringLiteral("3")));
	EXPECT_EQ(preferences->height_map_lower, -1536);
	EXPECT_EQ(preferences->height_map_upper, 1536);
}

} // namespace
