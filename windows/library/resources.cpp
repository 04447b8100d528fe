// resources.cpp: lookups in the installed resource tables, and dialogs built
// from their templates.

#include "resources.h"

#include "dialog_units.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

// Answers lookups by resource number from one installed set of tables and turns dialog templates
// into live Qt widgets. The lookups scan arrays from the start, so the first of two rows with the
// same number wins. Building a dialog finds its template, makes one widget for each row whose kind
// is known and tags it with the row's id. That tag is what later finds a control again or tells
// its id. The single pointer below is shared by all lookups, so the tables have to be installed
// before the first dialog is built.
static const resource_tables *installed_tables = nullptr;

// Name of the dynamic property that carries a row's id on its widget; writer and reader share this
// constant, since a mismatch would make every control answer -1.
static const char control_id_property[] = "control_id";

enum
{
	// Threshold unit for wrapping labels: a row of height 16 or more (2 * 8) wraps, one of height
	// 12 does not.
	STATIC_TEXT_LINE_HEIGHT_DLU = 8,
};

void resource_tables_install(const resource_tables *tables)
{
	installed_tables = tables;
}

const char *resource_string(int number)
{
	if (!installed_tables) return nullptr;
	for (int index = 0; index < installed_tables->string_count; index++)
	{
		if (installed_tables->strings[index].number == number) return installed_tables->strings[index].text;
	}
	return nullptr;
}

// The result points into the installed array, so it stays valid only as long as those tables do.
const dialog_template *dialog_template_resource(int number)
{
	if (!installed_tables) return nullptr;
	for (int index = 0; index < installed_tables->dialog_count; index++)
	{
		if (installed_tables->dialogs[index].number == number) return &installed_tables->dialogs[index];
	}
	return nullptr;
}

static const menu_resource_entry *find_menu_entry(const menu_resource_entry *entries, int count, int number)
{
	for (int index = 0; index < count; index++)
	{
		if (entries[index].number == number) return &entries[index];
	}
	return nullptr;
}

const menu_resource_entry *menu_resource(int number)
{
	if (!installed_tables) return nullptr;
	return find_menu_entry(installed_tables->menus, installed_tables->menu_count, number);
}

const menu_resource_entry *accelerator_resource(int number)
{
	if (!installed_tables) return nullptr;
	return find_menu_entry(installed_tables->accelerators, installed_tables->accelerator_count, number);
}

QIcon resource_icon(int number)
{
	if (!installed_tables) return QIcon();
	for (int index = 0; index < installed_tables->icon_count; index++)
	{
		if (installed_tables->icons[index].number != number) continue;
		// Without an application there is no style to draw with.
		if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return QIcon();
		return QApplication::style()->standardIcon(installed_tables->icons[index].picture);
	}
	return QIcon();
}

static QString text_of(const char *text)
{
	return text ? QString::fromUtf8(text) : QString();
}

