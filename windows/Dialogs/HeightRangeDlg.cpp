// HeightRangeDlg.cpp: the map height range dialog.

#include "HeightRangeDlg.h"

#include "shadow_map_utils.h"

#include "cseries/windows_dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

// Asks for a lower and an upper bound in a small modal form and hands them back through a service
// table. The constructor shows the caller's numbers as text; accept stores the typed ones only
// when both parse, and otherwise leaves the dialog open. edit runs the dialog and writes the
// caller's variables after OK, so Cancel leaves them as they were. qt_height_range_dialog_services
// must be called first: it records the owner that edit uses as parent.
CHeightRangeDlg::CHeightRangeDlg(QWidget *owner, double lower, double upper) : QDialog(owner)
{
	setObjectName(QStringLiteral("heightRange"));
	setWindowTitle(QString::fromUtf8("Редактировавать край"));
	lower_field = new QLineEdit(QString::number(lower, 'g', 10), this);
	upper_field = new QLineEdit(QString::number(upper, 'g', 10), this);
	lower_field->setObjectName(QString::number(IDC_HEIGHT_RANGE_LOWER));
	upper_field->setObjectName(QString::number(IDC_HEIGHT_RANGE_UPPER));
	QFormLayout *fields = new QFormLayout;
	fields->addRow(QString::fromUtf8("Нижний край:"), lower_field);
	fields->addRow(QString::fromUtf8("Верхний край:"), upper_field);
	QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
	connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
	connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
	QVBoxLayout *layout = new QVBoxLayout(this);
	layout->addLayout(fields);
	layout->addWidget(buttons);
}

void CHeightRangeDlg::accept()
{
	bool lower_ok = false, upper_ok = false;
	double lower = lower_field->text().trimmed().toDouble(&lower_ok), upper = upper_field->text().trimmed().toDouble(&upper_ok);
	if (!lower_ok || !upper_ok)
	{
		message_box(_message_box_owner_screen_window, "Error", "Both bounds must be numbers (mesh units, one cell = 1.0).", _message_box_icon_error,
			_message_box_buttons_ok);
		// Nothing is stored yet, so both earlier values stand.
		return;
	}
	lower_value = lower;
	upper_value = upper;
	QDialog::accept();
}

// Clears itself when the owner is destroyed, so a later edit opens without a parent rather than
// with a dangling one.
static QPointer<QWidget> dialog_owner;

static bool edit(double *lower, double *upper)
{
	CHeightRangeDlg dialog(dialog_owner, *lower, *upper);
	if (dialog.exec() != QDialog::Accepted) return false;
	*lower = dialog.lower();
	*upper = dialog.upper();
	return true;
}

const height_range_dialog_services *qt_height_range_dialog_services(QWidget *owner)
{
	static const height_range_dialog_services services = {edit};
	dialog_owner = owner;
	return &services;
}
