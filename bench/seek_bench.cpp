// Far seeks into a two-hour stream of over 256 MiB (the frames of a 60 s
// encoder stream, 120 times): the first after opening, which walks the
// stream's jump information once, and later ones, which start from the
// index that walk left. Each is timed alone; opening is not.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "bench_streams.h"
#include "quavex/decoder.hpp"

namespace {

using namespace quavex;

// Quality 4 makes some 392 kbit/s: two hours are 337 MiB.
// Timed as a file read from its disk, not as one just written (see
// settleFile).
const std::string& twoHours() {
    static const std::string path = [] {
        const std::string made = bench::repeatedStreamFile({.quality = 4}, 120);
        bench::settleFile(made);
        return made;
    }();
    return path;
}

constexpr int32_t kTwoHoursMs = 2 * 3600 * 1000;

template <class Seek>
double timed(Seek&& seek) {
    const auto start = std::chrono::steady_clock::now();
    seek();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void firstFarSeek(benchmark::State& state) {
    const std::string& path = twoHours();
    for (auto _ : state) {
        Decoder decoder;
        decoder.open(path);
        state.SetIterationTime(timed([&] { benchmark::DoNotOptimize(decoder.seek(kTwoHoursMs - 10 * 60 * 1000)); }));
    }
}

void laterFarSeek(benchmark::State& state) {
    Decoder decoder;
    decoder.open(twoHours());
    decoder.seek(kTwoHoursMs / 2);
    std::mt19937 random(1);
    for (auto _ : state) {
        const auto ms = static_cast<int32_t>(random() % kTwoHoursMs);
        state.SetIterationTime(timed([&] { benchmark::DoNotOptimize(decoder.seek(ms)); }));
    }
}

BENCHMARK(firstFarSeek)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(laterFarSeek)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
