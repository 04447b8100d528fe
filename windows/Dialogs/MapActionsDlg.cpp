// MapActionsDlg.cpp: the map actions window and its small dialogs.

#include "MapActionsDlg.h"

#include "library/resources.h"
#include "resource.h"

#include "map_action_templates.h"
#include "map_actions_export.h"
#include "map_actions_window.h"

#include "cseries/windows_dialogs.h"
#include "map_actions/map_actions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Shows the editor's map actions in three dependent lists and passes clicks and selections on to
// the map_actions_window functions, which hold the real state. Control runs in a circle: a handler
// or run tells the editor what happened, then refresh reads the state back and rebuilds the
// widgets, with the refreshing flag keeping the rebuild from being taken for user input. The
// constructor also installs the small modal dialogs and a changed hook that reaches the window
// through this pointer; the destructor takes both out again. Each editing dialog writes its result
// only after OK.
QPointer<CMapActionsDlg> the_window;

struct button_row
{
	int id;
	map_actions_window_command command;
};

// Read twice: the constructor connects each button's click to its command, and refresh uses the
// same pairs to enable or grey the buttons. A button missing here gets neither.
const button_row buttons[] = {
	{IDC_MAP_ACTIONS_ADD, _map_actions_add},
	{IDC_MAP_ACTIONS_DELETE, _map_actions_delete},
	{IDC_MAP_ACTIONS_EDIT, _map_actions_edit},
	{IDC_MAP_ACTIONS_MOVE_UP, _map_actions_move_up},
	{IDC_MAP_ACTIONS_MOVE_DOWN, _map_actions_move_down},
	{IDC_MAP_ACTIONS_DUPLICATE, _map_actions_duplicate},
	{IDC_MAP_ACTIONS_INDENT, _map_actions_indent},
	{IDC_MAP_ACTIONS_OUTDENT, _map_actions_outdent},
	{IDC_MAP_ACTIONS_ADD_PARAMETER, _map_actions_add_parameter},
	{IDC_MAP_ACTIONS_DELETE_PARAMETER, _map_actions_delete_parameter},
	{IDC_MAP_ACTIONS_EDIT_PARAMETER, _map_actions_edit_parameter},
	{IDC_MAP_ACTIONS_CUSTOM_PARAMETER, _map_actions_custom_parameter},
	{IDC_MAP_ACTIONS_ADD_ELEMENT, _map_actions_add_element},
	{IDC_MAP_ACTIONS_DELETE_ELEMENT, _map_actions_delete_element},
	{IDC_MAP_ACTIONS_EDIT_ELEMENT, _map_actions_edit_element},
};

struct flag_box_row
{
	int bit;
	const char *caption;
};

// edit_action makes one check box per row, in this order, and uses the row's bit both to read and
// to write the flags, so rows can be reordered freely.
const flag_box_row flag_boxes[NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS] = {
	{_map_action_activates_only_once_bit, "Активизируется только один раз"},
	{_map_action_initially_active_bit, "Первоначально активен"},
	{_map_action_no_initial_delay_bit, "Нет начальной задержки"},
	{_map_action_only_initial_delay_bit, "Только начальная задержка"},
	{_map_action_deleted_on_deactivation_bit, "Удалаяется на деактивации"},
};

QString text_of(const std::string &text)
{
	return QString::fromLatin1(text.c_str());
}

// Only Latin-1 characters survive the trip to the editor's strings and back through text_of.
std::string latin1_of(const QString &text)
{
	return text.toLatin1().toStdString();
}

// The caller owns the dialog and must delete it after reading its widgets. It is parented to the
// actions window while there is one, and otherwise stands alone.
QDialog *small_dialog(const char *title, QVBoxLayout **layout)
{
	QDialog *dialog = new QDialog(the_window ? static_cast<QWidget *>(the_window) : nullptr);
	dialog->setWindowTitle(QString::fromUtf8(title));
	*layout = new QVBoxLayout(dialog);
	return dialog;
}

