// tag_dialogs_test.cpp: the tag picker (131) and the tag namer (148) over a
// tag store built by our own writers.
#include "Dialogs/TagDialogs.h"
#include "resource.h"
#include "windows_test_support.h"

#include "../engine/tag_files/tag_store_test_support.h"

#include "cseries/windows_dialogs.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <deque>
#include <gtest/gtest.h>

namespace
{

// The picker and the namer are run over a small tag store, written afresh for each test with three
// meshes and one unit. The tests work the dialogs' widgets directly and then read the result and
// the tag, without entering a modal loop. Questions the namer asks go through the installed dialog
// services to a scripted box, which records them and answers from a queue. Queue and record are
// globals, so the fixture empties them before each test.
std::deque<message_box_result> answers;
std::vector<std::string> questions;

// Records each question as "caption: text", with a null caption as empty; the text must not be
// null. When the queue is empty the answer is Cancel, so an unexpected question shows up in the
// record and does not wait for a user.
message_box_result scripted_box(message_box_owner, const char *caption, const char *text, message_box_icon, message_box_buttons)
{
	questions.push_back(std::string(caption ? caption : "") + ": " + text);
	message_box_result answer = answers.empty() ? _message_box_result_cancel : answers.front();
	if (!answers.empty()) answers.pop_front();
	return answer;
}

const dialog_services scripted_services = {scripted_box, nullptr, nullptr};

class tag_dialogs_test : public tag_store_test
{
protected:
	void SetUp() override
	{
		test_application();
		tag_store_test::SetUp();
		// The meshes are written out of alphabetical order so that sorting can be seen, and the
		// unit is there to show that another group stays out of the list.
		write_foundation({{
			{mesh_group, TAG('r', 'i', 'v', 'e'), "river crossing", "r"},
			{mesh_group, TAG('a', 'l', 'p', 's'), "Alps", "a"},
			{mesh_group, TAG('b', 'o', 'g', ' '), "bog", "b"},
			{unit_group, TAG('s', 'o', 'l', 'd'), "soldier", "s"},
		}});
		// A fatal failure in SetUp keeps the test body from running, so no dialog is opened on a
		// store that did not start. TearDown still runs.
		ASSERT_TRUE(start_store());
		answers.clear();
		questions.clear();
		dialog_services_install(&scripted_services);
	}
	void TearDown() override
	{
		dialog_services_install(nullptr);
		tag_store_test::TearDown();
	}

