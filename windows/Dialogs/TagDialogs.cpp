// TagDialogs.cpp: the tag picker and the tag namer.

#include "TagDialogs.h"

#include "library/resources.h"
#include "resource.h"

#include "cseries/windows_dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <cstdio>

// Lets the user pick an existing tag from a list or name a new one, in modal dialogs whose
// controls come from resource templates. Callers go through the service table returned at the end,
// whose two functions run a dialog and give back a tag index, or NONE for anything but OK. Both
// dialogs fill their lists with the same helper, which hides each tag's index in its row, so the
// picker returns an index without looking the name up again. The namer closes only after a tag has
// been created.
enum
{
	TAG_INDEX_ROLE = Qt::UserRole,
};

static void fill_names(QListWidget *list, tag group_tag, tag_dialog_filter filter)
{
	for (const tag_dialog_entry &entry : tag_dialog_list(group_tag, filter))
	{
		QListWidgetItem *item = new QListWidgetItem(QString::fromUtf8(entry.name.c_str()), list);
		item->setData(TAG_INDEX_ROLE, entry.tag_index);
	}
}

CTagPickerDlg::CTagPickerDlg(QWidget *owner, const char *prompt, tag group_tag, tag_dialog_filter filter) : QDialog(owner)
{
	setObjectName(QStringLiteral("tagPicker"));
	build_dialog_from_template(this, IDD_TAG_PICKER);
	setWindowTitle(QString::fromUtf8(prompt ? prompt : ""));
	names = qobject_cast<QListWidget *>(dialog_control(this, IDC_TAG_LIST));
	ok = qobject_cast<QPushButton *>(dialog_control(this, IDOK));
	QPushButton *cancel = qobject_cast<QPushButton *>(dialog_control(this, IDCANCEL));
	// Nothing is filled or connected unless the three controls exist with the expected types;
	// names can stay null, which accept allows for.
	if (!names || !ok || !cancel) return;

	ok->setDefault(true);
	fill_names(names, group_tag, filter);
	connect(names, &QListWidget::itemSelectionChanged, this, [this]() { ok->setEnabled(!names->selectedItems().isEmpty()); });
	// A double click takes the same path as OK, including the selection check in accept.
	connect(names, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *) { accept(); });
	connect(ok, &QPushButton::clicked, this, &QDialog::accept);
	connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CTagPickerDlg::accept()
{
	// accept can be reached without the OK button, so the selection is tested here too and not
	// left to the button's enabled state.
	QList<QListWidgetItem *> selected = names ? names->selectedItems() : QList<QListWidgetItem *>();
	if (selected.isEmpty()) return;
	chosen = selected.first()->data(TAG_INDEX_ROLE).toInt();
	QDialog::accept();
}

CTagNamerDlg::CTagNamerDlg(QWidget *owner, const char *prompt, tag group_tag, const char *default_text, int16_t version)
	: QDialog(owner), group(group_tag), tag_version(version)
{
	setObjectName(QStringLiteral("tagNamer"));
	build_dialog_from_template(this, IDD_TAG_NAMER);
	setWindowTitle(QString::fromUtf8(prompt ? prompt : ""));
	name = qobject_cast<QLineEdit *>(dialog_control(this, IDC_TAG_NAME));
	names = qobject_cast<QListWidget *>(dialog_control(this, IDC_TAG_LIST));
	QPushButton *ok = qobject_cast<QPushButton *>(dialog_control(this, IDOK));
	QPushButton *cancel = qobject_cast<QPushButton *>(dialog_control(this, IDCANCEL));
	if (!name || !names || !ok || !cancel) return;

	// The limit applies to the default text as well: QLineEdit cuts a longer one.
	name->setMaxLength(MAXIMUM_TAG_NAMER_LENGTH);
	name->setText(QString::fromUtf8(default_text ? default_text : ""));
	// With the default selected, the first key typed replaces it.
	name->selectAll();
	ok->setDefault(true);
	fill_names(names, group_tag, nullptr);
	connect(ok, &QPushButton::clicked, this, &QDialog::accept);
	connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CTagNamerDlg::accept()
{
	if (!name) return;
	// Emptiness is judged after stripping, so a text that strips down to nothing beeps just like
	// an empty field.
	std::string text = tag_namer_strip(name->text().toUtf8().constData());
	if (text.empty())
	{
		QApplication::beep();
		return;
	}
	if (tag_namer_name_in_use(group, text))
	{
		char question[128];
		snprintf(question, sizeof(question), "Are you sure you want to replace '%s'?", text.c_str());
		// Any answer but yes returns to the open dialog with the typed name intact, so another can
		// be tried.
		if (message_box(_message_box_owner_screen_window, "Warning", question, _message_box_icon_warning, _message_box_buttons_yes_no) !=
			_message_box_result_yes)
		{
			return;
		}
	}
	created = tag_namer_create(group, text, tag_version);
	// A failed creation also keeps the dialog open, and created is still NONE if the user then
	// cancels.
	if (created == NONE) return;
	QDialog::accept();
}

// QPointer turns null when the widget is destroyed, so a later dialog opens without a parent
// instead of using a dangling pointer.
static QPointer<QWidget> dialog_owner;

static int32_t choose_tag(const char *prompt, tag group_tag, tag_dialog_filter filter)
{
	CTagPickerDlg dialog(dialog_owner, prompt, group_tag, filter);
	if (dialog.exec() != QDialog::Accepted) return NONE;
	return dialog.chosen_tag();
}

static int32_t name_tag(const char *prompt, tag group_tag, const char *default_text, int16_t version)
{
	CTagNamerDlg dialog(dialog_owner, prompt, group_tag, default_text, version);
	if (dialog.exec() != QDialog::Accepted) return NONE;
	return dialog.created_tag();
}

const tag_dialog_services *qt_tag_dialog_services(QWidget *owner)
{
	static const tag_dialog_services services = {choose_tag, name_tag};
	dialog_owner = owner;
	return &services;
}
