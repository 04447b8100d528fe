// markers_bench.cpp: reading and writing a map's markers, and numbering them
// at map start, for a map with many markers.
#include "markers.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

struct stored_markers
{
	std::vector<uint8_t> palette, markers;
	// The counts are kept beside the bytes because markers_load takes both the byte size and the
	// number of entries of each block.
	int32_t palette_count = 0, marker_count = 0;
};

// count markers spread over every used type, a few entries each.
stored_markers build(int32_t count)
{
	markers_start();
	const int16_t types[] = {_marker_observer, _marker_scenery, _marker_unit, _marker_sound_source, _marker_model};
	for (int16_t type : types)
	{
		for (int entry_index = 0; entry_index < 4; entry_index++)
		{
			marker_palette_entry entry = {};
			entry.type = type;
			// Definitions differ within a type but repeat from one type to the next: entry 2 gets
			// 0x61616102 under all five.
			entry.definition = static_cast<tag>(0x61616100 + entry_index);
			entry.team = static_cast<int16_t>(entry_index);
			marker_palette_add(&entry);
		}
	}
	for (int32_t index = 0; index < count; index++)
	{
		marker_data marker = {};
		// Since 5 and 4 share no factor, the markers run through all 20 pairs of type and palette
		// index before repeating; index 7 is a unit with palette index 3.
		marker.type = types[index % 5];
		marker.palette_index = static_cast<int16_t>(index % 4);
		// At index 8191 x is 57337, still unwrapped, while y is 106483 % 60000 = 46483.
		marker.location = {index * 7 % 60000, index * 13 % 60000, 0};
		marker_add(&marker);
	}
	stored_markers stored;
	markers_serialize(&stored.palette, &stored.palette_count, &stored.markers, &stored.marker_count);
	// This must follow the serializing: the benchmarks work from the byte copy and load it
	// themselves.
	markers_dispose_map();
	return stored;
}

void markers_load_bench(benchmark::State &state)
{
	stored_markers stored = build(static_cast<int32_t>(state.range(0)));
	for (auto _ : state)
	{
		bool loaded = markers_load(stored.palette.data(), static_cast<int32_t>(stored.palette.size()), stored.palette_count,
			stored.markers.data(), static_cast<int32_t>(stored.markers.size()), stored.marker_count, 11);
		benchmark::DoNotOptimize(loaded);
	}
	markers_dispose_map();
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(markers_load_bench)->Arg(1024)->Arg(8192);

void markers_serialize_bench(benchmark::State &state)
{
	stored_markers stored = build(static_cast<int32_t>(state.range(0)));
	// build disposed of its markers, so they are loaded again, untimed, to give the loop something
	// to write.
	markers_load(stored.palette.data(), static_cast<int32_t>(stored.palette.size()), stored.palette_count, stored.markers.data(),
		static_cast<int32_t>(stored.markers.size()), stored.marker_count, 11);
	for (auto _ : state)
	{
		// Fresh vectors each pass, so their allocation and release count in the time.
		stored_markers out;
		markers_serialize(&out.palette, &out.palette_count, &out.markers, &out.marker_count);
		benchmark::DoNotOptimize(out.markers.data());
	}
	markers_dispose_map();
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(markers_serialize_bench)->Arg(1024)->Arg(8192);

// Every marker without an identifier, as an old map leaves them.
void markers_new_map_bench(benchmark::State &state)
{
	stored_markers stored = build(static_cast<int32_t>(state.range(0)));
	// Clears bytes 8 and 9 of each stored record.
	for (size_t offset = 8; offset < stored.markers.size(); offset += MARKER_SIZE) stored.markers[offset] = stored.markers[offset + 1] = 0;
	for (auto _ : state)
	{
		// Numbering changes the loaded markers, so each pass reloads the cleared bytes off the
		// clock.
		state.PauseTiming();
		markers_load(stored.palette.data(), static_cast<int32_t>(stored.palette.size()), stored.palette_count, stored.markers.data(),
			static_cast<int32_t>(stored.markers.size()), stored.marker_count, 11);
		state.ResumeTiming();
		markers_new_map();
	}
	markers_dispose_map();
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(markers_new_map_bench)->Arg(8192);

} // namespace