// Call this last: the button box goes below whatever the layout already holds. exec blocks until
// the user is done, and the dialog stays alive afterwards so that the caller can still read the
// fields.
bool run_with_buttons(QDialog *dialog, QVBoxLayout *layout)
{
	QDialogButtonBox *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
	QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
	QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
	layout->addWidget(box);
	bool accepted = dialog->exec() == QDialog::Accepted;
	return accepted;
}

bool edit_action(map_action_settings *settings, bool new_action)
{
	QVBoxLayout *layout;
	QDialog *dialog = small_dialog("Редактировать Действия Карты", &layout);
	QFormLayout *form = new QFormLayout();
	layout->addLayout(form);
	QLineEdit *name = new QLineEdit(text_of(settings->name), dialog);
	name->setObjectName(QStringLiteral("name"));
	QComboBox *type = new QComboBox(dialog);
	type->setObjectName(QStringLiteral("type"));
	std::vector<std::string> names = map_actions_window_type_names();
	const char *current = map_action_template_name(settings->type);
	for (size_t index = 0; index < names.size(); index++)
	{
		type->addItem(text_of(names[index]));
		// Row 0 stands for no type and is left out of the match. When the type has no template
		// name, or none of the rows equals it, the combo box stays on row 0, which is saved as
		// NONE below.
		if (index > 0 && current && names[index] == current) type->setCurrentIndex(static_cast<int>(index));
	}
	QComboBox *mode = new QComboBox(dialog);
	for (int16_t index = 0; index < NUMBER_OF_MAP_ACTION_DEACTIVATION_MODES; index++)
	{
		mode->addItem(QString::fromLatin1(map_action_deactivation_mode_name(index)));
	}
	// A stored mode outside the list is pulled to the nearest row: -1 selects row 0.
	mode->setCurrentIndex(std::clamp<int>(settings->deactivation_mode, 0, NUMBER_OF_MAP_ACTION_DEACTIVATION_MODES - 1));
	// Connected only after both combo boxes have their starting rows. Done earlier, selecting the
	// stored type would replace the stored deactivation mode with that type's default.
	QObject::connect(type, &QComboBox::currentIndexChanged, dialog, [type, mode](int) {
		int32_t chosen = map_action_type_from_template_name(latin1_of(type->currentText()).c_str());
		mode->setCurrentIndex(std::clamp<int>(map_action_default_deactivation_mode(chosen), 0, NUMBER_OF_MAP_ACTION_DEACTIVATION_MODES - 1));
	});
	char number[32];
	// Two decimals, so 1.5 appears as 1.50. QString copies the text, which lets the second number
	// reuse the buffer.
	snprintf(number, sizeof(number), "%3.2f", settings->trigger_lower_seconds);
	QLineEdit *from = new QLineEdit(QString::fromLatin1(number), dialog);
	snprintf(number, sizeof(number), "%3.2f", settings->trigger_upper_seconds);
	QLineEdit *to = new QLineEdit(QString::fromLatin1(number), dialog);
	form->addRow(QStringLiteral("Name"), name);
	form->addRow(QStringLiteral("Type"), type);
	form->addRow(QStringLiteral("Deactivation"), mode);
	form->addRow(QStringLiteral("Trigger from"), from);
	form->addRow(QStringLiteral("Trigger to"), to);
	QCheckBox *flags[NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS];
	for (int index = 0; index < NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS; index++)
	{
		flags[index] = new QCheckBox(QString::fromUtf8(flag_boxes[index].caption), dialog);
		flags[index]->setChecked(TEST_FLAG(settings->flags, flag_boxes[index].bit));
		layout->addWidget(flags[index]);
	}
	(void)new_action;
	bool accepted = run_with_buttons(dialog, layout);
	if (accepted)
	{
		settings->name = latin1_of(name->text());
		settings->type = type->currentIndex() == 0 ? NONE : map_action_type_from_template_name(latin1_of(type->currentText()).c_str());
		settings->deactivation_mode = static_cast<int16_t>(mode->currentIndex());
		settings->trigger_lower_seconds = from->text().toDouble();
		settings->trigger_upper_seconds = to->text().toDouble();
		// The loop only sets bits, so starting from zero is what makes an unticked box clear its
		// flag.
		settings->flags = 0;
		for (int index = 0; index < NUMBER_OF_EDITABLE_MAP_ACTION_FLAGS; index++)
		{
			if (flags[index]->isChecked()) SET_FLAG(settings->flags, flag_boxes[index].bit, true);
		}
	}
	// The fields are children of the dialog and go with it, so they must be read before this.
	delete dialog;
	return accepted;
}

