#pragma once

// The smoke test's run of a benchmark program (KESTRIVE_BENCH_SMOKE set in
// its environment, as CTest sets it): each benchmark that fixes its own
// count or measured time runs one iteration instead, which still shows that
// it runs to its end.

#include <benchmark/benchmark.h>

#include <cstdlib>

inline bool bench_smoke()
{
    static const bool on = std::getenv("KESTRIVE_BENCH_SMOKE") != nullptr;
    return on;
}

// `n` iterations, one in the smoke run.
template <int n> void bench_iterations(benchmark::internal::Benchmark *b) { b->Iterations(bench_smoke() ? 1 : n); }

// At least `seconds` of measured time, one iteration in the smoke run.
template <int seconds> void bench_min_time(benchmark::internal::Benchmark *b)
{
    if (bench_smoke())
        b->Iterations(1);
    else
        b->MinTime(seconds);
}
