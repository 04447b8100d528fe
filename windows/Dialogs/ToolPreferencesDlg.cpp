// ToolPreferencesDlg.cpp: the tool preference dialogs and the colour picker.

#include "ToolPreferencesDlg.h"

#include "library/color_dialog.h"

#include "number_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

// Stored settings keep to what the painter accepts.
const float MINIMUM_DIALOG_RADIUS = 0.25f;

// Object names are control IDs in decimal, so findChild can locate a widget by its ID.
static QString name_of(int id)
{
	return QString::number(id);
}

// Builds the button row shared by the dialogs here. The connections name QDialog's virtual accept,
// so a dialog that overrides it gets its own version called. The dialog is the parent and deletes
// the row.
static QDialogButtonBox *ok_cancel(QDialog *dialog)
{
	QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
	buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("Отмена"));
	QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
	QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
	return buttons;
}

// Two decimals are for display only: 0.333 shows as "0.33", and field_value keeps that rounding
// out of the stored setting.
static QString real_text(float value)
{
	char text[64];
	snprintf(text, sizeof(text), "%3.2f", value);
	return QString::fromLatin1(text);
}

// A field's number when the user typed in it; else the value it was shown with.
static float field_value(QLineEdit *field, float shown)
{
	// Returning the unrounded value means that opening a dialog and pressing OK doesn't change a
	// setting such as 0.333 to 0.33. The flag is set by user edits, not by setText.
	if (!field->isModified()) return shown;
	return static_cast<float>(number_field_value(field->text().left(MAXIMUM_NUMBER_FIELD_TEXT).toUtf8().constData()));
}

// Fields must be filled through here: a clear modified flag is what tells field_value that the
// text is only a rounded copy.
static void show_value(QLineEdit *field, float value)
{
	field->setText(real_text(value));
	field->setModified(false);
}

// Colour picker -------------------------------------------------------------------------------------

bool pick_color(QWidget *owner, uint32_t *color)
{
	if (!color) return false;
	// Red is the lowest byte, then green, then blue: 0x00FF8040 gives red 0x40, green 0x80 and
	// blue 0xFF. The shifts bind tighter than the masks. A colour picked with OK is packed the
	// same way with the top byte zero; on cancel the caller's value is not written.
	uint8_t red = *color & 0xFF, green = *color >> 8 & 0xFF, blue = *color >> 16 & 0xFF;
	if (!choose_color(owner, red, green, blue, "Цвет")) return false;
	*color = static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue) << 16;
	return true;
}

// Flags -----------------------------------------------------------------------------------------------

CToolFlagsDlg::CToolFlagsDlg(QWidget *owner, const tool_flags_request *request) : QDialog(owner)
{
	setObjectName(name_of(IDD_TOOL_FLAGS));
	setWindowTitle(QString::fromUtf8(request->caption));
	QVBoxLayout *layout = new QVBoxLayout(this);
	// Every box is created, even those past box_count, so each control ID has a widget. The extra
	// ones are hidden, and the layout gives hidden widgets no room.
	for (int index = 0; index < MAXIMUM_TOOL_FLAG_BOXES; index++)
	{
		boxes[index] = new QCheckBox(this);
		boxes[index]->setObjectName(name_of(IDC_TOOL_FLAG_FIRST + index));
		layout->addWidget(boxes[index]);
		bool shown = index < request->box_count;
		boxes[index]->setVisible(shown);
		if (!shown) continue;
		boxes[index]->setText(QString::fromUtf8(request->labels[index]));
		boxes[index]->setChecked(request->checked[index]);
	}
	layout->addWidget(ok_cancel(this));
}

void CToolFlagsDlg::store(tool_flags_request *request) const
{
	// Expects the request the dialog was built from, or one with the same box_count, so that the
	// boxes read are those that were shown. Entries past either limit keep their values.
	for (int index = 0; index < request->box_count && index < MAXIMUM_TOOL_FLAG_BOXES; index++) request->checked[index] = boxes[index]->isChecked();
}

// Drawing parameters -------------------------------------------------------------------------------

static const char *const rate_labels[NUMBER_OF_HEIGHT_TOOLS] = {"Raise Rate:", "Elevation:", "Filter Effect Rate:"};
// The order must match the entries of the filter combo box and the slots of filter_parameters,
// since one index serves all three: index 2 is "Smooth", labelled "Smoothing Radius:".
static const char *const parameter_labels[NUMBER_OF_HEIGHT_FILTERS] = {"Elevation Adjustment:", "Absolute Elevation:", "Smoothing Radius:", "Noise:"};