// Returns the chosen row as an index into choices, or NONE after Cancel or when no row is current.
// A selected value outside the list, such as 3 with three choices, preselects nothing.
int32_t choose_from(const char *title, const std::vector<std::string> &choices, int32_t selected, const std::vector<std::string> *comments)
{
	QVBoxLayout *layout;
	QDialog *dialog = small_dialog(title, &layout);
	QListWidget *list = new QListWidget(dialog);
	for (const std::string &choice : choices) list->addItem(text_of(choice));
	if (selected >= 0 && selected < list->count()) list->setCurrentRow(selected);
	layout->addWidget(list);
	QLabel *comment = new QLabel(dialog);
	comment->setWordWrap(true);
	if (comments)
	{
		layout->addWidget(comment);
		// Holding the caller's comments by pointer works because exec runs inside this call, while
		// the vector still exists. A row without a comment of its own shows an empty label.
		QObject::connect(list, &QListWidget::currentRowChanged, dialog, [comment, comments](int row) {
			comment->setText(row >= 0 && static_cast<size_t>(row) < comments->size() ? text_of((*comments)[static_cast<size_t>(row)]) : QString());
		});
	}
	// A double click counts as OK on the clicked row.
	QObject::connect(list, &QListWidget::itemDoubleClicked, dialog, [dialog](QListWidgetItem *) { dialog->accept(); });
	bool accepted = run_with_buttons(dialog, layout);
	int32_t result = accepted && list->currentRow() >= 0 ? list->currentRow() : static_cast<int32_t>(NONE);
	delete dialog;
	return result;
}

int32_t choose_parameter(const std::vector<std::string> &names, const std::vector<std::string> &comments)
{
	return choose_from("Добавить параметр", names, 0, &comments);
}

int32_t choose(const std::vector<std::string> &choices, int32_t selected)
{
	return choose_from("Выбор", choices, selected, nullptr);
}

bool edit_parameter(int32_t *field_name, int16_t *type)
{
	QVBoxLayout *layout;
	QDialog *dialog = small_dialog("Редактировать параметр", &layout);
	char text[MAXIMUM_FOUR_CHARACTER_CODE_TEXT];
	QLineEdit *field = new QLineEdit(QString::fromLatin1(four_character_code_to_text(*field_name, text)), dialog);
	// The field name is packed into a four-character code, so no more than four characters may be
	// typed.
	field->setMaxLength(4);
	QComboBox *types = new QComboBox(dialog);
	// Types are added in index order, so the row number is the parameter type itself, both when
	// preselecting it and when storing it after OK.
	for (int16_t index = 0; index < NUMBER_OF_MAP_ACTION_PARAMETER_TYPES; index++) types->addItem(QString::fromLatin1(get_parameter_definition(index)->name));
	types->setCurrentIndex(*type);
	layout->addWidget(field);
	layout->addWidget(types);
	bool accepted = run_with_buttons(dialog, layout);
	if (accepted)
	{
		*field_name = text_to_four_character_code(latin1_of(field->text()).c_str());
		*type = static_cast<int16_t>(types->currentIndex());
	}
	delete dialog;
	return accepted;
}

