// The overhead view of the large sample map, opened as the editor opens it:
// recomposing the display image with its overlays at the scale it opens
// with (every rendered frame does this), building the images when the map
// opens, and the menu-state update that follows every command.

#include "drevlund.h"
#include "drevlund_commands.h"
#include "drevlund_documents.h"
#include "error_manager.h"
#include "overhead_view.h"
#include "tag_files/tag_files.h"
#include "tag_files/tag_groups.h"
#include "vael.h"

#include "sample_fixture.h"
#include "sample_tags.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

enum
{
	BENCH_DESKTOP_WIDTH = 1280,
	BENCH_DESKTOP_HEIGHT = 1024,
};

// A data folder with the sample install files and the large map open.
struct open_large_map
{
	std::string path;
	bool ready = false;

	open_large_map()
	{
		char pattern[] = "/tmp/drevlund_overhead_bench_XXXXXX";
		if (!mkdtemp(pattern)) abort();
		path = pattern;
		std::string error;
		if (!sample_fixture_make_data_folder(path, &error)) abort();
		if (chdir(path.c_str()) != 0) abort();
		error_manager_start("drevlund");
		vael_start();
		tag_info filter;
		tag_info_new_filter(&filter);
		filter.group_tag = MESH_GROUP_TAG;
		snprintf(filter.name, sizeof(filter.name), "%s", "broad river");
		int32_t tag_index = NONE;
		ready = tag_file_query(&filter, &tag_index, 1) == 1 && drevlund_open_map_tag(tag_index) &&
			overhead_view_build(BENCH_DESKTOP_WIDTH, BENCH_DESKTOP_HEIGHT);
	}
	~open_large_map()
	{
		drevlund_close_map();
		vael_dispose();
		error_manager_dispose();
		if (chdir("/") == 0) fs::remove_all(path);
	}
};

open_large_map &large_map()
{
	static open_large_map map;
	return map;
}

int scenery_tool(void) { return _tool_place_scenery; }
const overhead_tool_sources scenery_sources = {scenery_tool, nullptr, nullptr, nullptr};

void recompose(benchmark::State &state)
{
	if (!large_map().ready)
	{
		state.SkipWithError("the large map does not open");
		return;
	}
	// The scenery tool draws every scenery marker over the units and camera.
	overhead_view_install_tool_sources(state.range(0) ? &scenery_sources : nullptr);
	for (auto _ : state) overhead_view_recompose();
	overhead_view_install_tool_sources(nullptr);
	int32_t width = 0, height = 0;
	overhead_view_image(&width, &height);
	state.counters["pixels"] = static_cast<double>(width) * height;
}
BENCHMARK(recompose)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void build_on_open(benchmark::State &state)
{
	if (!large_map().ready)
	{
		state.SkipWithError("the large map does not open");
		return;
	}
	for (auto _ : state) overhead_view_build(BENCH_DESKTOP_WIDTH, BENCH_DESKTOP_HEIGHT);
}
BENCHMARK(build_on_open)->Unit(benchmark::kMillisecond);

void enable_item(int, bool) {}
void check_item(int, bool) {}
void enable_top_level_entry(int, bool) {}
void redraw_menu_bar(void) {}
const menu_state_services counting_menu = {enable_item, check_item, enable_top_level_entry, redraw_menu_bar};

void update_menu_state(benchmark::State &state)
{
	if (!large_map().ready)
	{
		state.SkipWithError("the large map does not open");
		return;
	}
	drevlund_commands_install_menu_services(&counting_menu);
	for (auto _ : state) drevlund_update_menu_state();
	drevlund_commands_install_menu_services(nullptr);
}
BENCHMARK(update_menu_state)->Unit(benchmark::kMicrosecond);

} // namespace