	static std::vector<std::string> names_in(const QListWidget *list)
	{
		std::vector<std::string> names;
		for (int row = 0; row < list->count(); row++) names.push_back(list->item(row)->text().toStdString());
		return names;
	}
};

// A filter for the picker: true keeps the tag in the list, false leaves it out.
bool not_bog(int32_t tag_index)
{
	return strcmp(tag_file_get_name(tag_index), "bog") != 0;
}

TEST_F(tag_dialogs_test, the_picker_lists_the_group_sorted_and_needs_a_selection)
{
	CTagPickerDlg picker(nullptr, "Select a mesh:", mesh_group, nullptr);
	EXPECT_EQ(picker.windowTitle().toStdString(), "Select a mesh:");
	ASSERT_NE(picker.list(), nullptr);
	EXPECT_EQ(names_in(picker.list()), (std::vector<std::string>{"Alps", "bog", "river crossing"}));
	// No row is selected at first, so OK cannot be pressed without a choice.
	EXPECT_FALSE(picker.ok_button()->isEnabled());

	picker.list()->setCurrentRow(2);
	EXPECT_TRUE(picker.ok_button()->isEnabled());
	picker.ok_button()->click();
	EXPECT_EQ(picker.result(), QDialog::Accepted);
	// Row 2 of the sorted list is "river crossing", although it was written first. The chosen tag
	// must follow the row shown, not the order in the store.
	EXPECT_EQ(picker.chosen_tag(), tag_file_find(mesh_group, TAG('r', 'i', 'v', 'e')));
}

TEST_F(tag_dialogs_test, the_picker_filters_and_a_double_click_is_ok)
{
	CTagPickerDlg picker(nullptr, "Select a mesh:", mesh_group, not_bog);
	EXPECT_EQ(names_in(picker.list()), (std::vector<std::string>{"Alps", "river crossing"}));
	QListWidgetItem *alps = picker.list()->item(0);
	picker.list()->setCurrentItem(alps);
	// The signal is emitted directly in place of a mouse event; it must both take the item and
	// accept the dialog.
	emit picker.list()->itemDoubleClicked(alps);
	EXPECT_EQ(picker.result(), QDialog::Accepted);
	EXPECT_EQ(picker.chosen_tag(), tag_file_find(mesh_group, TAG('a', 'l', 'p', 's')));

	CTagPickerDlg cancelled(nullptr, "Select a mesh:", mesh_group, nullptr);
	cancelled.reject();
	// A dialog closed by Cancel answers NONE, so callers need no separate check of its result.
	EXPECT_EQ(cancelled.chosen_tag(), NONE);
}

TEST_F(tag_dialogs_test, the_namer_strips_the_name_and_creates_the_tag)
{
	CTagNamerDlg namer(nullptr, "Name the mesh:", mesh_group, "new mesh", 11);
	EXPECT_EQ(namer.edit()->text().toStdString(), "new mesh");
	EXPECT_EQ(namer.edit()->maxLength(), 31);
	// The namer shows the existing names only for reference; they cannot be picked.
	EXPECT_FALSE(namer.list()->isEnabled());
	EXPECT_EQ(names_in(namer.list()), (std::vector<std::string>{"Alps", "bog", "river crossing"}));

	namer.edit()->setText("   high pass  ");
	namer.accept();
	EXPECT_EQ(namer.result(), QDialog::Accepted);
	ASSERT_NE(namer.created_tag(), NONE);
	// Only the spaces at both ends are stripped; the one inside the name stays.
	EXPECT_STREQ(tag_file_get_name(namer.created_tag()), "high pass");
	EXPECT_EQ(tag_file_get_version(namer.created_tag()), 11);
	EXPECT_TRUE(questions.empty());
}

TEST_F(tag_dialogs_test, the_namer_asks_before_replacing_a_name_with_the_same_case)
{
	CTagNamerDlg namer(nullptr, "Name the mesh:", mesh_group, "new mesh", 11);
	// One answer for each accept() below: No leaves the dialog without a tag, then Yes creates it.
	answers = {_message_box_result_no, _message_box_result_yes};
	namer.edit()->setText("bog");
	namer.accept();
	EXPECT_EQ(namer.created_tag(), NONE); // No: back to the dialog
	// The field still holds "bog", so accepting again asks the same question again, which is why
	// two are recorded.
	namer.accept();
	EXPECT_NE(namer.created_tag(), NONE);
	EXPECT_EQ(questions, (std::vector<std::string>{"Warning: Are you sure you want to replace 'bog'?",
		"Warning: Are you sure you want to replace 'bog'?"}));

	// Another case is another name: no question.
	questions.clear();
	CTagNamerDlg other(nullptr, "Name the mesh:", mesh_group, "new mesh", 11);
	// "Alps" is in the store, so a comparison that ignored case would ask here.
	other.edit()->setText("ALPS");
	other.accept();
	EXPECT_TRUE(questions.empty());
}

TEST_F(tag_dialogs_test, without_the_window_layer_both_answer_cancel)
{
	// With no window layer installed, both calls must return NONE at once and not try to open a
	// dialog.
	tag_dialogs_install(nullptr);
	EXPECT_EQ(tag_dialog_choose("Select a mesh:", mesh_group, nullptr), NONE);
	EXPECT_EQ(tag_dialog_name("Name the mesh:", mesh_group, "new mesh", 11), NONE);
}

} // namespace
