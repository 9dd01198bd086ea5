// Encoding speed, as a multiple of real time (the x_realtime counter), with
// the bitrate reached, for each version at the default and highest quality.
#include <benchmark/benchmark.h>

#include "encoder/encoder.h"
#include "encoder/signal_generator.h"

namespace {

using namespace quavex::encoder;

const Pcm& input() {
    static const Pcm pcm = generateSignal({.name = "pink", .seconds = 10.0, .seed = 1, .amplitude = 0.5});
    return pcm;
}

void encodeSpeed(benchmark::State& state) {
    EncoderOptions options;
    options.version = static_cast<int>(state.range(0));
    options.quality = static_cast<int>(state.range(1));
    double kbps = 0.0;
    for (auto _ : state) {
        const EncodedStream stream = encode(input(), options);
        kbps = stream.kbitPerSecond();
        benchmark::DoNotOptimize(stream.file.data());
    }
    const double seconds = static_cast<double>(input().pairs()) / kInputRate;
    state.counters["x_realtime"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["kbit_per_s"] = kbps;
}

BENCHMARK(encodeSpeed)
    ->ArgNames({"version", "quality"})
    ->Args({7, 5})
    ->Args({7, 10})
    ->Args({6, 5})
    ->Args({4, 5})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
