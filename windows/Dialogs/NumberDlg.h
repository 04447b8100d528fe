// NumberDlg.h: the modal dialogs that ask for numbers (the value, offset,
// edge-rise and mesh parameters dialogs), owned by the 3D view.
#pragma once

#include "number_dialogs.h"

#include <QDialog>

class QLineEdit;

class CNumberDlg : public QDialog
{
public:
	CNumberDlg(QWidget *owner, number_dialog_request *request);

	QLineEdit *field(int index) const;

	// OK: reads every field; a range-checked value outside its range shows
	// the "Invalid Value" box and keeps the dialog open.
	void accept() override;

private:
	number_dialog_request *request;
	QLineEdit *fields[MAXIMUM_NUMBER_DIALOG_FIELDS] = {};
};

// Installs the dialog as the editor's number dialog (null owner: none).
void number_dialogs_install_qt(QWidget *(*owner_window)(void));
