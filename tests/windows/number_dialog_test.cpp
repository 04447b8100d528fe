// The number dialog, offscreen: fields shown as whole or real numbers, the
// range check that keeps the dialog open, and what OK hands back.

#include "Dialogs/NumberDlg.h"
#include "windows_test_support.h"

#include "cseries/windows_dialogs.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <string>
#include <vector>

namespace {

// Drives the number dialog with nobody at the keyboard: a test builds a request, types into the
// fields, calls accept() and then checks the request, the dialog and the message boxes raised.
// Boxes go to a recorder that appends to this shared list, so a refusal can be read back as text.
// The fixture empties the list and installs the recorder before each test, and uninstalls it
// afterwards.
std::vector<std::string> boxes;

// Answers OK at once, so accept() gets its reply without anyone pressing a button.
message_box_result record_box(message_box_owner, const char *caption, const char *text, message_box_icon, message_box_buttons)
{
	boxes.push_back(std::string(caption) + ": " + text);
	return _message_box_result_ok;
}

const dialog_services recording_boxes = {record_box, nullptr, nullptr};

class number_dialog_test : public ::testing::Test
{
protected:
	void SetUp() override
	{
		test_application();
		boxes.clear();
		dialog_services_install(&recording_boxes);
	}
	void TearDown() override { dialog_services_install(nullptr); }
};

TEST_F(number_dialog_test, a_value_out_of_range_keeps_the_dialog_open)
{
	number_dialog_request request = {178, "Введите новое число:", nullptr, 1, {{"Число:", 0, false}}, true, -10, 10};
	CNumberDlg dialog(nullptr, &request);
	EXPECT_EQ(dialog.field(0)->text(), QStringLiteral("0.00"));
	dialog.show();
	// 10.5 is above the upper bound of 10, so one box is raised and the request keeps its 0.
	dialog.field(0)->setText(QStringLiteral("10.5"));
	dialog.accept();
	ASSERT_EQ(boxes.size(), 1u);
	EXPECT_EQ(boxes[0], "Invalid Value: Please enter a value between -10.000 and 10.000\n");
	EXPECT_TRUE(dialog.isVisible());
	EXPECT_DOUBLE_EQ(request.fields[0].value, 0);

	// The same dialog is used again, since a refusal must leave it ready for a corrected value.
	dialog.field(0)->setText(QStringLiteral("-2.25"));
	dialog.accept();
	EXPECT_EQ(dialog.result(), QDialog::Accepted);
	EXPECT_DOUBLE_EQ(request.fields[0].value, -2.25);
}

TEST_F(number_dialog_test, whole_fields_read_their_leading_number)
{
	// The flag before the bounds is false, so 7 is accepted below although both bounds are 0.
	number_dialog_request request = {157, "Введите величину сдвига", nullptr, 2, {{"dx", 16, true}, {"dy", 16, true}}, false, 0, 0};
	CNumberDlg dialog(nullptr, &request);
	EXPECT_EQ(dialog.field(0)->text(), QStringLiteral("16"));
	EXPECT_EQ(dialog.field(2), nullptr);
	// A whole field drops the fraction and the trailing text, giving 7; "none" has no leading
	// number and gives 0, with no box.
	dialog.field(0)->setText(QStringLiteral("7.9 cells"));
	dialog.field(1)->setText(QStringLiteral("none"));
	dialog.accept();
	EXPECT_TRUE(boxes.empty());
	EXPECT_DOUBLE_EQ(request.fields[0].value, 7);
	EXPECT_DOUBLE_EQ(request.fields[1].value, 0);
}

TEST_F(number_dialog_test, a_dialog_of_numbers_only_refuses_other_text)
{
	struct row
	{
		const char *text;
		bool accepted;
		double value;
	};
	// Overflowing "1e999" and "nan" are refused as not being numbers, not as out of range, while
	// spaces around 2.5 are allowed.
	const row rows[] = {
		{"abc", false, 0}, {"7.9 cells", false, 0}, {"", false, 0}, {"nan", false, 0}, {"1e999", false, 0},
		{" 2.5 ", true, 2.5}, {"-3", true, -3},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.text);
		// The rows share the list; without this the second refusal would count two boxes.
		boxes.clear();
		number_dialog_request request = {153, "Установить высоту", nullptr, 1, {{"Число:", 1, false}}, true, -10, 10, true};
		CNumberDlg dialog(nullptr, &request);
		dialog.show();
		dialog.field(0)->setText(QString::fromUtf8(row.text));
		dialog.accept();
		EXPECT_EQ(dialog.isVisible(), !row.accepted);
		if (row.accepted)
		{
			EXPECT_TRUE(boxes.empty());
			EXPECT_DOUBLE_EQ(request.fields[0].value, row.value);
		}
		else
		{
			ASSERT_EQ(boxes.size(), 1u);
			EXPECT_NE(boxes[0].find("is not a number"), std::string::npos) << boxes[0];
			EXPECT_DOUBLE_EQ(request.fields[0].value, 1) << "the request keeps its value";
		}
	}
}

} // namespace
