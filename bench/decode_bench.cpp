// Decoding speed through the library's API, in seconds of audio decoded per
// second (audio_s_per_s), on 60 s encoder streams: version 7 at the default
// and the highest quality, and versions 6 and 4 at the default; and two of
// them in recovery mode.
#include <benchmark/benchmark.h>

#include "bench_streams.h"
#include "quavex/decoder.hpp"

namespace {

using namespace quavex;

void decodeWith(benchmark::State& state, const DecoderOptions& options) {
    const std::string& path = bench::streamFile({.quality = static_cast<int>(state.range(1)), .version = static_cast<int>(state.range(0))});
    uint64_t pairs = 0;
    for (auto _ : state) {
        Decoder decoder(options);
        if (decoder.open(path) != OpenError::none) {
            state.SkipWithError("cannot open the stream");
            break;
        }
        for (auto pcm = decoder.next(); !pcm.empty(); pcm = decoder.next()) {
            benchmark::DoNotOptimize(pcm.data());
            pairs += pcm.size() / 2;
        }
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(static_cast<double>(pairs) / kSampleRate, benchmark::Counter::kIsRate);
}

void decodeStream(benchmark::State& state) { decodeWith(state, {}); }

// The same intact streams in recovery mode, which costs nothing until a
// frame fails.
void decodeStreamRecovering(benchmark::State& state) { decodeWith(state, {.recover = true}); }

BENCHMARK(decodeStream)
    ->ArgNames({"version", "quality"})
    ->Args({7, 5})
    ->Args({7, 10})
    ->Args({6, 5})
    ->Args({4, 5})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

BENCHMARK(decodeStreamRecovering)
    ->ArgNames({"version", "quality"})
    ->Args({7, 5})
    ->Args({4, 5})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
