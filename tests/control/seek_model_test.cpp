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
    std::memset(s.frame.quantClass, 0, sizeof s.frame.quantClass);
    std::memset(s.frame.msBand, 0, sizeof s.frame.msBand);
    std::memset(s.frame.scfi, 0, sizeof s.frame.scfi);
    std::memset(s.frame.scfDeltaCoded, 0, sizeof s.frame.scfDeltaCoded);
    std::memset(s.frame.scfIndex, 0, sizeof s.frame.scfIndex);
    std::memset(s.references.scfReference, 0, sizeof s.references.scfReference);
    std::memset(s.frame.quantSamples, 0, sizeof s.frame.quantSamples);
    std::memset(s.signal.bandSamples, 0, sizeof s.signal.bandSamples);
    s.framing.blockDamaged = false;
}

void readJumpAt(DecoderState& s, int64_t p) {
    const int64_t offset = s.input.tagBytes + (p / 32) * 4;
    if (offset < s.input.sourceBytes && seekSource(s, offset)) readWords(s, p / 32, s.ring.words, 2);
    s.reader.wordIndex = 0;
    s.reader.currentWord = s.ring.words[0];
    s.reader.bitPos = static_cast<int32_t>(p % 32);
    s.framing.frameBits = static_cast<int32_t>(readBits(s, 20));
}

void landAt(DecoderState& s, int64_t p) {
    fillRing(s, p / 32);
    s.reader.wordIndex = 0;
    s.reader.currentWord = s.ring.words[0];
    s.reader.bitPos = static_cast<int32_t>(p % 32);
    s.framing.nextJumpStreamBit = p;
}

// The seek as it was: hops of two-word reads from the first jump information.
void referenceSeekToFrame(DecoderState& s, int32_t target) {
    const int32_t t = target >= s.header.frameCount ? s.header.frameCount : target;
    const int32_t keptValid = s.validity.frameValid;
    clearCarriedFrameFields(s);
    s.framing.framesDecoded = 0;
    const int64_t perBlock = s.header.framesPerBlock;
    const FirstFramePosition first = firstFramePosition(s.header.version);
    const int64_t firstJumpBit = int64_t{first.wordByte} * 8 + first.bit;
    if (t < perBlock + kParseBack) {
        landAt(s, firstJumpBit);
    } else {
        int64_t frameStart = firstJumpBit + 20;
        readJumpAt(s, firstJumpBit);
        const int64_t hopLimit = int64_t{t} - perBlock - (kParseBack - 1);
        while (int64_t{s.framing.framesDecoded} + perBlock < hopLimit) {
            const int64_t p = frameStart + s.framing.frameBits;
            if (s.input.tagBytes + (p / 32) * 4 >= s.input.sourceBytes) {
                const int64_t remaining = (hopLimit - perBlock - s.framing.framesDecoded + perBlock - 1) / perBlock;
                s.framing.framesDecoded += static_cast<uint32_t>(remaining * perBlock);
                frameStart = p - s.framing.frameBits;
                break;
            }
            readJumpAt(s, p);
            frameStart = p + 20;
            s.framing.framesDecoded += static_cast<uint32_t>(perBlock);
        }
        landAt(s, frameStart + s.framing.frameBits);
        s.framing.framesDecoded += static_cast<uint32_t>(perBlock);
    }
    while (int64_t{s.framing.framesDecoded} <= int64_t{t} - perBlock) {
        for (int64_t i = 0; i < perBlock; ++i) skipFrameWithoutEnd(s);
    }
    s.validity.frameValid = keptValid;
    std::memset(s.signal.history, 0, sizeof s.signal.history);
    std::memset(s.signal.pcm, 0, sizeof s.signal.pcm);
}

// Everything a seek leaves that decoding goes on from.
void expectSameAfterSeek(const DecoderState& a, const DecoderState& b, const std::string& where) {
    ASSERT_EQ(a.framing.framesDecoded, b.framing.framesDecoded) << where;
    ASSERT_EQ(std::memcmp(a.ring.words, b.ring.words, sizeof a.ring.words), 0) << where;
    ASSERT_EQ(a.reader.wordIndex, b.reader.wordIndex) << where;
    ASSERT_EQ(a.reader.bitPos, b.reader.bitPos) << where;
    ASSERT_EQ(a.reader.currentWord, b.reader.currentWord) << where;
    ASSERT_EQ(a.ring.wordsLoaded, b.ring.wordsLoaded) << where;
    ASSERT_EQ(a.ring.originWord, b.ring.originWord) << where;
    ASSERT_EQ(a.framing.nextJumpStreamBit, b.framing.nextJumpStreamBit) << where;
    ASSERT_EQ(a.framing.frameBits, b.framing.frameBits) << where;
    ASSERT_EQ(a.framing.frameStartRingBit, b.framing.frameStartRingBit) << where;
    ASSERT_EQ(a.reader.bitsRead - a.framing.blockStartBitsRead, b.reader.bitsRead - b.framing.blockStartBitsRead) << where;
    ASSERT_EQ(a.framing.blockDamaged, b.framing.blockDamaged) << where;
    ASSERT_EQ(a.validity.frameValid, b.validity.frameValid) << where;
    ASSERT_EQ(std::memcmp(a.frame.quantClass, b.frame.quantClass, sizeof a.frame.quantClass), 0) << where;
    ASSERT_EQ(std::memcmp(a.frame.msBand, b.frame.msBand, sizeof a.frame.msBand), 0) << where;
    ASSERT_EQ(std::memcmp(a.frame.scfi, b.frame.scfi, sizeof a.frame.scfi), 0) << where;
    ASSERT_EQ(std::memcmp(a.frame.scfDeltaCoded, b.frame.scfDeltaCoded, sizeof a.frame.scfDeltaCoded), 0) << where;
    ASSERT_EQ(std::memcmp(a.frame.scfIndex, b.frame.scfIndex, sizeof a.frame.scfIndex), 0) << where;
    ASSERT_EQ(std::memcmp(a.references.scfReference, b.references.scfReference, sizeof a.references.scfReference), 0) << where;
    ASSERT_EQ(std::memcmp(a.frame.quantSamples, b.frame.quantSamples, sizeof a.frame.quantSamples), 0) << where;
    ASSERT_EQ(std::memcmp(a.signal.bandSamples, b.signal.bandSamples, sizeof a.signal.bandSamples), 0) << where;
    ASSERT_EQ(std::memcmp(a.signal.history, b.signal.history, sizeof a.signal.history), 0) << where;
    ASSERT_EQ(std::memcmp(a.signal.pcm, b.signal.pcm, sizeof a.signal.pcm), 0) << where;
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
