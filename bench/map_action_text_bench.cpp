// Benchmarks of the map actions text on a game started on the small sample
// map: reading a script of 2,000 actions with 10 parameters each (more than
// a map holds, so the read alone), and writing and reading back the largest
// part of it that a map holds (its 70000 parameter bytes full).

#include "map_action_parser.h"
#include "map_actions_export.h"
#include "sample_tags.h"

#include "cseries/windows_utilities.h"
#include "error_manager.h"
#include "map_actions/map_actions.h"
#include "tag_files/tag_files.h"
#include "vael.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

struct sample_game
{
	std::string path;

	sample_game()
	{
		char pattern[] = "/tmp/drevlund_map_action_text_bench_XXXXXX";
		if (!mkdtemp(pattern)) abort();
		path = pattern;
		for (const char *name : {"local", "plugins", "tags", "preferences"}) std::filesystem::create_directories(path + "/" + name);
		int tag_count = 0;
		std::string error;
		if (!sample_install_files_write((path + "/tags").c_str(), &tag_count, &error) || chdir(path.c_str()) != 0) abort();
		system_probe();
		error_manager_start("drevlund");
		vael_start();
		new_game_parameters parameters;
		vael_editor_game_parameters(&parameters, make_subgroup_tag("green hollow"));
		if (!vael_start_game(&parameters)) abort();
	}
	~sample_game()
	{
		vael_dispose();
		error_manager_dispose();
		if (chdir("/") == 0) std::filesystem::remove_all(path);
	}
};

// 2,000 actions of the sample "Timer" type, each with 10 parameters.
std::string large_script(void)
{
	std::string text;
	for (int index = 0; index < 2000; index++)
	{
		std::string name = "action " + std::to_string(index);
		text += name + " [Timer]\r\n\tinitially_active\r\n\tnever\r\n\t0.00, 2.50\r\n{\r\n";
		text += "\tTicks\r\n\t\t" + std::to_string(index) + "\r\n\tRate\r\n\t\t1.50000\r\n";
		text += "\tArea\r\n\t\t1.000, 2.000, 3.000, 4.000\r\n\tSpot\r\n\t\t1.000, 2.000, 3.000\r\n";
		text += "\tTag\r\n\t\tpond\r\n\tDebug\r\n\t\ttrue\r\n";
		text += "\tPrerequisites\r\n\t\taction " + std::to_string(index > 0 ? index - 1 : 0) + "\r\n";
		text += "\tNote\r\n\t\ta short note\r\n\tProjectile group\r\n\t\t<none>\r\n\t(cust, integer)\r\n\t\t5\r\n}\r\n\r\n";
	}
	return text;
}

sample_game &game(void)
{
	static sample_game the_game;
	return the_game;
}

void BM_read_2000_actions_of_10_parameters(benchmark::State &state)
{
	game();
	std::string text = large_script();
	for (auto _ : state)
	{
		parsed_map_action_script script;
		map_action_text_parse(text.data(), static_cast<int32_t>(text.size()), &script);
		benchmark::DoNotOptimize(script.actions.data());
		if (script.actions.size() != 2000 || !script.problems.empty()) state.SkipWithError("the script did not read");
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_read_2000_actions_of_10_parameters)->Unit(benchmark::kMillisecond);

// The map filled with as much of the large script as it holds.
std::string fill_the_map(void)
{
	game();
	std::string text = large_script();
	parsed_map_action_script script;
	map_action_text_parse(text.data(), static_cast<int32_t>(text.size()), &script);
	map_action_script_apply(script);
	return map_actions_export_text(nullptr);
}

void BM_export_a_full_map(benchmark::State &state)
{
	fill_the_map();
	size_t size = 0;
	for (auto _ : state)
	{
		std::string text = map_actions_export_text(nullptr);
		size = text.size();
		benchmark::DoNotOptimize(text.data());
	}
	state.counters["actions"] = map_action_count();
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_export_a_full_map)->Unit(benchmark::kMillisecond);

void BM_import_a_full_map(benchmark::State &state)
{
	std::string text = fill_the_map();
	for (auto _ : state)
	{
		parsed_map_action_script script;
		map_action_text_parse(text.data(), static_cast<int32_t>(text.size()), &script);
		map_action_script_fit(&script);
		if (!script.problems.empty() || !map_action_script_apply(script)) state.SkipWithError("the import failed");
	}
	state.counters["actions"] = map_action_count();
}
BENCHMARK(BM_import_a_full_map)->Unit(benchmark::kMillisecond);

} // namespace
