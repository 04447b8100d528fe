// Benchmarks of the map action store at its limits: 1024 actions with
// 64 KB of parameters loaded and saved, parameter edits that move a block to
// the end of the buffer, and a link search through 64 actions.

#include "data.h"
#include "map_actions/map_actions.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const int32_t INTEGER_FIELD = static_cast<int32_t>(FOUR_CHARACTER_CODE('i', 'n', 't', 'e'));

void prepare_store(void)
{
	static bool started = false;
	if (!started)
	{
		data_start();
		map_actions_start();
		started = true;
	}
	map_actions_dispose_map();
	map_actions_new_map();
}

// 1024 actions, each a name, 4 integers and a link to the next action.
void build_full_store(void)
{
	prepare_store();
	for (int index = 0; index < MAXIMUM_MAP_ACTIONS_PER_MAP; index++)
	{
		int16_t action = map_action_new(NONE);
		map_action_set_name(action, "benchmark action");
		int32_t values[4] = {index};
		map_action_find_or_add_parameter(action, INTEGER_FIELD, _parameter_integer, 4, values);
	}
	for (int16_t index = 0; index + 1 < MAXIMUM_MAP_ACTIONS_PER_MAP; index++)
	{
		int16_t next = get_map_action(static_cast<int16_t>(index + 1))->identifier;
		map_action_find_or_add_parameter(index, MAP_ACTION_LINK_FIELD, _parameter_action_identifier, 1, &next);
	}
}

void BM_map_actions_serialize(benchmark::State &state)
{
	build_full_store();
	std::vector<uint8_t> section;
	int32_t count = 0;
	for (auto _ : state)
	{
		map_actions_serialize(&section, &count);
		benchmark::DoNotOptimize(section.data());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(section.size()));
}
BENCHMARK(BM_map_actions_serialize);

void BM_map_actions_load(benchmark::State &state)
{
	build_full_store();
	std::vector<uint8_t> section;
	int32_t count = 0;
	map_actions_serialize(&section, &count);
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(map_actions_load(section.data(), static_cast<int32_t>(section.size()), count));
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(section.size()));
}
BENCHMARK(BM_map_actions_load);

// The worst case of an edit: the first action's block moves past 64 KB.
void BM_map_actions_set_parameter_count(benchmark::State &state)
{
	build_full_store();
	int16_t count = 4;
	for (auto _ : state)
	{
		count = count == 4 ? 5 : 4;
		benchmark::DoNotOptimize(map_action_set_parameter_count(0, 1, count));
	}
}
BENCHMARK(BM_map_actions_set_parameter_count);

void BM_map_actions_linked_search(benchmark::State &state)
{
	build_full_store();
	std::vector<map_action_parameter_reference> found;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(map_action_search_parameters(0, _parameter_integer, INTEGER_FIELD, 0, &found));
	}
}
BENCHMARK(BM_map_actions_linked_search);

} // namespace
