// Tests of the resource tables by number, the dialogs built from their
// templates and the colour dialog.

#include "Dialogs/MapActionsDlg.h"
#include "ToolOptionsBar.h"
#include "library/color_dialog.h"
#include "library/command_menu.h"
#include "library/resources.h"
#include "resource.h"

#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// Strings, dialog templates, menus, accelerators and icons are looked up by number here in tables
// installed for the whole process, and dialogs built from the templates are compared with expected
// rows. Two of the tests swap the installed tables for none or for their own, and must call
// drevlund_resources_install() afterwards so that later tests find the usual ones. The dialogs are
// examined without being shown, so their controls are judged by their own hidden and enabled
// state. The colour dialog blocks its caller, so a timer set beforehand works it from inside its
// event loop. Each test starts with test_application(), before any widget is made.
TEST(resource_strings, the_palette_commands_carry_their_tooltips)
{
	test_application();
	// The newline belongs to the stored string: the part before it is empty and the tooltip
	// follows, so a lookup that trimmed or split the text would fail here.
	const struct
	{
		int number;
		const char *text;
	} rows[] = {
		{32840, "\nPreview"},
		{32841, "\nSelect Vertex"},
		{32842, "\nHeight Painter"},
		{32843, "\nSelect Cell"},
		{32844, "\nSubmesh"},
		{32845, "\nPlace Scenery"},
		{32846, "\nPlace Model"},
		{32847, "\nPlace Unit"},
		{32848, "\nPlace Observer"},
		{32849, "\nTerrain Painting"},
		{32850, "\nPlace Projectile"},
		{32851, "\nPlace Sound Source"},
		{32852, "\nMap Actions"},
		{32853, "\nPlace Local Projectile Group"},
		{32854, "\nPlace Model Animation"},
		{32855, "\nReflection Painting"},
	};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.number);
		const char *text = resource_string(row.number);
		ASSERT_NE(text, nullptr);
		EXPECT_STREQ(text, row.text);
	}
}

TEST(resource_strings, the_display_probe_messages_are_strings)
{
	test_application();
	// Only a minimum length and a difference are checked, which leaves the wording of these
	// messages free to change.
	const int numbers[] = {IDS_NO_WINDOW_SYSTEM, IDS_NO_SCREEN, IDS_NO_16_BIT_IMAGES};
	for (int number : numbers)
	{
		SCOPED_TRACE(number);
		const char *text = resource_string(number);
		// This has to stop the test, because strlen on a null pointer is undefined.
		ASSERT_NE(text, nullptr);
		EXPECT_GT(std::strlen(text), 20u);
	}
	// Two numbers leading to the same row would pass the length check above, so the texts are also
	// compared with each other.
	EXPECT_STRNE(resource_string(IDS_NO_SCREEN), resource_string(IDS_NO_16_BIT_IMAGES));
}

TEST(resources, unknown_numbers_give_nothing)
{
	test_application();
	// 32839 and 32856 lie just outside the run of tooltips 32840 to 32855, so a range check that
	// is off by one shows up here. Each number must be unknown to all the lookups below, not just
	// to the strings.
	const int numbers[] = {0, -1, 32839, 32856, 130, 999999};
	for (int number : numbers)
	{
		SCOPED_TRACE(number);
		EXPECT_EQ(resource_string(number), nullptr);
		EXPECT_EQ(dialog_template_resource(number), nullptr);
		EXPECT_EQ(create_dialog_from_template(number, nullptr), nullptr);
		EXPECT_EQ(menu_resource(number), nullptr);
		EXPECT_TRUE(resource_icon(number).isNull());
	}
	EXPECT_EQ(accelerator_resource(129), nullptr);
	QDialog dialog;
	// A failed build reports false and must leave the caller's dialog as it was, without a
	// half-made set of children.
	EXPECT_FALSE(build_dialog_from_template(&dialog, 999));
	EXPECT_TRUE(dialog.findChildren<QWidget *>().isEmpty());
	EXPECT_EQ(dialog_control(&dialog, 1001), nullptr);
	// A null dialog is a permitted argument and gives null, just as an unknown id does.
	EXPECT_EQ(dialog_control(nullptr, 1001), nullptr);
}

TEST(resources, nothing_is_found_before_the_tables_are_installed)
{
	test_application();
	// Null takes the tables away. The lookups must then answer null for numbers that are otherwise
	// known, not read through the missing tables.
	resource_tables_install(nullptr);
	EXPECT_EQ(resource_string(32840), nullptr);
	EXPECT_EQ(dialog_template_resource(IDD_MAP_ACTIONS), nullptr);
	EXPECT_EQ(menu_resource(IDR_MAINFRAME_MENU), nullptr);
	// The tables are shared by the whole process, so they go back before the test ends. The check
	// that follows also shows that installing works again after null.
	drevlund_resources_install();
	EXPECT_NE(resource_string(32840), nullptr);
}

TEST(menu_resources, menus_and_accelerators_by_number)
{
	test_application();
	const menu_resource_entry *main_menu = menu_resource(IDR_MAINFRAME_MENU);
	ASSERT_NE(main_menu, nullptr);
	ASSERT_GT(main_menu->row_count, 0);
	EXPECT_STREQ(main_menu->rows[0].top, "&Файл");
	const menu_resource_entry *keys = accelerator_resource(IDR_MAINFRAME_ACCELERATORS);
	ASSERT_NE(keys, nullptr);
	// The pointers are compared, not the contents: the accelerators use the very row array of the
	// main menu, so a command and its key are kept in one place.
	EXPECT_EQ(keys->rows, main_menu->rows);

	const menu_resource_entry *shadow_tool = menu_resource(IDR_SHADOW_TOOL_POPUP);
	ASSERT_NE(shadow_tool, nullptr);
	EXPECT_STREQ(shadow_tool->title, "Теневой инструмент");
	// The menu is made without a parent, so the unique_ptr is its only owner.
	std::unique_ptr<QMenu> popup(popup_menu_from_rows(nullptr, shadow_tool->rows, shadow_tool->row_count));
	ASSERT_FALSE(popup->actions().isEmpty());
	EXPECT_EQ(popup->actions().first()->text(), QStringLiteral("Защищено"));
	// Each action made from a row carries its command number as data. Code that opens the popup
	// can tell the items apart by it, whatever their text.
	EXPECT_EQ(popup->actions().first()->data().toInt(), 32870);
}

// One expected control of a template, found by its id, so the order of rows in a table of these
// does not matter.
struct control_case
{
	int id;
	dialog_control_kind kind;
	const char *caption; // null: none
};

// Does the widget stand for the kind of control?
bool widget_is_kind(QWidget *widget, dialog_control_kind kind)
{
	// Both list box kinds become a QListWidget, so only the selection mode tells them apart. A
	// kind without a case here, such as _control_edit, gives false, and a table that uses it needs
	// a new case first.
	switch (kind)
	{
	case _control_static_text: return qobject_cast<QLabel *>(widget) != nullptr;
	case _control_group_box: return qobject_cast<QGroupBox *>(widget) != nullptr;
	case _control_button: return qobject_cast<QPushButton *>(widget) != nullptr;
	case _control_icon_button: return qobject_cast<QToolButton *>(widget) != nullptr;
	case _control_drop_down_list: return qobject_cast<QComboBox *>(widget) != nullptr;
	case _control_list_box:
	{
		QListWidget *list = qobject_cast<QListWidget *>(widget);
		// The cast gives null for another widget class, so the pointer is tested before its mode
		// is read.
		return list && list->selectionMode() == QAbstractItemView::SingleSelection;
	}
	case _control_list_box_multiple:
	{
		QListWidget *list = qobject_cast<QListWidget *>(widget);
		return list && list->selectionMode() == QAbstractItemView::ExtendedSelection;
	}
	default: return false;
	}
}

QString caption_of(QWidget *widget)
{
	if (QLabel *label = qobject_cast<QLabel *>(widget)) return label->text();
	if (QGroupBox *group = qobject_cast<QGroupBox *>(widget)) return group->title();
	// QAbstractButton covers push buttons, tool buttons and check boxes alike. Lists and other
	// widgets fall through to an empty string.
	if (QAbstractButton *button = qobject_cast<QAbstractButton *>(widget)) return button->text();
	return QString();
}

// The test compares the number of rows, 23, with the template's control count, so a control added
// to the template or taken from it needs the same change here.
const control_case map_actions_controls[] = {
	{1110, _control_group_box, "Действия Карты"},
	{1082, _control_list_box_multiple, nullptr},
	{1083, _control_button, "Добавить..."},
	{1086, _control_button, "Удалить"},
	{1085, _control_button, "Изменить..."},
	{1087, _control_icon_button, nullptr},
	{1088, _control_icon_button, nullptr},
	{1084, _control_button, "Дубликат..."},
	{1098, _control_icon_button, nullptr},
	{1099, _control_icon_button, nullptr},
	{1080, _control_group_box, "Параметры"},
	{1089, _control_list_box, nullptr},
	{1090, _control_button, "Добавить..."},
	{1093, _control_button, "Удалить"},
	{1092, _control_button, "Изменить..."},
	{1091, _control_button, "Обычное..."},
	{1101, _control_group_box, "Описание"},
	{1100, _control_static_text, "If you can read this, you've got too much time on your hands."},
	{1081, _control_group_box, "Элементы"},
	{1094, _control_list_box, nullptr},
	{1095, _control_button, "Добавить..."},
	{1097, _control_button, "Удалить"},
	{1096, _control_button, "Изменить..."},
};

// An ASSERT in this helper returns from the helper only: the remaining rows are skipped, but the
// calling test goes on.
void expect_controls(QWidget *dialog, const control_case *cases, int count)
{
	for (int index = 0; index < count; index++)
	{
		const control_case &row = cases[index];
		SCOPED_TRACE(row.id);
		QWidget *control = dialog_control(dialog, row.id);
		ASSERT_NE(control, nullptr);
		EXPECT_EQ(dialog_control_id(control), row.id);
		// Controls are direct children of the dialog, even those drawn inside a group box. Their
		// geometry is therefore in the dialog's coordinates, which the containment check below
		// relies on.
		EXPECT_EQ(control->parentWidget(), dialog);
		EXPECT_TRUE(widget_is_kind(control, row.kind));
		// Qt treats a null and an empty QString as equal, so an icon button with empty text
		// matches a row whose caption is null.
		EXPECT_EQ(caption_of(control), row.caption ? QString::fromUtf8(row.caption) : QString());
		// isVisible() would be false for each control while the dialog itself is not shown;
		// isHidden() reports the control's own state.
		EXPECT_FALSE(control->isHidden());
		EXPECT_TRUE(control->isEnabled());
		EXPECT_FALSE(control->geometry().isEmpty());
		EXPECT_TRUE(QRect(QPoint(0, 0), dialog->size()).contains(control->geometry()));
	}
}

TEST(dialog_templates, map_actions_window_has_every_control)
{
	test_application();
	const dialog_template *resource = dialog_template_resource(IDD_MAP_ACTIONS);
	ASSERT_NE(resource, nullptr);
	EXPECT_STREQ(resource->caption, "Действия Карты");
	EXPECT_EQ(resource->control_count, static_cast<int>(sizeof(map_actions_controls) / sizeof(map_actions_controls[0])));

	std::unique_ptr<QDialog> dialog(create_dialog_from_template(IDD_MAP_ACTIONS, nullptr));
	ASSERT_NE(dialog, nullptr);
	EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Действия Карты"));
	EXPECT_FALSE(dialog->isModal());
	expect_controls(dialog.get(), map_actions_controls, resource->control_count);

	// The owner is declared first so that it is destroyed last. The window then removes itself
	// from its parent, which would otherwise try to delete an object on the stack.
	QWidget owner;
	CMapActionsDlg window(&owner);
	EXPECT_EQ(window.objectName(), QStringLiteral("mapActionsWindow"));
	EXPECT_EQ(window.windowTitle(), QStringLiteral("Действия Карты"));
	EXPECT_EQ(window.parentWidget(), &owner);
	EXPECT_FALSE(window.isModal());
	// The live window enables its buttons by what is selected and fills in
	// the description: its controls are the template's, by id and kind.
	for (int index = 0; index < resource->control_count; index++)
	{
		SCOPED_TRACE(map_actions_controls[index].id);
		QWidget *control = window.control(map_actions_controls[index].id);
		ASSERT_NE(control, nullptr);
		EXPECT_TRUE(widget_is_kind(control, map_actions_controls[index].kind));
	}
	// Nothing is selected in the new window: adding needs no selection, while editing does.
	EXPECT_TRUE(window.control(IDC_MAP_ACTIONS_ADD)->isEnabled());
	EXPECT_FALSE(window.control(IDC_MAP_ACTIONS_EDIT)->isEnabled());
	// The window's own accessor and the general lookup must lead to the same widget, so that code
	// may use either.
	EXPECT_EQ(window.control(IDC_MAP_ACTIONS_LIST), dialog_control(&window, 1082));
	EXPECT_EQ(window.control(1001), nullptr);
	// The small buttons show their icons.
	const int icon_buttons[] = {1087, 1088, 1098, 1099};
	for (int id : icon_buttons)
	{
		SCOPED_TRACE(id);
		EXPECT_FALSE(qobject_cast<QToolButton *>(window.control(id))->icon().isNull());
	}
}

