// ToolsPalette.cpp: the floating palette of tool buttons.

#include "ToolsPalette.h"

#include "drevlund_commands.h"
#include "library/resources.h"
#include "resource.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QToolButton>

// What each button shows in place of the palette's picture.
static const char *const button_labels[TOOLS_PALETTE_BUTTON_COUNT] = {
	"Pv", "SV", "HP", "SC", "Sm", "Sc", "Mo", "Un", "Ob", "TP", "Pj", "Sd", "MA", "LG", "An", "Rf",
};

enum
{
	TOOLS_PALETTE_BUTTON_SIZE = 30,
};

// The tooltip is the part of the command's string after "\n"; a command
// without a string has none.
static QString tooltip_of(int command)
{
	const char *command_string = resource_string(command);
	if (!command_string) return QString();
	QString text = QString::fromUtf8(command_string);
	int line_break = static_cast<int>(text.indexOf(QLatin1Char('\n')));
	return line_break < 0 ? text : text.mid(line_break + 1);
}

CToolsPalette::CToolsPalette(QWidget *owner, std::function<void(int command)> command_handler)
	: QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
	setObjectName(QStringLiteral("toolsWindow"));
	setWindowTitle(QString());

	// The tool bar inside the floating frame.
	QWidget *bar = new QWidget(this);
	bar->setObjectName(QString::number(ID_TOOLS_PALETTE_BAR));
	QGridLayout *grid = new QGridLayout(bar);
	grid->setContentsMargins(2, 2, 2, 2);
	grid->setSpacing(1);
	for (int index = 0; index < TOOLS_PALETTE_BUTTON_COUNT; index++)
	{
		int command = _command_first_tool + index;
		QAction *action = new QAction(QString::fromUtf8(button_labels[index]), this);
		action->setToolTip(tooltip_of(command));
		action->setCheckable(true);
		action->setData(command);
		connect(action, &QAction::triggered, this, [action, command, command_handler](bool checked) {
			// The button shows the current tool, which the update decides.
			action->setChecked(!checked);
			if (command_handler) command_handler(command);
		});

		QToolButton *tool_button = new QToolButton(bar);
		tool_button->setDefaultAction(action);
		tool_button->setFixedSize(TOOLS_PALETTE_BUTTON_SIZE, TOOLS_PALETTE_BUTTON_SIZE);
		tool_button->setAutoRaise(false);
		grid->addWidget(tool_button, index / TOOLS_PALETTE_BUTTONS_PER_ROW, index % TOOLS_PALETTE_BUTTONS_PER_ROW);
		buttons[index] = tool_button;
	}

	QGridLayout *frame_layout = new QGridLayout(this);
	frame_layout->setContentsMargins(0, 0, 0, 0);
	frame_layout->addWidget(bar, 0, 0);
	frame_layout->setSizeConstraint(QLayout::SetFixedSize);
	update_buttons(false, 0);
}

QToolButton *CToolsPalette::button(int index) const
{
	if (index < 0 || index >= TOOLS_PALETTE_BUTTON_COUNT) return nullptr;
	return buttons[index];
}

void CToolsPalette::update_buttons(bool map_open, int current_tool)
{
	for (int index = 0; index < TOOLS_PALETTE_BUTTON_COUNT; index++)
	{
		QAction *action = buttons[index]->defaultAction();
		if (action->isEnabled() != map_open) action->setEnabled(map_open);
		bool pressed = index == current_tool;
		if (action->isChecked() != pressed) action->setChecked(pressed);
	}
}

void CToolsPalette::closeEvent(QCloseEvent *event)
{
	// Closing the floating frame hides the palette; "Инструменты" brings it back.
	event->ignore();
	hide();
}