// Maps a tool to the setting that the single rate field edits for it. Returning a pointer lets
// reading and writing share the mapping, so a rate can't be shown from one member and stored in
// another. Every other tool value lands on the filter's rate.
static float *rate_of(height_painter_preferences *settings, int16_t tool)
{
	switch (tool)
	{
	case _height_tool_raise: return &settings->raise_rate;
	case _height_tool_flatten: return &settings->elevation;
	default: return &settings->filter_effect_rate;
	}
}

static QComboBox *choice(QWidget *owner, int id, std::initializer_list<const char *> entries, int current)
{
	QComboBox *box = new QComboBox(owner);
	box->setObjectName(name_of(id));
	for (const char *entry : entries) box->addItem(QString::fromUtf8(entry));
	// An out-of-range stored value falls back to the nearest entry. The list must not be empty,
	// because std::clamp needs its lower bound to be no greater than its upper one.
	box->setCurrentIndex(std::clamp(current, 0, box->count() - 1));
	return box;
}

static QLineEdit *number_field(QWidget *owner, int id, float value)
{
	QLineEdit *field = new QLineEdit(owner);
	field->setObjectName(name_of(id));
	show_value(field, value);
	return field;
}

// Works on a copy of the settings, so switching tools and filters can store values freely while
// the caller's settings stay untouched until the service copies them back after OK.
CDrawingParametersDlg::CDrawingParametersDlg(QWidget *owner, const height_painter_preferences *settings) : QDialog(owner), edited(*settings)
{
	setObjectName(name_of(IDD_DRAWING_PARAMETERS));
	setWindowTitle(QString::fromUtf8("Параметры рисования"));
	// Both indexes are clamped before use because they select array slots and labels below; a
	// stored 7 would become the last entry.
	shown_tool = std::clamp<int16_t>(edited.height_tool, 0, NUMBER_OF_HEIGHT_TOOLS - 1);
	shown_filter = std::clamp<int16_t>(edited.filter_kind, 0, NUMBER_OF_HEIGHT_FILTERS - 1);
	shape = choice(this, IDC_DRAWING_BRUSH_SHAPE, {"Circle", "Square"}, edited.brush_shape);
	tool = choice(this, IDC_DRAWING_TOOL, {"Raise", "Flatten", "Filter"}, shown_tool);
	filter = choice(this, IDC_DRAWING_FILTER, {"Elevation Adjustment", "Absolute Elevation", "Smooth", "Noise"}, shown_filter);
	rate = number_field(this, IDC_DRAWING_RATE, *rate_of(&edited, shown_tool));
	parameter = number_field(this, IDC_DRAWING_PARAMETER, edited.filter_parameters[shown_filter]);
	radius = number_field(this, IDC_DRAWING_RADIUS, edited.radius);
	feather = number_field(this, IDC_DRAWING_FEATHER, edited.feather);
	rate_label = new QLabel(this);
	rate_label->setObjectName(name_of(IDC_DRAWING_RATE_LABEL));
	parameter_label = new QLabel(this);
	parameter_label->setObjectName(name_of(IDC_DRAWING_PARAMETER_LABEL));
	filter_label = new QLabel(QString::fromUtf8("Фильтр:"), this);
	filter_label->setObjectName(name_of(IDC_DRAWING_FILTER_LABEL));

	QFormLayout *fields = new QFormLayout;
	fields->addRow(QString::fromUtf8("Тип кисти:"), shape);
	fields->addRow(QString::fromUtf8("Инструмент:"), tool);
	fields->addRow(rate_label, rate);
	fields->addRow(filter_label, filter);
	fields->addRow(parameter_label, parameter);
	fields->addRow(QString::fromUtf8("Радиус:"), radius);
	fields->addRow(QString::fromUtf8("Перо:"), feather);
	QVBoxLayout *layout = new QVBoxLayout(this);
	layout->addLayout(fields);
	layout->addWidget(ok_cancel(this));

	// The first call sets the label, fills the rate and hides the filter rows if another tool is
	// current. Both calls need the labels and fields made above.
	show_tool(shown_tool);
	show_filter(shown_filter);
	// The order matters: shown_tool still names the old tool when take_rate stores the typed rate,
	// and show_tool then overwrites the field. With Raise shown, typing 5 and choosing Flatten
	// puts 5 in raise_rate and shows the elevation; going back to Raise shows 5.00.
	connect(tool, &QComboBox::currentIndexChanged, this, [this](int index) {
		take_rate();
		show_tool(static_cast<int16_t>(index));
	});
	// Same order for the filter: the typed parameter goes to the old filter's slot before the
	// field is refilled from the new one's.
	connect(filter, &QComboBox::currentIndexChanged, this, [this](int index) {
		take_parameter();
		show_filter(static_cast<int16_t>(index));
	});
}

