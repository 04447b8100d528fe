// resources.h: the program's resources as plain tables found by number:
// strings, dialog templates, icons, menus and accelerator tables. The program
// installs its tables once at start-up; every lookup of a number that is not
// in them answers null.
#pragma once

#include <QStyle>

struct command_menu_row;
class QDialog;
class QIcon;
class QWidget;

struct string_table_row
{
	int number;
	const char *text; // UTF-8
};

enum dialog_control_kind
{
	_control_static_text,
	_control_edit,
	_control_button,
	_control_group_box,
	_control_list_box,          // single selection
	_control_list_box_multiple, // extended multiple selection
	_control_drop_down_list,
	_control_check_box,
	_control_three_state_check_box,
	_control_icon_button,       // shows the icon named by the row
	_control_owner_drawn_button,
	_control_list_view_report,
};

enum
{
	_control_hidden = 1 << 0,
	_control_disabled = 1 << 1,
};

struct dialog_control_row
{
	int id;
	dialog_control_kind kind;
	const char *text;   // caption, or null
	int x, y, w, h;     // dialog units; a drop-down list's h includes its open list
	unsigned flags;
	int icon;           // icon resource of an icon button, 0 for none
};

enum dialog_template_style
{
	_dialog_modeless_captioned_popup,
	_dialog_modal_captioned_popup,
};

struct dialog_template
{
	int number;
	const char *caption;
	int width, height; // dialog units
	dialog_template_style style;
	const dialog_control_row *controls;
	int control_count;
};

// An icon resource: the platform's own picture stands in for the drawing.
struct icon_resource
{
	int number;
	QStyle::StandardPixmap picture;
};

// A menu, or an accelerator table, made from command rows.
struct menu_resource_entry
{
	int number;
	const char *title; // a popup menu's title, or null
	const command_menu_row *rows;
	int row_count;
};

struct resource_tables
{
	const string_table_row *strings;
	int string_count;
	const dialog_template *dialogs;
	int dialog_count;
	const icon_resource *icons;
	int icon_count;
	const menu_resource_entry *menus;
	int menu_count;
	const menu_resource_entry *accelerators;
	int accelerator_count;
};

// Installs the program's tables (null: none); the tables must outlive their use.
void resource_tables_install(const resource_tables *tables);

// The string's text, null when there is no such string.
const char *resource_string(int number);
// The template, null when there is no such dialog.
const dialog_template *dialog_template_resource(int number);
// The menu rows or the accelerator rows, null when there is no such resource.
const menu_resource_entry *menu_resource(int number);
const menu_resource_entry *accelerator_resource(int number);
// The icon, a null icon when there is no such resource.
QIcon resource_icon(int number);

// Gives dialog the template's caption, style, size and controls; false, and
// the dialog untouched, when there is no such template.
bool build_dialog_from_template(QDialog *dialog, int number);
// A new dialog from the template, owned by owner; null when there is none.
QDialog *create_dialog_from_template(int number, QWidget *owner);
// The control of a dialog made from a template, null when it has none by id.
QWidget *dialog_control(const QWidget *dialog, int id);
// The id a template gave to a control, -1 for a widget it did not make.
int dialog_control_id(const QWidget *control);