TEST(dialog_templates, tool_options_bar_label_and_hidden_placeholder)
{
	test_application();
	const dialog_template *resource = dialog_template_resource(IDD_TOOL_OPTIONS_BAR);
	ASSERT_NE(resource, nullptr);
	EXPECT_EQ(resource->width, 197);
	EXPECT_EQ(resource->height, 26);

	std::unique_ptr<QDialog> dialog(create_dialog_from_template(IDD_TOOL_OPTIONS_BAR, nullptr));
	ASSERT_NE(dialog, nullptr);
	QFontMetrics metrics(dialog->font());
	// Template sizes are in dialog units: four to an average character width across, eight to a
	// character height down, rounded to the nearest pixel. With a character 6 wide and 13 high,
	// 197 by 26 gives (1182 + 2) / 4 = 296 and (338 + 4) / 8 = 42. The metrics come from the
	// dialog's own font, so the check holds for whichever font is in use.
	EXPECT_EQ(dialog->size(), QSize((197 * metrics.averageCharWidth() + 2) / 4, (26 * metrics.height() + 4) / 8));
	QLabel *label = qobject_cast<QLabel *>(dialog_control(dialog.get(), 1001));
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(label->text(), QStringLiteral("Ваша метка:"));
	EXPECT_FALSE(label->isHidden());
	QComboBox *placeholder = qobject_cast<QComboBox *>(dialog_control(dialog.get(), 10000));
	ASSERT_NE(placeholder, nullptr);
	EXPECT_TRUE(placeholder->isHidden());
	// Label and list stand side by side inside the bar.
	EXPECT_LE(label->geometry().right(), placeholder->geometry().left());
	EXPECT_TRUE(dialog->rect().contains(placeholder->geometry()));

	CToolOptionsBar bar(nullptr);
	EXPECT_EQ(bar.label(), dialog_control(&bar, 1001));
	EXPECT_EQ(bar.placeholder(), dialog_control(&bar, 10000));
	// The lists have to be created before tool_list() is used. They take over the rectangle of the
	// hidden placeholder, which thus serves to mark their place in the template.
	bar.create_tool_lists();
	EXPECT_EQ(bar.tool_list(5)->geometry(), bar.placeholder()->geometry());
}

