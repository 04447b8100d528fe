// Benchmarks of the shared text helpers that name lookups lean on.

#include "cseries/cseries.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

// Times a comparison of two names that differ only in case, so no differing letter can end it
// early, and a heap sort that calls the same comparison on generated names.
static void compare_names_equal_ignoring_case(benchmark::State &state)
{
	const char *a = "Scenery\\Trees\\Large Oak Tree";
	const char *b = "scenery\\trees\\large oak tree";
	for (auto _ : state) benchmark::DoNotOptimize(compare_names(a, b));
}
BENCHMARK(compare_names_equal_ignoring_case);

static void heap_sort_names(benchmark::State &state)
{
	struct name { char text[64]; };
	std::vector<name> names(static_cast<size_t>(state.range(0)));
	// The fixed seed gives the same names in the same order on every run.
	std::mt19937 random(7);
	for (name &n : names) snprintf(n.text, sizeof(n.text), "tag %08x", static_cast<unsigned>(random()));
	for (auto _ : state)
	{
		state.PauseTiming();
		// Sorting works in place, so each iteration needs a fresh unsorted copy, made while the
		// clock is paused.
		std::vector<name> copy = names;
		state.ResumeTiming();
		heap_sort(copy.data(), static_cast<int>(copy.size()), sizeof(name), [](const void *a, const void *b) {
			return compare_names(static_cast<const name *>(a)->text, static_cast<const name *>(b)->text);
		});
		benchmark::DoNotOptimize(copy.data());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(heap_sort_names)->Arg(1000)->Arg(30000);
