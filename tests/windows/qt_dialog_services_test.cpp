// Tests of the Qt message boxes: caption, icon, buttons, owner and answers.

#include "library/qt_dialog_services.h"

#include "windows_test_support.h"

#include "cseries/windows_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <memory>

namespace {

// Opens real Qt message boxes through message_box() and answers them from a timer, because the
// call does not return until a button is pressed. The fixture creates a widget, publishes it
// through this pointer and installs the Qt service with a function that returns it. A test calls
// answer_with() first, then message_box(), and compares the answer and the recorded contents with
// what it expects.
QWidget *owner = nullptr;
QWidget *the_owner(void) { return owner; }

struct seen_box
{
	QString title;
	QString text;
	QMessageBox::Icon icon = QMessageBox::NoIcon;
	QMessageBox::StandardButtons buttons;
	QWidget *parent = nullptr;
	// Tells a box that never appeared from one whose contents equal the defaults above.
	bool seen = false;
};

class qt_dialog_services_test : public ::testing::Test
{
protected:
	std::unique_ptr<QWidget> screen;
	seen_box seen;

	void SetUp() override
	{
		test_application();
		screen = std::make_unique<QWidget>();
		owner = screen.get();
		qt_dialog_services_install(the_owner);
	}

	void TearDown() override
	{
		// The service is removed before the pointer is cleared; the widget itself lives until the
		// fixture is destroyed.
		dialog_services_install(nullptr);
		owner = nullptr;
	}

	// Answers the next box with button, noting what it showed.
	void answer_with(QMessageBox::StandardButton button)
	{
		// Has to be queued before message_box() is called, as it fires from the event loop that
		// the open box runs.
		QTimer::singleShot(10, qApp, [this, button] {
			QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
			// If no message box is modal when the timer fires, nothing is clicked and the record
			// stays unseen.
			if (!box) return;
			seen.seen = true;
			seen.title = box->windowTitle();
			seen.text = box->text();
			seen.icon = box->icon();
			seen.buttons = box->standardButtons();
			seen.parent = box->parentWidget();
			// The click comes last because it ends the box. The button must be one the box offers,
			// or button() returns null.
			box->button(button)->click();
		});
	}
};

TEST_F(qt_dialog_services_test, there_is_no_viewer_on_the_offscreen_platform)
{
	EXPECT_FALSE(window_system_has_a_viewer());
}

TEST_F(qt_dialog_services_test, a_warning_owned_by_the_3d_view_with_the_default_caption)
{
	answer_with(QMessageBox::Ok);
	EXPECT_EQ(message_box(_message_box_owner_screen_window, nullptr, "Could not find all foundation tags.", _message_box_icon_warning, _message_box_buttons_ok), _message_box_result_ok);
	ASSERT_TRUE(seen.seen);
	// The null caption passed above is replaced by the default one.
	EXPECT_EQ(seen.title, QStringLiteral(DEFAULT_MESSAGE_BOX_CAPTION));
	EXPECT_EQ(seen.text, QStringLiteral("Could not find all foundation tags."));
	EXPECT_EQ(seen.icon, QMessageBox::Warning);
	EXPECT_EQ(seen.buttons, QMessageBox::Ok);
	EXPECT_EQ(seen.parent, screen.get());
}

TEST_F(qt_dialog_services_test, an_error_without_owner_and_its_own_caption)
{
	answer_with(QMessageBox::Ok);
	message_box(_message_box_owner_none, "Error", "Cannot set exclusive mode.", _message_box_icon_error, _message_box_buttons_ok);
	ASSERT_TRUE(seen.seen);
	EXPECT_EQ(seen.title, QStringLiteral("Error"));
	EXPECT_EQ(seen.icon, QMessageBox::Critical);
	EXPECT_EQ(seen.parent, nullptr);
}

TEST_F(qt_dialog_services_test, questions_give_the_chosen_answer)
{
	struct row { message_box_buttons buttons; QMessageBox::StandardButton click; message_box_result expected; };
	const row rows[] = {
		{_message_box_buttons_yes_no, QMessageBox::Yes, _message_box_result_yes},
		{_message_box_buttons_yes_no, QMessageBox::No, _message_box_result_no},
		{_message_box_buttons_yes_no_cancel, QMessageBox::Yes, _message_box_result_yes},
		{_message_box_buttons_yes_no_cancel, QMessageBox::No, _message_box_result_no},
		{_message_box_buttons_yes_no_cancel, QMessageBox::Cancel, _message_box_result_cancel},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(static_cast<int>(r.click));
		// Clears the record, so a box seen for an earlier row cannot pass for this one.
		seen = seen_box();
		answer_with(r.click);
		EXPECT_EQ(message_box(_message_box_owner_screen_window, "Warning", "Save 'river' before closing?", _message_box_icon_warning, r.buttons), r.expected);
		EXPECT_TRUE(seen.seen);
	}
}

} // namespace