void CDrawingParametersDlg::take_rate(void)
{
	// shown_tool, not the combo box, decides the target, as the box has already moved on when this
	// runs from its change signal.
	float *value = rate_of(&edited, shown_tool);
	*value = field_value(rate, *value);
}

void CDrawingParametersDlg::take_parameter(void)
{
	float &value = edited.filter_parameters[shown_filter];
	value = field_value(parameter, value);
}

void CDrawingParametersDlg::show_tool(int16_t new_tool)
{
	// Qt reports a cleared combo box as index -1, which becomes the first tool here. shown_tool
	// must be updated before the label and rate are looked up.
	shown_tool = std::clamp<int16_t>(new_tool, 0, NUMBER_OF_HEIGHT_TOOLS - 1);
	rate_label->setText(QString::fromUtf8(rate_labels[shown_tool]));
	show_value(rate, *rate_of(&edited, shown_tool));
	// The filter's choice and its parameter only mean something to the Filter tool.
	bool filtering = shown_tool == _height_tool_filter;
	// The casts give the list one element type; a braced list of different pointer types would not
	// compile in a range for. Hiding leaves the texts alone, so a parameter typed before switching
	// tools is still stored on OK.
	for (QWidget *widget : {static_cast<QWidget *>(filter), static_cast<QWidget *>(filter_label), static_cast<QWidget *>(parameter),
			 static_cast<QWidget *>(parameter_label)})
	{
		widget->setVisible(filtering);
	}
}

void CDrawingParametersDlg::show_filter(int16_t new_filter)
{
	shown_filter = std::clamp<int16_t>(new_filter, 0, NUMBER_OF_HEIGHT_FILTERS - 1);
	parameter_label->setText(QString::fromUtf8(parameter_labels[shown_filter]));
	show_value(parameter, edited.filter_parameters[shown_filter]);
}

void CDrawingParametersDlg::accept()
{
	// Only switching stores the shared fields, so the values of the tool and filter now on display
	// have to be collected here.
	take_rate();
	take_parameter();
	edited.brush_shape = static_cast<int16_t>(std::max(shape->currentIndex(), 0));
	edited.height_tool = shown_tool;
	edited.filter_kind = shown_filter;
	// A radius typed as 0.1 is stored as 0.25, and a negative feather as 0. The limits correct the
	// number silently and also apply to a value the user left alone.
	edited.radius = std::max(field_value(radius, edited.radius), MINIMUM_DIALOG_RADIUS);
	edited.feather = std::max(field_value(feather, edited.feather), 0.0f);
	QDialog::accept();
}

// View parameters ----------------------------------------------------------------------------------

static void paint_color_button(QPushButton *button, uint32_t color)
{
	QPixmap swatch(24, 12);
	// Unpacks with the same byte order as pick_color, red lowest; the two must agree or the swatch
	// would show red and blue swapped.
	swatch.fill(QColor(color & 0xFF, color >> 8 & 0xFF, color >> 16 & 0xFF));
	button->setIcon(QIcon(swatch));
	// Keeps the exact number readable from the widget, since the icon holds only pixels.
	button->setProperty("color", QVariant::fromValue(color));
}

