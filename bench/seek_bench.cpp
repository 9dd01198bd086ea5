// Far seeks into a two-hour stream of over 256 MiB (the frames of a 60 s
// encoder stream, 120 times): the first after opening, which walks the
// stream's jump information once, and later ones, which start from the
// index that walk left. Each is timed alone; opening is not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "bench_streams.h"
#include "control/decoder_impl.h"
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

// Exact seeks (seekToSample and one frame read on) into the same stream.
// The first one to near its end, on one thread and on eight: the frames up
// to there are parsed (on the decoder's threads) and the index kept on the
// way. Then random ones once the index covers the stream: their median and
// worst, and the index's memory.
constexpr uint64_t kTwoHoursSamples = uint64_t{2} * 3600 * kSampleRate;

void firstExactSeek(benchmark::State& state) {
    const std::string& path = twoHours();
    std::vector<int16_t> pcm(kFrameValues);
    for (auto _ : state) {
        Decoder decoder(DecoderOptions{.threads = static_cast<int>(state.range(0))});
        decoder.open(path);
        state.SetIterationTime(timed([&] {
            decoder.seekToSample(kTwoHoursSamples - 200 * uint64_t{kSampleRate});
            benchmark::DoNotOptimize(decoder.read(pcm));
        }));
    }
}

void laterExactSeek(benchmark::State& state) {
    Decoder decoder(DecoderOptions{.threads = static_cast<int>(state.range(0))});
    decoder.open(twoHours());
    const uint64_t total = decoder.sampleCount();
    std::vector<int16_t> pcm(kFrameValues);
    std::mt19937_64 random(1);
    std::vector<double> times;
    for (auto _ : state) {
        const uint64_t sample = random() % total;
        const double t = timed([&] {
            decoder.seekToSample(sample);
            benchmark::DoNotOptimize(decoder.read(pcm));
        });
        times.push_back(t);
        state.SetIterationTime(t);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1e3;
    state.counters["worst_ms"] = times.back() * 1e3;
    const SampleIndex& index = Decoder::Impl::of(decoder).index;
    state.counters["index_MiB_used"] = static_cast<double>(index.count() * sizeof(Checkpoint)) / (1 << 20);
    state.counters["index_MiB_reserved"] = static_cast<double>(index.bytes()) / (1 << 20);
    state.counters["checkpoint_spacing"] = index.spacing();
}

// The exact length: the whole stream parsed on the decoder's threads.
void sampleCount(benchmark::State& state) {
    const std::string& path = twoHours();
    for (auto _ : state) {
        Decoder decoder(DecoderOptions{.threads = static_cast<int>(state.range(0))});
        decoder.open(path);
        state.SetIterationTime(timed([&] { benchmark::DoNotOptimize(decoder.sampleCount()); }));
    }
}

BENCHMARK(sampleCount)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(firstExactSeek)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(laterExactSeek)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1000);

}  // namespace
