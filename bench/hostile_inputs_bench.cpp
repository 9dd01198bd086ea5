// What hostile files cost, against their size: a file made of small ID3v2
// tags (opened), a small file whose header claims 2^31 - 1 frames (seeked to
// its end, then read), and a file of garbage after a header claiming every
// frame (decoded to its end). The time per byte should stay flat as the
// files grow.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "quavex/decoder.hpp"
#include "support/stream_builder.h"

namespace {

using namespace quavex;

// Puts the bytes in a file for the decoder to open by path and removes it at the end of the scope.
// The object's address is part of the name, which keeps apart the files of objects alive at the
// same time in this process.
class ScratchFile {
public:
    explicit ScratchFile(const std::vector<uint8_t>& bytes)
        : path_(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/quavex-bench-" +
                std::to_string(reinterpret_cast<uintptr_t>(this)) + ".qvx") {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The header claims frameCount frames while three silent ones follow, whatever the claim; only a
// count of 3 is true.
std::vector<uint8_t> shortStream(uint32_t frameCount) {
    test::Version7Header header;
    header.frameCount = frameCount;
    BitWriter w = test::version7Header(header);
    for (int i = 0; i < 3; ++i) test::appendFrame(w, test::silentVersion7Frame(31));
    return w.bytes();
}

// Counts the whole file once per iteration, so the report shows bytes per second; a cost that
// grows with size shows as a falling rate.
void setBytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * static_cast<int64_t>(state.iterations()));
}

// The argument is a number of tags and not a size, so the rate is taken from the finished file's
// length. The valid stream behind the tags can be reached only by passing all of them.
void openManyTags(benchmark::State& state) {
    std::vector<uint8_t> file;
    for (int64_t i = 0; i < state.range(0); ++i) {
        const std::vector<uint8_t> tag = test::id3v2Tag(0);
        file.insert(file.end(), tag.begin(), tag.end());
    }
    const std::vector<uint8_t> stream = shortStream(3);
    file.insert(file.end(), stream.begin(), stream.end());
    const ScratchFile scratch(file);
    Decoder decoder;
    for (auto _ : state) benchmark::DoNotOptimize(decoder.open(scratch.path()));
    setBytes(state, file.size());
}

// Opening happens before the loop, so the timing covers the seek and the read after it. The
// target, INT32_MAX milliseconds, is nearly 25 days in, far beyond what the three frames and the
// zeros behind them can hold.
void seekPastOverclaimedEnd(benchmark::State& state) {
    std::vector<uint8_t> file = shortStream(0x7FFFFFFF);
    file.resize(static_cast<size_t>(state.range(0)), 0);
    const ScratchFile scratch(file);
    Decoder decoder;
    decoder.open(scratch.path());
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoder.seek(INT32_MAX));
        benchmark::DoNotOptimize(decoder.next().size());
    }
    setBytes(state, file.size());
}

// The filler starts from a fixed value, so runs see the same bytes; the top byte of each state is
// taken because the low bits repeat soonest. Each iteration goes back to the start and reads until
// next() returns nothing.
void decodeGarbage(benchmark::State& state) {
    std::vector<uint8_t> file = shortStream(0xFFFFFFFF);
    uint32_t x = 1;
    while (file.size() < static_cast<size_t>(state.range(0))) {
        x = x * 1664525u + 1013904223u;
        file.push_back(static_cast<uint8_t>(x >> 24));
    }
    const ScratchFile scratch(file);
    Decoder decoder;
    decoder.open(scratch.path());
    for (auto _ : state) {
        decoder.seek(0);
        size_t frames = 0;
        while (!decoder.next().empty()) ++frames;
        benchmark::DoNotOptimize(frames);
    }
    setBytes(state, file.size());
}

// The ranges give 1000, 10000 and 100000 tags.
BENCHMARK(openManyTags)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
// Sizes of 1024, 4096, 65536 and 1048576 bytes: the lower bound, the powers of 16 between, and the
// upper bound.
BENCHMARK(seekPastOverclaimedEnd)->RangeMultiplier(16)->Range(1024, 1 << 20)->Unit(benchmark::kMicrosecond);
// Sizes of 1024, 4096, 32768, 262144 and 524288 bytes; the last step is a doubling, since the
// upper bound is not a power of 8.
BENCHMARK(decodeGarbage)->RangeMultiplier(8)->Range(1024, 1 << 19)->Unit(benchmark::kMillisecond);

}  // namespace
