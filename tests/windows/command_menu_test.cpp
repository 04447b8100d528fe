// Tests of the main menu: its entries, texts and keys, the menu state with
// no map, check marks, and popup menus.

#include "library/command_menu.h"

#include "main_menu.h"
#include "windows_test_support.h"

#include "drevlund.h"
#include "drevlund_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <memory>
#include <vector>

namespace {

// Checks command_menu as built from main_menu_rows on the menu bar of a real QMainWindow that is
// not shown. Each test gets a new window and menu, and the menu's callback appends the command
// numbers to chosen, so a test can trigger a QAction and compare the list. Item state is set
// directly with check_item and enable_item, or by drevlund_update_menu_state once
// install_menu_state_services has routed it to the menu. That routing is process-wide, so it has
// to be taken back before the window goes. The last two tests work without the fixture.
class command_menu_test : public ::testing::Test
{
protected:
	std::unique_ptr<QMainWindow> window;
	// Not deleted by the fixture: it is built on the window's menu bar and goes when the window
	// does, which the lifetime test at the end relies on.
	command_menu *menu = nullptr;
	std::vector<int> chosen;

	void SetUp() override
	{
		// Qt needs its application object before the first widget, so this comes ahead of the
		// window.
		test_application();
		drevlund_reset_globals();
		window = std::make_unique<QMainWindow>();
		menu = new command_menu(window->menuBar(), main_menu_rows, main_menu_row_count, [this](int command) { chosen.push_back(command); });
	}

	void TearDown() override
	{
		// Routing ends while the menu still exists; resetting the window first would leave a
		// moment with a destroyed menu installed.
		command_menu::install_menu_state_services(nullptr);
		window.reset();
		drevlund_reset_globals();
	}
};

TEST_F(command_menu_test, seven_entries_in_their_order)
{
	const char *const entries[] = {"&Файл", "&Редактировать", "&Карты", "Модели", "Mesh", "&Выбранное", "&Окна"};
	ASSERT_EQ(menu->top_level_count(), 7);
	for (int position = 0; position < 7; position++)
	{
		SCOPED_TRACE(position);
		EXPECT_EQ(menu->top_level_menu(position)->title(), QString::fromUtf8(entries[position]));
	}
	// Positions run from 0 to 6; one past either end gives null instead of a neighbouring entry.
	EXPECT_EQ(menu->top_level_menu(7), nullptr);
	EXPECT_EQ(menu->top_level_menu(-1), nullptr);
}

TEST_F(command_menu_test, items_texts_and_keys)
{
	struct row { int command; const char *text; const char *key; };
	// The part of a text after the tab is only what the item displays; the key that works is the
	// action's shortcut, so both are compared. They can differ: zoom in displays "+" but is bound
	// to "=". An empty key gives an empty QKeySequence, which means the item must have no
	// shortcut.
	const row rows[] = {
		{32771, "&Новая карта...", "Ctrl+N"},
		{32772, "&Открыть карту...", "Ctrl+O"},
		{32773, "&Закрыть карту", "Ctrl+W"},
		{32775, "&Сохранить карту", "Ctrl+S"},
		{32776, "&Выход", "Ctrl+Q"},
		{32861, "&Аннулировать\tCtrl-Z", "Ctrl+Z"},
		{32862, "&Вырезать\tCtrl-X", "Ctrl+X"},
		{32863, "К&опировать\tCtrl-C", "Ctrl+C"},
		{32864, "&Вставить\tCtrl-V", "Ctrl+V"},
		{32865, "&Дубликат\tCtrl-D", "Ctrl+D"},
		{32810, "Дрожание выбранных вершин\tCtrl-J", "Ctrl+J"},
		{32816, "Вычислить сетки LOD\tCtrl-R", "Ctrl+R"},
		{32829, "Приблизить\t+", "="},
		{32830, "Отдалить\t-", "-"},
		{32826, "Визуальные", ""},
		{32891, "Mesh Лимит...", ""},
		{32888, "Убрать тени моделей анимаций", ""},
		{32887, "Экспорт...", ""},
	};
	for (const row &r : rows)
	{
		SCOPED_TRACE(r.command);
		QAction *action = menu->action(r.command);
		ASSERT_NE(action, nullptr);
		EXPECT_EQ(action->text(), QString::fromUtf8(r.text));
		EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(r.key)));
	}
	EXPECT_EQ(menu->action(32840), nullptr);
	EXPECT_EQ(menu->action(12345), nullptr);
}

