// MarkerPaletteDlg.cpp: the marker palette, palette entry and marker dialogs.

#include "MarkerPaletteDlg.h"

#include "library/dialog_units.h"
#include "library/resources.h"
#include "resource.h"

#include "drevlund_tools.h"
#include "number_dialogs.h"
#include "tag_dialogs.h"

#include "cseries/windows_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdio>
#include <initializer_list>

// Runs three modal dialogs built from templates: the palette of one marker type, a single palette
// entry, and the selected markers. The palette dialog works on the stored palette directly,
// reading rows, changing entries by key or position, then telling the tools and rebuilding its
// list. The other two fill their fields from a structure the caller owns and write it back only in
// accept, once the typed numbers have passed; the caller then stores it. Parts that do not apply
// are cut out by remove_sections, which relies on the controls still standing where the template
// put them.
enum
{
	POSITION_ROLE = Qt::UserRole,
	NAME_COLUMN_MARGIN = 20, // pixels beyond the widest name
};

// Hides the controls of removed sections and moves up whatever lies below
// them; the dialog shrinks by what was removed. Sections are given in
// dialog units of the template: top and height.
struct dialog_section
{
	int top, height;
	// Members of a removed section are hidden by id; other controls are moved by their position
	// alone, so they need not be listed anywhere.
	std::initializer_list<int> controls;
};

// removed runs parallel to sections. Call it once, after the template is built, since a second
// call would measure from positions already shifted. Example from the palette entry: with the team
// section (25 to 45) and the netgame section (85 to 182) removed, a control at unit 45 moves up 20
// units and one below 182 moves up 117.
static void remove_sections(QDialog *dialog, const dialog_section *sections, int section_count, const bool *removed)
{
	const QFont font = dialog->font();
	int removed_height = 0;
	const QList<QWidget *> children = dialog->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
	// Every control moves by the removed sections above it, from where the
	// template put it.
	for (QWidget *child : children)
	{
		int id = dialog_control_id(child);
		// Children without a control id do not come from the template's numbering and stay put.
		if (id < 0) continue;
		int shift = 0;
		for (int index = 0; index < section_count; index++)
		{
			if (!removed[index]) continue;
			const dialog_section &section = sections[index];
			bool inside = false;
			for (int control : section.controls) inside |= control == id;
			if (inside) child->hide();
			// Template units depend on the font, so the section's bottom is converted before it is
			// compared with the control's pixel position.
			int section_bottom = dialog_units_to_pixels(font, 0, section.top + section.height).height();
			if (!inside && child->y() >= section_bottom) shift += dialog_units_to_pixels(font, 0, section.height).height();
		}
		// Moved once, after the sum is complete. Moving inside the loop would change the y that
		// the remaining sections are compared with.
		if (shift) child->move(child->x(), child->y() - shift);
	}
	for (int index = 0; index < section_count; index++)
	{
		// Converted section by section, as for the shifts above, so that rounding takes the same
		// number of pixels off the dialog as off the controls below.
		if (removed[index]) removed_height += dialog_units_to_pixels(font, 0, sections[index].height).height();
	}
	dialog->resize(dialog->width(), dialog->height() - removed_height);
}

// "Invalid Value" with the range of what may be typed.
static void refuse_value(double minimum, double maximum)
{
	char text[128];
	// The format receives two doubles; the whole-number team limits are converted by the
	// parameters. Text beyond the buffer is cut.
	snprintf(text, sizeof(text), INVALID_VALUE_FORMAT, minimum, maximum);
	message_box(_message_box_owner_screen_window, INVALID_VALUE_CAPTION, text, _message_box_icon_error, _message_box_buttons_ok);
}

// The palette entry dialog ----------------------------------------------------------------