TEST(dialog_templates, flags_hide_and_disable_controls)
{
	test_application();
	// The rows cover no flag, each flag alone and both together, on kinds of control that the map
	// actions template does not use.
	const dialog_control_row controls[] = {
		{1, _control_edit, "text", 0, 0, 40, 12, 0, 0},
		{2, _control_check_box, "check", 0, 14, 40, 10, _control_disabled, 0},
		{3, _control_three_state_check_box, "three", 0, 26, 40, 10, _control_hidden, 0},
		{4, _control_list_view_report, nullptr, 0, 38, 40, 40, _control_hidden | _control_disabled, 0},
		{5, _control_owner_drawn_button, nullptr, 44, 0, 20, 20, 0, 0},
	};
	const dialog_template templates[] = {{900, "modal", 80, 80, _dialog_modal_captioned_popup, controls, 5}};
	// Only the dialog table is filled; the other pairs of pointer and count are empty.
	const resource_tables tables = {nullptr, 0, templates, 1, nullptr, 0, nullptr, 0, nullptr, 0};
	resource_tables_install(&tables);
	std::unique_ptr<QDialog> dialog(create_dialog_from_template(900, nullptr));
	// The usual tables return before the first ASSERT, since a failure there would leave the test
	// early with pointers to its local arrays still installed. The dialog must therefore need
	// nothing from the tables once it is built.
	drevlund_resources_install();
	ASSERT_NE(dialog, nullptr);
	EXPECT_TRUE(dialog->isModal());
	// The two flags are independent: control 3 is hidden but still enabled, control 2 is disabled
	// but not hidden, and control 4 is both.
	const struct
	{
		int id;
		bool hidden;
		bool enabled;
	} rows[] = {{1, false, true}, {2, false, false}, {3, true, true}, {4, true, false}, {5, false, true}};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.id);
		QWidget *control = dialog_control(dialog.get(), row.id);
		ASSERT_NE(control, nullptr);
		EXPECT_EQ(control->isHidden(), row.hidden);
		EXPECT_EQ(control->isEnabled(), row.enabled);
	}
	EXPECT_FALSE(qobject_cast<QCheckBox *>(dialog_control(dialog.get(), 2))->isTristate());
	EXPECT_TRUE(qobject_cast<QCheckBox *>(dialog_control(dialog.get(), 3))->isTristate());
}

// Runs action on the colour dialog once it is up.
void when_color_dialog_opens(std::function<void(QColorDialog *)> action)
{
	// The function returns before the dialog exists, so the timer belongs to the application and
	// the action is copied into the closure.
	QTimer *timer = new QTimer(QCoreApplication::instance());
	timer->setInterval(10);
	QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
		QColorDialog *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
		// Until the colour dialog is the active modal widget and visible, a tick does nothing and
		// the next one looks again, 10 ms later.
		if (!dialog || !dialog->isVisible()) return;
		// Stopping first makes sure the action runs once. The timer is deleted later, not here,
		// because this code is running inside its own signal.
		timer->stop();
		timer->deleteLater();
		action(dialog);
	});
	timer->start();
}

TEST(color_dialog, ok_returns_the_chosen_colour_and_cancel_keeps_the_old)
{
	test_application();
	const struct
	{
		bool accept;
		QColor chosen;
		bool expected_result;
		uint8_t expected[3];
	} rows[] = {
		{true, QColor(12, 200, 77), true, {12, 200, 77}},
		{true, QColor(255, 0, 255), true, {255, 0, 255}},
		{false, QColor(1, 2, 3), false, {40, 50, 60}},
	};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.accept);
		// The starting colour is the one the cancelled row expects back, so any write to the
		// variables on Cancel is noticed.
		uint8_t red = 40, green = 50, blue = 60;
		QColor initial;
		QString title;
		// This must be set up before choose_color(), which returns only when the dialog has
		// closed. Capturing by reference works because the locals outlive that call.
		when_color_dialog_opens([&](QColorDialog *dialog) {
			initial = dialog->currentColor();
			title = dialog->windowTitle();
			// The colour is changed in the cancelled row as well, so that row shows that a changed
			// choice is dropped.
			dialog->setCurrentColor(row.chosen);
			if (row.accept) dialog->accept();
			else dialog->reject();
		});
		EXPECT_EQ(choose_color(nullptr, red, green, blue, "Цвет крови"), row.expected_result);
		EXPECT_EQ(initial, QColor(40, 50, 60));
		EXPECT_EQ(title, QStringLiteral("Цвет крови"));
		EXPECT_EQ(red, row.expected[0]);
		EXPECT_EQ(green, row.expected[1]);
		EXPECT_EQ(blue, row.expected[2]);
	}
}

} // namespace
