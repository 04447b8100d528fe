// drevlund.h: the editor's own state (open documents, quitting) and its main
// loop, which drives the world and the 3D view while a map is open.
#pragma once

#include <cstdint>
#include <ctime>

// What the window layer supplies to the main loop.
struct main_loop_services
{
	// Dispatches waiting messages, stopping after a command; returns false
	// when the quit message was seen.
	bool (*pump_messages)(void);
	// Suspends or resumes the input devices by the application's focus.
	void (*update_input_focus)(void);
	// The window layer's idle work; true while it asks for more.
	bool (*idle)(int count);
	// While the 3D view holds the mouse capture and a button is down, calls
	// the current tool's drag handler.
	void (*drag)(void);
	void (*sleep_milliseconds)(int milliseconds);
	// Sets the caption of the 3D view and the overhead view.
	void (*set_caption)(const char *caption);
	void (*invalidate_view)(void);
};

enum
{
	MAIN_LOOP_IDLE_SLEEP_MILLISECONDS = 2,
};

#define DREVLUND_CAPTION "Drevlund"

// The 3D view's drawing buffer: the front end's off-screen image, 16-bit
// 5-6-5 pixels, row_bytes apart.
struct drevlund_view_buffer
{
	uint16_t *pixels; // null: no buffer, nothing is rendered
	int32_t width;
	int32_t height;
	int32_t row_bytes;
};

struct drevlund_globals
{
	int open_document_count;
	bool quit;
	bool startup_complete;
	drevlund_view_buffer view;
	// When the map being opened was chosen (steady clock, microseconds); 0
	// once its first frame is drawn, which logs the time between.
	int64_t open_chosen_microseconds;
	std::clock_t open_chosen_clock; // the processor time then
	bool first_frame_drawn; // since the open map opened
};

drevlund_globals *drevlund_get_globals(void);
void drevlund_reset_globals(void);

// The front end hands over its view image whenever it is rebuilt, and null
// pixels when it goes. A buffer the renderer cannot draw into (rows shorter
// than the width, odd row bytes, a size beyond 16 bits) is refused with a
// check line and leaves no buffer.
void drevlund_set_view_buffer(uint16_t *pixels, int32_t width, int32_t height, int32_t row_bytes);

// Renders one frame of the open map into the view buffer from the
// observer's camera; false (nothing drawn) with no map, no running game or
// no buffer.
bool drevlund_render_view(int32_t elapsed_ticks);
// A steady clock in microseconds (the open time in the log).
int64_t drevlund_microseconds_now(void);

// One world step: drains the action queue and, when ticks have elapsed,
// advances the world, renders the 3D view with its overlays and updates the
// hover highlight; a map's first frame is drawn at its first step, ticks or
// not, and the overhead map image is made at the step after it. Returns the
// ticks drained. The main loop runs it on every pass while a map is open
// (and invalidates the view after a step that drew), and the 3D view once
// more when its size changes.
int drevlund_world_step(void);

// The editor clock: milliseconds since the system started × 60 / 1000.
uint32_t drevlund_editor_clock(void);

// Runs until the quit flag is set (or a map is open and the game is no
// longer running).
void drevlund_main_loop(const main_loop_services *services);

// The Exit command: closes the open map (asking first) and, unless the user
// cancels, sets the game state to quitting and the quit flag.
bool drevlund_request_quit(void);
