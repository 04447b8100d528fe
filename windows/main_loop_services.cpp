// main_loop_services.cpp: the window layer's side of the main loop.

#include "main_loop_services.h"

#include "DrevlundFrameWnd.h"
#include "library/CWinApp.h"
#include "library/message_pump.h"
#include "window_set.h"

#include <chrono>
#include <thread>

// Forwards each service of the main loop to the pump, application or 3D view window that exists at
// that moment, looked up anew on every call. Without a pump, pumping answers true; without an
// application, idle answers false.
static bool pump_messages(void)
{
	message_pump *pump = message_pump::current();
	return pump ? pump->pump() : true;
}

static void update_input_focus(void)
{
	if (CDrevlundFrameWnd *frame = CDrevlundFrameWnd::screen_window()) frame->update_input_focus();
}

static bool idle(int count)
{
	CWinApp *application = CWinApp::current();
	return application ? application->on_idle(count) : false;
}

static void drag(void)
{
	if (CDrevlundFrameWnd *frame = CDrevlundFrameWnd::screen_window()) frame->drag();
}

static void sleep_milliseconds(int milliseconds)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

static void invalidate_view(void)
{
	// Qt never erases before a paint of the view.
	if (CDrevlundFrameWnd *frame = CDrevlundFrameWnd::screen_window()) frame->view()->update();
}

const main_loop_services *window_main_loop_services(void)
{
	// The initialisers go by position; the focus, drag and redraw functions share one signature,
	// so swapping them would still compile.
	static const main_loop_services services = {
		pump_messages, update_input_focus, idle, drag, sleep_milliseconds, editor_set_caption, invalidate_view,
	};
	return &services;
}
