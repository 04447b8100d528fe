// NumberDlg.cpp: the number dialogs.

#include "NumberDlg.h"

#include "cseries/windows_dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

// Shows a caption, an optional prompt and one labelled text field for each number in the request,
// then turns the typed texts back into numbers on OK. The constructor formats the values, and
// accept parses and checks them before any is stored, so a refused or cancelled dialog leaves the
// request as it was. The installed runner creates the dialog on the stack and returns true only
// for OK. The dialog works on the caller's request through a pointer, so the request must stay
// alive and keep its field_count while the dialog runs.
CNumberDlg::CNumberDlg(QWidget *owner, number_dialog_request *request) : QDialog(owner), request(request)
{
	setObjectName(QStringLiteral("dialog%1").arg(request->resource));
	setWindowTitle(QString::fromUtf8(request->caption ? request->caption : ""));
	QVBoxLayout *layout = new QVBoxLayout(this);
	if (request->prompt) layout->addWidget(new QLabel(QString::fromUtf8(request->prompt), this));
	QFormLayout *form = new QFormLayout();
	layout->addLayout(form);
	// field_count may be at most MAXIMUM_NUMBER_DIALOG_FIELDS, the size of the fields array.
	for (int index = 0; index < request->field_count; index++)
	{
		const number_dialog_field &field = request->fields[index];
		char text[64];
		if (field.whole) snprintf(text, sizeof(text), "%d", static_cast<int>(field.value));
		else snprintf(text, sizeof(text), "%3.2f", field.value);
		fields[index] = new QLineEdit(QString::fromUtf8(text), this);
		fields[index]->setMaxLength(MAXIMUM_NUMBER_FIELD_TEXT);
		form->addRow(QString::fromUtf8(field.label ? field.label : ""), fields[index]);
	}
	QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
	connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
	connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
	layout->addWidget(buttons);
}

QLineEdit *CNumberDlg::field(int index) const
{
	// Slots past field_count have no widget, so the bound is the request's count and not the
	// array's size.
	return index >= 0 && index < request->field_count ? fields[index] : nullptr;
}

void CNumberDlg::accept()
{
	// Results wait here until every field has passed: if the third is refused, the first two have
	// not reached the request.
	double values[MAXIMUM_NUMBER_DIALOG_FIELDS] = {};
	for (int index = 0; index < request->field_count; index++)
	{
		QByteArray text = fields[index]->text().toUtf8();
		if (request->numbers_only && !number_field_is_number(text.constData()))
		{
			char message[MAXIMUM_NUMBER_FIELD_TEXT + 64];
			snprintf(message, sizeof(message), NOT_A_NUMBER_FORMAT, text.constData());
			message_box(_message_box_owner_screen_window, INVALID_VALUE_CAPTION, message, _message_box_icon_error, _message_box_buttons_ok);
			return;
		}
		values[index] = number_field_value(text.constData());
		if (!number_dialog_in_range(request, values[index]))
		{
			char text[128];
			snprintf(text, sizeof(text), INVALID_VALUE_FORMAT, request->minimum, request->maximum);
			message_box(_message_box_owner_screen_window, INVALID_VALUE_CAPTION, text, _message_box_icon_error, _message_box_buttons_ok);
			return;
		}
	}
	for (int index = 0; index < request->field_count; index++)
	{
		double value = values[index];
		// Whole fields drop their fraction toward zero: 2.9 is stored as 2 and -2.9 as -2. The
		// range check has already run on the untruncated number.
		request->fields[index].value = request->fields[index].whole ? std::trunc(value) : value;
	}
	QDialog::accept();
}

static QWidget *(*dialog_owner)(void) = nullptr;

static bool qt_number_dialog(number_dialog_request *request)
{
	CNumberDlg dialog(dialog_owner ? dialog_owner() : nullptr, request);
	return dialog.exec() == QDialog::Accepted;
}

void number_dialogs_install_qt(QWidget *(*owner_window)(void))
{
	dialog_owner = owner_window;
	number_dialogs_install(owner_window ? qt_number_dialog : nullptr);
}
