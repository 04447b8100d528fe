// The name dialog, offscreen: an empty name keeps it open, a name is
// handed back, Cancel hands back nothing.

#include "Dialogs/NameDlg.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace {

TEST(name_dialog_test, an_empty_name_keeps_the_dialog_open_and_a_name_is_handed_back)
{
	test_application();
	struct row
	{
		const char *typed;
		bool accepted;
	};
	const row rows[] = {{"", false}, {"ambush", true}, {"засада у моста", true}};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.typed);
		text_dialog_request request = {NAME_DIALOG, "Создать Data Container", NEW_NAME_PROMPT, "kept"};
		CNameDlg dialog(nullptr, &request);
		EXPECT_EQ(dialog.objectName(), QStringLiteral("dialog177"));
		EXPECT_EQ(dialog.field()->maxLength(), MAXIMUM_NAME_DIALOG_TEXT);
		dialog.show();
		dialog.field()->setText(QString::fromUtf8(row.typed));
		dialog.accept();
		EXPECT_EQ(dialog.isVisible(), !row.accepted);
		EXPECT_EQ(request.text, row.accepted ? std::string(row.typed) : std::string("kept"));
	}
}

TEST(name_dialog_test, without_a_dialog_the_request_is_cancelled)
{
	text_dialogs_install(nullptr);
	text_dialog_request request = {NAME_DIALOG, "", NEW_NAME_PROMPT, ""};
	EXPECT_FALSE(text_dialog_ask(&request));
	// A dialog that hands back an empty name is not believed.
	text_dialogs_install([](text_dialog_request *request) {
		request->text.clear();
		return true;
	});
	EXPECT_FALSE(text_dialog_ask(&request));
	text_dialogs_install(nullptr);
}

} // namespace
