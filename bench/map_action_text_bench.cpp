// Benchmarks of the map actions text on a game started on the small sample
// map: export and import of a script of 2,000 actions with 10 parameters
// each. No map holds that script (see bench_map_action_script.h), so each
// iteration exports, or imports, all 2,000 actions in parts that a map holds,
// one after another: the same text is written and read as for one script,
// plus one store of the actions per part.

#include "bench_map_action_script.h"

#include "map_action_parser.h"
#include "map_actions_export.h"

#include "map_actions/map_actions.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const int SCRIPT_ACTIONS = 2000;

// Writes the text of every part; putting each part into the map first is not timed.
void BM_export_2000_actions_of_10_parameters(benchmark::State &state)
{
	bench::start_map_action_game();
	std::vector<parsed_map_action_script> parts;
	for (const std::string &text : bench::timer_script_parts(SCRIPT_ACTIONS))
	{
		parts.emplace_back();
		map_action_text_parse(text.data(), static_cast<int32_t>(text.size()), &parts.back());
	}
	size_t bytes = 0;
	for (auto _ : state)
	{
		int actions = 0;
		for (const parsed_map_action_script &part : parts)
		{
			state.PauseTiming();
			if (!map_action_script_apply(part)) state.SkipWithError("a part does not fit the map");
			state.ResumeTiming();
			std::string text = map_actions_export_text(nullptr);
			benchmark::DoNotOptimize(text.data());
			bytes += text.size();
			actions += map_action_count();
		}
		if (actions != SCRIPT_ACTIONS) state.SkipWithError("not every action was written");
	}
	state.counters["parts"] = static_cast<double>(parts.size());
	state.counters["actions per part"] = bench::timer_actions_per_map();
	state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_export_2000_actions_of_10_parameters)->Unit(benchmark::kMillisecond);

// Reads every part's text, fits it to the map and puts it in place of the map's actions.
void BM_import_2000_actions_of_10_parameters(benchmark::State &state)
{
	bench::start_map_action_game();
	std::vector<std::string> parts = bench::timer_script_parts(SCRIPT_ACTIONS);
	size_t bytes = 0;
	for (auto _ : state)
	{
		int actions = 0;
		for (const std::string &text : parts)
		{
			parsed_map_action_script script;
			map_action_text_parse(text.data(), static_cast<int32_t>(text.size()), &script);
			map_action_script_fit(&script);
			if (!script.problems.empty() || !map_action_script_apply(script)) state.SkipWithError("a part did not import");
			actions += map_action_count();
			bytes += text.size();
		}
		if (actions != SCRIPT_ACTIONS) state.SkipWithError("not every action was read");
	}
	state.counters["parts"] = static_cast<double>(parts.size());
	state.counters["actions per part"] = bench::timer_actions_per_map();
	state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_import_2000_actions_of_10_parameters)->Unit(benchmark::kMillisecond);

} // namespace
