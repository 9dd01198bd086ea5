// Runs the playback part of every conformance script (open, reads, seeks,
// close) through the C++ API and compares each read's pair count and CRC,
// and all delivered PCM, with the expected results: with the stream opened
// as a file, as bytes in memory and through a caller's source.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "quavex/decoder.hpp"
#include "control/frame_kernels.h"
#include "support/crc32.h"
#include "support/state.h"
#include "support/test_files.h"

namespace quavex {
namespace {

std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A caller's source of its own making: buffered stdio, read and positioned
// as the caller's code would, unlike the decoder's unbuffered file reads.
class StdioSource final : public ByteSource {
public:
    explicit StdioSource(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}
    ~StdioSource() override {
        if (file_ != nullptr) std::fclose(file_);
    }
    size_t read(void* buffer, size_t size) override { return std::fread(buffer, 1, size, file_); }
    bool seek(uint64_t offset) override { return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0; }
    uint64_t size() override {
        std::fseek(file_, 0, SEEK_END);
        const long length = std::ftell(file_);
        std::fseek(file_, 0, SEEK_SET);
        return static_cast<uint64_t>(length);
    }

private:
    std::FILE* file_;
};

enum class Opener { path, memory, callerSource };

const char* nameOf(Opener opener) {
    switch (opener) {
        case Opener::path: return "file";
        case Opener::memory: return "memory";
        case Opener::callerSource: return "caller's source";
    }
    return "?";
}

OpenError openAs(Decoder& decoder, Opener opener, const std::string& path, const std::vector<uint8_t>& bytes) {
    switch (opener) {
        case Opener::path: return decoder.open(path);
        case Opener::memory: return decoder.open(std::span<const uint8_t>(bytes));
        case Opener::callerSource: return decoder.open(std::make_unique<StdioSource>(path));
    }
    return OpenError::cannotOpenFile;
}

std::string readResult(std::span<const int16_t> pcm) {
    char text[96];
    const size_t pairs = pcm.size() / 2;
    if (pairs == 0) return "read 100 0 untouched untouched untouched 00000000 tail=ok";
    std::snprintf(text, sizeof text, "read 0 %zu 44100 16 2 %08x tail=ok", pairs,
                  test::crc32(pcm.data(), pcm.size() * 2));
    return text;
}

// The results of the playback calls, in the expected file's notation.
struct ScriptRun {
    std::vector<std::string> results;
    std::vector<uint8_t> pcm;
};

ScriptRun runScript(const std::string& stream, Opener opener, const std::vector<std::string>& calls,
                    const FrameKernels& kernels) {
    ScriptRun run;
    const std::vector<uint8_t> bytes = test::readFile(stream);
    Decoder decoder;
    test::useKernels(decoder, kernels);
    auto deliver = [&](std::span<const int16_t> pcm) {
        run.results.push_back(readResult(pcm));
        const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
        run.pcm.insert(run.pcm.end(), bytes, bytes + pcm.size() * 2);
    };
    for (const std::string& call : calls) {
        if (call == "open") {
            const bool ok = openAs(decoder, opener, stream, bytes) == OpenError::none;
            run.results.push_back(ok ? "open 0 " + std::to_string(decoder.durationMs()) : "open 9 untouched");
        } else if (call.rfind("read:", 0) == 0) {
            for (int n = std::stoi(call.substr(5)); n > 0; --n) deliver(decoder.next());
        } else if (call == "readall") {
            for (;;) {
                const auto pcm = decoder.next();
                deliver(pcm);
                if (pcm.empty()) break;
            }
            deliver(decoder.next());
        } else if (call.rfind("seek:", 0) == 0) {
            decoder.seek(std::stoi(call.substr(5)));
            run.results.push_back("seek " + call.substr(5) + " 0");
        }
    }
    return run;
}

// Expected results of the same calls (the plug-in's other calls left out).
std::vector<std::string> playbackResults(const std::vector<std::string>& expect) {
    std::vector<std::string> out;
    for (const std::string& line : expect) {
        if (line.rfind("open ", 0) == 0 || line.rfind("read ", 0) == 0 || line.rfind("seek ", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

class ConformanceScript : public testing::TestWithParam<std::string> {};

// With every set of kernels the processor runs; from each kind of source.
TEST_P(ConformanceScript, EveryReadAndSeekMatches) {
    const std::string base = test::conformancePath(GetParam());
    std::string stream = base;
    if (stream.size() > 5 && stream.ends_with(".seek")) stream.resize(stream.size() - 5);
    const std::vector<std::string> expected = playbackResults(lines(base + ".expect"));
    const std::vector<uint8_t> expectedPcm = test::readFile(base + ".pcm");
    for (const FrameKernels& kernels : kernelChoices()) {
        for (Opener opener : {Opener::path, Opener::memory, Opener::callerSource}) {
            const std::string how = std::string(", ") + nameOf(opener) + ", " + kernels.name + " kernels";
            const ScriptRun run = runScript(stream + ".qvx", opener, lines(base + ".calls"), kernels);
            ASSERT_EQ(run.results.size(), expected.size()) << how;
            for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(run.results[i], expected[i]) << "result " << i << how;
            EXPECT_TRUE(run.pcm == expectedPcm) << "PCM differs" << how;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ConformanceScript, testing::ValuesIn(test::conformanceNames(".calls")), [](const auto& info) {
    std::string name = info.param;
    for (char& c : name) {
        if (c == '.') c = '_';
    }
    return name;
});

}  // namespace
}  // namespace quavex
