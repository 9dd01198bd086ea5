// The parallel decoder against the serial one: every call's PCM, validity and
// position the same, byte for byte, on any number of threads. The streams are
// the conformance files and encoder-made streams with the damage that tests
// the driver's rules across runs of frames: frames damaged here and there
// (their fields still feed the next frames), damaged blocks, a damaged length
// that loses the chain until the 101st damaged frame ends the stream, a
// length that sends the reader back into a half of the ring it has not
// refilled, a cut frame at the end, and seeks between the decoding.
#ifndef QUAVEX_NO_PARALLEL
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "quavex/decoder.hpp"
#include "support/test_files.h"

#ifdef QUAVEX_TEST_ENCODER
#include "control/damaged_streams.h"
#endif

namespace quavex {
namespace {

// A script of calls: decode n frames (empty results included), seek to a
// time, seek to a frame.
struct Decode {
    int frames;
};
struct SeekMs {
    int32_t ms;
};
struct SeekFrame {
    uint32_t frame;
};
struct Skip {
    int frames;
};
using Step = std::variant<Decode, SeekMs, SeekFrame, Skip>;

// Everything a caller sees, call by call, as one string of bytes.
template <typename AnyDecoder>
std::vector<int16_t> transcript(AnyDecoder& decoder, const std::vector<Step>& steps) {
    std::vector<int16_t> seen;
    std::vector<int16_t> buffer(kFrameValues);
    const auto note = [&](int64_t value) {
        seen.push_back(static_cast<int16_t>(value));
        seen.push_back(static_cast<int16_t>(value >> 16));
    };
    for (const Step& step : steps) {
        if (const auto* d = std::get_if<Decode>(&step)) {
            for (int i = 0; i < d->frames; ++i) {
                // Every third frame into the caller's buffer.
                const auto pcm = i % 3 == 2 ? decoder.next(std::span<int16_t>(buffer)) : decoder.next();
                note(static_cast<int64_t>(pcm.size()));
                seen.insert(seen.end(), pcm.begin(), pcm.end());
                note(decoder.lastFrameValid() ? 1 : 0);
                note(decoder.framePosition());
                note(static_cast<int64_t>(decoder.endReason()));
            }
        } else if (const auto* k = std::get_if<Skip>(&step)) {
            for (int i = 0; i < k->frames; ++i) {
                note(decoder.skip());
                note(decoder.lastFrameValid() ? 1 : 0);
                note(static_cast<int64_t>(decoder.endReason()));
            }
        } else if (const auto* s = std::get_if<SeekMs>(&step)) {
            note(decoder.seek(s->ms));
            note(decoder.lastFrameValid() ? 1 : 0);
        } else {
            note(decoder.seekToFrame(std::get<SeekFrame>(step).frame));
        }
    }
    return seen;
}

// The whole stream and a few calls past its end (the 101st damaged frame in
// a row ends it only until the next call).
std::vector<Step> wholeStream(const std::string& path) {
    Decoder probe;
    EXPECT_EQ(probe.open(path), OpenError::none);
    return {Decode{static_cast<int>(probe.frameCount()) + 4}};
}

// Decoding broken by seeks: far and near, backwards, to the start, past the
// end, a few frames skipped, then the rest.
std::vector<Step> seeksBetween(const std::string& path) {
    Decoder probe;
    EXPECT_EQ(probe.open(path), OpenError::none);
    const auto frames = static_cast<int>(probe.frameCount());
    const auto ms = static_cast<int32_t>(probe.durationMs());
    return {Decode{frames / 3},        SeekMs{ms / 2},   Decode{70},
            SeekMs{ms / 5},            Decode{3},        SeekFrame{static_cast<uint32_t>(frames * 3 / 4)},
            Decode{frames / 8},        Skip{5},          Decode{frames / 8},
            SeekMs{0},                 Decode{frames / 2},
            SeekMs{ms + 5000},         Decode{2},        SeekFrame{static_cast<uint32_t>(frames / 4)},
            Decode{frames + 2}};
}

void expectSameAsSerial(const std::string& path, const std::vector<Step>& steps, const std::string& what,
                        const DecoderOptions& options = {}) {
    Decoder serial(options);
    ASSERT_EQ(serial.open(path), OpenError::none) << what;
    const std::vector<int16_t> expected = transcript(serial, steps);
    const std::vector<uint8_t> bytes = test::readFile(path);
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        DecoderOptions threaded = options;
        threaded.threads = static_cast<int>(threads);
        Decoder parallel(threaded);
        // Three workers read the stream from memory, the others the file.
        ASSERT_EQ(threads == 3 ? parallel.open(bytes) : parallel.open(path), OpenError::none) << what;
        const std::vector<int16_t> seen = transcript(parallel, steps);
        ASSERT_EQ(seen.size(), expected.size()) << what << ", " << threads << " threads";
        // Not EXPECT_EQ on the vectors: a difference would print megabytes.
        size_t first = 0;
        while (first < seen.size() && seen[first] == expected[first]) ++first;
        EXPECT_EQ(first, seen.size()) << what << ", " << threads << " threads: first difference at value " << first;
    }
}

TEST(ParallelDecoder, EveryConformanceStreamAsTheSerialDecoder) {
    for (const std::string& name : test::conformanceNames(".qvx")) {
        const std::string path = test::conformancePath(name + ".qvx");
        expectSameAsSerial(path, wholeStream(path), name);
        expectSameAsSerial(path, seeksBetween(path), name + " with seeks");
    }
}

TEST(ParallelDecoder, CallsAfterCloseAndOnAFailedOpen) {
    Decoder decoder(DecoderOptions{.threads = 4});
    EXPECT_EQ(decoder.open(test::conformancePath("no_such_file.qvx")), OpenError::cannotOpenFile);
    EXPECT_TRUE(decoder.next().empty());
    ASSERT_EQ(decoder.open(test::conformancePath("s11_v7_large.qvx")), OpenError::none);
    EXPECT_EQ(decoder.next().size(), 671u * 2);
    decoder.close();
    EXPECT_FALSE(decoder.isOpen());
    EXPECT_TRUE(decoder.next().empty());
}

#ifdef QUAVEX_TEST_ENCODER
using test::damagedCases;
using test::DamagedCase;
using test::encodeSignal;
using test::StreamCase;
using test::streamCases;

class DamagedStreams : public testing::TestWithParam<std::tuple<size_t, bool>> {};

TEST_P(DamagedStreams, AsTheSerialDecoder) {
    const auto [index, recover] = GetParam();
    const StreamCase stream = streamCases()[index];
    const encoder::EncodedStream encoded = encodeSignal(stream.signal, stream.seconds, stream.options);
    for (DamagedCase& c : damagedCases(encoded)) {
        test::TempFile file(c.file);
        const std::string name = std::string(stream.name) + ", " + c.what + (recover ? ", recovering" : "");
        const DecoderOptions options{.recover = recover};
        expectSameAsSerial(file.path(), wholeStream(file.path()), name, options);
        expectSameAsSerial(file.path(), seeksBetween(file.path()), name + ", with seeks", options);
    }
}

INSTANTIATE_TEST_SUITE_P(ParallelDecoder, DamagedStreams,
                         testing::Combine(testing::Range(size_t{0}, streamCases().size()), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
                             return std::string(streamCases()[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "Recovering" : "Defined");
                         });
#endif

}  // namespace
}  // namespace quavex
#endif  // the parallel decoder is not built for Windows
