// Throughput of the CRC-32 register (monolithic file checksums run it over
// every tag's data when an archive is mounted), beside the system zlib's
// crc32 on the same buffers: zlib takes and gives the standard CRC, which
// is the register's complement.

#include "cseries/crc.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

std::vector<unsigned char> random_bytes(size_t size)
{
	std::vector<unsigned char> bytes(size);
	std::mt19937 random(3);
	for (unsigned char &byte : bytes) byte = static_cast<unsigned char>(random());
	return bytes;
}

void crc_update_throughput(benchmark::State &state)
{
	std::vector<unsigned char> bytes = random_bytes(static_cast<size_t>(state.range(0)));
	uint32_t crc = 0;
	for (auto _ : state)
	{
		crc_begin(&crc);
		crc_update(&crc, bytes.data(), bytes.size());
		benchmark::DoNotOptimize(crc);
	}
	// Both give the same value, or the comparison means nothing.
	if (~crc != static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())))) state.SkipWithError("differs from zlib");
	state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(crc_update_throughput)->Arg(64)->Arg(4096)->Arg(1 << 20)->Arg(16 << 20);

void zlib_crc32_throughput(benchmark::State &state)
{
	std::vector<unsigned char> bytes = random_bytes(static_cast<size_t>(state.range(0)));
	for (auto _ : state)
	{
		uLong crc = crc32(0, bytes.data(), static_cast<uInt>(bytes.size()));
		benchmark::DoNotOptimize(crc);
	}
	state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(zlib_crc32_throughput)->Arg(64)->Arg(4096)->Arg(1 << 20)->Arg(16 << 20);

} // namespace
