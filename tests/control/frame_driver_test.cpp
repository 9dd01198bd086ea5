#include "control/frame_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "control/decoder_access.h"
#include "quavex/decoder.hpp"
#include "support/stream_builder.h"
#include "syntax/pre7_codes.h"
#include "support/test_files.h"

namespace quavex {
namespace {

struct Delivery {
    size_t pairs;
    bool valid;
    bool silent;
};

// Every call's result until the decoder reports the end (at most `limit` calls).
std::vector<Delivery> decodeAll(const std::vector<uint8_t>& file, size_t limit = 10000) {
    test::TempFile temp(file);
    Decoder decoder;
    EXPECT_EQ(decoder.open(temp.path()), OpenError::none);
    std::vector<Delivery> out;
    while (out.size() < limit) {
        const auto pcm = decoder.next();
        if (pcm.empty()) break;
        const bool silent = std::all_of(pcm.begin(), pcm.end(), [](int16_t v) { return v == 0; });
        out.push_back({pcm.size() / 2, decoder.lastFrameValid(), silent});
    }
    EXPECT_TRUE(decoder.next().empty()) << "the end is final";
    return out;
}

std::vector<BitWriter> toneFrames(int n) {
    std::vector<BitWriter> frames;
    for (int i = 0; i < n; ++i) frames.push_back(test::toneVersion7Frame(10 + i % 5, true, i));
    return frames;
}

// A frame whose jump information claims one bit more than the frame has.
BitWriter withExtraBit(const BitWriter& frame) {
    BitWriter w = frame;
    w.write(0, 1);
    return w;
}

size_t totalPairs(const std::vector<Delivery>& calls) {
    size_t n = 0;
    for (const Delivery& d : calls) n += d.pairs;
    return n;
}

TEST(FrameDriver, FirstFrameDropsTheFilterStartUp) {
    for (auto [frames, pairs] : {std::pair{1, 671}, {2, 1823}, {3, 2975}}) {
        const auto calls = decodeAll(test::version7Stream(toneFrames(frames), frames));
        ASSERT_EQ(calls.size(), static_cast<size_t>(frames));
        EXPECT_EQ(calls[0].pairs, 671u);
        EXPECT_EQ(totalPairs(calls), static_cast<size_t>(pairs));
        for (const Delivery& d : calls) EXPECT_TRUE(d.valid);
    }
}

TEST(FrameDriver, DamagedFramesBecomeSilenceAndDecodingResumes) {
    auto frames = toneFrames(6);
    frames[0] = withExtraBit(frames[0]);  // even the first frame is a full frame of silence
    frames[3] = withExtraBit(frames[3]);
    frames[5] = withExtraBit(frames[5]);  // the last one
    const auto calls = decodeAll(test::version7Stream(frames, 6));
    ASSERT_EQ(calls.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const bool damaged = i == 0 || i == 3 || i == 5;
        EXPECT_EQ(calls[i].valid, !damaged) << i;
        EXPECT_EQ(calls[i].silent, damaged) << i;
        EXPECT_EQ(calls[i].pairs, damaged || i > 0 ? 1152u : 671u) << i;
    }
}

TEST(FrameDriver, MoreThanOneHundredBadFramesInARowEndTheStream) {
    std::vector<BitWriter> frames;
    for (int i = 0; i < 120; ++i) frames.push_back(withExtraBit(test::toneVersion7Frame(10, true, i)));
    const auto calls = decodeAll(test::version7Stream(frames, 120), 101);
    ASSERT_EQ(calls.size(), 100u);
    for (const Delivery& d : calls) EXPECT_TRUE(d.silent && !d.valid);
}

TEST(FrameDriver, AStreamEndsWhereItsDataEnds) {
    // Three frames that fill exactly ten words; the header claims 1000.
    std::vector<BitWriter> frames(3, test::silentVersion7Frame(6));
    BitWriter stream = test::version7Header({.frameCount = 1000, .band = 6});
    for (const BitWriter& f : frames) test::appendFrame(stream, f);
    ASSERT_EQ(stream.bitCount(), 320u);
    auto calls = decodeAll(stream.bytes());
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(totalPairs(calls), 2975u);

    // Cut just after the third frame's jump information: that frame is
    // silence, then the end.
    const auto tones = toneFrames(3);
    const uint64_t thirdFrameStart = 200 + 20 + tones[0].bitCount() + 20 + tones[1].bitCount() + 20;
    auto cut = test::version7Stream(tones, 3);
    cut.resize(thirdFrameStart / 8 + 1);
    calls = decodeAll(cut);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FALSE(calls[2].valid);
}

// A version 6 stream of tone frames at 200 kbit/s (raw resolution codes),
// header band 1, with one jump information per `perBlock` frames. The blocks
// listed in `damagedBlocks` claim one bit too many.
// With overrunFrame, that frame's class is written as 17, so that its parse
// runs far past its block.
std::vector<uint8_t> blockStream(int frameCount, int perBlock, std::vector<int> damagedBlocks,
                                 int overrunFrame = -1) {
    BitWriter stream = test::pre7Header({.bitrate = 200, .version = 6, .band = 1,
                                         .framesPerBlock = static_cast<uint32_t>(perBlock),
                                         .frameCountField = static_cast<uint32_t>(frameCount)});
    for (int first = 0; first < frameCount; first += perBlock) {
        BitWriter block;
        for (int i = first; i < std::min(frameCount, first + perBlock); ++i) {
            block.write(i == overrunFrame ? 15 : 1, 4);  // band 0: left class 1, right class 0
            block.write(0, 4);
            block.write(0, 4);  // band 1: silent
            block.write(0, 4);
            block.write(7, 6);  // SCFI 3, delta-coded
            test::writeSymbol(block, pre7ScfDeltaWords, 6 + (i == 0 ? 6 : 0));
            for (int k = 0; k < 36; ++k) test::writeSymbol(block, pre7SampleWords[1], (k + i) % 3);
        }
        if (std::find(damagedBlocks.begin(), damagedBlocks.end(), first / perBlock) != damagedBlocks.end()) {
            block.write(0, 1);
        }
        test::appendFrame(stream, block);
    }
    return stream.bytes();
}

TEST(FrameDriver, BlocksOfFramesAreJudgedAsAWhole) {
    const auto intact = decodeAll(blockStream(10, 4, {}));
    ASSERT_EQ(intact.size(), 10u);
    for (const Delivery& d : intact) EXPECT_TRUE(d.valid && !d.silent);

    // Block 1 (frames 4-7) ends one bit short of its jump information: its
    // frames before the last are accepted, its last is silence. The stream
    // keeps its length.
    const auto damaged = decodeAll(blockStream(10, 4, {1}));
    ASSERT_EQ(damaged.size(), 10u);
    EXPECT_EQ(totalPairs(damaged), totalPairs(intact));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(damaged[i].valid, i != 7) << i;

    // Frame 5 runs past its block: it and the rest of the block are silence,
    // the next block decodes again.
    const auto overrun = decodeAll(blockStream(10, 4, {}, 5));
    ASSERT_EQ(overrun.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const bool lost = i >= 5 && i <= 7;
        EXPECT_EQ(overrun[i].valid, !lost) << i;
        EXPECT_EQ(overrun[i].silent, lost) << i;
    }
}

// Where the frame is made: straight in an aligned buffer of the caller's,
// in the state and copied for a misaligned one (as a host's may be). Both
// give the same bytes on streams with a first frame, damage, blocks and a
// cut end; a call that delivers nothing writes nothing, and a caller's
// buffer smaller than a frame gets nothing.
TEST(FrameDriver, TheFrameIsTheSameWhereverItIsMade) {
    std::vector<std::vector<uint8_t>> streams;
    for (const char* name : {"s13_v7_flipped_bits.qvx", "s09_v6_blocks.qvx", "s15_v7_truncated.qvx", "s17_v5_damage.qvx"}) {
        streams.push_back(test::readFile(test::conformancePath(name)));
    }
    std::vector<BitWriter> bad;
    for (int i = 0; i < 120; ++i) bad.push_back(withExtraBit(test::toneVersion7Frame(10, true, i)));
    streams.push_back(test::version7Stream(bad, 120));  // ends after 100 frames of silence

    for (const auto& stream : streams) {
        Decoder aligned;
        Decoder misaligned;
        ASSERT_EQ(aligned.open(std::span<const uint8_t>(stream)), OpenError::none);
        ASSERT_EQ(misaligned.open(std::span<const uint8_t>(stream)), OpenError::none);
        std::vector<int16_t> frame(kFrameValues);
        std::vector<uint8_t> odd(kFrameBytes + 1);
        size_t frames = 0;
        for (;;) {
            std::fill(frame.begin(), frame.end(), int16_t{0x5A5A});
            std::fill(odd.begin(), odd.end(), uint8_t{0xA5});
            const auto direct = aligned.next(frame);
            // The state behind a decoder, for the driver's byte interface.
            const int32_t bytes = decodeNext(stateOf(misaligned), odd.data() + 1);
            ASSERT_EQ(direct.size() * 2, static_cast<size_t>(bytes)) << "frame " << frames;
            // (At the end the span is empty and may hold no pointer at all.)
            if (bytes > 0) {
                ASSERT_EQ(std::memcmp(direct.data(), odd.data() + 1, bytes), 0) << "frame " << frames;
            }
            EXPECT_TRUE(std::all_of(odd.begin() + 1 + bytes, odd.end(), [](uint8_t b) { return b == 0xA5; }));
            EXPECT_TRUE(std::all_of(frame.begin() + static_cast<ptrdiff_t>(direct.size()), frame.end(),
                                    [](int16_t v) { return v == 0x5A5A; }));
            if (bytes == 0) break;
            ++frames;
        }
        EXPECT_GT(frames, 10u);
    }

    Decoder decoder;
    ASSERT_EQ(decoder.open(test::conformancePath("s01_v7_ms.qvx")), OpenError::none);
    std::vector<int16_t> small(kFrameValues - 1);
    EXPECT_TRUE(decoder.next(small).empty());
    EXPECT_EQ(decoder.framePosition(), 0u);
    EXPECT_EQ(decoder.next().size(), 2u * 671);
}

// In version 7 a frame is parsed ahead with the one before it; a change to the
// state in between (here what a seek's fresh start clears) must make the next
// frame parse afresh, exactly as a state that never parsed ahead does.
TEST(FrameDriver, AFrameParsedAheadServesOnlyTheStateThatParsedIt) {
    struct Change {
        const char* name;
        void (*apply)(DecoderState&);
    };
    const Change changes[] = {
        {"nothing", [](DecoderState&) {}},
        {"references cleared", [](DecoderState& s) { s.references = {}; }},
        {"fields cleared", [](DecoderState& s) { s.frame = {}; }},
    };
    for (const Change& change : changes) {
        Decoder ahead;
        Decoder afresh;
        ASSERT_EQ(ahead.open(test::conformancePath("s01_v7_ms.qvx")), OpenError::none);
        ASSERT_EQ(afresh.open(test::conformancePath("s01_v7_ms.qvx")), OpenError::none);
        std::vector<uint8_t> a(kFrameBytes);
        std::vector<uint8_t> b(kFrameBytes);
        for (int f = 0; f < 5; ++f) {
            ASSERT_GT(decodeNext(stateOf(ahead), a.data()), 0);
            ASSERT_GT(decodeNext(stateOf(afresh), b.data()), 0);
        }
        ASSERT_TRUE(stateOf(ahead).ahead.held) << "the stream's next frame is parsed ahead";
        change.apply(stateOf(ahead));
        change.apply(stateOf(afresh));
        stateOf(afresh).ahead.held = false;
        for (int f = 5; f < 12; ++f) {
            const int32_t bytes = decodeNext(stateOf(ahead), a.data());
            ASSERT_EQ(bytes, decodeNext(stateOf(afresh), b.data())) << change.name << ", frame " << f;
            ASSERT_EQ(std::memcmp(a.data(), b.data(), static_cast<size_t>(bytes)), 0) << change.name << ", frame " << f;
            ASSERT_EQ(std::memcmp(&stateOf(ahead).frame, &stateOf(afresh).frame, sizeof(FrameFields)), 0) << change.name << ", frame " << f;
            ASSERT_EQ(std::memcmp(&stateOf(ahead).references, &stateOf(afresh).references, sizeof(CarriedReferences)), 0)
                << change.name << ", frame " << f;
        }
    }
}

}  // namespace
}  // namespace quavex
