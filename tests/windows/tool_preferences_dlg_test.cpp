// tool_preferences_dlg_test.cpp: the tool preference dialogs and the colour
// picker, offscreen: which boxes show, what OK and Cancel keep, the drawing
// parameters' fields as the tool and filter change, and the view
// parameters' wireframe choice and colour buttons.

#include "Dialogs/ToolPreferencesDlg.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace
{

// The preference dialogs are filled from a request or a settings struct, changed through their
// widgets, and read back with store() or settings(). Widgets are found by an object name that is
// the control's id in decimal, so id 1056 is looked up as "1056"; a wrong id or widget type gives
// null. Typing is imitated with the field's modified mark, by which an edited field differs from
// one merely filled in. Colour pickers opened by a button block the click, so a timer that handles
// the picker is started before it.
template <typename T> T *control(QWidget *dialog, int id)
{
	return dialog->findChild<T *>(QString::number(id));
}

// Runs action on the modal dialog of type T once it is up.
template <typename T> void when_open(std::function<void(T *)> action)
{
	QTimer *timer = new QTimer(QCoreApplication::instance());
	timer->setInterval(10);
	QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
		// A modal widget of another type casts to null and is passed over, so the timer keeps
		// waiting for a T.
		T *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
		if (!dialog || !dialog->isVisible()) return;
		timer->stop();
		// The closure being run belongs to the timer, so the timer may not be deleted on the spot.
		timer->deleteLater();
		action(dialog);
	});
	timer->start();
}

// Stands in for a user typing. setText() clears the modified mark, so the mark has to be set after
// it; the other way round the field would count as untouched.
void type_into(QLineEdit *field, const char *text)
{
	field->setText(QString::fromUtf8(text));
	field->setModified(true);
}

TEST(tool_flags_dialog, shows_one_box_per_label_and_ok_takes_the_boxes)
{
	test_application();
	tool_flags_request request = {"Model Tool Preferences", 2, {"Show All", "Constrain to Grid"}, {true, false}};
	CToolFlagsDlg dialog(nullptr, &request);
	// isVisible() is true only for widgets in a shown window, so the dialog is shown before the
	// boxes are checked.
	dialog.show();
	EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Model Tool Preferences"));
	ASSERT_NE(control<QCheckBox>(&dialog, 1056), nullptr);
	EXPECT_TRUE(dialog.box(0)->isVisible());
	EXPECT_TRUE(dialog.box(1)->isVisible());
	EXPECT_FALSE(dialog.box(2)->isVisible()) << "the third box stays hidden";
	EXPECT_EQ(dialog.box(1)->text(), QStringLiteral("Constrain to Grid"));
	EXPECT_TRUE(dialog.box(0)->isChecked());
	dialog.box(0)->setChecked(false);
	dialog.box(1)->setChecked(true);
	// The request receives the boxes' state through store(), which reads both changes at once.
	dialog.store(&request);
	EXPECT_FALSE(request.checked[0]);
	EXPECT_TRUE(request.checked[1]);
}

TEST(drawing_parameters_dialog, a_rate_typed_before_switching_tools_is_kept)
{
	test_application();
	height_painter_preferences settings;
	height_painter_default_preferences(&settings);
	CDrawingParametersDlg dialog(nullptr, &settings);
	dialog.show();
	QComboBox *tool = control<QComboBox>(&dialog, IDC_DRAWING_TOOL);
	QLineEdit *rate = control<QLineEdit>(&dialog, IDC_DRAWING_RATE);
	QLabel *rate_label = control<QLabel>(&dialog, IDC_DRAWING_RATE_LABEL);
	QComboBox *filter = control<QComboBox>(&dialog, IDC_DRAWING_FILTER);
	ASSERT_TRUE(tool && rate && rate_label && filter);
	EXPECT_EQ(rate_label->text(), QStringLiteral("Raise Rate:"));
	EXPECT_EQ(rate->text(), QStringLiteral("0.08"));
	EXPECT_FALSE(filter->isVisible()) << "the filter belongs to the Filter tool";

	// One rate field serves several tools. Changing the tool must first save the typed text for
	// the old tool and then load the value of the new one: 0.5 goes to the raise rate, the field
	// shows the elevation 0.00, and going back shows 0.50.
	type_into(rate, "0.5");
	tool->setCurrentIndex(_height_tool_flatten);
	EXPECT_EQ(rate_label->text(), QStringLiteral("Elevation:"));
	EXPECT_EQ(rate->text(), QStringLiteral("0.00"));
	type_into(rate, "-1.25");
	tool->setCurrentIndex(_height_tool_raise);
	EXPECT_EQ(rate->text(), QStringLiteral("0.50"));
	tool->setCurrentIndex(_height_tool_filter);
	EXPECT_TRUE(filter->isVisible());
	EXPECT_EQ(rate_label->text(), QStringLiteral("Filter Effect Rate:"));
	filter->setCurrentIndex(_filter_smooth);
	QLineEdit *parameter = control<QLineEdit>(&dialog, IDC_DRAWING_PARAMETER);
	EXPECT_EQ(control<QLabel>(&dialog, IDC_DRAWING_PARAMETER_LABEL)->text(), QStringLiteral("Smoothing Radius:"));
	EXPECT_EQ(parameter->text(), QStringLiteral("3.01"));
	// The number at the start is taken and the rest ignored, so this reads as 4.5.
	type_into(parameter, "4.5 cells");
	type_into(control<QLineEdit>(&dialog, IDC_DRAWING_RADIUS), "zero");
	// The parameter and the radius were typed with no tool change after them, so accepting has to
	// collect the fields still on show.
	dialog.accept();

	const height_painter_preferences &edited = dialog.settings();
	// 0.5, -1.25 and 4.5 have exact binary forms, so these values can be compared for equality
	// after the trip through text.
	EXPECT_EQ(edited.raise_rate, 0.5f);
	EXPECT_EQ(edited.elevation, -1.25f);
	// The field shows rounded text, so reading it back could alter a value the user never touched;
	// only fields marked as modified are read.
	EXPECT_EQ(edited.filter_effect_rate, 1.0f) << "an untouched field keeps its value exactly";
	EXPECT_EQ(edited.height_tool, _height_tool_filter);
	EXPECT_EQ(edited.filter_kind, _filter_smooth);
	EXPECT_EQ(edited.filter_parameters[_filter_smooth], 4.5f);
	EXPECT_EQ(edited.radius, 0.25f) << "a radius that reads as 0 is held at the smallest brush";
	EXPECT_EQ(edited.feather, 2.5f);
	// Whatever was typed, the settings that come out must pass the validity check.
	EXPECT_TRUE(height_painter_preferences_valid(&edited));
}