bool edit_value(std::string *value)
{
	QVBoxLayout *layout;
	QDialog *dialog = small_dialog("Значение", &layout);
	QLineEdit *line = new QLineEdit(text_of(*value), dialog);
	line->setMaxLength(MAXIMUM_MAP_ACTION_PARAMETERS_SIZE - 16);
	layout->addWidget(line);
	bool accepted = run_with_buttons(dialog, layout);
	if (accepted) *value = latin1_of(line->text());
	delete dialog;
	return accepted;
}

// Anything but an explicit yes counts as a refusal.
bool confirm(const char *text)
{
	return message_box(_message_box_owner_screen_window, "Warning", text, _message_box_icon_warning, _message_box_buttons_yes_no) ==
		_message_box_result_yes;
}

void warn(const char *text)
{
	message_box(_message_box_owner_screen_window, nullptr, text, _message_box_icon_warning, _message_box_buttons_ok);
}

// The entries are matched to the structure's members by position, so their order must follow its
// declaration.
const map_actions_window_dialogs qt_dialogs = {edit_action, choose_parameter, edit_parameter, edit_value, choose, confirm, warn, nullptr};

// The hook carries no argument, so it finds the window through the global pointer. Once the window
// is gone the pointer is null and the call does nothing.
void refresh_the_window(void)
{
	if (the_window) the_window->refresh();
}

} // namespace

CMapActionsDlg::CMapActionsDlg(QWidget *owner) : QDialog(owner)
{
	setObjectName(QStringLiteral("mapActionsWindow"));
	build_dialog_from_template(this, IDD_MAP_ACTIONS);
	// The window is modeless whatever the template says: it lives beside the 3D view.
	setModal(false);
	// Large enough for the lists until the user gives it a size of its own.
	resize(880, 560);
	// Set before the hook is installed, since the hook looks here. Should it fire before the three
	// lists are found, refresh returns at its null check.
	the_window = this;
	map_actions_window_install_dialogs(&qt_dialogs);
	map_actions_install_changed_hook(refresh_the_window);

	actions = qobject_cast<QListWidget *>(control(IDC_MAP_ACTIONS_LIST));
	parameters = qobject_cast<QListWidget *>(control(IDC_MAP_ACTIONS_PARAMETER_LIST));
	elements = qobject_cast<QListWidget *>(control(IDC_MAP_ACTIONS_ELEMENT_LIST));
	// The lambda takes its own copy of the row, so it does not depend on the loop variable. Ids
	// without a button in the template are skipped.
	for (const button_row &row : buttons)
	{
		QAbstractButton *button = qobject_cast<QAbstractButton *>(control(row.id));
		if (button) connect(button, &QAbstractButton::clicked, this, [this, row]() { run(row.command); });
	}
	if (actions)
	{
		connect(actions, &QListWidget::itemSelectionChanged, this, [this]() {
			// refresh clears and reselects this list, which raises the same signal. Without this
			// test the half-built selection would be sent to the editor and refresh would call
			// itself again.
			if (refreshing) return;
			std::vector<int16_t> selected;
			for (QListWidgetItem *item : actions->selectedItems()) selected.push_back(static_cast<int16_t>(actions->row(item)));
			map_actions_window_select_actions(selected);
			// What the other two lists show depends on the editor's selection, so they are rebuilt
			// at once. This deletes the list's items too, so no item pointer may be used after it.
			refresh();
		});
		connect(actions, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *) { run(_map_actions_edit); });
	}
	if (parameters)
	{
		connect(parameters, &QListWidget::currentRowChanged, this, [this](int row) {
			if (refreshing) return;
			// Qt reports row -1 when the list has no current row, and that value is passed on as
			// it is.
			map_actions_window_select_parameter(static_cast<int16_t>(row));
			refresh();
		});
		connect(parameters, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *) { run(_map_actions_edit_parameter); });
	}
	if (elements)
	{
		connect(elements, &QListWidget::currentRowChanged, this, [this](int row) {
			if (refreshing) return;
			map_actions_window_select_element(static_cast<int16_t>(row));
			refresh();
		});
		connect(elements, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *) { run(_map_actions_edit_element); });
	}
	refresh();
}

