// Fuzz harness for the camera: a small map whose size, observer edges,
// flags and heights come from the input, physics constants from the input
// (non-negative, as the definition's check leaves them), then a run of
// action records, look-ats, shakes and views. The camera must stay inside
// the map and its ranges whatever the map, the constants and the input say.

#include "error_manager.h"
#include "observer.h"
#include "observer_camera.h"
#include "input/action_queue.h"
#include "world/trigonometry.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A read cursor over the input. Past the end byte() returns 0 and position stays put, so a command
// cut short at the end of the input is still completed, with zeros.
struct fuzz_input
{
	const uint8_t *data;
	size_t size, position;
	bool more(void) const { return position < size; }
	uint8_t byte(void) { return position < size ? data[position++] : 0; }
	int16_t word(void) { return static_cast<int16_t>(byte() << 8 | byte()); }
	int32_t integer(void) { return static_cast<int32_t>(static_cast<uint32_t>(word()) << 16 | static_cast<uint16_t>(word())); }
};

void check_inside(const observer_data *observer, const observer_map *map)
{
	// The last allowed position lies just short of the last point: for a width of 32 it is 31 *
	// WORLD_ONE - 1.
	int32_t last_x = map->width * WORLD_ONE - WORLD_ONE - 1, last_y = map->height * WORLD_ONE - WORLD_ONE - 1;
	if (observer->position.x < 0 || observer->position.x > last_x || observer->position.y < 0 || observer->position.y > last_y) abort();
	if (observer->pitch < OBSERVER_MINIMUM_PITCH || observer->pitch > OBSERVER_MAXIMUM_PITCH) abort();
	if (observer->zoom < -OBSERVER_MAXIMUM_ZOOM || observer->zoom > OBSERVER_MAXIMUM_ZOOM) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool started = false;
	if (!started)
	{
		trigonometry_start();
		started = true;
	}
	// A turn of the command loop takes at least one byte, so 4096 bytes also bound the number of
	// turns.
	if (size < 8 || size > 4096) return 0;
	fuzz_input input = {data, size, 0};

	// Each side is 32, 64 or 96: a byte of 5 gives 5 % 3 = 2, hence 96.
	int32_t width = 32 * (1 + input.byte() % 3), height = 32 * (1 + input.byte() % 3);
	std::vector<mesh_cell> cells(static_cast<size_t>(width) * height);
	observer_map map = {};
	map.width = width;
	map.height = height;
	// The edges are any signed 16-bit values, so they may be negative, cross each other or exceed
	// the map; check_inside must hold regardless.
	map.edge_left = input.word();
	map.edge_right = input.word();
	map.edge_top = input.word();
	map.edge_bottom = input.word();
	map.flags = input.byte() & 1 ? MESH_OBSERVER_FOLLOWS_TERRAIN_FLAG : 0;
	map.cells = cells.data();
	// A few height spikes and media surfaces rather than a byte per cell.
	for (int spike = input.byte() % 16; spike > 0; spike--)
	{
		// The cast to uint16_t comes before the widening so that a negative word gives a small
		// index: -1 becomes 65535, which is cell 1023 of a 32 by 32 map.
		mesh_cell &cell = cells[static_cast<size_t>(static_cast<uint16_t>(input.word())) % cells.size()];
		cell.height = input.word();
		cell.media_height = input.word();
		cell.flags = static_cast<uint16_t>(input.word());
	}

	observer_physics_constants constants = {};
	for (observer_axis_constants &axis : constants.axes)
	{
		// Masking the sign bit keeps the constants non-negative: -1 becomes 0x7FFFFFFF. Zero
		// remains possible.
		axis = {input.integer() & 0x7FFFFFFF, input.integer() & 0x7FFFFFFF, input.integer() & 0x7FFFFFFF, input.integer() & 0x7FFFFFFF,
			input.integer() & 0x7FFFFFFF, input.integer() & 0x7FFFFFFF};
	}

	observer_data observer = {};
	observer.flags = FLAG(_observer_at_rest_bit) | FLAG(_observer_constrained_bit);
	observer_place(&observer, &map, input.integer(), input.integer(), static_cast<angle>(input.word()));
	check_inside(&observer, &map);
	while (input.more())
	{
		uint8_t command = input.byte();
		// Remainders 0 and 1 share the action record, so it comes up twice as often as the other
		// commands when bytes are evenly spread.
		switch (command % 5)
		{
		case 0:
		case 1:
		{
			action_record record = {};
			record.actions = static_cast<uint32_t>(input.word()) & 0x3FF;
			for (int16_t &scale : record.input_scales) scale = input.word();
			// The tick count isn't limited to sensible values; zero and negative counts reach
			// observer_advance too.
			record.tick_count = input.word();
			observer_advance(&observer, &constants, &map, &record);
			break;
		}
		case 2:
			observer_look_at_point(&observer, &map, input.integer(), input.integer());
			break;
		case 3:
			observer.shake_kind = static_cast<int16_t>(input.byte() & 1);
			observer.shake_amplitude = input.integer();
			observer.shake_duration = input.integer();
			// The shake starts 0 to 15 ticks back, so a view can fall inside a shake already under
			// way or past its end.
			observer.shake_start_tick = observer.ticks - (input.byte() & 15);
			SET_FLAG(observer.flags, _observer_shaking_bit, true);
			break;
		default:
			SET_FLAG(observer.flags, _observer_constrained_bit, input.byte() & 1);
			// The remainder keeps the dividend's sign, so the zoom lands between
			// -OBSERVER_MAXIMUM_ZOOM and OBSERVER_MAXIMUM_ZOOM, within what check_inside accepts.
			observer.zoom = input.integer() % (OBSERVER_MAXIMUM_ZOOM + 1);
			break;
		}
		check_inside(&observer, &map);
		world_point3d eye;
		angle yaw, pitch;
		observer_view_of(&observer, &map, &eye, &yaw, &pitch);
		// The eye is a point of its own, separate from observer.position, so it is held to the
		// same map limits here and, below, to a minimum height above the ground under it.
		if (eye.x < 0 || eye.x > width * WORLD_ONE - WORLD_ONE - 1 || eye.y < 0 || eye.y > height * WORLD_ONE - WORLD_ONE - 1) abort();
		if (eye.z < observer_ground_under(&map, eye.x, eye.y) + OBSERVER_MINIMUM_CLEARANCE) abort();
	}
	error_consume();
	return 0;
}
