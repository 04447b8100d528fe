// command_menu.h: a menu bar and its accelerators built from a table of
// rows, with every item reachable by its command number for the menu state
// (enable, grey, check).
#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

struct command_menu_row
{
	const char *top;     // top-level entry ("&Файл")
	const char *submenu; // submenu of the entry, or null
	const char *text;    // item text; "\t…" shows a key beside it
	int command;
	const char *key;     // the accelerator ("Ctrl+N", "="), or null
};

class command_menu : public QObject
{
public:
	// Called with the command number of a chosen item or a pressed accelerator.
	typedef std::function<void(int command)> command_handler;

	// Fills menu_bar with the rows, entries in the order they first appear;
	// the accelerators act in every window of the application, as long as
	// their item is enabled.
	command_menu(QMenuBar *menu_bar, const command_menu_row *rows, int row_count, command_handler handler);
	// A menu that goes takes the menu-state routing with it.
	~command_menu() override;

	QAction *action(int command) const; // null for numbers not in the table
	int top_level_count() const { return static_cast<int>(top_level_menus.size()); }
	QMenu *top_level_menu(int position) const;

	void enable_item(int command, bool enabled);
	void check_item(int command, bool checked);
	void enable_top_level_entry(int position, bool enabled);

	// Routes the menu-state routine of the editor to this menu (null: none).
	static void install_menu_state_services(command_menu *menu);

private:
	std::map<int, QAction *> actions;
	std::vector<QMenu *> top_level_menus;
	command_handler handler;
};

// A popup menu from rows whose top is null for the popup's own items and
// whose submenu names a submenu; items carry their command numbers.
QMenu *popup_menu_from_rows(QWidget *parent, const command_menu_row *rows, int row_count);

// Opens a popup menu at a screen point and returns the chosen item's command
// number, 0 when the user chose nothing.
int popup_menu_track(QMenu *menu, const QPoint &global_position);
