// qt_dialog_services.cpp: message boxes and file dialogs as Qt dialogs.

#include "qt_dialog_services.h"

#include "cseries/windows_dialogs.h"

#include <QFileDialog>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstring>

// Shows the editor's message boxes and file dialogs with Qt and turns their outcomes into the
// editor's own results. Installing hands over a table of three functions and keeps a function that
// finds the owner window, which is called anew for each dialog that needs it. Both file dialogs
// share one routine, and their paths leave through return_path, which reports failure with an
// empty string.
static QWidget *(*owner_window)(void) = nullptr;

static QWidget *box_owner(message_box_owner owner)
{
	// Without an installed function, or for other owners, the box has no parent.
	if (owner == _message_box_owner_screen_window && owner_window) return owner_window();
	return nullptr;
}

static message_box_result qt_message_box(message_box_owner owner, const char *caption, const char *text, message_box_icon icon, message_box_buttons buttons)
{
	QMessageBox box(box_owner(owner));
	box.setWindowTitle(QString::fromUtf8(caption ? caption : DEFAULT_MESSAGE_BOX_CAPTION));
	box.setText(QString::fromUtf8(text ? text : ""));
	switch (icon)
	{
	case _message_box_icon_error: box.setIcon(QMessageBox::Critical); break;
	case _message_box_icon_warning: box.setIcon(QMessageBox::Warning); break;
	default: box.setIcon(QMessageBox::Information); break;
	}
	switch (buttons)
	{
	case _message_box_buttons_yes_no:
		box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
		// Escape or closing the box counts as this button, so leaving a yes/no question answers
		// no.
		box.setEscapeButton(QMessageBox::No);
		break;
	case _message_box_buttons_yes_no_cancel:
		box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
		box.setEscapeButton(QMessageBox::Cancel);
		break;
	default:
		box.setStandardButtons(QMessageBox::Ok);
		break;
	}
	switch (box.exec())
	{
	case QMessageBox::Yes: return _message_box_result_yes;
	case QMessageBox::No: return _message_box_result_no;
	case QMessageBox::Cancel: return _message_box_result_cancel;
	// Reached by the OK button, and by any outcome that is not one of the three above; with a
	// question open the latter counts as cancel.
	default: return buttons == _message_box_buttons_ok ? _message_box_result_ok : _message_box_result_cancel;
	}
}

static QString filter_text(const file_dialog_request *request)
{
	if (!request->filter_pattern) return QString();
	QString name = QString::fromUtf8(request->filter_name ? request->filter_name : "");
	// Qt's form of a name filter: the name "Maps" with the pattern "*.map" gives "Maps (*.map)".
	// Without a pattern the empty result leaves the dialog unfiltered.
	return QStringLiteral("%1 (%2)").arg(name, QString::fromUtf8(request->filter_pattern));
}

// Copies the chosen path; a path that does not fit is refused, never cut.
static bool return_path(const QString &chosen, char *path, int path_size)
{
	// Cleared before any check, so every refusal leaves an empty string where the buffer has room
	// for one.
	if (path && path_size > 0) path[0] = 0;
	if (chosen.isEmpty() || !path || path_size <= 0) return false;
	QByteArray bytes = QFile::encodeName(chosen);
	// Counts encoded bytes, not characters, and keeps room for the final zero: a buffer of 260
	// takes at most 259 bytes. The copy below includes that zero, which QByteArray keeps after its
	// data.
	if (bytes.size() >= path_size) return false;
	memcpy(path, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
	return true;
}

static bool run_file_dialog(const file_dialog_request *request, bool save, char *path, int path_size)
{
	QFileDialog dialog(owner_window ? owner_window() : nullptr, QString::fromUtf8(request->title ? request->title : ""));
	dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
	// must_exist matters only for opening; a save dialog has to accept a name that does not exist
	// yet.
	dialog.setFileMode(save ? QFileDialog::AnyFile : (request->must_exist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
	if (!request->confirm_overwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
	QString filter = filter_text(request);
	if (!filter.isEmpty()) dialog.setNameFilter(filter);
	if (request->default_extension) dialog.setDefaultSuffix(QString::fromUtf8(request->default_extension));
	if (request->suggested_name) dialog.selectFile(QString::fromUtf8(request->suggested_name));
	// Cancel passes an empty choice on, so the caller's buffer is emptied and the answer is false.
	if (dialog.exec() != QDialog::Accepted) return return_path(QString(), path, path_size);
	QStringList chosen = dialog.selectedFiles();
	return return_path(chosen.isEmpty() ? QString() : chosen.first(), path, path_size);
}

static bool qt_open_file(const file_dialog_request *request, char *path, int path_size)
{
	return run_file_dialog(request, false, path, path_size);
}

static bool qt_save_file(const file_dialog_request *request, char *path, int path_size)
{
	return run_file_dialog(request, true, path, path_size);
}

bool window_system_has_a_viewer(void)
{
	QString platform = QGuiApplication::platformName();
	// These two Qt platforms put nothing on a screen, so nobody could answer a dialog there.
	return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void qt_dialog_services_install(QWidget *(*screen_window)(void))
{
	static const dialog_services services = {qt_message_box, qt_open_file, qt_save_file};
	// Null is allowed and leaves the dialogs without an owner. The table above is static, so its
	// address stays valid after the return.
	owner_window = screen_window;
	dialog_services_install(&services);
}
