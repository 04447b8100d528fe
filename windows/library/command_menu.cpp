// command_menu.cpp: menu bars from tables, and the editor's menu state.

#include "command_menu.h"

#include "drevlund_commands.h"
#include "error_manager.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

// The menu that the editor's menu-state routine works on.
static command_menu *menu_for_state = nullptr;

// Looks only at the parent's direct entries and compares the whole title, ampersand included, so
// "&View" and "View" would become two submenus.
static QMenu *find_submenu(QMenu *parent, const QString &title)
{
	for (QAction *action : parent->actions())
	{
		if (action->menu() && action->text() == title) return action->menu();
	}
	return nullptr;
}

// The menu bar becomes the Qt parent and so deletes this object with itself. Rows of one top-level
// entry need not be adjacent: the local map finds the menu made by the first of them, and
// top_level_menus keeps the order of creation for lookups by position.
command_menu::command_menu(QMenuBar *menu_bar, const command_menu_row *rows, int row_count, command_handler command_handler)
	: QObject(menu_bar), handler(std::move(command_handler))
{
	std::map<QString, QMenu *> tops;

	for (int index = 0; index < row_count; index++)
	{
		const command_menu_row &row = rows[index];
		QString top_title = QString::fromUtf8(row.top);
		QMenu *menu = tops.count(top_title) ? tops[top_title] : nullptr;
		if (!menu)
		{
			menu = menu_bar->addMenu(top_title);
			tops[top_title] = menu;
			top_level_menus.push_back(menu);
		}
		if (row.submenu)
		{
			QString sub_title = QString::fromUtf8(row.submenu);
			QMenu *sub = find_submenu(menu, sub_title);
			menu = sub ? sub : menu->addMenu(sub_title);
		}

		QAction *action = menu->addAction(QString::fromUtf8(row.text));
		if (row.key)
		{
			action->setShortcut(QKeySequence(QString::fromUtf8(row.key)));
			action->setShortcutContext(Qt::ApplicationShortcut);
		}
		// The lambda outlives this pass of the loop, so it captures a copy of the number and not
		// the row.
		int command = row.command;
		connect(action, &QAction::triggered, this, [this, action, command](bool checked) {
			// The menu state decides check marks, not the click: undo Qt's toggle.
			if (action->isCheckable()) action->setChecked(!checked);
			if (handler) handler(command);
		});
		// A repeated number still gets its item, which calls the handler, but the map keeps the
		// first action, so enabling and checking reach only that one.
		if (!VCHECK(actions.count(command) == 0)) continue;
		actions[command] = action;
	}
}

command_menu::~command_menu()
{
	// Only the menu in use withdraws the routing; otherwise deleting an old menu would cut off the
	// one installed after it.
	if (menu_for_state == this) install_menu_state_services(nullptr);
}

QAction *command_menu::action(int command) const
{
	auto found = actions.find(command);
	return found == actions.end() ? nullptr : found->second;
}

QMenu *command_menu::top_level_menu(int position) const
{
	if (position < 0 || position >= top_level_count()) return nullptr;
	return top_level_menus[static_cast<size_t>(position)];
}

void command_menu::enable_item(int command, bool enabled)
{
	if (QAction *item = action(command)) item->setEnabled(enabled);
}

void command_menu::check_item(int command, bool checked)
{
	if (QAction *item = action(command))
	{
		// Qt ignores setChecked on an action that is not checkable, so this comes first. An item
		// thus becomes checkable the first time its state is set, even to false.
		item->setCheckable(true);
		item->setChecked(checked);
	}
}

void command_menu::enable_top_level_entry(int position, bool enabled)
{
	// A menu's entry on the bar is its menuAction; disabling that greys the title and leaves the
	// states of the items inside as they are.
	if (QMenu *menu = top_level_menu(position)) menu->menuAction()->setEnabled(enabled);
}

static void state_enable_item(int command, bool enabled)
{
	if (menu_for_state) menu_for_state->enable_item(command, enabled);
}

static void state_check_item(int command, bool checked)
{
	if (menu_for_state) menu_for_state->check_item(command, checked);
}

static void state_enable_top_level_entry(int position, bool enabled)
{
	if (menu_for_state) menu_for_state->enable_top_level_entry(position, enabled);
}

static void state_redraw_menu_bar(void)
{
	// Qt repaints the bar when an entry changes.
}

void command_menu::install_menu_state_services(command_menu *menu)
{
	// Static, so the pointer handed over stays valid after the return. The functions in it reach
	// the menu through menu_for_state and do nothing while that is null.
	static const menu_state_services services = {state_enable_item, state_check_item, state_enable_top_level_entry, state_redraw_menu_bar};
	menu_for_state = menu;
	drevlund_commands_install_menu_services(menu ? &services : nullptr);
}

QMenu *popup_menu_from_rows(QWidget *parent, const command_menu_row *rows, int row_count)
{
	QMenu *popup = new QMenu(parent);
	for (int index = 0; index < row_count; index++)
	{
		const command_menu_row &row = rows[index];
		QMenu *menu = popup;
		if (row.submenu)
		{
			QString sub_title = QString::fromUtf8(row.submenu);
			QMenu *sub = find_submenu(popup, sub_title);
			menu = sub ? sub : popup->addMenu(sub_title);
		}
		QAction *action = menu->addAction(QString::fromUtf8(row.text));
		// No handler is connected here; the number travels as the action's data, which
		// popup_menu_track reads back.
		action->setData(row.command);
	}
	return popup;
}

int popup_menu_track(QMenu *menu, const QPoint &global_position)
{
	QAction *chosen = menu->exec(global_position);
	// An item whose command is 0 could not be told from a dismissed popup, so rows need numbers
	// other than 0.
	return chosen ? chosen->data().toInt() : 0;
}