// The dialog is the parent of each control, so it deletes them, and dialog_control can find them
// among its direct children. A kind outside the switch gives null.
static QWidget *make_control(const dialog_control_row &row, QWidget *dialog)
{
	switch (row.kind)
	{
	case _control_static_text:
	{
		QLabel *label = new QLabel(text_of(row.text), dialog);
		// A text of one line's height stays on its line rather than losing its end.
		label->setWordWrap(row.h >= 2 * STATIC_TEXT_LINE_HEIGHT_DLU);
		label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
		return label;
	}
	case _control_edit:
		return new QLineEdit(text_of(row.text), dialog);
	case _control_button:
	case _control_owner_drawn_button:
	{
		QPushButton *button = new QPushButton(text_of(row.text), dialog);
		// Return in a modeless window must not press whichever button has the focus.
		button->setAutoDefault(false);
		return button;
	}
	case _control_group_box:
		return new QGroupBox(text_of(row.text), dialog);
	case _control_list_box:
	case _control_list_box_multiple:
	{
		QListWidget *list = new QListWidget(dialog);
		list->setSelectionMode(row.kind == _control_list_box ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
		return list;
	}
	case _control_drop_down_list:
		return new QComboBox(dialog);
	case _control_check_box:
	case _control_three_state_check_box:
	{
		QCheckBox *check = new QCheckBox(text_of(row.text), dialog);
		check->setTristate(row.kind == _control_three_state_check_box);
		return check;
	}
	case _control_icon_button:
	{
		QToolButton *button = new QToolButton(dialog);
		button->setIcon(resource_icon(row.icon));
		if (row.text) button->setText(text_of(row.text));
		return button;
	}
	case _control_list_view_report:
	{
		QTreeWidget *view = new QTreeWidget(dialog);
		view->setRootIsDecorated(false);
		view->setUniformRowHeights(true);
		view->setSelectionMode(QAbstractItemView::SingleSelection);
		return view;
	}
	}
	return nullptr;
}

// The template is looked up before anything is changed, so a failure leaves the dialog as it was.
// Controls are added to whatever children the dialog already has; nothing is removed first.
bool build_dialog_from_template(QDialog *dialog, int number)
{
	const dialog_template *resource = dialog_template_resource(number);
	if (!resource || !dialog) return false;

	dialog->setWindowTitle(text_of(resource->caption));
	dialog->setModal(resource->style == _dialog_modal_captioned_popup);
	dialog->setSizeGripEnabled(false);

	// Every position is in the units of the dialog's own font.
	const QFont font = dialog->font();
	for (int index = 0; index < resource->control_count; index++)
	{
		const dialog_control_row &row = resource->controls[index];
		QWidget *control = make_control(row, dialog);
		if (!control) continue;
		// The id is stored twice: as the object name, in decimal (1082 becomes "1082"), and as the
		// property that dialog_control_id reads.
		control->setObjectName(QString::number(row.id));
		control->setProperty(control_id_property, row.id);

		// The converter answers a QSize, so the width of origin is the x position in pixels and
		// its height the y position.
		QSize origin = dialog_units_to_pixels(font, row.x, row.y);
		QSize size = dialog_units_to_pixels(font, row.w, row.h);
		// The height of a drop-down list counts its open list too; closed it
		// is as tall as the style makes it.
		if (row.kind == _control_drop_down_list) size.setHeight(qMin(size.height(), control->sizeHint().height()));
		control->setGeometry(QRect(QPoint(origin.width(), origin.height()), size));
		// The flags are bits and may be combined. A child hidden explicitly stays hidden when the
		// dialog itself is shown.
		if (row.flags & _control_disabled) control->setEnabled(false);
		if (row.flags & _control_hidden) control->hide();
	}
	dialog->resize(dialog_units_to_pixels(font, resource->width, resource->height));
	return true;
}

QDialog *create_dialog_from_template(int number, QWidget *owner)
{
	// Checked before the allocation, so no empty dialog is made for an unknown number and the
	// result of the build below needs no test.
	if (!dialog_template_resource(number)) return nullptr;
	QDialog *dialog = new QDialog(owner);
	build_dialog_from_template(dialog, number);
	return dialog;
}

int dialog_control_id(const QWidget *control)
{
	if (!control) return -1;
	QVariant id = control->property(control_id_property);
	// A widget without the property yields an invalid variant, which toInt would turn into 0, a
	// possible id; hence the separate test.
	return id.isValid() ? id.toInt() : -1;
}

QWidget *dialog_control(const QWidget *dialog, int id)
{
	if (!dialog) return nullptr;
	// Only direct children are searched: composite widgets such as lists have inner widgets of
	// their own, and controls drawn inside a group box are still children of the dialog.
	const QList<QWidget *> children = dialog->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
	for (QWidget *child : children)
	{
		if (dialog_control_id(child) == id) return child;
	}
	return nullptr;
}
