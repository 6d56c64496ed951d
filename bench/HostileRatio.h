// Shared by the benchmarks of hostile input shapes: a shape's time over the time
// of an ordinary input of the same kind, scaled to the shape's size, reported as
// "vs_ordinary" (linear code keeps it near 1 whatever the shape).
#pragma once

#include <benchmark/benchmark.h>
#include <string>

namespace hostilebench {

// Times `run(kind, input)` (which returns seconds) for the ordinary input of
// `kind` and reports its throughput.
template <typename Kind, typename Run, typename Ordinary>
void ordinaryInput(benchmark::State& state, Kind kind, Run run, Ordinary ordinary) {
    for (auto _ : state) run(kind, ordinary(kind));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ordinary(kind).size()));
}

// Times a hostile `input` of `kind` against the ordinary input of that kind.
template <typename Kind, typename Run, typename Ordinary>
void hostileInput(benchmark::State& state, const std::string& name, Kind kind, const std::string& input,
                  Run run, Ordinary ordinary) {
    state.SetLabel(name);
    double hostile = 0, plain = 0;
    for (auto _ : state) {
        hostile += run(kind, input);
        plain += run(kind, ordinary(kind)) * static_cast<double>(input.size()) /
                 static_cast<double>(ordinary(kind).size());
    }
    state.counters["vs_ordinary"] = hostile / plain;
}

}  // namespace hostilebench
