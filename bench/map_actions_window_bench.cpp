// Opening the map actions window (offscreen): the window built from its
// template with its three lists filled and one action selected. The list
// never holds more than one map's actions (see bench_map_action_script.h),
// so it is opened on the fullest map of the 10-parameter actions of the
// text benchmarks, and on a map with the most actions a map holds (named
// actions without parameters), the longest list there can be.

#include "bench_map_action_script.h"

#include "Dialogs/MapActionsDlg.h"
#include "drevlund_resources.h"
#include "resource.h"

#include "map_action_parser.h"
#include "map_actions_window.h"

#include "map_actions/map_actions.h"

#include <QApplication>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

void start(void)
{
	static bool started = false;
	if (started) return;
	started = true;
	static int argument_count = 1;
	static char name[] = "map_actions_window_bench";
	static char *arguments[] = {name, nullptr};
	qputenv("QT_QPA_PLATFORM", "offscreen");
	new QApplication(argument_count, arguments);
	drevlund_resources_install();
	bench::start_map_action_game();
}

void apply(const std::string &text)
{
	parsed_map_action_script script;
	map_action_text_parse(text.data(), static_cast<int32_t>(text.size()), &script);
	map_action_script_fit(&script);
	if (!script.problems.empty() || !map_action_script_apply(script)) abort();
}

void open_the_window(benchmark::State &state)
{
	for (auto _ : state)
	{
		map_actions_window_reset();
		CMapActionsDlg window(nullptr);
		window.show();
		map_actions_window_select_actions({0});
		map_actions_window_select_parameter(1);
		window.refresh();
		QListWidget *actions = qobject_cast<QListWidget *>(window.control(IDC_MAP_ACTIONS_LIST));
		if (!actions || actions->count() != map_action_count()) state.SkipWithError("the list is not filled");
	}
	state.counters["actions"] = map_action_count();
}

void BM_open_the_window_on_the_fullest_map_of_10_parameter_actions(benchmark::State &state)
{
	start();
	apply(bench::timer_script(0, bench::timer_actions_per_map()));
	open_the_window(state);
}
BENCHMARK(BM_open_the_window_on_the_fullest_map_of_10_parameter_actions)->Unit(benchmark::kMillisecond);

void BM_open_the_window_on_the_most_actions_a_map_holds(benchmark::State &state)
{
	start();
	std::string text;
	for (int index = 0; index < MAXIMUM_MAP_ACTIONS_PER_MAP; index++) text += "action " + std::to_string(index) + "\r\n{\r\n}\r\n";
	apply(text);
	open_the_window(state);
}
BENCHMARK(BM_open_the_window_on_the_most_actions_a_map_holds)->Unit(benchmark::kMillisecond);

} // namespace
