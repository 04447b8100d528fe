// Preparing a landscape collection of 16 × 16 submeshes (512 bitmaps of
// 64 KB): the checks, the byte swapping and the row tables, from the tag
// data in memory. The collection is built once with our own writer.

#include "collection_writer.h"
#include "error_manager.h"
#include "shapes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const std::vector<uint8_t> &landscape_tag_data()
{
	static std::vector<uint8_t> data;
	if (data.empty())
	{
		static uint16_t colors[256][3];
		for (int index = 0; index < 256; index++)
		{
			colors[index][0] = static_cast<uint16_t>(index * 257);
			colors[index][1] = static_cast<uint16_t>((index * 3 & 255) * 257);
			colors[index][2] = static_cast<uint16_t>((255 - index) * 257);
		}
		const int32_t submesh_count = 16 * 16;
		std::vector<uint8_t> bitmaps(static_cast<size_t>(submesh_count) * 2 * 65536);
		for (size_t index = 0; index < bitmaps.size(); index++) bitmaps[index] = static_cast<uint8_t>(index * 2654435761u >> 24);
		collection_build_landscape(submesh_count, colors, bitmaps.data(), &data);
	}
	return data;
}

void BM_prepare_landscape_16x16(benchmark::State &state)
{
	const std::vector<uint8_t> &data = landscape_tag_data();
	for (auto _ : state)
	{
		bool prepared = collection_check_tag_data("landscape", data.data(), static_cast<int32_t>(data.size()));
		benchmark::DoNotOptimize(prepared);
		if (!prepared) state.SkipWithError("the landscape collection was refused");
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_prepare_landscape_16x16)->Unit(benchmark::kMillisecond);

} // namespace
