// MarkerPaletteDlg.h: the marker palette dialog (146) with its palette entry
// dialog (159), and the marker dialog (147), all modal over the 3D view.
// What they show and change is marker_utils'; these are the windows.
#pragma once

#include "marker_utils.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

class CPaletteEntryDlg : public QDialog
{
public:
	// Edits a copy of an entry; the sections shown are the entry type's.
	CPaletteEntryDlg(QWidget *owner, marker_palette_entry *entry);

	QComboBox *tag_list() const { return tags; }
	QLineEdit *team_edit() const { return team; }
	QCheckBox *option_box(int bit) const;
	QListWidget *netgame_list() const { return netgames; }

	// OK: a team that is not a whole number in range is refused with a
	// message and the dialog stays open; otherwise the entry takes the
	// shown sections' values.
	void accept() override;

private:
	marker_palette_entry *entry;
	uint16_t sections;
	QComboBox *tags = nullptr;
	QLineEdit *team = nullptr;
	QCheckBox *options[NUMBER_OF_MARKER_PALETTE_FLAGS] = {};
	QListWidget *netgames = nullptr;
};

class CMarkerPaletteDlg : public QDialog
{
public:
	CMarkerPaletteDlg(QWidget *owner, int16_t marker_type);

	QTreeWidget *list() const { return rows; }
	QPushButton *add_button() const { return add; }
	QPushButton *delete_button() const { return remove; }
	QPushButton *edit_button() const { return edit; }

	// The three flows of the buttons (public for the tests).
	void add_entry();
	void delete_entries();
	void edit_entry();
	// Fills the list from the palette.
	void rebuild();

	// Runs the palette entry dialog over an entry; true on OK. The tests
	// replace it.
	std::function<bool(QWidget *owner, marker_palette_entry *entry)> entry_dialog;

private:
	void update_buttons();

	int16_t type;
	QTreeWidget *rows = nullptr;
	QPushButton *add = nullptr;
	QPushButton *remove = nullptr;
	QPushButton *edit = nullptr;
};

class CMarkerDlg : public QDialog
{
public:
	// Shows the form; OK writes the typed values back into it.
	CMarkerDlg(QWidget *owner, marker_edit_form *form);

	QComboBox *difficulty_list() const { return difficulty; }
	QLineEdit *field(int index) const;
	QCheckBox *flag_box(int bit) const;

	// OK: a value that is not a number in its field's range is refused with
	// a message and the dialog stays open.
	void accept() override;

private:
	marker_edit_form *form;
	QComboBox *difficulty = nullptr;
	QLineEdit *fields[NUMBER_OF_MARKER_FIELDS] = {};
	QCheckBox *boxes[NUMBER_OF_MARKER_FLAGS] = {};
};

// The palette dialog of a type and the marker dialog over the selection,
// owned by owner; what the tools' window services call.
void marker_dialogs_edit_palette(QWidget *owner, int16_t marker_type);
void marker_dialogs_edit_marker(QWidget *owner);
