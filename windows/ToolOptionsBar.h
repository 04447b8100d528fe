// ToolOptionsBar.h: the tool options bar (dialog 138, "sceneryWindow"), a
// captioned popup owned by the main frame, built from its template: a label
// (control 1001) and a hidden placeholder drop-down list (control 10000). Each tool that has an
// option list gets its own drop-down over the placeholder; only the current
// tool's list is shown.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;

class CToolOptionsBar : public QDialog
{
public:
	explicit CToolOptionsBar(QWidget *owner);

	// Null only when the template is not installed.
	QLabel *label() const { return label_control; }
	QComboBox *placeholder() const { return placeholder_list; }

	// Creates one list per tool that has one (start-up); a list that cannot
	// be made leaves its tool without one.
	void create_tool_lists();
	QComboBox *tool_list(int tool) const; // null when the tool has none

	// Shows tool's list and hides the others; false when the tool has none.
	bool show_tool_list(int tool);

private:
	QLabel *label_control = nullptr;
	QComboBox *placeholder_list = nullptr;
	QComboBox *lists[16] = {};
};

// The identifier of a tool's option list, -1 when it has none.
int tool_option_list_identifier(int tool);