CMapActionsDlg::~CMapActionsDlg()
{
	// A window that has since been replaced by a newer one must not remove the newer one's dialogs
	// and hook. The pointer still holds this object here because QPointer is cleared only in the
	// base class destructors.
	if (the_window == this)
	{
		map_actions_window_install_dialogs(nullptr);
		map_actions_install_changed_hook(nullptr);
	}
}

QWidget *CMapActionsDlg::control(int id) const
{
	return dialog_control(this, id);
}

void CMapActionsDlg::run(int command)
{
	// Shift is read at the moment of the click and handed to the command along with it.
	bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
	map_actions_window_run(static_cast<map_actions_window_command>(command), shift);
	refresh();
}

void CMapActionsDlg::refresh()
{
	if (!actions || !parameters || !elements) return;
	// Both this flag and the paused painting are undone at the very end, so no return may be added
	// in between: the window would stop repainting and ignore further selections.
	refreshing = true;
	setUpdatesEnabled(false);

	actions->clear();
	std::vector<map_actions_window_line> action_lines = map_actions_window_action_lines();
	for (const map_actions_window_line &line : action_lines)
	{
		QListWidgetItem *item = new QListWidgetItem(text_of(line.text), actions);
		// Initially active actions stand out.
		QFont font = item->font();
		font.setBold(line.marked);
		item->setFont(font);
	}
	for (int16_t index : map_actions_window_selected_actions())
	{
		// A selected index past the end of the new list is skipped, as item would return null for
		// it.
		if (index < actions->count()) actions->item(index)->setSelected(true);
	}
	parameters->clear();
	for (const map_actions_window_line &line : map_actions_window_parameter_lines())
	{
		QListWidgetItem *item = new QListWidgetItem(text_of(line.text), parameters);
		if (line.marked) item->setForeground(QColor(128, 0, 0));
	}
	// Only displays the editor's current parameter; with refreshing set, the row handler does not
	// report it back. The same holds for the element row below.
	parameters->setCurrentRow(map_actions_window_current_parameter());
	elements->clear();
	for (const std::string &line : map_actions_window_element_lines()) elements->addItem(text_of(line));
	elements->setCurrentRow(map_actions_window_current_element());
	if (QLabel *description = qobject_cast<QLabel *>(control(IDC_MAP_ACTIONS_DESCRIPTION)))
	{
		description->setText(text_of(map_actions_window_description()));
	}

	// Indexed by command, not by the position of the button in the table. It starts uninitialised,
	// so map_actions_window_enabling has to fill the entry of each command used below.
	bool enabled[NUMBER_OF_MAP_ACTIONS_WINDOW_COMMANDS];
	map_actions_window_enabling(enabled);
	for (const button_row &row : buttons)
	{
		if (QWidget *button = control(row.id)) button->setEnabled(enabled[row.command]);
	}
	parameters->setEnabled(map_actions_window_current_action() >= 0);
	elements->setEnabled(map_actions_window_current_parameter() != NONE);

	setUpdatesEnabled(true);
	refreshing = false;
}

void CMapActionsDlg::showEvent(QShowEvent *event)
{
	QDialog::showEvent(event);
	// The lists are read anew on each show, so they do not rely on the changed hook having fired
	// while the window was hidden.
	refresh();
}

void CMapActionsDlg::resizeEvent(QResizeEvent *event)
{
	QDialog::resizeEvent(event);
	lay_out(event->size().width(), event->size().height());
}

