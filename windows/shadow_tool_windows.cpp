// shadow_tool_windows.cpp: the Submesh tool's popup menu and the lighting
// progress dialog.

#include "shadow_tool_windows.h"

#include "DrevlundFrameWnd.h"
#include "library/command_menu.h"

#include "shadow_editor.h"
#include "shadow_tool_popup.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QProgressDialog>

// Gives the shadow code a popup menu to choose from and a progress dialog to report in. A choice
// first copies the items' states onto the menu's actions, then tracks the menu at a point of the
// view. Progress runs as begin, steps, end, sharing one dialog pointer that is null between runs;
// a step without a dialog does nothing.
static CDrevlundFrameWnd *shadow_frame = nullptr;
static QMenu *shadow_popup = nullptr;
static QProgressDialog *progress_dialog = nullptr;

// Each action of the menu and its submenus takes its item's state.
static void apply_items(QMenu *menu, const shadow_popup_item *items, int count)
{
	for (QAction *action : menu->actions())
	{
		if (action->menu())
		{
			apply_items(action->menu(), items, count);
			continue;
		}
		int command = action->data().toInt();
		for (int index = 0; index < count; index++)
		{
			if (items[index].command != command) continue;
			action->setEnabled(items[index].enabled);
			// Only this command can carry a check mark; it is made checkable before its checked
			// state is set.
			action->setCheckable(command == _command_submesh_protected);
			action->setChecked(items[index].checked);
		}
	}
}

static int choose(const shadow_popup_item *items, int count, int x, int y)
{
	// Zero stands for no choice.
	if (!shadow_popup || !shadow_frame) return 0;
	apply_items(shadow_popup, items, count);
	QWidget *view = shadow_frame->view() ? shadow_frame->view() : shadow_frame;
	return popup_menu_track(shadow_popup, view->mapToGlobal(QPoint(x, y)));
}

static void progress_begin(const char *caption, int32_t total)
{
	// Beginning again without an end replaces the old dialog; deleting null does nothing.
	delete progress_dialog;
	progress_dialog = new QProgressDialog(QString::fromUtf8(caption), QString(), 0, total, shadow_frame);
	progress_dialog->setWindowTitle(QStringLiteral("Тень карты"));
	progress_dialog->setCancelButton(nullptr);
	progress_dialog->setWindowModality(Qt::WindowModal);
	progress_dialog->setMinimumDuration(0);
	// The dialog goes when the work ends, not when the last submesh is counted:
	// resetting at the maximum would hide it and a late step show it again.
	progress_dialog->setAutoReset(false);
	progress_dialog->setAutoClose(false);
	progress_dialog->setValue(0);
	progress_dialog->show();
	// The work does not return to the event loop, so events are processed here to get the dialog
	// painted; this call leaves user input waiting.
	QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

static void progress_step(int32_t done, int32_t total)
{
	if (!progress_dialog) return;
	progress_dialog->setLabelText(QStringLiteral("Lighting submesh %1 of %2...").arg(done).arg(total));
	progress_dialog->setValue(done);
	QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

static void progress_end(void)
{
	delete progress_dialog;
	progress_dialog = nullptr;
}

static const shadow_popup_services popup_services = {choose};
static const shadow_progress_services progress_services = {progress_begin, progress_step, progress_end};

void shadow_tool_windows_install(CDrevlundFrameWnd *frame, QMenu *popup)
{
	shadow_frame = frame;
	shadow_popup = popup;
	shadow_tool_popup_install(frame ? &popup_services : nullptr);
	shadow_progress_install(frame ? &progress_services : nullptr);
	// The dialog is a child of the frame, so it is deleted and its pointer cleared when the frame
	// is taken away.
	if (!frame) progress_end();
}
