// ToolOptionsBar.cpp: the tool options bar and its per-tool lists.

#include "ToolOptionsBar.h"

#include "library/dialog_units.h"
#include "resource.h"
#include "view_tools.h"

#include "error_manager.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

static_assert(NUMBER_OF_VIEW_TOOLS == 16, "one list slot per tool");

// The tools' option lists, by tool number, as the tool table numbers them.
static const int option_list_identifiers[NUMBER_OF_VIEW_TOOLS] = {
	-1, -1, -1, -1, -1,
	130, // Place Scenery
	131, // Place Model
	132, // Place Unit
	133, // Place Observer
	-1,
	139, // Place Projectile
	138, // Place Sound Source
	-1,
	148, // Place Local Projectile Group
	150, // Place Model Animation
	-1,
};

int tool_option_list_identifier(int tool)
{
	if (tool < 0 || tool >= NUMBER_OF_VIEW_TOOLS) return -1;
	return option_list_identifiers[tool];
}

CToolOptionsBar::CToolOptionsBar(QWidget *owner) : QDialog(owner)
{
	setObjectName(QStringLiteral("sceneryWindow"));
	setWindowTitle(QStringLiteral("Tool Options"));
	setModal(false);
	setSizeGripEnabled(false);

	label_control = new QLabel(QStringLiteral(TOOL_OPTIONS_LABEL_TEXT), this);
	label_control->setObjectName(QString::number(IDC_TOOL_OPTIONS_LABEL));
	placeholder_list = new QComboBox(this);
	placeholder_list->setObjectName(QString::number(IDC_TOOL_OPTIONS_PLACEHOLDER));
	placeholder_list->hide();

	QGridLayout *layout = new QGridLayout(this);
	layout->addWidget(label_control, 0, 0);
	layout->addWidget(placeholder_list, 0, 1);
	layout->setColumnStretch(1, 1);

	setFixedSize(dialog_units_to_pixels(font(), TOOL_OPTIONS_BAR_WIDTH_DLU, TOOL_OPTIONS_BAR_HEIGHT_DLU));
}

void CToolOptionsBar::create_tool_lists()
{
	QGridLayout *grid = static_cast<QGridLayout *>(layout());
	for (int tool = 0; tool < NUMBER_OF_VIEW_TOOLS; tool++)
	{
		int identifier = tool_option_list_identifier(tool);
		if (identifier < 0 || lists[tool]) continue;

		QComboBox *list = new QComboBox(this);
		list->setObjectName(QString::number(identifier));
		list->hide();
		// Every list stands where the placeholder is.
		grid->addWidget(list, 0, 1);
		connect(list, &QComboBox::activated, this, [tool](int index) {
			const view_tool_handlers *tools = view_tools();
			if (tools->set_option_selection && index >= 0) tools->set_option_selection(tool, index + 1);
		});
		lists[tool] = list;
	}
}

QComboBox *CToolOptionsBar::tool_list(int tool) const
{
	if (tool < 0 || tool >= NUMBER_OF_VIEW_TOOLS) return nullptr;
	return lists[tool];
}

bool CToolOptionsBar::show_tool_list(int tool)
{
	QComboBox *wanted = tool_list(tool);
	for (QComboBox *list : lists)
	{
		if (list && list != wanted) list->hide();
	}
	if (!wanted) return false;
	wanted->show();
	return true;
}
