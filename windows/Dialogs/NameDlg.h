// NameDlg.h: the modal dialog that asks for a name, owned by the 3D view.
#pragma once

#include "text_dialogs.h"

#include <QDialog>

class QLineEdit;

class CNameDlg : public QDialog
{
public:
	CNameDlg(QWidget *owner, text_dialog_request *request);

	QLineEdit *field() const { return edit; }

	// OK: an empty name beeps and keeps the dialog open.
	void accept() override;

private:
	text_dialog_request *request;
	QLineEdit *edit = nullptr;
};

// Installs the dialog as the editor's name dialog (null owner: none).
void text_dialogs_install_qt(QWidget *(*owner_window)(void));
