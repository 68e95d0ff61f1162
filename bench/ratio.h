// Pairs of timings in one benchmark run: our side and a peer's, on the same
// input. Each benchmark records its CPU time per iteration (of the benchmark
// thread, so a busy machine skews it less); at exit one line per pair is
// printed:
//   RATIO <name><suffix> <peer time / our time>
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace bench {

// CPU seconds this thread has used.
double thread_seconds();

void record_time(const std::string& name, const std::string& side, double seconds_per_iteration);

// Compares side `peer` with side `ours` for every name that has both; the
// ratio's label is the name followed by `suffix`.
void compare_sides(const std::string& ours, const std::string& peer,
                   const std::string& suffix = "");

// Runs the benchmark loop over `body` and records its time as `side` of `name`.
template <class Body>
void timed(benchmark::State& state, const std::string& name, const std::string& side, Body&& body) {
  const double start = thread_seconds();
  for (auto _ : state) body();
  const double spent = thread_seconds() - start;
  if (state.iterations() > 0)
    record_time(name, side, spent / static_cast<double>(state.iterations()));
}

}  // namespace bench