static const dialog_section entry_sections[] = {
	{5, 20, {IDC_ENTRY_TAG_LABEL, IDC_ENTRY_TAG}},
	{25, 20, {IDC_ENTRY_TEAM_LABEL, IDC_ENTRY_TEAM}},
	{45, 40, {IDC_ENTRY_FIRST_OPTION, IDC_ENTRY_FIRST_OPTION + 1, IDC_ENTRY_FIRST_OPTION + 2, IDC_ENTRY_FIRST_OPTION + 3,
				 IDC_ENTRY_FIRST_OPTION + 4, IDC_ENTRY_HUNT_TARGET}},
	{85, 97, {IDC_ENTRY_NETGAME_LABEL, IDC_ENTRY_NETGAME_LIST, IDC_ENTRY_NETGAME_ALL, IDC_ENTRY_NETGAME_NONE, IDC_ENTRY_NETGAME_INVERT}},
};
// Goes with entry_sections index by index: the constructor removes section n when the entry type
// lacks bit n of this list.
static const uint16_t entry_section_bits[] = {_entry_section_tag, _entry_section_team, _entry_section_unit_options, _entry_section_netgame};

static int option_control(int bit)
{
	// The hunt target box has an id of its own, while the other boxes are numbered in a run: bit 2
	// is IDC_ENTRY_FIRST_OPTION + 2.
	return bit == _marker_palette_hunt_target_bit ? static_cast<int>(IDC_ENTRY_HUNT_TARGET) : IDC_ENTRY_FIRST_OPTION + bit;
}

