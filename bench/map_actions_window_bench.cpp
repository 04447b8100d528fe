// Opening the map actions window (offscreen) on a map whose 70000 parameter
// bytes are full: the window built from its template with its three lists
// filled, and one action selected.

#include "Dialogs/MapActionsDlg.h"
#include "drevlund_resources.h"
#include "resource.h"

#include "map_action_parser.h"
#include "map_actions_window.h"
#include "sample_tags.h"

#include "cseries/windows_utilities.h"
#include "error_manager.h"
#include "map_actions/map_actions.h"
#include "vael.h"

#include <QApplication>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void fill_the_map(void)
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

	char pattern[] = "/tmp/drevlund_map_actions_window_bench_XXXXXX";
	if (!mkdtemp(pattern)) abort();
	std::string path = pattern;
	for (const char *folder : {"local", "plugins", "tags", "preferences"}) std::filesystem::create_directories(path + "/" + folder);
	int tag_count = 0;
	std::string error;
	if (!sample_install_files_write((path + "/tags").c_str(), &tag_count, &error) || chdir(path.c_str()) != 0) abort();
	system_probe();
	error_manager_start("drevlund");
	vael_start();
	new_game_parameters parameters;
	vael_editor_game_parameters(&parameters, make_subgroup_tag("green hollow"));
	if (!vael_start_game(&parameters)) abort();

	std::string text;
	for (int index = 0; index < 2000; index++)
	{
		text += "action " + std::to_string(index) + " [Timer]\r\n{\r\n\tTicks\r\n\t\t1\r\n\tRate\r\n\t\t1.5\r\n\tArea\r\n\t\t1, 2, 3, 4\r\n";
		text += "\tSpot\r\n\t\t1, 2, 3\r\n\tTag\r\n\t\tpond\r\n\tDebug\r\n\t\ttrue\r\n\tPrerequisites\r\n\t\taction 0\r\n";
		text += "\tNote\r\n\t\tnote\r\n\tProjectile group\r\n\t\t<none>\r\n\t(cust, integer)\r\n\t\t5\r\n}\r\n";
	}
	parsed_map_action_script script;
	map_action_text_parse(text.data(), static_cast<int32_t>(text.size()), &script);
	if (!map_action_script_apply(script)) abort();
}

void BM_open_the_window_on_a_full_map(benchmark::State &state)
{
	fill_the_map();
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
BENCHMARK(BM_open_the_window_on_a_full_map)->Unit(benchmark::kMillisecond);

} // namespace
