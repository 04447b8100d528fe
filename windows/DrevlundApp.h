// DrevlundApp.h: the editor's application object: start-up from the first
// instruction to the first pass of the main loop, the run (window positions
// restored, the main loop, positions saved) and the exit.
#pragma once

#include "library/CWinApp.h"
#include "window_set.h"

class CDrevlundFrameWnd;
class QMenu;

#define PROFILE_COMPANY_KEY "Orvask"
#define PROFILE_APPLICATION_KEY "WinDrevlund"
#define ERROR_MANAGER_NAME "drevlund"
#define FOUNDATION_TAGS_MISSING_TEXT "Could not find all foundation tags. Please do a large install."

// Exit codes of start-up failures.
enum
{
	EXIT_CODE_NO_DISPLAY = 1,
	EXIT_CODE_REFUSED = -1,
};

class CDrevlundApp : public CWinApp
{
public:
	CDrevlundApp(int &argument_count, char **arguments);
	~CDrevlundApp() override;

	static CDrevlundApp *current();

	bool init_instance() override;
	int run() override;
	int exit_instance() override;
	bool on_idle(int count) override;

	CDrevlundFrameWnd *frame() const { return main_frame; }
	QMenu *model_popup() const { return model_popup_menu; }
	QMenu *shadow_tool_popup() const { return shadow_tool_popup_menu; }

	// The six windows, in the order of the window-position table.
	void editor_windows(QWidget *windows[NUMBER_OF_EDITOR_WINDOWS]) const;

private:
	void display_probe();
	void create_popup_menus();

	CDrevlundFrameWnd *main_frame = nullptr;
	QMenu *model_popup_menu = nullptr;
	QMenu *shadow_tool_popup_menu = nullptr;
};