// The entry stays the caller's and must outlive the dialog, as accept writes into it. Which
// sections apply is settled once from the entry's type; accept uses the same mask, so a removed
// section is not written.
CPaletteEntryDlg::CPaletteEntryDlg(QWidget *owner, marker_palette_entry *entry)
	: QDialog(owner), entry(entry), sections(marker_palette_entry_sections(entry->type))
{
	setObjectName(QStringLiteral("paletteEntry"));
	build_dialog_from_template(this, IDD_PALETTE_ENTRY);
	tags = qobject_cast<QComboBox *>(dialog_control(this, IDC_ENTRY_TAG));
	team = qobject_cast<QLineEdit *>(dialog_control(this, IDC_ENTRY_TEAM));
	for (int bit = 0; bit < NUMBER_OF_MARKER_PALETTE_FLAGS; bit++) options[bit] = qobject_cast<QCheckBox *>(dialog_control(this, option_control(bit)));
	netgames = qobject_cast<QListWidget *>(dialog_control(this, IDC_ENTRY_NETGAME_LIST));
	QPushButton *ok = qobject_cast<QPushButton *>(dialog_control(this, IDOK));
	QPushButton *cancel = qobject_cast<QPushButton *>(dialog_control(this, IDCANCEL));
	if (!tags || !team || !netgames || !ok || !cancel) return;

	// Each item carries its definition as data, and accept reads that, not the text. This row also
	// keeps the list from being empty for types without a tag group.
	tags->addItem(QStringLiteral("No Tag"), static_cast<int>(NONE));
	tag group_tag = marker_type_group_tag(entry->type);
	// No definition is already covered by the first row. Otherwise the loop below looks for the
	// definition among the tags on offer.
	bool listed = entry->definition == static_cast<tag>(NONE);
	if (group_tag != static_cast<tag>(NONE))
	{
		for (const tag_dialog_entry &choice : tag_dialog_list(group_tag, nullptr))
		{
			// The entry stores the subgroup tag, not the tag index, so that is what is compared
			// and kept as item data.
			tag subgroup = tag_file_get_subgroup_tag(choice.tag_index);
			tags->addItem(QString::fromUtf8(choice.name.c_str()), static_cast<int>(subgroup));
			listed |= subgroup == entry->definition;
		}
	}
	// A definition the tag store lacks stays chosen rather than being lost.
	if (!listed) tags->addItem(QString::fromStdString(marker_definition_name(entry->type, entry->definition)), static_cast<int>(entry->definition));
	// Definitions are cast to int here as when the items were added, so that findData compares
	// like with like. A result of -1 falls back to row 0.
	tags->setCurrentIndex(std::max(0, tags->findData(static_cast<int>(entry->definition))));

	team->setText(QString::number(entry->team));
	for (int bit = 0; bit < NUMBER_OF_MARKER_PALETTE_FLAGS; bit++)
	{
		if (options[bit]) options[bit]->setChecked(TEST_FLAG(entry->flags, bit));
	}
	for (int bit = 0; bit < NUMBER_OF_NETGAME_TYPES; bit++)
	{
		QListWidgetItem *item = new QListWidgetItem(QString::fromUtf8(netgame_type_names[bit]), netgames);
		item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
		item->setCheckState(TEST_FLAG(entry->netgame_flags, bit) ? Qt::Checked : Qt::Unchecked);
	}
	// The argument is 0 to clear, 1 to check and 2 to invert: with 2 a checked row becomes
	// unchecked and the reverse. The order of netgame_buttons below supplies these numbers.
	auto set_all = [this](int how) {
		for (int row = 0; row < netgames->count(); row++)
		{
			QListWidgetItem *item = netgames->item(row);
			bool checked = how == 1 || (how == 2 && item->checkState() != Qt::Checked);
			item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
		}
	};
	const int netgame_buttons[] = {IDC_ENTRY_NETGAME_NONE, IDC_ENTRY_NETGAME_ALL, IDC_ENTRY_NETGAME_INVERT};
	for (int how = 0; how < 3; how++)
	{
		if (QPushButton *button = qobject_cast<QPushButton *>(dialog_control(this, netgame_buttons[how])))
		{
			// set_all is copied into the handler because the local one is gone when the
			// constructor ends.
			connect(button, &QPushButton::clicked, this, [set_all, how]() { set_all(how); });
		}
	}

	bool removed[4];
	for (int index = 0; index < 4; index++) removed[index] = !(sections & entry_section_bits[index]);
	remove_sections(this, entry_sections, 4, removed);

	ok->setDefault(true);
	connect(ok, &QPushButton::clicked, this, &QDialog::accept);
	connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QCheckBox *CPaletteEntryDlg::option_box(int bit) const
{
	// Null also when the template has no such box, so callers have to test the result.
	return bit >= 0 && bit < NUMBER_OF_MARKER_PALETTE_FLAGS ? options[bit] : nullptr;
}

void CPaletteEntryDlg::accept()
{
	if (!tags || !team || !netgames) return;
	// The team is checked before the entry is touched, so a refused value leaves the whole entry
	// unchanged and the dialog open with the text selected for retyping.
	int team_value = entry->team;
	if (sections & _entry_section_team)
	{
		bool whole = false;
		// Text such as 1.5 or an empty field is not a whole number and is refused like one out of
		// range.
		team_value = team->text().trimmed().toInt(&whole);
		if (!whole || team_value < MINIMUM_PALETTE_TEAM || team_value > MAXIMUM_PALETTE_TEAM)
		{
			refuse_value(MINIMUM_PALETTE_TEAM, MAXIMUM_PALETTE_TEAM);
			team->setFocus();
			team->selectAll();
			return;
		}
	}
	if (sections & _entry_section_tag) entry->definition = static_cast<tag>(tags->currentData().toInt());
	if (sections & _entry_section_team) entry->team = static_cast<int16_t>(team_value);
	if (sections & _entry_section_unit_options)
	{
		uint16_t flags = 0;
		for (int bit = 0; bit < NUMBER_OF_MARKER_PALETTE_FLAGS; bit++)
		{
			if (options[bit] && options[bit]->isChecked()) flags |= FLAG(bit);
		}
		entry->flags = flags;
	}
	if (sections & _entry_section_netgame)
	{
		// Row n stands for bit n, as the rows were added in bit order. If there were 3 game types,
		// stored flags of binary 1010 with rows 0 and 1 checked would become 1011: the top bit is
		// kept and the low three come from the list.
		uint32_t bits = 0;
		for (int bit = 0; bit < NUMBER_OF_NETGAME_TYPES && bit < netgames->count(); bit++)
		{
			if (netgames->item(bit)->checkState() == Qt::Checked) bits |= FLAG(bit);
		}
		// The bits above the known game types are kept as they were.
		entry->netgame_flags = (entry->netgame_flags & ~((1u << NUMBER_OF_NETGAME_TYPES) - 1)) | bits;
	}
	QDialog::accept();
}

// The palette dialog starts with this as its entry_dialog, and calls it through that member when
// adding or editing. True means OK, with the entry already filled in.
static bool run_entry_dialog(QWidget *owner, marker_palette_entry *entry)
{
	CPaletteEntryDlg dialog(owner, entry);
	return dialog.exec() == QDialog::Accepted;
}

// The marker palette dialog ------------------------------------------------------------------

static const struct
{
	// The table's order is the order on screen. The constructor takes the titles from it and
	// rebuild the widths, so rebuild must add its texts in the same order.
	uint16_t column;
	const char *title;
} palette_columns[] = {
	{_palette_column_name, "Name"},
	{_palette_column_team, "Team"},
	{_palette_column_count, "Count"},
	{_palette_column_flags, "Flags"},
};

CMarkerPaletteDlg::CMarkerPaletteDlg(QWidget *owner, int16_t marker_type) : QDialog(owner), entry_dialog(run_entry_dialog), type(marker_type)
{
	setObjectName(QStringLiteral("markerPalette"));
	build_dialog_from_template(this, IDD_MARKER_PALETTE);
	char caption[96];
	snprintf(caption, sizeof(caption), PALETTE_DIALOG_CAPTION_FORMAT, marker_type_name(type));
	setWindowTitle(QString::fromUtf8(caption));
	rows = qobject_cast<QTreeWidget *>(dialog_control(this, IDC_MARKER_PALETTE_LIST));
	add = qobject_cast<QPushButton *>(dialog_control(this, IDC_MARKER_PALETTE_ADD));
	remove = qobject_cast<QPushButton *>(dialog_control(this, IDC_MARKER_PALETTE_DELETE));
	edit = qobject_cast<QPushButton *>(dialog_control(this, IDC_MARKER_PALETTE_EDIT));
	QPushButton *close = qobject_cast<QPushButton *>(dialog_control(this, IDOK));
	// Without these controls nothing is connected or filled; the methods that use the list test
	// rows for the same reason.
	if (!rows || !add || !remove || !edit || !close) return;

	rows->setSelectionMode(QAbstractItemView::ExtendedSelection);
	QStringList titles;
	uint16_t columns = marker_palette_columns(type);
	for (const auto &column : palette_columns)
	{
		if (columns & column.column) titles << QString::fromUtf8(column.title);
	}
	rows->setColumnCount(titles.size());
	rows->setHeaderLabels(titles);
	add->setEnabled(marker_type_can_be_added(type));
	// A type without sections has nothing to edit, so the button goes; the double click handler
	// makes the same test.
	if (!marker_palette_entry_sections(type)) edit->hide();

	connect(add, &QPushButton::clicked, this, [this]() { add_entry(); });
	connect(remove, &QPushButton::clicked, this, [this]() { delete_entries(); });
	connect(edit, &QPushButton::clicked, this, [this]() { edit_entry(); });
	connect(close, &QPushButton::clicked, this, &QDialog::accept);
	// Delete depends on the selection and Edit on the current item. The two can change separately,
	// so both signals are needed.
	connect(rows, &QTreeWidget::itemSelectionChanged, this, [this]() { update_buttons(); });
	connect(rows, &QTreeWidget::currentItemChanged, this, [this]() { update_buttons(); });
	connect(rows, &QTreeWidget::itemDoubleClicked, this, [this]() {
		if (marker_palette_entry_sections(type)) edit_entry();
	});
	// Last, because it needs the columns to be set up.
	rebuild();
}

void CMarkerPaletteDlg::update_buttons()
{
	if (!rows) return;
	remove->setEnabled(!rows->selectedItems().isEmpty());
	edit->setEnabled(rows->currentItem() != nullptr && marker_palette_entry_sections(type) != 0);
}

void CMarkerPaletteDlg::rebuild()
{
	if (!rows) return;
	// Deletes the row items, so pointers from selectedItems or currentItem must not be used after
	// a rebuild.
	rows->clear();
	uint16_t columns = marker_palette_columns(type);
	const QFontMetrics metrics = rows->fontMetrics();
	int widest_name = 0;
	for (const marker_palette_row &row : marker_palette_rows(type))
	{
		QStringList texts;
		if (columns & _palette_column_name) texts << QString::fromStdString(row.name);
		if (columns & _palette_column_team) texts << QString::number(row.team);
		if (columns & _palette_column_count) texts << QString::number(row.count);
		if (columns & _palette_column_flags) texts << QString::fromStdString(row.flags);
		QTreeWidgetItem *item = new QTreeWidgetItem(rows, texts);
		// The position in the palette travels with the row, so deleting and editing read it from
		// here instead of relying on the row number.
		item->setData(0, POSITION_ROLE, row.position);
		widest_name = std::max(widest_name, metrics.horizontalAdvance(QString::fromStdString(row.name)));
	}
	// A column is as wide as its title and four spaces; the names may need more.
	int column = 0;
	for (const auto &entry : palette_columns)
	{
		// Hidden columns do not use up a number: with name and count shown, count is column 1. A
		// name column whose widest name takes 90 pixels gets at least 110.
		if (!(columns & entry.column)) continue;
		int width = metrics.horizontalAdvance(QString::fromUtf8(entry.title) + QStringLiteral("    "));
		if (entry.column == _palette_column_name) width = std::max(width, widest_name + NAME_COLUMN_MARGIN);
		rows->setColumnWidth(column++, width);
	}
	// The rebuild dropped the old selection, so the buttons have to be set again.
	update_buttons();
}

void CMarkerPaletteDlg::add_entry()
{
	if (!marker_type_can_be_added(type)) return;
	tag definition = static_cast<tag>(NONE);
	// Types without a prompt skip the tag choice and start with no definition. Cancelling the
	// choice ends the whole command.
	if (const char *prompt = marker_palette_add_prompt(type))
	{
		int32_t tag_index = tag_dialog_choose(prompt, marker_type_group_tag(type), type == _marker_model ? marker_palette_model_without_entry : nullptr);
		if (tag_index == NONE) return;
		definition = tag_file_get_subgroup_tag(tag_index);
	}
	// The new entry is a local copy until it is added, so cancelling the entry dialog leaves the
	// palette as it was. Types without sections are added without asking.
	marker_palette_entry entry = marker_palette_new_entry(type, definition);
	if (marker_palette_entry_sections(type) && !entry_dialog(this, &entry)) return;
	// NONE means that nothing was added, so neither the tools nor the list need to hear of it.
	if (marker_palette_add_entry(&entry) == NONE) return;
	drevlund_tools_palette_changed();
	rebuild();
}

void CMarkerPaletteDlg::delete_entries()
{
	if (!rows) return;
	const QList<QTreeWidgetItem *> selected = rows->selectedItems();
	if (selected.isEmpty()) return;
	char question[256];
	if (selected.size() == 1)
	{
		// The temporary UTF-8 text lives until snprintf returns. A long name is cut to fit the
		// buffer.
		snprintf(question, sizeof(question), DELETE_ENTRY_FORMAT, selected.first()->text(0).toUtf8().constData());
	}
	else
	{
		snprintf(question, sizeof(question), DELETE_ENTRIES_FORMAT, static_cast<int>(selected.size()));
	}
	if (message_box(_message_box_owner_screen_window, "Warning", question, _message_box_icon_warning, _message_box_buttons_yes_no) !=
		_message_box_result_yes)
	{
		return;
	}
	// The keys are gathered before anything is deleted, so that removing one entry cannot make a
	// remembered position point at another. Rows whose key cannot be found are left out.
	std::vector<marker_palette_key> keys;
	for (const QTreeWidgetItem *item : selected)
	{
		marker_palette_key key;
		if (marker_palette_key_of(type, static_cast<int16_t>(item->data(0, POSITION_ROLE).toInt()), &key)) keys.push_back(key);
	}
	marker_palette_delete_matching(keys);
	drevlund_tools_palette_changed();
	rebuild();
}

void CMarkerPaletteDlg::edit_entry()
{
	if (!rows || !rows->currentItem() || !marker_palette_entry_sections(type)) return;
	marker_palette_key key;
	if (!marker_palette_key_of(type, static_cast<int16_t>(rows->currentItem()->data(0, POSITION_ROLE).toInt()), &key)) return;
	bool accepted = false;
	// A key may match several stored entries; the dialog then opens for each in turn, and
	// cancelling one goes on to the next.
	for (int16_t position : marker_palette_matching(&key))
	{
		marker_palette_entry *stored = marker_palette_entry_at(type, position);
		if (!stored) continue;
		// Edited as a copy, so that Cancel leaves the stored entry alone.
		marker_palette_entry copy = *stored;
		if (!entry_dialog(this, &copy)) continue;
		accepted = true;
		// The dialog may have run long; the entry is found again.
		stored = marker_palette_entry_at(type, position);
		if (!stored) continue;
		// Compared before the copy is written, since afterwards the two would be equal. Only a
		// real difference is reported as a change.
		bool changed = stored->definition != copy.definition || stored->team != copy.team || stored->flags != copy.flags ||
			stored->netgame_flags != copy.netgame_flags;
		stored->definition = copy.definition;
		stored->team = copy.team;
		stored->flags = copy.flags;
		stored->netgame_flags = copy.netgame_flags;
		if (changed) marker_palette_entry_changed(type, position);
	}
	// When every dialog was cancelled the list is left as it is, which also keeps the selection.
	if (!accepted) return;
	drevlund_tools_palette_changed();
	rebuild();
}

// The marker dialog ----------------------------------------------------------------------------

static const int field_controls[NUMBER_OF_MARKER_FIELDS] = {IDC_MARKER_I, IDC_MARKER_J, IDC_MARKER_K, IDC_MARKER_Z, IDC_MARKER_FACING,
	IDC_MARKER_TILT};

static int flag_control(int bit)
{
	// As with the palette options, one box has its own id and the others follow from the first by
	// bit.
	return bit == _marker_uses_appearance_bit ? static_cast<int>(IDC_MARKER_USES_APPEARANCE) : IDC_MARKER_FIRST_FLAG + bit;
}

// One section in an array, as remove_sections expects. It covers units 23 to 80, so whatever
// starts at 80 or lower moves up by 57.
static const dialog_section marker_value_section[] = {
	{23, 57,
		{IDC_MARKER_I_LABEL, IDC_MARKER_I, IDC_MARKER_J_LABEL, IDC_MARKER_J, IDC_MARKER_K_LABEL, IDC_MARKER_K, IDC_MARKER_Z_LABEL, IDC_MARKER_Z,
			IDC_MARKER_FACING_LABEL, IDC_MARKER_FACING, IDC_MARKER_TILT_LABEL, IDC_MARKER_TILT}},
};

CMarkerDlg::CMarkerDlg(QWidget *owner, marker_edit_form *form) : QDialog(owner), form(form)
{
	setObjectName(QStringLiteral("marker"));
	build_dialog_from_template(this, IDD_MARKER);
	difficulty = qobject_cast<QComboBox *>(dialog_control(this, IDC_MARKER_DIFFICULTY));
	for (int index = 0; index < NUMBER_OF_MARKER_FIELDS; index++) fields[index] = qobject_cast<QLineEdit *>(dialog_control(this, field_controls[index]));
	for (int bit = 0; bit < NUMBER_OF_MARKER_FLAGS; bit++) boxes[bit] = qobject_cast<QCheckBox *>(dialog_control(this, flag_control(bit)));
	QPushButton *ok = qobject_cast<QPushButton *>(dialog_control(this, IDOK));
	QPushButton *cancel = qobject_cast<QPushButton *>(dialog_control(this, IDCANCEL));
	if (!difficulty || !ok || !cancel) return;

	for (const char *name : difficulty_names) difficulty->addItem(QString::fromUtf8(name));
	// With several markers an extra last row stands for a mixed selection, and a difficulty
	// outside the known levels selects it. For a single marker such a value falls back to the
	// first level.
	bool several = form->marker_count > 1;
	if (several) difficulty->addItem(QStringLiteral(MIXED_SELECTION_TEXT));
	if (form->difficulty >= 0 && form->difficulty < NUMBER_OF_DIFFICULTY_LEVELS) difficulty->setCurrentIndex(form->difficulty);
	else difficulty->setCurrentIndex(several ? NUMBER_OF_DIFFICULTY_LEVELS : 0);

	for (int index = 0; index < NUMBER_OF_MARKER_FIELDS; index++)
	{
		if (!fields[index]) continue;
		// Facing and tilt are shown as whole numbers, the other fields with three decimals: 0.5
		// appears as 0.500.
		bool whole = index == _marker_field_facing || index == _marker_field_tilt;
		fields[index]->setText(whole ? QString::number(static_cast<int>(form->values[index])) : QString::number(form->values[index], 'f', 3));
	}
	for (int bit = 0; bit < NUMBER_OF_MARKER_FLAGS; bit++)
	{
		QCheckBox *box = boxes[bit];
		if (!box) continue;
		box->setCheckState(form->boxes[bit] == _marker_box_mixed ? Qt::PartiallyChecked
				: form->boxes[bit] == _marker_box_checked                  ? Qt::Checked
																			 : Qt::Unchecked);
		// A click only checks or unchecks: an undetermined box becomes unchecked.
		connect(box, &QCheckBox::clicked, this, [box](bool) {
			// The box has already moved on a step of its three-state round
			// (unchecked, undetermined, checked): from unchecked it came to
			// undetermined, which is taken as checked; from undetermined or
			// checked it goes to unchecked.
			box->setCheckState(box->checkState() == Qt::PartiallyChecked ? Qt::Checked : Qt::Unchecked);
		});
	}
	// The number fields describe one marker, so they are cut out for a larger selection; accept
	// then passes the form's values through unread.
	if (several)
	{
		bool removed[1] = {true};
		remove_sections(this, marker_value_section, 1, removed);
	}
	ok->setDefault(true);
	connect(ok, &QPushButton::clicked, this, &QDialog::accept);
	connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QLineEdit *CMarkerDlg::field(int index) const
{
	return index >= 0 && index < NUMBER_OF_MARKER_FIELDS ? fields[index] : nullptr;
}

QCheckBox *CMarkerDlg::flag_box(int bit) const
{
	return bit >= 0 && bit < NUMBER_OF_MARKER_FLAGS ? boxes[bit] : nullptr;
}

void CMarkerDlg::accept()
{
	if (!difficulty) return;
	// Values are collected here and copied to the form only after every field has passed. A bad
	// third field thus leaves the first two unchanged in the form as well.
	double values[NUMBER_OF_MARKER_FIELDS];
	for (int index = 0; index < NUMBER_OF_MARKER_FIELDS; index++)
	{
		values[index] = form->values[index];
		if (form->marker_count > 1 || !fields[index]) continue;
		bool number = false;
		double value = fields[index]->text().trimmed().toDouble(&number);
		// The range is tested only for text that parsed. The first field that fails gets the focus
		// and ends the attempt.
		if (!number || !marker_edit_value_valid(index, value))
		{
			double minimum, maximum;
			marker_edit_value_range(index, &minimum, &maximum);
			refuse_value(minimum, maximum);
			fields[index]->setFocus();
			fields[index]->selectAll();
			return;
		}
		values[index] = value;
	}
	for (int index = 0; index < NUMBER_OF_MARKER_FIELDS; index++) form->values[index] = values[index];
	int chosen = difficulty->currentIndex();
	// The mixed row lies just past the last level, so it becomes NONE, as does having no row
	// chosen.
	form->difficulty = chosen >= 0 && chosen < NUMBER_OF_DIFFICULTY_LEVELS ? static_cast<int16_t>(chosen) : static_cast<int16_t>(NONE);
	for (int bit = 0; bit < NUMBER_OF_MARKER_FLAGS; bit++)
	{
		if (!boxes[bit]) continue;
		Qt::CheckState state = boxes[bit]->checkState();
		// A box left undetermined goes back as mixed, distinct from both checked and unchecked.
		form->boxes[bit] = state == Qt::PartiallyChecked ? _marker_box_mixed : state == Qt::Checked ? _marker_box_checked : _marker_box_unchecked;
	}
	QDialog::accept();
}

// Services -------------------------------------------------------------------------------------

void marker_dialogs_edit_palette(QWidget *owner, int16_t marker_type)
{
	// The result is not needed: the palette dialog makes its changes as they happen, so closing it
	// has nothing left to store.
	CMarkerPaletteDlg dialog(owner, marker_type);
	dialog.exec();
}

void marker_dialogs_edit_marker(QWidget *owner)
{
	marker_edit_form form;
	// When gathering fails there is nothing to edit and no dialog appears. Otherwise the form
	// outlives the dialog, which only points to it, and is applied after OK alone.
	if (!marker_edit_gather(&form)) return;
	CMarkerDlg dialog(owner, &form);
	if (dialog.exec() == QDialog::Accepted) marker_edit_apply(&form);
}
