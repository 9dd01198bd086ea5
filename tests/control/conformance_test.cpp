// Runs the playback part of every conformance script (open, reads, seeks,
// close) through the C++ API and compares each read's pair count and CRC,
// and all delivered PCM, with the expected results.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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

ScriptRun runScript(const std::string& stream, const std::vector<std::string>& calls, const FrameKernels& kernels) {
    ScriptRun run;
    Decoder decoder;
    test::useKernels(decoder, kernels);
    auto deliver = [&](std::span<const int16_t> pcm) {
        run.results.push_back(readResult(pcm));
        const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
        run.pcm.insert(run.pcm.end(), bytes, bytes + pcm.size() * 2);
    };
    for (const std::string& call : calls) {
        if (call == "open") {
            const bool ok = decoder.open(stream) == OpenError::none;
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

// With every set of kernels the processor runs.
TEST_P(ConformanceScript, EveryReadAndSeekMatches) {
    const std::string base = test::conformancePath(GetParam());
    std::string stream = base;
    if (stream.size() > 5 && stream.ends_with(".seek")) stream.resize(stream.size() - 5);
    const std::vector<std::string> expected = playbackResults(lines(base + ".expect"));
    const std::vector<uint8_t> expectedPcm = test::readFile(base + ".pcm");
    for (const FrameKernels& kernels : kernelChoices()) {
        const ScriptRun run = runScript(stream + ".qvx", lines(base + ".calls"), kernels);
        ASSERT_EQ(run.results.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(run.results[i], expected[i]) << "result " << i << ", " << kernels.name << " kernels";
        EXPECT_TRUE(run.pcm == expectedPcm) << "PCM differs, " << kernels.name << " kernels";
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
