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

// With a view buffer, the first world step draws the first frame, as the
// editor's window does.
void open_to_first_world_step(benchmark::State &state, const char *name, bool with_view = false)
{
	static sample_folder folder;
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

void open_small_map(benchmark::State &state) { open_to_first_world_step(state, "green hollow"); }
void open_large_map(benchmark::State &state) { open_to_first_world_step(state, "broad river"); }
void open_large_map_to_first_frame(benchmark::State &state) { open_to_first_world_step(state, "broad river", true); }

void open_tiled_map(benchmark::State &state) { open_to_first_world_step(state, state.range(0) == 32 ? "tiled river 32" : "tiled river 64"); }

BENCHMARK(open_small_map)->Unit(benchmark::kMillisecond);
BENCHMARK(open_large_map)->Unit(benchmark::kMillisecond);
BENCHMARK(open_large_map_to_first_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(open_tiled_map)->ArgName("submeshes")->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace
