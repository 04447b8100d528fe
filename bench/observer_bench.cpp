// observer_bench.cpp: the camera's cost per drained record and per frame,
// on a 256 × 256 map that asks for terrain following (the 13 × 13
// smoothing of four points is the frame's work).

#include "observer.h"
#include "observer_camera.h"
#include "input/action_queue.h"
#include "world/trigonometry.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct bench_camera
{
	std::vector<mesh_cell> cells;
	observer_map map = {};
	observer_physics_constants constants = {};
	observer_data observer = {};

	bench_camera()
	{
		trigonometry_start();
		const int32_t points = 256;
		cells.resize(static_cast<size_t>(points) * points);
		for (size_t index = 0; index < cells.size(); index++) cells[index].height = static_cast<int16_t>((index * 7919) % 3000);
		map.width = map.height = points;
		map.edge_left = map.edge_right = map.edge_top = map.edge_bottom = 8;
		map.flags = MESH_OBSERVER_FOLLOWS_TERRAIN_FLAG;
		map.cells = cells.data();
		for (observer_axis_constants &axis : constants.axes) axis = {256, 32, 64, 256, 32, 64};
		observer.flags = FLAG(_observer_constrained_bit);
		observer_place(&observer, &map, points * 256, points * 256, 0x1234);
	}
};

void observer_tick_one_record(benchmark::State &state)
{
	bench_camera camera;
	action_record record = {};
	for (int16_t &scale : record.input_scales) scale = INPUT_SCALE_ONE;
	record.tick_count = 1;
	uint32_t step = 0;
	for (auto _ : state)
	{
		// Forward with a turn and an orbit, changing now and then.
		record.actions = (step++ & 64) ? 0x4 | 0x20 | 0x2 : 0x8 | 0x10 | 0x1;
		observer_advance(&camera.observer, &camera.constants, &camera.map, &record);
		benchmark::DoNotOptimize(camera.observer.position);
	}
}
BENCHMARK(observer_tick_one_record);

void observer_view_following_terrain(benchmark::State &state)
{
	bench_camera camera;
	world_point3d eye;
	angle yaw, pitch;
	int32_t step = 0;
	for (auto _ : state)
	{
		camera.observer.position.x = 8192 + (step++ * 37) % 100000;
		observer_view_of(&camera.observer, &camera.map, &eye, &yaw, &pitch);
		benchmark::DoNotOptimize(eye);
	}
}
BENCHMARK(observer_view_following_terrain);

} // namespace
