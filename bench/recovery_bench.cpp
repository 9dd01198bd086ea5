// What recovery costs on hostile input: a valid header and its first
// frames followed by random bytes, decoded in recovery mode to its end
// (one failed frame, a bounded search that finds nothing, the end), against
// a valid stream of the same size decoded in the same mode. The random file
// must take well under twice the valid one's time at every size.
//
//   recovery_bench --benchmark_filter=MB:300   # the 300 MB pair
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench_streams.h"
#include "quavex/decoder.hpp"

namespace {

using namespace quavex;

// A 60 s stream at the encoder's highest quality: about 3 MB.
constexpr bench::StreamRecipe kRecipe{.signal = "pink", .seconds = 60.0, .quality = 10};

const std::string& validStream(int megabytes) {
    const std::string& one = bench::streamFile(kRecipe);
    std::ifstream in(one, std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<int64_t>(in.tellg());
    const int copies = static_cast<int>((int64_t{megabytes} << 20) / bytes + 1);
    const std::string& path = bench::repeatedStreamFile(kRecipe, copies);
    bench::settleFile(path);
    return path;
}

// The valid stream's first 64 KiB (its header, with the frame count of the
// whole, and its first frames), then random bytes to the same size.
const std::string& randomAfterHeader(int megabytes) {
    static std::vector<std::string> made(1024);
    std::string& path = made[static_cast<size_t>(megabytes)];
    if (!path.empty()) return path;
    const std::string& valid = validStream(megabytes);
    std::ifstream in(valid, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::mt19937_64 random(megabytes);
    for (size_t i = 65536; i < bytes.size(); ++i) bytes[i] = static_cast<char>(random());
    path = valid + ".random";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bench::settleFile(path);
    return path;
}

void decodeToEnd(benchmark::State& state, const std::string& path) {
    uint64_t pairs = 0;
    for (auto _ : state) {
        Decoder decoder(DecoderOptions{.recover = true});
        if (decoder.open(path) != OpenError::none) {
            state.SkipWithError("cannot open the stream");
            break;
        }
        for (auto pcm = decoder.next(); !pcm.empty(); pcm = decoder.next()) pairs += pcm.size() / 2;
    }
    state.counters["pairs"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kAvgIterations);
}

void validStreamInRecoveryMode(benchmark::State& state) { decodeToEnd(state, validStream(static_cast<int>(state.range(0)))); }
void randomBytesInRecoveryMode(benchmark::State& state) { decodeToEnd(state, randomAfterHeader(static_cast<int>(state.range(0)))); }

BENCHMARK(validStreamInRecoveryMode)->ArgName("MB")->Arg(16)->Arg(64)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(randomBytesInRecoveryMode)->ArgName("MB")->Arg(16)->Arg(64)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
