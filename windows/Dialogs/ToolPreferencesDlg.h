// ToolPreferencesDlg.h: the tool preference dialogs: 153, the placing
// tools' check boxes; 151, the Height Painter's drawing parameters; 149,
// the view parameters of the current tool with its two colour buttons; and
// the colour picker (176, "Цвет") those buttons open. Controls are found
// by their numbers as object names.
#pragma once

#include "height_painter.h"
#include "tool_preference_dialogs.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

enum
{
	IDD_VIEW_PARAMETERS = 149,
	IDD_DRAWING_PARAMETERS = 151,
	IDD_TOOL_FLAGS = 153,
	IDD_COLOR_PICKER = 176,
	IDC_VIEW_WIREFRAME = 1039,
	IDC_VIEW_SHOW_MEDIA = 1040,
	IDC_VIEW_SHOW_OBJECTS = 1041,
	IDC_VIEW_SHOW_MODELS = 1042,
	IDC_VIEW_OBSERVER_COLOR = 1043,
	IDC_VIEW_DOT_COLOR = 1044,
	IDC_DRAWING_BRUSH_SHAPE = 1044,
	IDC_DRAWING_TOOL = 1045,
	IDC_DRAWING_FILTER = 1046,
	IDC_DRAWING_RATE = 1047,
	IDC_DRAWING_PARAMETER = 1048,
	IDC_DRAWING_RADIUS = 1049,
	IDC_DRAWING_FEATHER = 1050,
	IDC_DRAWING_RATE_LABEL = 1051,
	IDC_DRAWING_PARAMETER_LABEL = 1052,
	IDC_DRAWING_FILTER_LABEL = 1053,
	IDC_TOOL_FLAG_FIRST = 1054, // 1054, 1055, 1056
};

// The colour picker: opens on *color (0x00BBGGRR); on OK stores the choice
// there and answers true, on Cancel leaves it.
bool pick_color(QWidget *owner, uint32_t *color);

class CToolFlagsDlg : public QDialog
{
public:
	CToolFlagsDlg(QWidget *owner, const tool_flags_request *request);
	QCheckBox *box(int index) const { return boxes[index]; }
	void store(tool_flags_request *request) const;

private:
	QCheckBox *boxes[MAXIMUM_TOOL_FLAG_BOXES] = {};
};

class CDrawingParametersDlg : public QDialog
{
public:
	CDrawingParametersDlg(QWidget *owner, const height_painter_preferences *settings);
	// The settings after OK.
	const height_painter_preferences &settings() const { return edited; }
	void accept() override;

private:
	void show_tool(int16_t tool);
	void show_filter(int16_t filter);
	void take_rate(void);
	void take_parameter(void);

	height_painter_preferences edited;
	int16_t shown_tool = 0, shown_filter = 0;
	QComboBox *shape = nullptr, *tool = nullptr, *filter = nullptr;
	QLineEdit *rate = nullptr, *parameter = nullptr, *radius = nullptr, *feather = nullptr;
	QLabel *rate_label = nullptr, *parameter_label = nullptr, *filter_label = nullptr;
};

class CViewParametersDlg : public QDialog
{
public:
	CViewParametersDlg(QWidget *owner, const view_parameters_request *request);
	void store(view_parameters_request *request) const;

private:
	void choose(QPushButton *button, uint32_t *color);

	view_parameters_request shown;
	QComboBox *wireframe = nullptr;
	QCheckBox *media = nullptr, *objects = nullptr, *models = nullptr;
	QPushButton *observer = nullptr, *dot = nullptr;
};

// The services installed at start-up; the dialogs are owned by owner.
const tool_preference_dialog_services *qt_tool_preference_dialog_services(QWidget *owner);
