// marker_dialogs_test.cpp: the marker palette dialog, the palette entry
// dialog and the marker dialog over the small sample map, offscreen.

#include "Dialogs/MarkerPaletteDlg.h"
#include "library/resources.h"
#include "resource.h"
#include "mesh_tools_fixture.h"

#include "marker_utils.h"
#include "tag_files/tag_groups.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace
{

// Adds readers for palette rows, markers and captions to the base fixture, which opens the sample
// map and supplies the scripted chooser and message boxes.
class marker_dialogs_test : public mesh_tools_test
{
protected:
	// Turns a four-character subgroup into the unit tag's index, the form in which picker_answer
	// holds the chooser's result.
	static int32_t unit_tag(tag subgroup) { return tag_file_find(UNIT_DEFINITION_GROUP_TAG, subgroup); }

	static std::vector<std::string> row_texts(const QTreeWidget *list, int column)
	{
		std::vector<std::string> texts;
		for (int row = 0; row < list->topLevelItemCount(); row++) texts.push_back(list->topLevelItem(row)->text(column).toStdString());
		return texts;
	}

	static std::vector<std::string> headers(const QTreeWidget *list)
	{
		std::vector<std::string> titles;
		for (int column = 0; column < list->columnCount(); column++) titles.push_back(list->headerItem()->text(column).toStdString());
		return titles;
	}

	// Counts markers by palette position, not by entry. Deleting an entry moves later ones down,
	// so the same position can mean another entry afterwards.
	static int32_t markers_of(int16_t type, int16_t position)
	{
		int32_t count = 0;
		marker_iterator iterator;
		marker_iterator_new(&iterator, type, position, NONE);
		while (marker_iterator_next(&iterator)) count++;
		return count;
	}

	// The unit objects placed from the entry at position, in object order.
	static std::vector<int16_t> unit_objects(int16_t position)
	{
		std::vector<int16_t> objects;
		marker_iterator iterator;
		marker_iterator_new(&iterator, _marker_unit, position, NONE);
		while (const marker_data *marker = marker_iterator_next(&iterator))
		{
			// A marker can be without an object, so the result may be shorter than markers_of for
			// the same position.
			if (marker->object_index != NONE) objects.push_back(marker->object_index);
		}
		// Sorted so that front() is the lowest object index, whatever order the iterator visits
		// the markers in.
		std::sort(objects.begin(), objects.end());
		return objects;
	}

	// Gives the map's own marker, not a copy: a write through the pointer changes the map, which
	// one test below uses to make two markers differ.
	static marker_data *marker_of(int16_t object_index) { return marker_find_by_object(object_marker_type(object_index), object_index); }

	// Runs a modal dialog the editor opens itself, closing it from inside
	// its loop; its caption.
	static std::string caption_of_modal(const std::function<void()> &open)
	{
		std::string caption;
		// Queued before open() is called, because open() does not return while a modal dialog
		// runs. The dialog's own event loop delivers the timer, and reject() then ends that loop.
		QTimer::singleShot(0, [&caption]() {
			if (QWidget *modal = QApplication::activeModalWidget())
			{
				caption = modal->windowTitle().toStdString();
				if (QDialog *dialog = qobject_cast<QDialog *>(modal)) dialog->reject();
			}
		});
		open();
		return caption;
	}
};

// The palette dialog ----------------------------------------------------------------------------------

TEST_F(marker_dialogs_test, the_palette_dialog_lists_a_types_entries_in_its_columns)
{
	// What the dialog should show for one marker type: its column titles and whether it has an
	// Edit button.
	struct row
	{
		int16_t type;
		std::vector<std::string> headers;
		bool edit_shown;
	};
	// Flags are listed for units only, observers have no Name column, and models are the one type
	// here whose Edit button is hidden.
	const row rows[] = {
		{_marker_unit, {"Name", "Team", "Count", "Flags"}, true},
		{_marker_scenery, {"Name", "Team", "Count"}, true},
		{_marker_observer, {"Team", "Count"}, true},
		{_marker_sound_source, {"Name", "Count"}, true},
		{_marker_model, {"Name", "Count"}, false},
	};
	for (const row &row : rows)
	{
		SCOPED_TRACE(row.type);
		CMarkerPaletteDlg dialog(nullptr, row.type);
		EXPECT_EQ(dialog.windowTitle().toStdString(), std::string("Marker Palette for type: ") + marker_type_name(row.type));
		EXPECT_EQ(headers(dialog.list()), row.headers);
		EXPECT_EQ(dialog.list()->topLevelItemCount(), marker_palette_count_of_type(row.type));
		// isHidden() is asked instead of isVisible() because the dialog is never shown, and a
		// child of an unshown window is not visible even when nothing hides it.
		EXPECT_EQ(!dialog.edit_button()->isHidden(), row.edit_shown);
		// Nothing is selected in a new dialog, so there is nothing to delete yet. Selecting a row
		// further down enables the button.
		EXPECT_FALSE(dialog.delete_button()->isEnabled());
	}

	CMarkerPaletteDlg units(nullptr, _marker_unit);
	EXPECT_EQ(row_texts(units.list(), 0), (std::vector<std::string>{"soldier", "archer", "beast"}));
	EXPECT_EQ(row_texts(units.list(), 1), (std::vector<std::string>{"0", "0", "1"}));
	// Options bits 0 and 5 join with nothing after the second.
	EXPECT_EQ(row_texts(units.list(), 3), (std::vector<std::string>{"vet", "vet", "Unc / Hun"}));
	// The Count column is compared with a fresh count over the map's markers, so the test does not
	// depend on how many units the sample holds.
	for (int16_t position = 0; position < 3; position++)
	{
		EXPECT_EQ(units.list()->topLevelItem(position)->text(2).toInt(), markers_of(_marker_unit, position)) << position;
	}
	units.list()->setCurrentItem(units.list()->topLevelItem(1));
	EXPECT_TRUE(units.delete_button()->isEnabled());
	EXPECT_TRUE(units.edit_button()->isEnabled());
}

// Adding takes two answers: the tag chooser's, from picker_answer, and the entry dialog's, from
// the function set in entry_dialog. An entry equal to an existing one is dropped without marking
// the map modified.
TEST_F(marker_dialogs_test, adding_an_identical_unit_adds_no_row_and_a_new_team_adds_one)
{
	drevlund_select_tool(_tool_place_unit);
	// The tool's option position counts from one while the list box counts from zero, so position
	// 2 is index 1, the archer. Both are checked again after the list has grown.
	drevlund_tool_set_option_position(_tool_place_unit, 2);
	drevlund_set_modified(false);
	CMarkerPaletteDlg dialog(nullptr, _marker_unit);
	int16_t entry_team = 0;
	std::vector<int16_t> dialog_types;
	// Stands in for the modal entry dialog. It records the type, checks that a new entry starts
	// with all game types allowed, fills in team and flags, and returns true for OK.
	dialog.entry_dialog = [&](QWidget *, marker_palette_entry *entry) {
		dialog_types.push_back(entry->type);
		EXPECT_EQ(entry->netgame_flags, uint32_t(ALL_NETGAME_TYPES));
		entry->team = entry_team;
		entry->flags = FLAG(_marker_palette_can_be_veteran_bit);
		return true;
	};

	// Soldier, team 0, with only the veteran bit equals the existing first entry, so the count
	// stays at three.
	picker_answer = unit_tag(FOUR_CHARACTER_CODE('s', 'o', 'l', 'd'));
	ASSERT_NE(picker_answer, NONE);
	dialog.add_entry();
	EXPECT_EQ(dialog.list()->topLevelItemCount(), 3);
	EXPECT_FALSE(drevlund_is_modified());

	// A different team alone makes the entry new, and it is appended at row 3. The recorded types
	// show that the entry dialog opened both times, also for the entry that was dropped.
	entry_team = 2;
	dialog.add_entry();
	EXPECT_EQ(dialog_types, (std::vector<int16_t>{_marker_unit, _marker_unit}));
	ASSERT_EQ(dialog.list()->topLevelItemCount(), 4);
	EXPECT_EQ(dialog.list()->topLevelItem(3)->text(0).toStdString(), "soldier");
	EXPECT_EQ(dialog.list()->topLevelItem(3)->text(1).toStdString(), "2");
	EXPECT_TRUE(drevlund_is_modified());
	// The new entry must also have its definition index set, not just a row in the list.
	EXPECT_NE(marker_palette_entry_at(_marker_unit, 3)->definition_index, NONE);

	// The unit list shows the new line and keeps its position.
	QComboBox *list = frame->tool_options_bar()->tool_list(_tool_place_unit);
	ASSERT_EQ(list->count(), 4);
	EXPECT_EQ(list->itemText(3).toStdString(), "soldier (team 2)");
	EXPECT_EQ(list->currentIndex(), 1);
	EXPECT_EQ(drevlund_tool_option_position(_tool_place_unit), 2);

	// Cancelling the chooser or the entry dialog adds nothing.
	picker_answer = NONE;
	// With NONE from the chooser the add ends early. The second try gets past the chooser and is
	// cancelled in the entry dialog; both leave four rows.
	dialog.add_entry();
	picker_answer = unit_tag(FOUR_CHARACTER_CODE('a', 'r', 'c', 'h'));
	dialog.entry_dialog = [](QWidget *, marker_palette_entry *) { return false; };
	dialog.add_entry();
	EXPECT_EQ(dialog.list()->topLevelItemCount(), 4);
}

// Deletes the middle entry, so that one neighbour keeps its position and the other moves down,
// then deletes the rest together.
TEST_F(marker_dialogs_test, deleting_an_entry_removes_its_markers_and_renumbers_the_rest)
{
	// Counted before the deletion, while position 1 still means archers and position 2 beasts.
	int32_t soldiers = markers_of(_marker_unit, 0), archers = markers_of(_marker_unit, 1), beasts = markers_of(_marker_unit, 2);
	ASSERT_GT(archers, 0);
	// The object indices are saved now because position 1 will belong to the beasts afterwards and
	// could no longer lead to the archers' objects.
	std::vector<int16_t> archer_objects = unit_objects(1);
	drevlund_set_modified(false);
	CMarkerPaletteDlg dialog(nullptr, _marker_unit);
	dialog.list()->topLevelItem(1)->setSelected(true);

	// Answering No must leave the rows and the modified flag alone. The selection also survives,
	// since the next call deletes the same entry without selecting it again.
	box_answer = _message_box_result_no;
	dialog.delete_entries();
	ASSERT_EQ(boxes.size(), 1u);
	EXPECT_EQ(boxes.back(), "Are you sure you want to delete archer?");
	EXPECT_EQ(dialog.list()->topLevelItemCount(), 3);
	EXPECT_FALSE(drevlund_is_modified());

	box_answer = _message_box_result_yes;
	dialog.delete_entries();
	EXPECT_EQ(row_texts(dialog.list(), 0), (std::vector<std::string>{"soldier", "beast"}));
	// Soldiers keep position 0, beasts move from 2 to 1 with their markers, and position 2 is left
	// empty. The units placed from the deleted entry must be gone from the world as well.
	EXPECT_EQ(markers_of(_marker_unit, 0), soldiers);
	EXPECT_EQ(markers_of(_marker_unit, 1), beasts);
	EXPECT_EQ(markers_of(_marker_unit, 2), 0);
	for (int16_t object : archer_objects) EXPECT_EQ(world_object_get(object), nullptr) << object;
	EXPECT_TRUE(drevlund_is_modified());
	EXPECT_EQ(frame->tool_options_bar()->tool_list(_tool_place_unit)->count(), 2);

	// The answer is still Yes from above. With more than one row selected, the question gives the
	// number instead of a name.
	dialog.list()->selectAll();
	dialog.delete_entries();
	EXPECT_EQ(boxes.back(), "Are you sure you want to delete these 2 marker palette entries?");
	EXPECT_EQ(dialog.list()->topLevelItemCount(), 0);
	EXPECT_EQ(marker_count_of_type(_marker_unit), 0);
	// With no entries left, the position falls to 0, which names no entry as positions count from
	// one, and the tool's list is disabled.
	EXPECT_EQ(drevlund_tool_option_position(_tool_place_unit), 0);
	EXPECT_FALSE(frame->tool_options_bar()->tool_list(_tool_place_unit)->isEnabled());
}

TEST_F(marker_dialogs_test, editing_an_entry_changes_its_row_and_cancel_changes_nothing)
{
	int32_t beasts = markers_of(_marker_unit, 2);
	drevlund_set_modified(false);
	CMarkerPaletteDlg dialog(nullptr, _marker_unit);
	dialog.list()->setCurrentItem(dialog.list()->topLevelItem(2));

	// Writes the team before cancelling on purpose: the palette must still say 1 afterwards, so an
	// edit may reach it only when the dialog returns true.
	dialog.entry_dialog = [](QWidget *, marker_palette_entry *entry) {
		entry->team = 7;
		return false;
	};
	dialog.edit_entry();
	EXPECT_EQ(marker_palette_entry_at(_marker_unit, 2)->team, 1);
	EXPECT_FALSE(drevlund_is_modified());

	dialog.entry_dialog = [](QWidget *, marker_palette_entry *entry) {
		EXPECT_EQ(entry->definition, FOUR_CHARACTER_CODE('b', 'e', 'a', 's'));
		entry->team = 7;
		// Clearing the flags must also empty the Flags column, which showed two flags for this
		// entry before.
		entry->flags = 0;
		return true;
	};
	dialog.edit_entry();
	EXPECT_EQ(dialog.list()->topLevelItem(2)->text(1).toStdString(), "7");
	EXPECT_EQ(dialog.list()->topLevelItem(2)->text(3).toStdString(), "");
	// The markers are placed again from the changed entry.
	EXPECT_EQ(dialog.list()->topLevelItem(2)->text(2).toInt(), beasts);
	// The objects are looked up again after the edit instead of being remembered from before,
	// because replacing the markers may change their object indices.
	for (int16_t object : unit_objects(2)) EXPECT_EQ(world_object_get(object)->team, 7);
	EXPECT_TRUE(drevlund_is_modified());
	EXPECT_EQ(frame->tool_options_bar()->tool_list(_tool_place_unit)->itemText(2).toStdString(), "beast (team 7)");
}

// The palette entry dialog ------------------------------------------------------------------------------

TEST_F(marker_dialogs_test, the_entry_dialog_shows_the_types_sections_and_checks_the_team)
{
	// A copy, so nothing here alters the palette. The dialog keeps the address and writes to it on
	// accept, so the copy must outlive the dialog.
	marker_palette_entry unit = *marker_palette_entry_at(_marker_unit, 2);
	CPaletteEntryDlg full(nullptr, &unit);
	EXPECT_EQ(full.windowTitle().toStdString(), "Выберите маркер палитры");
	EXPECT_EQ(full.tag_list()->itemText(0).toStdString(), "No Tag");
	EXPECT_EQ(full.tag_list()->currentText().toStdString(), "beast");
	EXPECT_EQ(full.team_edit()->text().toStdString(), "1");
	// These are the two flags that the palette list shows as "Unc / Hun" for the same entry.
	EXPECT_TRUE(full.option_box(_marker_palette_uncontrollable_bit)->isChecked());
	EXPECT_TRUE(full.option_box(_marker_palette_hunt_target_bit)->isChecked());
	EXPECT_FALSE(full.option_box(_marker_palette_can_be_traded_bit)->isChecked());
	ASSERT_EQ(full.netgame_list()->count(), NUMBER_OF_NETGAME_TYPES);
	EXPECT_EQ(full.netgame_list()->item(10)->text().toStdString(), "Stampede!");
	EXPECT_FALSE(full.netgame_list()->isHidden());

	// Only the tag section for a sound source: the dialog is shorter.
	marker_palette_entry sound = *marker_palette_entry_at(_marker_sound_source, 0);
	// The same dialog class serves a type with fewer sections. Hidden sections must also free
	// their space: the window is shorter and the OK button sits higher than in the full dialog.
	CPaletteEntryDlg tag_only(nullptr, &sound);
	EXPECT_FALSE(tag_only.tag_list()->isHidden());
	EXPECT_TRUE(tag_only.team_edit()->isHidden());
	EXPECT_TRUE(tag_only.option_box(0)->isHidden());
	EXPECT_TRUE(tag_only.netgame_list()->isHidden());
	EXPECT_LT(tag_only.height(), full.height());
	QWidget *ok = dialog_control(&tag_only, IDOK);
	EXPECT_LT(ok->y(), dialog_control(&full, IDOK)->y());

	// A team that is no whole number in range is refused.
	for (const char *text : {"abc", "1.5", "40000", "-2"})
	{
		SCOPED_TRACE(text);
		// Emptied each round so that the count of one belongs to this text alone.
		boxes.clear();
		full.team_edit()->setText(QString::fromUtf8(text));
		full.accept();
		EXPECT_NE(full.result(), QDialog::Accepted);
		ASSERT_EQ(boxes.size(), 1u);
		EXPECT_EQ(boxes.back(), "Please enter a value between -1.000 and 32767.000\n");
		EXPECT_EQ(unit.team, 1);
	}

	// The spaces around the number are accepted, and the team becomes 3.
	full.team_edit()->setText(QStringLiteral(" 3 "));
	full.option_box(_marker_palette_hunt_target_bit)->setChecked(false);
	full.option_box(_marker_palette_can_be_traded_bit)->setChecked(true);
	QPushButton *none = qobject_cast<QPushButton *>(dialog_control(&full, IDC_ENTRY_NETGAME_NONE));
	QPushButton *invert = qobject_cast<QPushButton *>(dialog_control(&full, IDC_ENTRY_NETGAME_INVERT));
	// None clears the list, one game type is checked, and Invert turns that into all types but
	// number 2. The row number is the bit number, so the listed bits become 0x3FFF & ~4 = 0x3FFB.
	none->click();
	full.netgame_list()->item(2)->setCheckState(Qt::Checked);
	invert->click();
	full.tag_list()->setCurrentIndex(0);
	// Set after the dialog was built and before accept, so accept must merge its bits into the
	// entry as it stands then, not into a value read earlier.
	unit.netgame_flags |= 0x10000; // bits above the game types stay (bits 14 and 15 come from 0xFFFF)
	full.accept();
	EXPECT_EQ(full.result(), QDialog::Accepted);
	EXPECT_EQ(unit.team, 3);
	EXPECT_EQ(unit.flags, FLAG(_marker_palette_uncontrollable_bit) | FLAG(_marker_palette_can_be_traded_bit));
	// 0x10000 was added above and 0xC000 was there from the start, together 0x1C000. With 0x3FFB
	// from the list, the result is 0x1FFFB.
	EXPECT_EQ(unit.netgame_flags, 0x1C000u | (0x3FFFu & ~4u));
	EXPECT_EQ(unit.definition, static_cast<tag>(NONE));
}

// The marker dialog --------------------------------------------------------------------------------------

TEST_F(marker_dialogs_test, one_marker_shows_its_values_and_a_bad_value_is_refused)
{
	std::vector<int16_t> soldiers = unit_objects(0);
	ASSERT_FALSE(soldiers.empty());
	int16_t object = soldiers.front();
	object_select(object);
	// A copy, so it keeps the old values when the marker itself changes.
	marker_data before = *marker_of(object);
	drevlund_set_modified(false);

	marker_edit_form form;
	ASSERT_TRUE(marker_edit_gather(&form));
	CMarkerDlg dialog(nullptr, &form);
	EXPECT_EQ(dialog.windowTitle().toStdString(), "Редактировать маркер");
	EXPECT_EQ(dialog.difficulty_list()->count(), NUMBER_OF_DIFFICULTY_LEVELS);
	EXPECT_EQ(dialog.difficulty_list()->currentText().toStdString(), "Normal");
	EXPECT_EQ(dialog.field(_marker_field_facing)->text().toInt(), before.facing);
	// Heights are stored in 512ths and shown with three decimals, so the expected value is rounded
	// the same way: 1 is 0.00195 and shows as 0.002.
	EXPECT_DOUBLE_EQ(dialog.field(_marker_field_z)->text().toDouble(), std::round(before.location.z / 512.0 * 1000) / 1000);
	EXPECT_FALSE(dialog.field(_marker_field_i)->isHidden());

	struct bad
	{
		int field;
		const char *text;
		const char *message;
	};
	// The limits follow from 16-bit storage: 32767 / 512 is 63.998, so "64" would need 32768 and
	// is just too large. Facing and tilt take whole numbers up to 65535, which rules out 70000 and
	// 1.5.
	const bad rows[] = {
		{_marker_field_z, "high", "Please enter a value between -64.000 and 63.998\n"},
		{_marker_field_i, "64", "Please enter a value between -64.000 and 63.998\n"},
		{_marker_field_facing, "70000", "Please enter a value between 0.000 and 65535.000\n"},
		{_marker_field_tilt, "1.5", "Please enter a value between 0.000 and 65535.000\n"},
	};
	for (const bad &row : rows)
	{
		SCOPED_TRACE(row.text);
		// The good text is put back after each round, so the next row has only its own bad field
		// to be refused for.
		QString kept = dialog.field(row.field)->text();
		boxes.clear();
		dialog.field(row.field)->setText(QString::fromUtf8(row.text));
		dialog.accept();
		EXPECT_NE(dialog.result(), QDialog::Accepted);
		ASSERT_EQ(boxes.size(), 1u);
		EXPECT_EQ(boxes.back(), row.message);
		dialog.field(row.field)->setText(kept);
	}

	// In 512ths, 2.5 becomes 1280 and -0.5 becomes -256, the values checked after the apply.
	// Facing is stored as typed.
	dialog.field(_marker_field_z)->setText(QStringLiteral("2.5"));
	dialog.field(_marker_field_i)->setText(QStringLiteral("-0.5"));
	dialog.field(_marker_field_facing)->setText(QStringLiteral("16384"));
	dialog.difficulty_list()->setCurrentIndex(_difficulty_heroic);
	dialog.flag_box(_marker_stone_bit)->click();
	dialog.accept();
	ASSERT_EQ(dialog.result(), QDialog::Accepted);
	EXPECT_TRUE(marker_edit_apply(&form));
	const marker_data *after = marker_of(object);
	EXPECT_EQ(after->location.z, 1280);
	EXPECT_EQ(after->i, -256);
	EXPECT_EQ(after->facing, 16384);
	EXPECT_EQ(after->difficulty, _difficulty_heroic);
	EXPECT_TRUE(TEST_FLAG(after->flags, _marker_stone_bit));
	// The placed object must take over the new values too, not just the marker, or the view would
	// differ from the map data.
	const world_object *placed = world_object_get(object);
	EXPECT_EQ(placed->position.z, 1280);
	EXPECT_EQ(placed->facing, 16384);
	EXPECT_EQ(placed->vector[0], -256);
	// Stone comes before the difficulty's style.
	EXPECT_EQ(placed->drawing_style, _drawing_style_stone);
	EXPECT_TRUE(drevlund_is_modified());
}

TEST_F(marker_dialogs_test, several_markers_show_mixed_boxes_and_keep_what_is_left_undetermined)
{
	std::vector<int16_t> soldiers = unit_objects(0);
	ASSERT_GE(soldiers.size(), 2u);
	// Written straight into the second marker, so the two disagree on one flag and on the
	// difficulty before the form is gathered.
	marker_of(soldiers[1])->flags |= FLAG(_marker_invisible_bit);
	marker_of(soldiers[1])->difficulty = _difficulty_legendary;
	object_select(soldiers[0]);
	object_select(soldiers[1]);
	drevlund_set_modified(false);

	marker_edit_form form;
	ASSERT_TRUE(marker_edit_gather(&form));
	EXPECT_EQ(form.marker_count, 2);
	CMarkerDlg dialog(nullptr, &form);
	// Differing difficulties add one extra line for the mixed state, and it is the current one
	// until the user picks a level.
	EXPECT_EQ(dialog.difficulty_list()->count(), NUMBER_OF_DIFFICULTY_LEVELS + 1);
	EXPECT_EQ(dialog.difficulty_list()->currentText().toStdString(), "<mixed selection>");
	// With several markers selected the field and its label are hidden together, while the
	// single-marker dialog shows the field.
	EXPECT_TRUE(dialog.field(_marker_field_i)->isHidden());
	EXPECT_TRUE(dialog_control(&dialog, IDC_MARKER_I_LABEL)->isHidden());
	EXPECT_EQ(dialog.flag_box(_marker_invisible_bit)->checkState(), Qt::PartiallyChecked);
	EXPECT_EQ(dialog.flag_box(_marker_stone_bit)->checkState(), Qt::Unchecked);

	// OK untouched keeps both as they were.
	dialog.accept();
	// False means that nothing was changed. Undetermined values are skipped, so each marker keeps
	// its own flag and difficulty, and the map stays unmodified.
	EXPECT_FALSE(marker_edit_apply(&form));
	EXPECT_FALSE(TEST_FLAG(marker_of(soldiers[0])->flags, _marker_invisible_bit));
	EXPECT_TRUE(TEST_FLAG(marker_of(soldiers[1])->flags, _marker_invisible_bit));
	EXPECT_EQ(marker_of(soldiers[1])->difficulty, _difficulty_legendary);
	EXPECT_FALSE(drevlund_is_modified());

	// A click turns an undetermined box unchecked, and the next checks it.
	CMarkerDlg again(nullptr, &form);
	QCheckBox *invisible = again.flag_box(_marker_invisible_bit);
	// A plain three-state QCheckBox would go from partly checked to checked. Here the first click
	// unchecks, and the third shows that the box then switches between two states and never
	// returns to undetermined.
	invisible->click();
	EXPECT_EQ(invisible->checkState(), Qt::Unchecked);
	invisible->click();
	EXPECT_EQ(invisible->checkState(), Qt::Checked);
	invisible->click();
	EXPECT_EQ(invisible->checkState(), Qt::Unchecked);
	again.difficulty_list()->setCurrentIndex(_difficulty_simple);
	again.accept();
	EXPECT_TRUE(marker_edit_apply(&form));
	// Once determined, the values go to both markers, also to the one that had neither the flag
	// nor the other difficulty, and their objects follow.
	for (int16_t object : {soldiers[0], soldiers[1]})
	{
		EXPECT_FALSE(TEST_FLAG(marker_of(object)->flags, _marker_invisible_bit)) << object;
		EXPECT_EQ(marker_of(object)->difficulty, _difficulty_simple) << object;
		EXPECT_FALSE(TEST_FLAG(world_object_get(object)->flags, _object_drawn_invisible_bit)) << object;
		EXPECT_EQ(world_object_get(object)->drawing_style, _drawing_style_normal) << object;
	}
	EXPECT_TRUE(drevlund_is_modified());
}

// Reaching them from the editor ------------------------------------------------------------------------

TEST_F(marker_dialogs_test, the_menu_a_double_click_and_the_palette_buttons_open_the_dialogs)
{
	EXPECT_FALSE(enabled(_command_edit_marker));
	std::vector<int16_t> soldiers = unit_objects(0);
	ASSERT_FALSE(soldiers.empty());
	object_select(soldiers.front());
	// The item's state is worked out by this call, so it is made after selecting and before the
	// check.
	drevlund_update_menu_state();
	EXPECT_TRUE(enabled(_command_edit_marker));
	EXPECT_EQ(caption_of_modal([this]() { frame->on_command(_command_edit_marker); }), "Редактировать маркер");
	// The double click goes to a screen position, so it needs the place where the last frame drew
	// the object.
	QPoint center = object_center(soldiers.front());
	EXPECT_EQ(caption_of_modal([center]() { drevlund_tool_double_click(0, center.x(), center.y()); }), "Редактировать маркер");

	// Two quick clicks on a tool button: the palette of its type.
	std::string caption = caption_of_modal([]() {
		drevlund_tool_palette_button(_tool_place_scenery, 5000);
		drevlund_tool_palette_button(_tool_place_scenery, 5010);
	});
	EXPECT_EQ(caption, "Marker Palette for type: Scenery");
	// The two clicks also leave the button's tool selected, besides opening its palette.
	EXPECT_EQ(drevlund_current_tool(), _tool_place_scenery);
	// A tool without a marker type opens nothing.
	EXPECT_EQ(caption_of_modal([]() {
		drevlund_tool_palette_button(_tool_select_vertex, 6000);
		drevlund_tool_palette_button(_tool_select_vertex, 6010);
	}),
		"");
}

} // namespace
