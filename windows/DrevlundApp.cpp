// DrevlundApp.cpp: start-up, the run and the exit of the editor.

#include "DrevlundApp.h"

#include "Dialogs/MapActionsDlg.h"
#include "DrevlundFrameWnd.h"
#include "OverheadFrameWnd.h"
#include "Dialogs/NameDlg.h"
#include "Dialogs/NumberDlg.h"
#include "TerrainWnd.h"
#include "ToolOptionsBar.h"
#include "ToolsPalette.h"
#include "drevlund_resources.h"
#include "editor_state_sources.h"
#include "library/command_menu.h"
#include "Dialogs/HeightRangeDlg.h"
#include "Dialogs/ToolPreferencesDlg.h"
#include "Dialogs/TagDialogs.h"
#include "library/qt_dialog_services.h"
#include "library/window_placement.h"
#include "main_loop_services.h"
#include "resource.h"
#include "mesh_tool_windows.h"
#include "shadow_tool_windows.h"
#include "view_tools.h"
#include "window_positions.h"

#include "cseries/windows_dialogs.h"
#include "cseries/windows_utilities.h"
#include "drevlund.h"
#include "drevlund_commands.h"
#include "drevlund_documents.h"
#include "shadow_map_utils.h"
#include "error_manager.h"
#include "vael.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

static CDrevlundApp *the_editor = nullptr;

// No window system: the box can only be a line on standard error, after
// Qt's own lines about it.
static void no_display(const char *)
{
	// This comes while the application is being made, before the editor's
	// own constructor has installed the tables.
	drevlund_resources_install();
	message_box(_message_box_owner_none, nullptr, resource_string(IDS_NO_WINDOW_SYSTEM), _message_box_icon_error, _message_box_buttons_ok);
	fflush(stderr);
	std::_Exit(EXIT_CODE_NO_DISPLAY);
}

static QWidget *box_owner_window(void)
{
	return CDrevlundFrameWnd::screen_window();
}

CDrevlundApp::CDrevlundApp(int &argument_count, char **arguments)
	: CWinApp(argument_count, arguments, no_display)
{
	the_editor = this;
	drevlund_resources_install();
}

CDrevlundApp::~CDrevlundApp()
{
	if (the_editor == this) the_editor = nullptr;
}

CDrevlundApp *CDrevlundApp::current()
{
	return the_editor;
}

void CDrevlundApp::display_probe()
{
	// Everything from here on, the log included, is relative to the folder
	// that holds the program.
	char folder[4096];
	if (!program_folder(folder, sizeof(folder)) || !set_current_folder(folder))
	{
		fprintf(stderr, "drevlund: could not work in the program's folder; staying in the current one\n");
	}

	const char *failure = nullptr;
	if (!QGuiApplication::primaryScreen()) failure = resource_string(IDS_NO_SCREEN);
	else if (QImage(1, 1, QImage::Format_RGB16).isNull()) failure = resource_string(IDS_NO_16_BIT_IMAGES);
	if (failure)
	{
		message_box(_message_box_owner_none, nullptr, failure, _message_box_icon_error, _message_box_buttons_ok);
		halt(EXIT_CODE_NO_DISPLAY);
	}
	system_probe();
}

void CDrevlundApp::create_popup_menus()
{
	// The model popup is filled when it is used.
	model_popup_menu = new QMenu(main_frame);
	const menu_resource_entry *shadow_tool = menu_resource(IDR_SHADOW_TOOL_POPUP);
	if (VASSERT(shadow_tool, "the shadow tool popup is not installed"))
	{
		shadow_tool_popup_menu = popup_menu_from_rows(main_frame, shadow_tool->rows, shadow_tool->row_count);
		shadow_tool_popup_menu->setTitle(QString::fromUtf8(shadow_tool->title));
	}
	main_frame->tool_options_bar()->create_tool_lists();
	mesh_tool_windows_install(main_frame);
	shadow_tool_windows_install(main_frame, shadow_tool_popup_menu);
}

