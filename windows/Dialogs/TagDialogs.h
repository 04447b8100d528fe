// TagDialogs.h: the tag picker (dialog 131) and the tag namer (dialog 148),
// modal dialogs made from their templates, and the services through which
// the document operations run them.
#pragma once

#include "tag_dialogs.h"

#include <QDialog>

class QListWidget;
class QLineEdit;
class QPushButton;

class CTagPickerDlg : public QDialog
{
public:
	CTagPickerDlg(QWidget *owner, const char *prompt, tag group_tag, tag_dialog_filter filter);

	// The chosen tag after OK; NONE otherwise.
	int32_t chosen_tag() const { return chosen; }
	QListWidget *list() const { return names; }
	QPushButton *ok_button() const { return ok; }

	// OK: takes the selected entry; nothing without one.
	void accept() override;

private:
	QListWidget *names = nullptr;
	QPushButton *ok = nullptr;
	int32_t chosen = NONE;
};

class CTagNamerDlg : public QDialog
{
public:
	CTagNamerDlg(QWidget *owner, const char *prompt, tag group_tag, const char *default_text, int16_t version);

	// The new tag after OK; NONE otherwise.
	int32_t created_tag() const { return created; }
	QLineEdit *edit() const { return name; }
	QListWidget *list() const { return names; }

	// OK: creates the tag, asking first when the name is in use.
	void accept() override;

private:
	QLineEdit *name = nullptr;
	QListWidget *names = nullptr;
	tag group = 0;
	int16_t tag_version = 0;
	int32_t created = NONE;
};

// The services installed at start-up; the dialogs are owned by owner.
const tag_dialog_services *qt_tag_dialog_services(QWidget *owner);
