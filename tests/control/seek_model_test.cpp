// The seek hops through large reads and starts from the index of jump
// positions, but what it leaves must be what hopping from the stream's start,
// two words at a time, leaves: the same frame reached, the same ring (words
// past the end of the file included, which damaged frames may read), reader
// and frame fields. The two-word seek is kept here as the reference and both
// run side by side through random reads and seeks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "control/decoder_access.h"
#include "control/frame_driver.h"
#include "control/seek.h"
#include "quavex/decoder.hpp"
#include "stream/bit_reader.h"
#include "stream/open_stream.h"
#include "stream/source_reads.h"
#include "stream/word_ring.h"
#include "support/seek_barrage.h"
#include "support/stream_builder.h"
#include "support/test_files.h"

namespace quavex {
namespace {

constexpr int32_t kParseBack = 33;

void clearCarriedFrameFields(DecoderState& s) {
    std::memset(s.resolution, 0, sizeof s.resolution);
    std::memset(s.msBand, 0, sizeof s.msBand);
    std::memset(s.scfi, 0, sizeof s.scfi);
    std::memset(s.scfDeltaCoded, 0, sizeof s.scfDeltaCoded);
    std::memset(s.scfIndex, 0, sizeof s.scfIndex);
    std::memset(s.scfReference, 0, sizeof s.scfReference);
    std::memset(s.quantSamples, 0, sizeof s.quantSamples);
    std::memset(s.bandSamples, 0, sizeof s.bandSamples);
    s.blockDamaged = 0;
}

void readJumpAt(DecoderState& s, int64_t p) {
    const int64_t offset = s.tagBytes + (p / 32) * 4;
    if (offset < s.fileBytes && seekSource(s, offset)) readWords(s, p / 32, s.wordBuffer, 2);
    s.wordIndex = 0;
    s.currentWord = s.wordBuffer[0];
    s.bitPos = static_cast<int32_t>(p % 32);
    s.frameBits = static_cast<int32_t>(readBits(s, 20));
}

void landAt(DecoderState& s, int64_t p) {
    fillRing(s, p / 32);
    s.wordIndex = 0;
    s.currentWord = s.wordBuffer[0];
    s.bitPos = static_cast<int32_t>(p % 32);
    s.nextJumpBit = p;
}

// The seek as it was: hops of two-word reads from the first jump information.
void referenceSeekToFrame(DecoderState& s, int32_t target) {
    const int32_t t = target >= s.frameCount ? s.frameCount : target;
    const int32_t keptValid = s.frameValid;
    clearCarriedFrameFields(s);
    s.framesDecoded = 0;
    const int64_t perBlock = s.framesPerBlock;
    const FirstFramePosition first = firstFramePosition(s.streamVersion);
    const int64_t firstJumpBit = int64_t{first.wordByte} * 8 + first.bit;
    if (t < perBlock + kParseBack) {
        landAt(s, firstJumpBit);
    } else {
        int64_t frameStart = firstJumpBit + 20;
        readJumpAt(s, firstJumpBit);
        const int64_t hopLimit = int64_t{t} - perBlock - (kParseBack - 1);
        while (int64_t{s.framesDecoded} + perBlock < hopLimit) {
            const int64_t p = frameStart + s.frameBits;
            if (s.tagBytes + (p / 32) * 4 >= s.fileBytes) {
                const int64_t remaining = (hopLimit - perBlock - s.framesDecoded + perBlock - 1) / perBlock;
                s.framesDecoded += static_cast<uint32_t>(remaining * perBlock);
                frameStart = p - s.frameBits;
                break;
            }
            readJumpAt(s, p);
            frameStart = p + 20;
            s.framesDecoded += static_cast<uint32_t>(perBlock);
        }
        landAt(s, frameStart + s.frameBits);
        s.framesDecoded += static_cast<uint32_t>(perBlock);
    }
    while (int64_t{s.framesDecoded} <= int64_t{t} - perBlock) {
        for (int64_t i = 0; i < perBlock; ++i) {
            const int half = s.wordIndex / kHalfWords;
            parseAndJudgeFrame(s);
            s.framesDecoded += 1;
            if (s.frameValid == 0) resynchronise(s);
            refillIfHalfChanged(s, half);
        }
    }
    s.frameValid = keptValid;
    std::memset(s.synthBuffer, 0, sizeof s.synthBuffer);
    std::memset(s.pcmBuffer, 0, sizeof s.pcmBuffer);
}

// Everything a seek leaves that decoding goes on from.
void expectSameAfterSeek(const DecoderState& a, const DecoderState& b, const std::string& where) {
    ASSERT_EQ(a.framesDecoded, b.framesDecoded) << where;
    ASSERT_EQ(std::memcmp(a.wordBuffer, b.wordBuffer, sizeof a.wordBuffer), 0) << where;
    ASSERT_EQ(a.wordIndex, b.wordIndex) << where;
    ASSERT_EQ(a.bitPos, b.bitPos) << where;
    ASSERT_EQ(a.currentWord, b.currentWord) << where;
    ASSERT_EQ(a.wordsLoaded, b.wordsLoaded) << where;
    ASSERT_EQ(a.ringOrigin, b.ringOrigin) << where;
    ASSERT_EQ(a.nextJumpBit, b.nextJumpBit) << where;
    ASSERT_EQ(a.frameBits, b.frameBits) << where;
    ASSERT_EQ(a.frameStartBit, b.frameStartBit) << where;
    ASSERT_EQ(a.bitsRead - a.blockStartBitsRead, b.bitsRead - b.blockStartBitsRead) << where;
    ASSERT_EQ(a.blockDamaged, b.blockDamaged) << where;
    ASSERT_EQ(a.frameValid, b.frameValid) << where;
    ASSERT_EQ(std::memcmp(a.resolution, b.resolution, sizeof a.resolution), 0) << where;
    ASSERT_EQ(std::memcmp(a.msBand, b.msBand, sizeof a.msBand), 0) << where;
    ASSERT_EQ(std::memcmp(a.scfi, b.scfi, sizeof a.scfi), 0) << where;
    ASSERT_EQ(std::memcmp(a.scfDeltaCoded, b.scfDeltaCoded, sizeof a.scfDeltaCoded), 0) << where;
    ASSERT_EQ(std::memcmp(a.scfIndex, b.scfIndex, sizeof a.scfIndex), 0) << where;
    ASSERT_EQ(std::memcmp(a.scfReference, b.scfReference, sizeof a.scfReference), 0) << where;
    ASSERT_EQ(std::memcmp(a.quantSamples, b.quantSamples, sizeof a.quantSamples), 0) << where;
    ASSERT_EQ(std::memcmp(a.bandSamples, b.bandSamples, sizeof a.bandSamples), 0) << where;
    ASSERT_EQ(std::memcmp(a.synthBuffer, b.synthBuffer, sizeof a.synthBuffer), 0) << where;
    ASSERT_EQ(std::memcmp(a.pcmBuffer, b.pcmBuffer, sizeof a.pcmBuffer), 0) << where;
}

// Random reads and seeks (near, far, past the end, before the start, after
// reading to the end); after every seek the reference seek runs on a copy of
// the state as it was and the two states must agree.
void compareSeeks(const std::string& path, uint32_t seed, int steps) {
    Decoder decoder;
    ASSERT_EQ(decoder.open(path), OpenError::none);
    DecoderState& s = stateOf(decoder);
    auto copy = std::make_unique<DecoderState>();
    const int32_t frames = static_cast<int32_t>(decoder.frameCount());
    std::mt19937 random(seed);
    for (int step = 0; step < steps; ++step) {
        const uint32_t choice = random() % 10;
        if (choice < 3) {
            for (uint32_t n = random() % 40; n > 0; --n) decoder.next();
            continue;
        }
        if (choice == 3) {
            while (!decoder.next().empty()) {
            }
        }
        int32_t t = static_cast<int32_t>(random() % static_cast<uint32_t>(frames + 40)) - 3;
        if (choice == 4) t = frames - static_cast<int32_t>(random() % 40);
        std::memcpy(copy.get(), &s, sizeof s);
        referenceSeekToFrame(*copy, t);
        seekToFrame(s, t);
        expectSameAfterSeek(s, *copy, path + ": step " + std::to_string(step) + ", frame " + std::to_string(t));
        if (testing::Test::HasFatalFailure()) return;
    }
}

// A file's bytes with damage in its last kilobytes and, optionally, an
// ID3v1 block behind.
std::vector<uint8_t> damagedNearTheEnd(const std::string& path, uint32_t seed, bool id3v1) {
    std::vector<uint8_t> bytes = test::readFile(path);
    std::mt19937 random(seed);
    for (int i = 0; i < 4; ++i) bytes[bytes.size() - 1 - random() % 3000] ^= static_cast<uint8_t>(1u << (random() % 8));
    if (id3v1) {
        const std::vector<uint8_t> tag = test::id3v1Tag();
        bytes.insert(bytes.end(), tag.begin(), tag.end());
    }
    return bytes;
}

class SeekModel : public testing::TestWithParam<const char*> {};

TEST_P(SeekModel, SeeksLeaveWhatTwoWordHopsLeave) {
    const std::string path = test::conformancePath(GetParam());
    compareSeeks(path, 1, 60);
    for (uint32_t seed : {2u, 3u}) {
        test::TempFile damaged(damagedNearTheEnd(path, seed, seed == 3));
        compareSeeks(damaged.path(), seed, 40);
        const std::vector<uint8_t> whole = test::readFile(path);
        test::TempFile cut(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() * (seed + 5) / 9)));
        compareSeeks(cut.path(), seed, 30);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, SeekModel,
                         testing::Values("s11_v7_large.qvx", "s01_v7_ms.qvx", "s09_v6_blocks.qvx", "s13_v7_flipped_bits.qvx",
                                         "s14_v6_count_excess.qvx", "s15_v7_truncated.qvx", "s17_v5_damage.qvx",
                                         "s10_v7_partial_word.qvx", "s08_v4_raw.qvx"),
                         [](const auto& info) { return std::string(info.param).substr(0, 3); });

// Tiny frames (30 bits with their jump information, some with a few more
// bits): landings fall into every word, the file's last one included, and
// past the data.
TEST(SeekModel, LandingsInTheLastWordsOfTheFile) {
    std::vector<BitWriter> frames;
    for (int i = 0; i < 70; ++i) {
        frames.push_back(test::silentVersion7Frame(1));
        frames.back().write(0, i % 5);  // parsed as invalid, which changes nothing here
    }
    const std::vector<uint8_t> bytes = test::version7Stream(frames, 130);
    for (size_t cut = 0; cut < 12; ++cut) {
        test::TempFile file(std::vector<uint8_t>(bytes.begin(), bytes.end() - static_cast<long>(cut)));
        std::vector<int32_t> targets;
        for (int32_t t = 30; t <= 132; ++t) targets.push_back(t);
        std::shuffle(targets.begin(), targets.end(), std::mt19937(static_cast<uint32_t>(cut)));
        Decoder decoder;
        auto copy = std::make_unique<DecoderState>();
        for (size_t i = 0; i < targets.size(); ++i) {
            // Every other seek right after opening, when the ring holds the
            // stream's first words.
            if (i % 2 == 0) {
                ASSERT_EQ(decoder.open(file.path()), OpenError::none);
            }
            const int32_t t = targets[i];
            std::memcpy(copy.get(), &stateOf(decoder), sizeof(DecoderState));
            referenceSeekToFrame(*copy, t);
            seekToFrame(stateOf(decoder), t);
            expectSameAfterSeek(stateOf(decoder), *copy, "cut " + std::to_string(cut) + ", frame " + std::to_string(t));
            if (HasFatalFailure()) return;
            decoder.next();
        }
    }
}

}  // namespace
}  // namespace quavex
