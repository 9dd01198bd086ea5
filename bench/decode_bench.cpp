// Decoding speed through the library's API, as a multiple of real time (the
// x_realtime counter), for encoder streams of each syntax at two qualities.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "encoder/encoder.h"
#include "encoder/signal_generator.h"
#include "quavex/decoder.hpp"

namespace {

using namespace quavex;

// Ten seconds of pink noise, encoded and written to a temporary file.
std::string streamFile(int version, int quality) {
    encoder::EncoderOptions options;
    options.version = version;
    options.quality = quality;
    static const encoder::Pcm input =
        encoder::generateSignal({.name = "pink", .seconds = 10.0, .seed = 1, .amplitude = 0.5});
    const encoder::EncodedStream stream = encoder::encode(input, options);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("quavex-decode-bench-" + std::to_string(version) + "-" + std::to_string(quality) + ".qvx"))
                                 .string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.file.data()),
                                                static_cast<std::streamsize>(stream.file.size()));
    return path;
}

void decodeSpeed(benchmark::State& state) {
    const std::string path = streamFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    uint64_t pairs = 0;
    for (auto _ : state) {
        Decoder decoder;
        if (decoder.open(path) != OpenError::none) {
            state.SkipWithError("cannot open the stream");
            break;
        }
        for (auto pcm = decoder.next(); !pcm.empty(); pcm = decoder.next()) {
            benchmark::DoNotOptimize(pcm.data());
            pairs += pcm.size() / 2;
        }
    }
    std::remove(path.c_str());
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(pairs) / kSampleRate, benchmark::Counter::kIsRate);
}

BENCHMARK(decodeSpeed)
    ->ArgNames({"version", "quality"})
    ->Args({7, 5})
    ->Args({7, 10})
    ->Args({6, 5})
    ->Args({4, 5})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
