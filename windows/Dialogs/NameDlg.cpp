// NameDlg.cpp: the name dialog.

#include "NameDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// Asks for one line of text in a modal dialog and writes it back into the caller's request.
// Installing stores a function that supplies the owner window and registers the runner, which
// builds a dialog on the stack for each request and reports whether OK closed it. The field starts
// with the request's text, and that text is replaced only when the typed one passes the checks in
// accept. The dialog keeps the request pointer, so the request must outlive it.
CNameDlg::CNameDlg(QWidget *owner, text_dialog_request *request) : QDialog(owner), request(request)
{
	setObjectName(QStringLiteral("dialog%1").arg(request->resource));
	setWindowTitle(QString::fromUtf8(request->caption ? request->caption : ""));
	QVBoxLayout *layout = new QVBoxLayout(this);
	if (request->prompt) layout->addWidget(new QLabel(QString::fromUtf8(request->prompt), this));
	edit = new QLineEdit(QString::fromUtf8(request->text.c_str()), this);
	edit->setObjectName(QStringLiteral("control1004"));
	edit->setMaxLength(MAXIMUM_NAME_DIALOG_TEXT);
	layout->addWidget(edit);
	QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
	// QDialog::accept is virtual, so this connection reaches the override below and its checks.
	connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
	connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
	layout->addWidget(buttons);
}

void CNameDlg::accept()
{
	// Measured in UTF-8, so ten letters of two bytes each count as 20 here, though the field
	// counts 10.
	QByteArray text = edit->text().toUtf8();
	// The line edit counts characters; the stored name has room for bytes.
	if (text.isEmpty() || text.size() > MAXIMUM_NAME_DIALOG_TEXT)
	{
		QApplication::beep();
		return;
	}
	request->text = text.toStdString();
	QDialog::accept();
}

static QWidget *(*dialog_owner)(void) = nullptr;

static bool qt_text_dialog(text_dialog_request *request)
{
	// The owner is asked for at every run, so a window recreated since installation is still
	// found.
	CNameDlg dialog(dialog_owner ? dialog_owner() : nullptr, request);
	return dialog.exec() == QDialog::Accepted;
}

void text_dialogs_install_qt(QWidget *(*owner_window)(void))
{
	dialog_owner = owner_window;
	text_dialogs_install(owner_window ? qt_text_dialog : nullptr);
}
