// Opening a map as the editor does: from the tag picker's choice (the tag
// index) through the start of the game, the editor's set-up and the first
// world step, then closing it again. The sample data is written into a
// temporary data folder when the program starts, with two larger maps as
// local tags: the large map's terrain repeated to 32 × 32 and 64 × 64
// submeshes, each with a landscape collection of its size (plain bitmaps:
// what they show costs nothing to load).

#include "drevlund.h"
#include "drevlund_documents.h"
#include "error_manager.h"
#include "input/action_queue.h"
#include "tag_files/tag_files.h"
#include "vael.h"

#include "bench_sample_map.h"
#include "bench_tag_folder.h"
#include "collection_writer.h"
#include "sample_fixture.h"
#include "sample_tags.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct sample_folder
{
	std::string path;

	sample_folder()
	{
		char pattern[] = "/tmp/drevlund_documents_bench_XXXXXX";
		if (!mkdtemp(pattern)) abort();
		path = pattern;
		std::string error;
		if (!sample_fixture_make_data_folder(path, &error)) abort();
		if (chdir(path.c_str()) != 0) abort();
		error_manager_start("drevlund");
		vael_start();
		write_tiled_map(32, "tiled river 32");
		write_tiled_map(64, "tiled river 64");
	}
	static void write_tiled_map(int16_t submeshes, const char *name)
	{
		int32_t submesh_count = int32_t(submeshes) * submeshes;
		uint16_t colors[256][3] = {};
		for (int index = 0; index < 256; index++) colors[index][0] = colors[index][1] = colors[index][2] = static_cast<uint16_t>(index * 257);
		std::vector<uint8_t> data;
		{
			std::vector<uint8_t> bitmaps(size_t(2) * submesh_count * 65536, 7);
			if (!collection_build_landscape(submesh_count, colors, bitmaps.data(), &data)) abort();
		}
		tag landscape = make_subgroup_tag(name);
		bench::write_tag(COLLECTION_GROUP_TAG, COLLECTION_DEFINITION_VERSION, name, data, landscape, 0x100);
		if (!bench::tiled_mesh(submeshes, name, &data, landscape)) abort();
		bench::write_tag(MESH_GROUP_TAG, MESH_DEFINITION_VERSION, name, data);
	}
	~sample_folder()
	{
		vael_dispose();
		error_manager_dispose();
		if (chdir("/") == 0) fs::remove_all(path);
	}
};

int32_t map_named(const char *name)
{
	tag_info filter;
	tag_info_new_filter(&filter);
	filter.group_tag = MESH_GROUP_TAG;
	snprintf(filter.name, sizeof(filter.name), "%s", name);
	int32_t tag_index = NONE;
	return tag_file_query(&filter, &tag_index, 1) == 1 ? tag_index : NONE;
}

sample_folder &the_sample_folder(void)
{
	static sample_folder folder;
	return folder;
}

// With a view buffer, the first world step draws the first frame, as the
// editor's window does.
void open_to_first_world_step(benchmark::State &state, const char *name, bool with_view = false)
{
	the_sample_folder();
	std::vector<uint16_t> pixels(with_view ? size_t(1024) * 768 : 0);
	drevlund_set_view_buffer(pixels.empty() ? nullptr : pixels.data(), 1024, 768, 1024 * 2);
	for (auto _ : state)
	{
		int32_t tag_index = map_named(name);
		if (tag_index == NONE || !drevlund_open_map_tag(tag_index))
		{
			state.SkipWithError("the sample map does not open");
			break;
		}
		drevlund_world_step();
		state.PauseTiming();
		drevlund_close_map();
		state.ResumeTiming();
	}
	drevlund_set_view_buffer(nullptr, 0, 0, 0);
}

double clock_milliseconds(clockid_t clock)
{
	timespec now;
	clock_gettime(clock, &now);
	return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The first open in a freshly started editor: every iteration opens the map
// in a child process forked before any map was opened, so none of the blocks
// the modules keep from one map to the next exist yet (a reopen is timed by
// open_large_map_to_first_frame). The child times the open to its first
// frame and hands the wall and processor milliseconds back. With "prepared"
// the child first does what the editor does at start for the maps to come,
// and waits as a user choosing the map would.
void open_large_map_first_time(benchmark::State &state)
{
	const bool prepared = state.range(0) != 0;
	the_sample_folder();
	double processor_total = 0;
	for (auto _ : state)
	{
		int ends[2];
		if (pipe(ends) != 0)
		{
			state.SkipWithError("no pipe");
			break;
		}
		pid_t child = fork();
		if (child == 0)
		{
			close(ends[0]);
			if (prepared)
			{
				drevlund_prepare_for_maps();
				usleep(300 * 1000);
			}
			// The editor's window holds its view buffer before any map opens.
			std::vector<uint16_t> pixels(size_t(1024) * 768, 1);
			drevlund_set_view_buffer(pixels.data(), 1024, 768, 1024 * 2);
			double result[2] = {clock_milliseconds(CLOCK_MONOTONIC), clock_milliseconds(CLOCK_PROCESS_CPUTIME_ID)};
			int32_t tag_index = map_named("broad river");
			bool opened = tag_index != NONE && drevlund_open_map_tag(tag_index);
			// The input sampler's thread stayed in the parent: the tick it would record is recorded here.
			if (opened) action_queue_sample_tick();
			opened = opened && drevlund_world_step() > 0;
			result[0] = opened ? clock_milliseconds(CLOCK_MONOTONIC) - result[0] : -1;
			result[1] = clock_milliseconds(CLOCK_PROCESS_CPUTIME_ID) - result[1];
			bool written = write(ends[1], result, sizeof(result)) == static_cast<ssize_t>(sizeof(result));
			_exit(written ? 0 : 1);
		}
		close(ends[1]);
		double result[2] = {-1, 0};
		bool received = child > 0 && read(ends[0], result, sizeof(result)) == static_cast<ssize_t>(sizeof(result));
		close(ends[0]);
		int status = 0;
		if (child > 0) waitpid(child, &status, 0);
		if (!received || result[0] < 0)
		{
			state.SkipWithError("the sample map does not open in a fresh process");
			break;
		}
		state.SetIterationTime(result[0] / 1e3);
		processor_total += result[1];
	}
	state.counters["processor_ms"] = benchmark::Counter(processor_total, benchmark::Counter::kAvgIterations);
}

void open_small_map(benchmark::State &state) { open_to_first_world_step(state, "green hollow"); }
void open_large_map(benchmark::State &state) { open_to_first_world_step(state, "broad river"); }
void open_large_map_to_first_frame(benchmark::State &state) { open_to_first_world_step(state, "broad river", true); }

void open_tiled_map(benchmark::State &state) { open_to_first_world_step(state, state.range(0) == 32 ? "tiled river 32" : "tiled river 64"); }

BENCHMARK(open_small_map)->Unit(benchmark::kMillisecond);
BENCHMARK(open_large_map)->Unit(benchmark::kMillisecond);
BENCHMARK(open_large_map_to_first_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(open_large_map_first_time)->ArgName("prepared")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(open_tiled_map)->ArgName("submeshes")->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace
