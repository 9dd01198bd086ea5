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
#include "encoder/damage.h"
#include "encoder/encoder.h"
#include "encoder/signal_generator.h"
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
using encoder::EncodedStream;
using encoder::EncoderOptions;

EncodedStream encodeSignal(const std::string& signal, double seconds, const EncoderOptions& options) {
    return encoder::encode(encoder::generateSignal({.name = signal, .seconds = seconds, .seed = 7}), options);
}

// Writes a 20-bit value at a stream bit position.
void writeBits20(std::vector<uint8_t>& file, const EncodedStream& stream, uint64_t position, uint32_t value) {
    for (int i = 0; i < 20; ++i) {
        const uint64_t p = position + static_cast<uint64_t>(i);
        uint8_t& byte = file[stream.byteOfBit(p)];
        const uint8_t mask = EncodedStream::maskOfBit(p);
        byte = static_cast<uint8_t>((value >> (19 - i)) & 1 ? byte | mask : byte & ~mask);
    }
}

struct DamagedCase {
    const char* what;
    std::vector<uint8_t> file;
};

std::vector<DamagedCase> damagedCases(const EncodedStream& stream) {
    namespace damage = encoder::damage;
    const auto blocks = static_cast<uint32_t>(stream.blocks.size());
    std::vector<DamagedCase> cases;
    cases.push_back({"intact", stream.file});

    // Damaged frames here and there, some in a row, across run boundaries.
    std::vector<uint8_t> flipped = stream.file;
    for (uint32_t f = 5; f < stream.frames.size(); f += 37) {
        for (uint32_t g = f; g < f + 1 + f % 4 && g < stream.frames.size(); ++g) {
            damage::flipRandomFrameBits(flipped, stream, g, 1 + static_cast<int>(g % 3), g);
        }
    }
    cases.push_back({"flipped bits", std::move(flipped)});

    // Damaged frames in a row with their lengths intact: 100 are silence,
    // the 101st ends the stream, and the next call goes on after it.
    std::vector<uint8_t> inARow = stream.file;
    const auto frames = static_cast<uint32_t>(stream.frames.size());
    for (uint32_t f = frames / 5; f < frames / 5 + 100 && f < frames; ++f) damage::flipFrameBit(inARow, stream, f, 0);
    for (uint32_t f = frames / 2; f < frames / 2 + 103 && f < frames; ++f) damage::flipFrameBit(inARow, stream, f, 0);
    cases.push_back({"damaged frames in a row", std::move(inARow)});

    // A length one bit too long: the chain is lost for good, and the stream
    // ends after the 101st damaged frame in a row; what follows is decoded
    // from wherever the reader stands.
    std::vector<uint8_t> lost = stream.file;
    damage::corruptJumpInformation(lost, stream, blocks / 3);
    cases.push_back({"chain lost", std::move(lost)});

    // A length that takes the reader to the last bits of a half of the ring,
    // where a jump information of almost 2^20 bits sends it back into the
    // same half, before that half is refilled: it reads words from 2^21 bits
    // earlier.
    constexpr uint64_t kHalfBits = uint64_t{1} << 20;
    for (uint32_t b = 1; b < blocks; ++b) {
        const uint64_t jump = stream.blocks[b].jumpBit;
        const uint64_t target = (jump / kHalfBits + 1) * kHalfBits - 10;
        if (jump + 20 > target || target + 2 * kHalfBits >= stream.streamBytes * 8) continue;
        std::vector<uint8_t> back = stream.file;
        writeBits20(back, stream, jump, static_cast<uint32_t>(target - jump - 20));
        writeBits20(back, stream, target, static_cast<uint32_t>(kHalfBits - 5));
        cases.push_back({"back into the same half", std::move(back)});
        break;
    }

    // A cut frame at the end, after a damaged one: it reads what the ring
    // holds past the end of the file.
    std::vector<uint8_t> cut = stream.file;
    damage::flipFrameBit(cut, stream, static_cast<uint32_t>(stream.frames.size() - 3), 40);
    damage::truncateInFrame(cut, stream, static_cast<uint32_t>(stream.frames.size() - 2));
    cases.push_back({"cut at the end", std::move(cut)});

    // The damage recovery searches past: bytes changed all over, a run of
    // zeros, a region removed and one inserted, each moving the chain.
    const uint64_t size = stream.streamBytes;
    std::vector<uint8_t> scattered = stream.file;
    damage::changeRandomBytes(scattered, stream, 20, 11);
    cases.push_back({"20 bytes changed", std::move(scattered)});
    std::vector<uint8_t> zeros = stream.file;
    damage::zeroBytes(zeros, stream, size / 3, 4096);
    cases.push_back({"4 KiB of zeros", std::move(zeros)});
    std::vector<uint8_t> removed = stream.file;
    damage::removeBytes(removed, stream, size / 2, 10000);
    cases.push_back({"a region removed", std::move(removed)});
    std::vector<uint8_t> inserted = stream.file;
    damage::insertBytes(inserted, stream, size * 2 / 3, 7000, 5);
    cases.push_back({"a region inserted", std::move(inserted)});
    return cases;
}

// Each stream with every case, in the defined behaviour and in recovery
// mode (where the consumer hands a damaged frame to the driver's search and
// the workers go on from where it leads). Long enough for many runs of
// frames and several ring refills; one test per stream and mode, so that
// CTest runs them side by side.
struct StreamCase {
    const char* name;
    const char* signal;
    double seconds;
    EncoderOptions options;
};

std::vector<StreamCase> streamCases() {
    EncoderOptions chords;
    chords.quality = 8;
    EncoderOptions intensity;
    intensity.intensityStereo = true;
    intensity.quality = 4;
    // Several frames to a jump information: the block is the unit of the walk.
    EncoderOptions blocksOf5;
    blocksOf5.version = 6;
    blocksOf5.framesPerBlock = 5;
    blocksOf5.quality = 8;
    EncoderOptions blocksOf63;
    blocksOf63.version = 4;
    blocksOf63.framesPerBlock = 63;
    blocksOf63.headerBitrate = 192;
    blocksOf63.midSide = encoder::MidSide::all;
    return {{"Version7Chords", "chords", 40.0, chords},
            {"Version7Intensity", "noise", 25.0, intensity},
            {"Version6BlocksOf5", "pink", 30.0, blocksOf5},
            {"Version4BlocksOf63", "transients", 20.0, blocksOf63}};
}

class DamagedStreams : public testing::TestWithParam<std::tuple<size_t, bool>> {};

TEST_P(DamagedStreams, AsTheSerialDecoder) {
    const auto [index, recover] = GetParam();
    const StreamCase stream = streamCases()[index];
    const EncodedStream encoded = encodeSignal(stream.signal, stream.seconds, stream.options);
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
