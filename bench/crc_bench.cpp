// Throughput of the CRC-32 register (monolithic file checksums run it over
// every tag's data when an archive is mounted).

#include "cseries/crc.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

static void crc_update_throughput(benchmark::State &state)
{
	std::vector<unsigned char> bytes(static_cast<size_t>(state.range(0)));
	std::mt19937 random(3);
	for (unsigned char &byte : bytes) byte = static_cast<unsigned char>(random());
	for (auto _ : state)
	{
		uint32_t crc;
		crc_begin(&crc);
		crc_update(&crc, bytes.data(), bytes.size());
		benchmark::DoNotOptimize(crc);
	}
	state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(crc_update_throughput)->Arg(64)->Arg(4096)->Arg(1 << 20)->Arg(16 << 20);