bool CDrevlundApp::init_instance()
{
	// A termination signal from here on is the quit message: it is seen at
	// the first pass of the main loop.
	message_pump::install_termination_signals();

	// The platform's component-object layer and the command line need no
	// work here: Qt has read its own options, and the editor has none.
	set_registry_key(QStringLiteral(PROFILE_COMPANY_KEY), QStringLiteral(PROFILE_APPLICATION_KEY));

	main_frame = new CDrevlundFrameWnd();
	main_window = main_frame;
	if (window_system_has_a_viewer()) qt_dialog_services_install(box_owner_window);
	if (window_system_has_a_viewer()) number_dialogs_install_qt(box_owner_window);
	if (window_system_has_a_viewer()) text_dialogs_install_qt(box_owner_window);
	editor_window_services_install(true);
	editor_state_sources_install(true);
	tag_dialogs_install(qt_tag_dialog_services(main_frame));
	height_range_dialog_install(qt_height_range_dialog_services(main_frame));
	tool_preference_dialogs_install(qt_tool_preference_dialog_services(main_frame));

	main_frame->load_menu_and_accelerators();

	display_probe();
	install_crash_handler();
	// A second editor, refused by the first one's lock, must not touch its log.
	error_manager_start_held(ERROR_MANAGER_NAME);

	// The mesh lighting definition group and the connectors register here
	// once they exist.

	vael_start();
	if (!vael_foundation_tags_found())
	{
		message_box(_message_box_owner_screen_window, nullptr, FOUNDATION_TAGS_MISSING_TEXT, _message_box_icon_warning, _message_box_buttons_ok);
		halt(EXIT_CODE_REFUSED);
	}

	drevlund_prepare_for_maps();
	drevlund_update_menu_state();
	create_popup_menus();

	COverheadFrameWnd *overhead = new COverheadFrameWnd(main_frame);
	editor_window_set(_overhead_window, overhead);
	CMapActionsDlg *map_actions = new CMapActionsDlg(main_frame);
	editor_window_set(_map_actions_window, map_actions);
	CTerrainWnd *terrain = new CTerrainWnd(main_frame);
	editor_window_set(_terrain_window, terrain);

	main_frame->show();

	main_frame->create_tools_palette();
	const window_position_row &tools_row = window_position_table[_tools_window];
	window_move(main_frame->tools_palette(), QPoint(tools_row.default_x, tools_row.default_y), QSize());
	main_frame->tools_palette()->show();

	drevlund_get_globals()->startup_complete = true;
	// The view's image is made at the size the view has now.
	main_frame->resize_view();
	return true;
}

void CDrevlundApp::editor_windows(QWidget *windows[NUMBER_OF_EDITOR_WINDOWS]) const
{
	for (int index = 0; index < NUMBER_OF_EDITOR_WINDOWS; index++)
	{
		windows[index] = editor_window_get(static_cast<editor_window>(index));
	}
}

bool CDrevlundApp::on_idle(int count)
{
	if (count > 0) return false;
	CWinApp::on_idle(count);
	if (main_frame && main_frame->tools_palette())
	{
		const view_tool_handlers *tools = view_tools();
		int tool = tools->current_tool ? tools->current_tool() : 0;
		main_frame->tools_palette()->update_buttons(drevlund_get_globals()->open_document_count > 0, tool);
	}
	// One more call, so the loop rests once per pass.
	return true;
}

int CDrevlundApp::run()
{
	QWidget *windows[NUMBER_OF_EDITOR_WINDOWS];
	editor_windows(windows);

	window_positions_restore(profile(), windows);
	main_frame->raise();
	main_frame->activateWindow();

	drevlund_main_loop(window_main_loop_services());

	if (!window_positions_save(profile(), windows))
	{
		log_line(__FILE__, __LINE__, "couldn't save the window positions");
	}
	return exit_instance();
}

int CDrevlundApp::exit_instance()
{
	command_menu::install_menu_state_services(nullptr);
	mesh_tool_windows_install(nullptr);
	shadow_tool_windows_install(nullptr, nullptr);
	editor_window_services_install(false);
	tag_dialogs_install(nullptr);
	height_range_dialog_install(nullptr);
	tool_preference_dialogs_install(nullptr);
	dialog_services_install(nullptr);
	number_dialogs_install_qt(nullptr);
	text_dialogs_install_qt(nullptr);
	editor_state_sources_install(false);
	delete main_frame;
	main_frame = nullptr;
	main_window = nullptr;
	model_popup_menu = nullptr;
	shadow_tool_popup_menu = nullptr;
	return CWinApp::exit_instance();
}