TEST_F(command_menu_test, every_command_has_one_item_and_submenus_group_the_maps)
{
	EXPECT_EQ(main_menu_row_count, 63);
	for (int index = 0; index < main_menu_row_count; index++)
	{
		// Items are looked up by command number, so two rows with the same number but different
		// texts would fail here for one of them.
		EXPECT_EQ(menu->action(main_menu_rows[index].command)->text(), QString::fromUtf8(main_menu_rows[index].text));
	}
	QMenu *maps = menu->top_level_menu(2);
	QStringList submenus;
	for (QAction *action : maps->actions())
	{
		if (action->menu()) submenus << action->text();
	}
	EXPECT_EQ(submenus, (QStringList{QStringLiteral("Тень карты"), QStringLiteral("Цвет карты"), QStringLiteral("Отражение карты"), QStringLiteral("Объем карты"), QStringLiteral("Местность карты")}));
}

TEST_F(command_menu_test, choosing_an_item_gives_its_command)
{
	menu->action(32776)->trigger();
	menu->action(32829)->trigger();
	EXPECT_EQ(chosen, (std::vector<int>{32776, 32829}));
}

TEST_F(command_menu_test, with_no_map_everything_but_the_file_menu_is_greyed)
{
	command_menu::install_menu_state_services(menu);
	drevlund_update_menu_state();
	EXPECT_TRUE(menu->top_level_menu(0)->menuAction()->isEnabled());
	for (int position = 1; position < 7; position++)
	{
		SCOPED_TRACE(position);
		EXPECT_FALSE(menu->top_level_menu(position)->menuAction()->isEnabled());
	}
	EXPECT_TRUE(menu->action(_command_open_map)->isEnabled());
	EXPECT_FALSE(menu->action(_command_close_map)->isEnabled());
	EXPECT_FALSE(menu->action(_command_save_map)->isEnabled());
	EXPECT_TRUE(menu->action(_command_exit)->isEnabled());
}

TEST_F(command_menu_test, check_marks_follow_the_menu_state_not_the_click)
{
	menu->check_item(_command_constrained_observer, true);
	EXPECT_TRUE(menu->action(_command_constrained_observer)->isChecked());
	// A checkable QAction flips its own mark when triggered, so the mark staying on shows that a
	// click only reports the command and leaves the mark to check_item.
	menu->action(_command_constrained_observer)->trigger();
	EXPECT_TRUE(menu->action(_command_constrained_observer)->isChecked());
	EXPECT_EQ(chosen, (std::vector<int>{_command_constrained_observer}));
	menu->check_item(_command_constrained_observer, false);
	EXPECT_FALSE(menu->action(_command_constrained_observer)->isChecked());
}

TEST_F(command_menu_test, a_greyed_item_does_not_trigger)
{
	menu->enable_item(_command_exit, false);
	menu->action(_command_exit)->trigger();
	EXPECT_TRUE(chosen.empty());
}

TEST(popup_menu_from_rows, items_and_submenus_carry_their_commands)
{
	test_application();
	// Two rows name the same submenu, so three rows must give two top entries: the plain item and
	// one submenu holding both others.
	const command_menu_row rows[] = {
		{nullptr, nullptr, "Защищено", 32870, nullptr},
		{nullptr, "Тень карты", "Импорт...", 32875, nullptr},
		{nullptr, "Тень карты", "Экспорт...", 32876, nullptr},
	};
	// No parent is given, so the unique_ptr is the popup's only owner.
	std::unique_ptr<QMenu> popup(popup_menu_from_rows(nullptr, rows, 3));
	ASSERT_EQ(popup->actions().size(), 2);
	EXPECT_EQ(popup->actions()[0]->text(), QStringLiteral("Защищено"));
	EXPECT_EQ(popup->actions()[0]->data().toInt(), 32870);
	QMenu *shadow = popup->actions()[1]->menu();
	ASSERT_NE(shadow, nullptr);
	EXPECT_EQ(shadow->title(), QStringLiteral("Тень карты"));
	ASSERT_EQ(shadow->actions().size(), 2);
	EXPECT_EQ(shadow->actions()[1]->data().toInt(), 32876);
}

} // namespace

namespace {

TEST(command_menu_lifetime, a_menu_that_goes_stops_receiving_the_menu_state)
{
	test_application();
	drevlund_reset_globals();
	auto window = std::make_unique<QMainWindow>();
	auto *menu = new command_menu(window->menuBar(), main_menu_rows, main_menu_row_count, nullptr);
	command_menu::install_menu_state_services(menu);
	// The menu is left installed on purpose, so its own destruction has to end the routing.
	window.reset();
	// Would reach the destroyed menu if the routing had stayed.
	drevlund_update_menu_state();
	SUCCEED();
}

} // namespace
