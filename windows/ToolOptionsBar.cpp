// ToolOptionsBar.cpp: the tool options bar and its per-tool lists.

#include "ToolOptionsBar.h"

#include "library/dialog_units.h"
#include "library/resources.h"
#include "resource.h"
#include "view_tools.h"

#include "error_manager.h"

#include <QComboBox>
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
	build_dialog_from_template(this, IDD_TOOL_OPTIONS_BAR);
	label_control = qobject_cast<QLabel *>(dialog_control(this, IDC_TOOL_OPTIONS_LABEL));
	placeholder_list = qobject_cast<QComboBox *>(dialog_control(this, IDC_TOOL_OPTIONS_PLACEHOLDER));
	VASSERT(label_control && placeholder_list, "the tool options bar's template lacks its label or placeholder");

	setFixedSize(dialog_units_to_pixels(font(), TOOL_OPTIONS_BAR_WIDTH_DLU, TOOL_OPTIONS_BAR_HEIGHT_DLU));
}

void CToolOptionsBar::create_tool_lists()
{
	for (int tool = 0; tool < NUMBER_OF_VIEW_TOOLS; tool++)
	{
		int identifier = tool_option_list_identifier(tool);
		if (identifier < 0 || lists[tool]) continue;

		QComboBox *list = new QComboBox(this);
		list->setObjectName(QString::number(identifier));
		list->hide();
		// Every list stands where the placeholder is.
		if (placeholder_list) list->setGeometry(placeholder_list->geometry());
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