TEST(view_parameters_dialog, the_wireframe_choice_and_the_colour_buttons)
{
	test_application();
	// The list entry is the mode plus one: -1 gives entry 0 and 3 gives entry 4. Mode 7 has no
	// entry, so nothing is selected, yet the mode must survive OK.
	const struct
	{
		int16_t mode;
		int entry;
	} rows[] = {{-1, 0}, {0, 1}, {3, 4}, {7, -1}};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(row.mode);
		view_parameters_request request = {row.mode, true, false, true, 0x00FFFF, 0xFFB000};
		CViewParametersDlg dialog(nullptr, &request);
		QComboBox *wireframe = control<QComboBox>(&dialog, IDC_VIEW_WIREFRAME);
		ASSERT_NE(wireframe, nullptr);
		EXPECT_EQ(wireframe->currentIndex(), row.entry);
		// The answer starts zeroed and apart from the request, so a mode of 7 can only come from
		// what the dialog itself remembered.
		view_parameters_request answer = {};
		dialog.store(&answer);
		EXPECT_EQ(answer.wireframe_mode, row.mode) << "OK without a change keeps the mode, the reflection mode too";
		EXPECT_TRUE(answer.show_media);
		EXPECT_FALSE(answer.show_objects);
	}

	view_parameters_request request = {1, false, false, false, 0x00FFFF, 0xFFB000};
	CViewParametersDlg dialog(nullptr, &request);
	control<QComboBox>(&dialog, IDC_VIEW_WIREFRAME)->setCurrentIndex(0);
	control<QCheckBox>(&dialog, IDC_VIEW_SHOW_MODELS)->setChecked(true);
	// The observer colour changes; the dot colour's picker is cancelled.
	when_open<QColorDialog>([](QColorDialog *picker) {
		// Colours are packed with red in the lowest byte: 0x00FFFF has red FF, green FF and blue
		// 00, which is yellow.
		EXPECT_EQ(picker->currentColor(), QColor(255, 255, 0));
		EXPECT_EQ(picker->windowTitle(), QString::fromUtf8("Цвет"));
		picker->setCurrentColor(QColor(10, 20, 30));
		picker->accept();
	});
	// The click returns only after the picker has closed, so the second picker's action can be set
	// up on the next line without the two meeting.
	control<QPushButton>(&dialog, IDC_VIEW_OBSERVER_COLOR)->click();
	when_open<QColorDialog>([](QColorDialog *picker) {
		picker->setCurrentColor(QColor(1, 2, 3));
		picker->reject();
	});
	control<QPushButton>(&dialog, IDC_VIEW_DOT_COLOR)->click();
	view_parameters_request answer = {};
	dialog.store(&answer);
	// Entry 0, chosen above, stands for mode -1 and replaces the request's mode 1.
	EXPECT_EQ(answer.wireframe_mode, -1);
	EXPECT_TRUE(answer.show_models);
	// Red 10, green 20 and blue 30 are 0A, 14 and 1E in hexadecimal, and with red lowest they pack
	// to 0x1E140A.
	EXPECT_EQ(answer.observer_color, 0x1E140Au);
	// The cancelled picker had been set to another colour, so the old value here shows that only
	// an accepted choice is kept.
	EXPECT_EQ(answer.dot_color, 0xFFB000u);
}

} // namespace
