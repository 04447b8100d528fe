// Benchmarks of the description walk against hand-written conversion loops
// over 262,144 cells of 12 bytes (a large grid of stored records).

#include "cseries/byte_swapping.h"
#include "tag_files/tag_file_definitions.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Times in-place byte swapping of one 3,145,728-byte buffer two ways: by interpreting a code list
// at run time, and by fixed loops that swap the same fields. Each pass swaps what the last one
// left, so the bytes alternate between two orders while the work stays equal. A last benchmark
// swaps a single header, where per-call cost isn't spread over many records.
const int32_t CELL_COUNT = 262144;
const int32_t CELL_SIZE = 12;

const byte_swap_code uniform_cell_codes[] = {_begin_bs_array, 1, _4byte, _4byte, _4byte, _end_bs_array};
// The codes must add up to CELL_SIZE: 4 + 2 + 6 = 12. The plain 6 covers bytes that keep their
// order, which the matching hand loop leaves untouched.
const byte_swap_code mixed_cell_codes[] = {_begin_bs_array, 1, _4byte, _2byte, 6, _end_bs_array};

std::vector<unsigned char> cells()
{
	std::vector<unsigned char> bytes(static_cast<size_t>(CELL_COUNT) * CELL_SIZE);
	for (size_t index = 0; index < bytes.size(); index++) bytes[index] = static_cast<unsigned char>(index * 13);
	return bytes;
}

inline void swap_16_at(unsigned char *p)
{
	// Going through memcpy keeps the access valid for any alignment and avoids aliasing trouble.
	uint16_t value;
	memcpy(&value, p, 2);
	value = __builtin_bswap16(value);
	memcpy(p, &value, 2);
}

inline void swap_32_at(unsigned char *p)
{
	uint32_t value;
	memcpy(&value, p, 4);
	value = __builtin_bswap32(value);
	memcpy(p, &value, 4);
}

void finish(benchmark::State &state)
{
	state.SetItemsProcessed(state.iterations() * CELL_COUNT);
	// Counts whole cells, so the mixed runs include the 6 bytes per cell they don't swap.
	state.SetBytesProcessed(state.iterations() * CELL_COUNT * CELL_SIZE);
}

// The descriptor walk over every cell, for one description.
void byte_swap_data_cells(benchmark::State &state, const byte_swap_code *codes)
{
	std::vector<unsigned char> bytes = cells();
	for (auto _ : state)
	{
		byte_swap_data("cell", bytes.data(), CELL_SIZE, CELL_COUNT, codes);
		benchmark::ClobberMemory();
	}
	finish(state);
}
BENCHMARK_CAPTURE(byte_swap_data_cells, uniform_cells, uniform_cell_codes);
BENCHMARK_CAPTURE(byte_swap_data_cells, mixed_cells, mixed_cell_codes);

void hand_loop_uniform_cells(benchmark::State &state)
{
	std::vector<unsigned char> bytes = cells();
	for (auto _ : state)
	{
		// Lets the buffer's address escape; without it ClobberMemory need not force the inlined
		// loop's stores to happen.
		benchmark::DoNotOptimize(bytes.data());
		for (int32_t cell = 0; cell < CELL_COUNT; cell++)
		{
			unsigned char *p = bytes.data() + static_cast<size_t>(cell) * CELL_SIZE;
			swap_32_at(p);
			swap_32_at(p + 4);
			swap_32_at(p + 8);
		}
		benchmark::ClobberMemory();
	}
	finish(state);
}
BENCHMARK(hand_loop_uniform_cells);

void hand_loop_mixed_cells(benchmark::State &state)
{
	std::vector<unsigned char> bytes = cells();
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(bytes.data());
		for (int32_t cell = 0; cell < CELL_COUNT; cell++)
		{
			unsigned char *p = bytes.data() + static_cast<size_t>(cell) * CELL_SIZE;
			swap_32_at(p);
			swap_16_at(p + 4);
		}
		benchmark::ClobberMemory();
	}
	finish(state);
}
BENCHMARK(hand_loop_mixed_cells);

// The fixed cost of one call: checking and flattening a description.
void byte_swap_one_tag_header(benchmark::State &state)
{
	tag_header header = {};
	for (auto _ : state)
	{
		byte_swap_structures(&tag_header_definition, &header, 1);
		benchmark::ClobberMemory();
	}
}
BENCHMARK(byte_swap_one_tag_header);

} // namespace
