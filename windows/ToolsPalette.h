// ToolsPalette.h: the tools palette, sixteen tool buttons four across and
// four down in a small floating frame of their own ("toolsWindow"). Each
// button carries its tool's command, 32840 to 32855, and the tooltip from
// that command's string.
#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

enum
{
	TOOLS_PALETTE_BUTTON_COUNT = 16,
	TOOLS_PALETTE_BUTTONS_PER_ROW = 4,
};

class CToolsPalette : public QWidget
{
public:
	CToolsPalette(QWidget *owner, std::function<void(int command)> command_handler);

	QToolButton *button(int index) const;

	// The buttons' update: each is enabled while a map is open, and the
	// current tool's button is shown pressed.
	void update_buttons(bool map_open, int current_tool);

protected:
	void closeEvent(QCloseEvent *event) override;

private:
	QToolButton *buttons[TOOLS_PALETTE_BUTTON_COUNT] = {};
};
