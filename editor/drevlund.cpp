// drevlund.cpp: the editor's state and main loop.

#include "drevlund.h"

#include "drevlund_documents.h"
#include "drevlund_mesh_drawing.h"
#include "drevlund_tools.h"
#include "overhead_view.h"

#include "error_manager.h"
#include "cseries/windows_utilities.h"
#include "observer.h"
#include "render/view.h"
#include "vael.h"

#include <chrono>
#include <cstdint>

static drevlund_globals globals = {};

drevlund_globals *drevlund_get_globals(void)
{
	return &globals;
}

void drevlund_reset_globals(void)
{
	globals = {};
}

static bool game_running(void)
{
	game_data_record *game = vael_game_data();
	return game && game->state == _game_state_running;
}

void drevlund_set_view_buffer(uint16_t *pixels, int32_t width, int32_t height, int32_t row_bytes)
{
	globals.view = {};
	if (!pixels || width <= 0 || height <= 0) return;
	// The renderer keeps sizes in 16 bits and steps rows in whole pixels.
	if (!VASSERT(width <= INT16_MAX && height <= INT16_MAX, "the view is too large to render")) return;
	if (!VASSERT(row_bytes % 2 == 0 && row_bytes / 2 >= width, "the view's rows cannot hold its width")) return;
	globals.view = {pixels, width, height, row_bytes};
}

bool drevlund_render_view(int32_t elapsed_ticks)
{
	const drevlund_view_buffer &buffer = globals.view;
	if (globals.open_document_count <= 0 || !buffer.pixels || !game_running()) return false;

	world_point3d position = {0, 0, 0};
	angle yaw = 0, pitch = 0;
	observer_view(&position, &yaw, &pitch);
	render_view_data view;
	render_view_new(&view, buffer.pixels, static_cast<int16_t>(buffer.width), static_cast<int16_t>(buffer.height), buffer.row_bytes, &position,
		yaw, pitch);
	view.elapsed_ticks = elapsed_ticks;
	view.flags |= drevlund_tools_render_flags();
	render_view(&view);
	drevlund_draw_overlays();
	globals.first_frame_drawn = true;
	if (globals.open_chosen_microseconds)
	{
		int64_t elapsed = drevlund_microseconds_now() - globals.open_chosen_microseconds;
		double processor = 1000.0 * static_cast<double>(std::clock() - globals.open_chosen_clock) / CLOCKS_PER_SEC;
		globals.open_chosen_microseconds = 0;
		// The processor time says what the open cost when other programs share the machine.
		log_line(nullptr, 0, "Opened %s: %.1f ms from the choice to the first frame (%.1f ms of processor time).", drevlund_map_name(),
			static_cast<double>(elapsed) / 1000.0, processor);
	}
	return true;
}

int64_t drevlund_microseconds_now(void)
{
	return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int drevlund_world_step(void)
{
	// A map just opened shows its first frame (drawn the step before, and
	// put on the screen since) before the overhead view's map image, which
	// reads every submesh's texture; without a view there is no frame to wait for.
	if (overhead_view_images_pending() && (globals.first_frame_drawn || !globals.view.pixels)) overhead_view_finish_map_image();
	int ticks = vael_world_update();
	// A map just opened is drawn as soon as it is ready, not a tick later.
	bool first_frame = !globals.first_frame_drawn && globals.open_document_count > 0;
	if ((ticks > 0 || first_frame) && drevlund_render_view(ticks))
	{
		drevlund_tool_hover(drevlund_editor_clock());
		overhead_view_recompose();
	}
	return ticks;
}

void drevlund_main_loop(const main_loop_services *services)
{
	bool map_was_open = false;

	for (;;)
	{
		if (globals.quit || (globals.open_document_count > 0 && !game_running())) return;

		if (!services->pump_messages())
		{
			globals.quit = true;
			continue;
		}
		if (globals.open_document_count > 0 && services->update_input_focus) services->update_input_focus();
		for (int count = 0; services->idle(count); count++)
		{
			services->sleep_milliseconds(MAIN_LOOP_IDLE_SLEEP_MILLISECONDS);
		}
		if (services->drag) services->drag();

		if (globals.open_document_count > 0)
		{
			bool drawn_before = globals.first_frame_drawn;
			int ticks = drevlund_world_step();
			if ((ticks > 0 || globals.first_frame_drawn != drawn_before) && services->invalidate_view) services->invalidate_view();
			map_was_open = true;
		}
		else if (map_was_open)
		{
			services->set_caption(DREVLUND_CAPTION);
			services->invalidate_view();
			map_was_open = false;
		}
	}
}

uint32_t drevlund_editor_clock(void)
{
	return static_cast<uint32_t>(static_cast<uint64_t>(system_milliseconds()) * 60 / 1000);
}

bool drevlund_request_quit(void)
{
	// The open map closes first, with its save prompt, which may keep it open.
	if (globals.open_document_count > 0 && !drevlund_close_map()) return false;

	game_data_record *game = vael_game_data();
	if (game) game->state = _game_state_quitting;
	globals.quit = true;
	return true;
}
