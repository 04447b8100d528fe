// shadow_tool_windows_test.cpp: the lighting's windows on the small sample
// map: whole-map lighting shows a progress dialog with the submesh count
// that goes away when it is done, and the Submesh tool's popup menu shows
// its items' state and carries out the item chosen in it.

#include "mesh_tools_fixture.h"

#include "library/resources.h"
#include "resource.h"
#include "shadow_editor.h"
#include "shadow_tool_popup.h"
#include "shadow_tool_windows.h"

#include <QApplication>
#include <QMenu>
#include <QProgressDialog>
#include <QTimer>

namespace
{

// Notes every progress dialog shown: its text and its range.
class progress_watch : public QObject
{
public:
	std::vector<std::pair<QString, int>> shown;

protected:
	bool eventFilter(QObject *object, QEvent *event) override
	{
		if (event->type() == QEvent::Show)
		{
			if (QProgressDialog *dialog = qobject_cast<QProgressDialog *>(object)) shown.push_back({dialog->labelText(), dialog->maximum()});
		}
		return false;
	}
};

class shadow_tool_windows_test : public mesh_tools_test
{
protected:
	std::unique_ptr<QMenu> popup;

	void SetUp() override
	{
		mesh_tools_test::SetUp();
		const menu_resource_entry *resource = menu_resource(IDR_SHADOW_TOOL_POPUP);
		ASSERT_NE(resource, nullptr);
		popup.reset(popup_menu_from_rows(nullptr, resource->rows, resource->row_count));
		shadow_tool_windows_install(frame.get(), popup.get());
	}
	void TearDown() override
	{
		shadow_tool_windows_install(nullptr, nullptr);
		popup.reset();
		mesh_tools_test::TearDown();
	}
};

TEST_F(shadow_tool_windows_test, whole_map_lighting_shows_its_progress_with_the_submesh_count)
{
	progress_watch watch;
	qApp->installEventFilter(&watch);
	frame->on_command(_command_standard_light);
	qApp->removeEventFilter(&watch);
	EXPECT_TRUE(boxes.empty());
	ASSERT_EQ(watch.shown.size(), 1u);
	EXPECT_EQ(watch.shown[0].first, QStringLiteral("Lighting 4 submeshes..."));
	EXPECT_EQ(watch.shown[0].second, 4);
	EXPECT_TRUE(frame->findChildren<QProgressDialog *>().isEmpty()) << "the dialog goes when the work is done";
	EXPECT_TRUE(drevlund_is_modified());
}

TEST_F(shadow_tool_windows_test, the_popup_shows_the_submesh_state_and_runs_the_chosen_item)
{
	ASSERT_FALSE(shadow_submesh_is_protected(1, 0));
	// The user chooses "Защищено" in the menu once it is up.
	bool was_checked = true, light_enabled = false;
	QTimer::singleShot(0, [&] {
		QMenu *shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
		ASSERT_NE(shown, nullptr);
		for (QAction *action : shown->actions())
		{
			if (action->data().toInt() == _command_submesh_protected) was_checked = action->isChecked();
			if (action->data().toInt() == _command_submesh_standard_light) light_enabled = action->isEnabled();
		}
		for (QAction *action : shown->actions())
		{
			if (action->data().toInt() != _command_submesh_protected) continue;
			shown->setActiveAction(action);
			QTest::keyClick(shown, Qt::Key_Return);
		}
	});
	shadow_tool_popup_open(1, 0, 40, 40);
	EXPECT_FALSE(was_checked);
	EXPECT_TRUE(light_enabled);
	EXPECT_TRUE(shadow_submesh_is_protected(1, 0));

	// Protected now: the menu shows the check and greys the submesh's light.
	was_checked = false;
	light_enabled = true;
	QTimer::singleShot(0, [&] {
		QMenu *shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
		ASSERT_NE(shown, nullptr);
		for (QAction *action : shown->actions())
		{
			if (action->data().toInt() == _command_submesh_protected) was_checked = action->isChecked();
			if (action->data().toInt() == _command_submesh_standard_light) light_enabled = action->isEnabled();
		}
		shown->close();
	});
	shadow_tool_popup_open(1, 0, 40, 40);
	EXPECT_TRUE(was_checked);
	EXPECT_FALSE(light_enabled);
	EXPECT_TRUE(shadow_submesh_is_protected(1, 0)) << "closing the menu chooses nothing";
}

} // namespace
