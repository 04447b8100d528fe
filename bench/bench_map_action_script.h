// bench_map_action_script.h: what the map actions benchmarks share: a game
// on the sample map "green hollow" (started once per program in a scratch
// data folder, disposed at exit), and scripts of the sample "Timer" action
// with ten parameters each.
//
// A map holds at most MAXIMUM_MAP_ACTIONS_PER_MAP actions and
// MAXIMUM_MAP_ACTION_PARAMETERS_SIZE bytes of parameters in all, far less
// than 2,000 such actions, so a script of that size is worked through in
// parts of as many actions as a map holds.
#pragma once

#include "sample_fixture.h"
#include "sample_game.h"

#include "map_action_parser.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

struct map_action_game
{
	std::string path;

	map_action_game()
	{
		char pattern[] = "/tmp/drevlund_map_action_bench_XXXXXX";
		if (!mkdtemp(pattern)) abort();
		path = pattern;
		for (const char *name : {"local", "plugins", "tags", "preferences"}) std::filesystem::create_directories(path + "/" + name);
		std::string error;
		if (!sample_fixture_copy(_sample_fixture_small, path + "/tags", &error) || !sample_game_start(path, "green hollow")) abort();
	}
	~map_action_game()
	{
		sample_game_dispose();
		if (chdir("/") == 0) std::filesystem::remove_all(path);
	}
};

inline void start_map_action_game(void)
{
	static map_action_game game;
}

// Actions first .. first + count - 1 of the sample "Timer" type with ten
// parameters each; each links to the one before it, the first to itself.
inline std::string timer_script(int first, int count)
{
	std::string text;
	for (int index = first; index < first + count; index++)
	{
		std::string name = "action " + std::to_string(index);
		text += name + " [Timer]\r\n\tinitially_active\r\n\tnever\r\n\t0.00, 2.50\r\n{\r\n";
		text += "\tTicks\r\n\t\t" + std::to_string(index) + "\r\n\tRate\r\n\t\t1.50000\r\n";
		text += "\tArea\r\n\t\t1.000, 2.000, 3.000, 4.000\r\n\tSpot\r\n\t\t1.000, 2.000, 3.000\r\n";
		text += "\tTag\r\n\t\tpond\r\n\tDebug\r\n\t\ttrue\r\n";
		text += "\tPrerequisites\r\n\t\taction " + std::to_string(index > first ? index - 1 : index) + "\r\n";
		text += "\tNote\r\n\t\ta short note\r\n\tProjectile group\r\n\t\t<none>\r\n\t(cust, integer)\r\n\t\t5\r\n}\r\n\r\n";
	}
	return text;
}

// Whether the script reads without a problem and a map holds all of it.
inline bool script_fits(const std::string &text)
{
	parsed_map_action_script script;
	map_action_text_parse(text.data(), static_cast<int32_t>(text.size()), &script);
	map_action_script_fit(&script);
	return script.problems.empty();
}

// How many timer actions a map holds (the game must be running).
inline int timer_actions_per_map(void)
{
	static int most = 0;
	if (most) return most;
	int low = 1, high = 2000; // low fits; above high nothing does
	if (!script_fits(timer_script(0, low))) abort();
	while (low < high)
	{
		int middle = (low + high + 1) / 2;
		if (script_fits(timer_script(0, middle))) low = middle;
		else high = middle - 1;
	}
	return most = low;
}

// The texts of count timer actions cut into parts a map holds.
inline std::vector<std::string> timer_script_parts(int count)
{
	std::vector<std::string> parts;
	int per_map = timer_actions_per_map();
	for (int first = 0; first < count; first += per_map) parts.push_back(timer_script(first, std::min(per_map, count - first)));
	return parts;
}

} // namespace bench
