// ValueDialog.cpp: the number dialog.

#include "ValueDialog.h"

#include "DrevlundFrameWnd.h"

#include "cseries/windows_dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <string>

// The request is copied into the member, which accept() later checks against. chosen starts as the
// request's value, so value() answers that until an OK passes the check.
CValueDlg::CValueDlg(QWidget *owner, const value_dialog_request &request) : QDialog(owner), request(request), chosen(request.value)
{
	setObjectName(QStringLiteral("valueDialog"));
	setWindowTitle(QString::fromUtf8(request.caption ? request.caption : ""));
	QVBoxLayout *layout = new QVBoxLayout(this);
	layout->addWidget(new QLabel(QString::fromUtf8(request.prompt ? request.prompt : ""), this));
	text = new QLineEdit(QString::fromStdString(value_dialog_text(request.value)), this);
	text->setObjectName(QStringLiteral("value"));
	// With the old number selected, the first key typed replaces it.
	text->selectAll();
	layout->addWidget(text);
	QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
	connect(buttons, &QDialogButtonBox::accepted, this, &CValueDlg::accept);
	connect(buttons, &QDialogButtonBox::rejected, this, &CValueDlg::reject);
	layout->addWidget(buttons);
}

void CValueDlg::accept()
{
	std::string message;
	double number = 0;
	// The named array keeps the UTF-8 bytes alive while the check reads them through constData().
	QByteArray typed = text->text().toUtf8();
	if (!value_dialog_check(&request, typed.constData(), &number, &message))
	{
		message_box(_message_box_owner_screen_window, "Warning", message.c_str(), _message_box_icon_warning, _message_box_buttons_ok);
		text->setFocus();
		text->selectAll();
		// Returning without QDialog::accept() leaves exec() running, with the rejected text
		// selected for retyping.
		return;
	}
	chosen = number;
	QDialog::accept();
}

// Blocks until the dialog closes. On Cancel it answers false and leaves *value untouched.
static bool ask(const value_dialog_request *request, double *value)
{
	CValueDlg dialog(CDrevlundFrameWnd::screen_window(), *request);
	if (dialog.exec() != QDialog::Accepted) return false;
	*value = dialog.value();
	return true;
}

// Static, so the pointer handed out below stays valid for the whole run.
static const value_dialog_services services = {ask};

const value_dialog_services *qt_value_dialog_services(void)
{
	return &services;
}
