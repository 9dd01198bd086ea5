// The decoder's stages one by one, on the frames of the 60 s stream at the
// default quality: prefix-code decoding (symbols per second), frame parsing,
// requantization, synthesis and the whole decoding (seconds of audio per
// second each). All but the first run once with every set of kernels the
// processor offers (the argument is its place in kernelChoices, the label its
// name), so that their ratios come from one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_streams.h"
#include "control/decoder_access.h"
#include "control/frame_driver.h"
#include "control/frame_kernels.h"
#include "control/table_setup.h"
#include "quavex/decoder.hpp"
#include "stream/word_ring.h"
#include "syntax/version7_codes.h"

namespace {

using namespace quavex;

constexpr double kFrameSeconds = static_cast<double>(kSamplesPerFrame) / kSampleRate;

const std::string& stream() { return bench::streamFile({}); }

// The kernels a benchmark's argument names, its name as the label.
const FrameKernels& kernelsOf(benchmark::State& state) {
    const FrameKernels& kernels = kernelChoices()[static_cast<size_t>(state.range(0))];
    state.SetLabel(kernels.name);
    return kernels;
}

int lastKernelChoice() { return static_cast<int>(kernelChoices().size()) - 1; }

// Parses the next frame as the frame driver does, without requantization or
// synthesis.
void parseNext(DecoderState& s) { skipFrameWithoutEnd(s); }

// Random bits decode to the symbols of a complete prefix code with the
// probabilities its lengths are made for: 2^-length.
void symbolDecoding(benchmark::State& state) {
    setUpTables();
    const int cls = static_cast<int>(state.range(0));
    const int selector = static_cast<int>(state.range(1));
    auto s = std::make_unique<DecoderState>();
    std::mt19937 random(1);
    for (uint32_t& w : s->ring.words) w = random();
    const CodeTable& table = v7::sampleCodes[cls][selector];
    uint16_t out[kSlots];
    int64_t symbols = 0;
    for (auto _ : state) {
        s->reader.wordIndex = 0;
        s->reader.bitPos = 0;
        s->reader.currentWord = s->ring.words[0];
        BitCursor in(s->ring.words, s->reader);
        // 1000 runs of 36 codes of at most 14 bits stay inside the ring.
        for (int run = 0; run < 1000; ++run) {
            decodeSymbols(in, table, v7::sampleRuns[cls][selector], v7::samplePeek[cls], out, kSlots);
            benchmark::DoNotOptimize(out);
        }
        symbols += 1000 * kSlots;
    }
    state.counters["symbols_per_s"] = benchmark::Counter(static_cast<double>(symbols), benchmark::Counter::kIsRate);
}

void frameParsing(benchmark::State& state) {
    const std::string& path = stream();
    const FrameKernels& kernels = kernelsOf(state);
    uint64_t frames = 0;
    for (auto _ : state) {
        Decoder decoder;
        stateOf(decoder).kernels = &kernels;
        decoder.open(path);
        DecoderState& s = stateOf(decoder);
        while (s.framing.framesDecoded < static_cast<uint32_t>(s.header.frameCount)) parseNext(s);
        frames += s.framing.framesDecoded;
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(static_cast<double>(frames) * kFrameSeconds, benchmark::Counter::kIsRate);
}

// States holding parsed frames spread over the stream, requantized (for the
// synthesis benchmark) as decoding leaves them. A handful, so that they stay
// in the cache the way one frame's fields do while it is decoded.
std::vector<std::unique_ptr<DecoderState>> parsedFrames(bool requantized, const FrameKernels& kernels) {
    constexpr int kStates = 8;
    std::vector<std::unique_ptr<DecoderState>> states;
    Decoder decoder;
    decoder.open(stream());
    DecoderState& s = stateOf(decoder);
    const uint32_t step = static_cast<uint32_t>(s.header.frameCount) / kStates;
    for (int i = 0; i < kStates; ++i) {
        while (s.framing.framesDecoded < step * static_cast<uint32_t>(i) + 1) parseNext(s);
        auto copy = std::make_unique<DecoderState>();
        std::memcpy(copy.get(), &s, sizeof s);
        copy->input.source = nullptr;  // the decoder owns it
        copy->kernels = &kernels;
        if (requantized) kernels.requantize(copy->header, copy->frame, copy->signal.bandSamples);
        states.push_back(std::move(copy));
    }
    return states;
}

void requantization(benchmark::State& state) {
    const FrameKernels& kernels = kernelsOf(state);
    const auto states = parsedFrames(false, kernels);
    size_t next = 0;
    for (auto _ : state) {
        DecoderState& s = *states[next];
        kernels.requantize(s.header, s.frame, s.signal.bandSamples);
        benchmark::DoNotOptimize(states[next]->signal.bandSamples);
        next = (next + 1) % states.size();
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate);
}

void synthesis(benchmark::State& state) {
    const FrameKernels& kernels = kernelsOf(state);
    const auto states = parsedFrames(true, kernels);
    size_t next = 0;
    for (auto _ : state) {
        SignalState& signal = states[next]->signal;
        kernels.synthesize(signal.bandSamples, signal.history, signal.pcm);
        benchmark::DoNotOptimize(states[next]->signal.pcm);
        next = (next + 1) % states.size();
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate);
}

// The whole decoding through the library, as decode_bench does, for the
// ratio between the kernel sets within one run.
void decoding(benchmark::State& state) {
    const std::string& path = stream();
    const FrameKernels& kernels = kernelsOf(state);
    uint64_t pairs = 0;
    for (auto _ : state) {
        Decoder decoder;
        stateOf(decoder).kernels = &kernels;
        decoder.open(path);
        for (auto pcm = decoder.next(); !pcm.empty(); pcm = decoder.next()) {
            benchmark::DoNotOptimize(pcm.data());
            pairs += pcm.size() / 2;
        }
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(static_cast<double>(pairs) / kSampleRate, benchmark::Counter::kIsRate);
}

BENCHMARK(symbolDecoding)->ArgNames({"class", "selector"})->ArgsProduct({{1, 3, 5, 6, 7}, {0, 1}});
BENCHMARK(frameParsing)->DenseRange(0, lastKernelChoice())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(requantization)->DenseRange(0, lastKernelChoice())->Unit(benchmark::kMicrosecond);
BENCHMARK(synthesis)->DenseRange(0, lastKernelChoice())->Unit(benchmark::kMicrosecond);
BENCHMARK(decoding)->DenseRange(0, lastKernelChoice())->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
