// Benchmarks of the world's step over a full object array (8192 objects,
// half of them idling units) and of the action ring under a producer and a
// consumer on one thread.

#include "definitions.h"
#include "input/action_queue.h"
#include "world/objects.h"

#include <benchmark/benchmark.h>

namespace {

// Brings the object system to the same state before a run: any earlier map is disposed of, the
// random seed is fixed, and 8,192 objects are placed, with units of six frames at odd counts and
// scenery of one frame at even counts.
void fill_world(void)
{
	definitions_reset_registry();
	objects_start();
	objects_dispose_map();
	objects_new_map();
	world_set_random_seed(0);
	for (int32_t count = 0; count < 8192; count++)
	{
		world_object_placement placement = {};
		placement.kind = count % 2 ? _object_kind_unit : _object_kind_scenery;
		placement.frame_count = count % 2 ? 6 : 1;
		placement.position = {count * 64, count * 32, 0};
		world_object_new(&placement);
	}
}

void world_update_full_array(benchmark::State &state)
{
	fill_world();
	for (auto _ : state)
	{
		world_update(1);
		benchmark::DoNotOptimize(world_object_get(1));
	}
	// One iteration steps the whole array, so the rate reported is objects per second, not steps
	// per second.
	state.SetItemsProcessed(state.iterations() * 8192);
	objects_dispose_map();
}
BENCHMARK(world_update_full_array);

void world_objects_place_and_delete(benchmark::State &state)
{
	definitions_reset_registry();
	objects_start();
	objects_dispose_map();
	objects_new_map();
	world_object_placement placement = {};
	placement.kind = _object_kind_scenery;
	for (auto _ : state)
	{
		int16_t index = world_object_new(&placement);
		// Deleting at once keeps the array nearly empty, so the loop can run for any number of
		// iterations without filling it.
		world_object_delete(index);
	}
	objects_dispose_map();
}
BENCHMARK(world_objects_place_and_delete);

void action_queue_sample_and_drain(benchmark::State &state)
{
	action_queue_start();
	action_queue_set_recording(true);
	action_record record;
	for (auto _ : state)
	{
		// One sample and one pop per turn, so the ring does not fill up however long the loop
		// runs.
		action_queue_sample_tick();
		benchmark::DoNotOptimize(action_queue_pop(&record));
	}
	action_queue_set_recording(false);
}
BENCHMARK(action_queue_sample_and_drain);

} // namespace
