// ValueDialog.h: the modal dialog that asks for one number, with OK and
// Cancel. OK takes the text only when it is a number inside the range;
// otherwise a warning box says why and the dialog stays open.
#pragma once

#include "value_dialogs.h"

#include <QDialog>

class QLineEdit;

class CValueDlg : public QDialog
{
public:
	CValueDlg(QWidget *owner, const value_dialog_request &request);

	double value() const { return chosen; }
	QLineEdit *edit() const { return text; }

	void accept() override;

private:
	value_dialog_request request;
	QLineEdit *text = nullptr;
	double chosen = 0;
};

// The services that run the dialog owned by the 3D view.
const value_dialog_services *qt_value_dialog_services(void);