// The controls follow the window's size: actions on the left half,
// parameters and elements above each other on the right.
void CMapActionsDlg::lay_out(int w, int h)
{
	auto place = [this](int id, int x, int y, int width, int height) {
		// A small window makes some differences negative: at height 90 the action list would get
		// 90 - 102 = -12, which becomes 0.
		if (QWidget *widget = control(id)) widget->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
	};
	// Both halves and the gaps around them fill the width: 2 * W + 24 = w. At 880 by 560, W is
	// 428, a third-width button b is 132, a half button e is 62, the height H of a right-hand
	// group is 268, the right column starts at r = 452 and a quarter button A is 97. The gaps are
	// 8 pixels, so 3 * 132 + 2 * 8 = 412 = W - 16, the inner width.
	int W = (w - 24) / 2, b = (W - 32) / 3, e = (b - 8) / 2, H = (h - 24) / 2, r = W + 24, A = (W - 40) / 4;
	place(IDC_MAP_ACTIONS_GROUP, 8, 8, W, h - 16);
	place(IDC_MAP_ACTIONS_LIST, 16, 24, W - 16, h - 102);
	place(IDC_MAP_ACTIONS_ADD, 16, h - 70, b, 23);
	place(IDC_MAP_ACTIONS_DELETE, b + 24, h - 70, b, 23);
	place(IDC_MAP_ACTIONS_EDIT, 2 * b + 32, h - 70, b, 23);
	// Up and down share the column of the Add button above: at width 880 they span 16 to 78 and 86
	// to 148, and Add spans 16 to 148. Indent and outdent divide the third column in the same way.
	place(IDC_MAP_ACTIONS_MOVE_UP, 16, h - 39, e, 23);
	place(IDC_MAP_ACTIONS_MOVE_DOWN, e + 24, h - 39, e, 23);
	place(IDC_MAP_ACTIONS_DUPLICATE, b + 24, h - 39, b, 23);
	place(IDC_MAP_ACTIONS_INDENT, 2 * b + 32, h - 39, e, 23);
	place(IDC_MAP_ACTIONS_OUTDENT, 2 * b + e + 40, h - 39, e, 23);
	place(IDC_MAP_ACTIONS_PARAMETERS_GROUP, W + 16, 8, W, H);
	// The heights stack up inside H. With H = 268 the list ends at 139, the description group runs
	// from 147 to 237, the buttons from 245 to 268, and the enclosing group ends at 276.
	place(IDC_MAP_ACTIONS_PARAMETER_LIST, r, 24, W - 16, H - 153);
	place(IDC_MAP_ACTIONS_DESCRIPTION_GROUP, r, H - 121, W - 16, 90);
	place(IDC_MAP_ACTIONS_DESCRIPTION, W + 32, H - 105, W - 32, 66);
	place(IDC_MAP_ACTIONS_ADD_PARAMETER, r, H - 23, A, 23);
	place(IDC_MAP_ACTIONS_DELETE_PARAMETER, W + A + 32, H - 23, A, 23);
	place(IDC_MAP_ACTIONS_EDIT_PARAMETER, W + 2 * A + 40, H - 23, A, 23);
	place(IDC_MAP_ACTIONS_CUSTOM_PARAMETER, W + 3 * A + 48, H - 23, A, 23);
	place(IDC_MAP_ACTIONS_ELEMENTS_GROUP, W + 16, H + 16, W, H);
	place(IDC_MAP_ACTIONS_ELEMENT_LIST, r, H + 32, W - 16, H - 55);
	// With H = 268 this row lies at 521, level with the lower button row on the left at 560 - 39.
	place(IDC_MAP_ACTIONS_ADD_ELEMENT, r, 2 * H - 15, b, 23);
	place(IDC_MAP_ACTIONS_DELETE_ELEMENT, b + r + 8, 2 * H - 15, b, 23);
	place(IDC_MAP_ACTIONS_EDIT_ELEMENT, W + 2 * b + 40, 2 * H - 15, b, 23);
}