// Keeps a copy of the request in shown, where picked colours collect until store hands them over.
// Mode and check boxes are read from their widgets at that point.
CViewParametersDlg::CViewParametersDlg(QWidget *owner, const view_parameters_request *request) : QDialog(owner), shown(*request)
{
	setObjectName(name_of(IDD_VIEW_PARAMETERS));
	setWindowTitle(QString::fromUtf8("Параметры вида"));
	// Modes -1 to 3; the reflection-filled mode has no entry.
	int entry = request->wireframe_mode >= -1 && request->wireframe_mode <= 3 ? request->wireframe_mode + 1 : -1;
	wireframe = choice(this, IDC_VIEW_WIREFRAME, {"None", "Triangles", "Cells", "Submeshes", "Terrain-filled Triangles"}, 0);
	// Set separately because choice would clamp -1 to 0 and show "None" for a mode without an
	// entry. Mode -1 selects entry 0, mode 3 selects entry 4, and mode 4 leaves the box blank.
	wireframe->setCurrentIndex(entry);
	media = new QCheckBox(QString::fromUtf8("Показать медиа"), this);
	media->setObjectName(name_of(IDC_VIEW_SHOW_MEDIA));
	media->setChecked(request->show_media);
	objects = new QCheckBox(QString::fromUtf8("Показать объекты"), this);
	objects->setObjectName(name_of(IDC_VIEW_SHOW_OBJECTS));
	objects->setChecked(request->show_objects);
	models = new QCheckBox(QString::fromUtf8("Показать модели"), this);
	models->setObjectName(name_of(IDC_VIEW_SHOW_MODELS));
	models->setChecked(request->show_models);
	observer = new QPushButton(QString::fromUtf8("Цвет наблюдателя..."), this);
	observer->setObjectName(name_of(IDC_VIEW_OBSERVER_COLOR));
	dot = new QPushButton(QString::fromUtf8("Цвет точки..."), this);
	dot->setObjectName(name_of(IDC_VIEW_DOT_COLOR));
	paint_color_button(observer, shown.observer_color);
	paint_color_button(dot, shown.dot_color);
	connect(observer, &QPushButton::clicked, this, [this] { choose(observer, &shown.observer_color); });
	connect(dot, &QPushButton::clicked, this, [this] { choose(dot, &shown.dot_color); });

	QFormLayout *fields = new QFormLayout;
	fields->addRow(QString::fromUtf8("Сетка:"), wireframe);
	QVBoxLayout *layout = new QVBoxLayout(this);
	layout->addLayout(fields);
	for (QWidget *widget : {static_cast<QWidget *>(media), static_cast<QWidget *>(objects), static_cast<QWidget *>(models),
			 static_cast<QWidget *>(observer), static_cast<QWidget *>(dot)})
	{
		layout->addWidget(widget);
	}
	layout->addWidget(ok_cancel(this));
}

void CViewParametersDlg::choose(QPushButton *button, uint32_t *color)
{
	// pick_color writes through the pointer only on OK, so a cancelled pick leaves both colour and
	// swatch alone. An accepted pick still lasts only if this dialog is closed with OK.
	if (pick_color(this, color)) paint_color_button(button, *color);
}

// Starts from the full copy, so members without a widget keep the values they had on opening, then
// overlays the widgets' states. A blank mode box is skipped because -1 - 1 would store -2.
void CViewParametersDlg::store(view_parameters_request *request) const
{
	*request = shown;
	// With no entry chosen the mode stays as it was.
	if (wireframe->currentIndex() >= 0) request->wireframe_mode = static_cast<int16_t>(wireframe->currentIndex() - 1);
	request->show_media = media->isChecked();
	request->show_objects = objects->isChecked();
	request->show_models = models->isChecked();
}

// Services -------------------------------------------------------------------------------------------

static QPointer<QWidget> dialog_owner;

// The widgets are read after exec returns, while the dialog on the stack still exists. On cancel
// store is not called, so the request keeps its values.
static bool edit_flags(tool_flags_request *request)
{
	CToolFlagsDlg dialog(dialog_owner, request);
	if (dialog.exec() != QDialog::Accepted) return false;
	dialog.store(request);
	return true;
}

static bool edit_drawing_parameters(height_painter_preferences *settings)
{
	CDrawingParametersDlg dialog(dialog_owner, settings);
	if (dialog.exec() != QDialog::Accepted) return false;
	*settings = dialog.settings();
	return true;
}

static bool edit_view_parameters(view_parameters_request *request)
{
	CViewParametersDlg dialog(dialog_owner, request);
	if (dialog.exec() != QDialog::Accepted) return false;
	dialog.store(request);
	return true;
}

// The table is a single static object, valid until the program ends. Calling again changes the
// owner for all three dialogs, including for callers that already hold the table.
const tool_preference_dialog_services *qt_tool_preference_dialog_services(QWidget *owner)
{
	static const tool_preference_dialog_services services = {edit_flags, edit_drawing_parameters, edit_view_parameters};
	dialog_owner = owner;
	return &services;
}
