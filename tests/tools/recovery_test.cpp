// Recovery mode on damaged copies of encoder streams: what is decoded
// against the clean decoding, frame by frame, and what the defined
// behaviour (recovery off) makes of the same copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "control/decoder_access.h"
#include "control/resync_search.h"
#include "encoder/damage.h"
#include "encoder/encoder.h"
#include "quavex/decoder.hpp"
#include "support/test_files.h"
#include "tools/round_trip.h"

namespace quavex::test {
namespace {

namespace damage = encoder::damage;

struct Frames {
    std::vector<std::vector<int16_t>> pcm;
    std::vector<bool> valid;
};

Frames decodeFrames(const std::vector<uint8_t>& file, bool recover) {
    TempFile temp(file);
    Decoder decoder(DecoderOptions{.recover = recover});
    Frames out;
    if (decoder.open(temp.path()) != OpenError::none) return out;
    for (std::span<const int16_t> pcm = decoder.next(); !pcm.empty(); pcm = decoder.next()) {
        out.pcm.emplace_back(pcm.begin(), pcm.end());
        out.valid.push_back(decoder.lastFrameValid());
    }
    return out;
}

// The first frame in which two decodings differ (in samples or validity),
// or "none"; a length that differs counts at the shorter one's end.
std::string firstDifference(const Frames& a, const Frames& b) {
    const size_t n = std::min(a.pcm.size(), b.pcm.size());
    for (size_t i = 0; i < n; ++i) {
        if (a.pcm[i] != b.pcm[i] || a.valid[i] != b.valid[i]) return "frame " + std::to_string(i);
    }
    if (a.pcm.size() != b.pcm.size()) {
        return "lengths " + std::to_string(a.pcm.size()) + " and " + std::to_string(b.pcm.size());
    }
    return "none";
}

bool silent(const std::vector<int16_t>& pcm) {
    return std::all_of(pcm.begin(), pcm.end(), [](int16_t v) { return v == 0; });
}

// Raw scale factors: a frame's indices do not lean on earlier frames, so
// that every intact frame but the one just after a damaged one (whose
// synthesis history holds the damage) decodes as in the clean stream.
encoder::EncoderOptions fixtureOptions(int version, int framesPerBlock) {
    encoder::EncoderOptions options;
    options.version = version;
    options.framesPerBlock = framesPerBlock;
    options.scaleFactors = encoder::ScaleFactorCoding::raw;
    return options;
}

// Frames of one length throughout (one class and one SCFI for every band,
// raw scale factors): the frames lost bits held are then known exactly.
encoder::EncoderOptions constantLengthOptions(int version, int framesPerBlock) {
    encoder::EncoderOptions options = fixtureOptions(version, framesPerBlock);
    options.forcedClass = 10;
    options.forcedScfi = 0;
    options.midSide = encoder::MidSide::off;
    options.headerBitrate = version < 7 ? 192 : 0;  // raw resolution fields
    return options;
}

const encoder::EncodedStream& fixture(int version, int framesPerBlock, bool constantLength = false) {
    using Key = std::tuple<int, int, bool>;
    static std::vector<std::pair<Key, encoder::EncodedStream>> made;
    const Key key{version, framesPerBlock, constantLength};
    for (const auto& [k, stream] : made) {
        if (k == key) return stream;
    }
    const encoder::EncoderOptions options =
        constantLength ? constantLengthOptions(version, framesPerBlock) : fixtureOptions(version, framesPerBlock);
    made.emplace_back(key, encoder::encode(signal("chords", 12.0, 3, 0.5), options));
    return made.back().second;
}

struct InPlaceDamage {
    const char* name;
    // Damages the copy; returns the stream bytes it changed (first, last).
    std::function<std::pair<uint64_t, uint64_t>(std::vector<uint8_t>&, const encoder::EncodedStream&)> apply;
};

uint64_t jumpByte(const encoder::EncodedStream& s, uint32_t block) { return s.blocks[block].jumpBit / 32 * 4; }

std::vector<InPlaceDamage> inPlaceDamages() {
    return {
        {"a damaged length",
         [](std::vector<uint8_t>& file, const encoder::EncodedStream& s) {
             damage::setJumpInformation(file, s, 60, 0xFFFFF);
             return std::pair{jumpByte(s, 60), jumpByte(s, 60) + 7};
         }},
        {"a length one bit longer",
         [](std::vector<uint8_t>& file, const encoder::EncodedStream& s) {
             damage::corruptJumpInformation(file, s, 100);
             return std::pair{jumpByte(s, 100), jumpByte(s, 100) + 7};
         }},
        {"a run of 4 KiB of zeros",
         [](std::vector<uint8_t>& file, const encoder::EncodedStream& s) {
             const uint64_t at = s.streamBytes / 3 + 1;
             damage::zeroBytes(file, s, at, 4096);
             return std::pair{at, at + 4095};
         }},
        {"a run of 40 KiB of zeros",
         [](std::vector<uint8_t>& file, const encoder::EncodedStream& s) {
             const uint64_t at = s.streamBytes / 2 + 3;
             damage::zeroBytes(file, s, at, 40960);
             return std::pair{at, at + 40959};
         }},
    };
}

// Frames of the clean stream whose bits lie in stream bytes first .. last,
// with the rest of their block (passed over once a frame of it fails), and
// the frame after each run of them.
std::vector<bool> expectedToDiffer(const encoder::EncodedStream& s, const std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
    std::vector<bool> differ(s.frames.size() + 1, false);
    for (const auto& [first, last] : ranges) {
        for (uint32_t n : damage::framesTouching(s, first, last)) {
            for (const encoder::BlockSpan& block : s.blocks) {
                if (n < block.firstFrame || n >= block.firstFrame + block.frames) continue;
                for (uint32_t m = n; m <= block.firstFrame + block.frames; ++m) differ[m] = true;
            }
        }
    }
    differ.pop_back();
    return differ;
}

TEST(Recovery, DamageInPlaceCostsTheFramesItTouchesAndKeepsTheTimeline) {
    for (const auto& [version, perBlock] : {std::pair{7, 1}, std::pair{5, 3}}) {
        const encoder::EncodedStream& stream = fixture(version, perBlock, true);
        const Frames clean = decodeFrames(stream.file, false);
        ASSERT_EQ(clean.pcm.size(), stream.frames.size());
        for (const encoder::FrameSpan& frame : stream.frames) ASSERT_EQ(frame.bits, stream.frames[1].bits);
        for (const InPlaceDamage& d : inPlaceDamages()) {
            SCOPED_TRACE(std::string(d.name) + ", version " + std::to_string(version));
            std::vector<uint8_t> file = stream.file;
            const auto range = d.apply(file, stream);
            const std::vector<bool> differ = expectedToDiffer(stream, {range});
            const Frames recovered = decodeFrames(file, true);
            ASSERT_EQ(recovered.pcm.size(), clean.pcm.size());
            for (size_t n = 0; n < clean.pcm.size(); ++n) {
                if (!differ[n]) {
                    ASSERT_TRUE(recovered.pcm[n] == clean.pcm[n]) << "frame " << n;
                } else if (!recovered.valid[n]) {
                    EXPECT_TRUE(silent(recovered.pcm[n])) << "frame " << n;
                }
            }
        }
    }
}

TEST(Recovery, ScatteredBytesCostOnlyTheirNeighbourhood) {
    const encoder::EncodedStream& stream = fixture(7, 1, true);
    const Frames clean = decodeFrames(stream.file, false);
    for (uint64_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::vector<uint8_t> file = stream.file;
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
        for (uint64_t offset : damage::changeRandomBytes(file, stream, 20, seed)) ranges.emplace_back(offset, offset);
        const std::vector<bool> differ = expectedToDiffer(stream, ranges);
        const Frames recovered = decodeFrames(file, true);
        ASSERT_EQ(recovered.pcm.size(), clean.pcm.size());
        for (size_t n = 0; n < clean.pcm.size(); ++n) {
            if (!differ[n]) {
                ASSERT_TRUE(recovered.pcm[n] == clean.pcm[n]) << "frame " << n;
            }
        }
    }
}

TEST(Recovery, AFrameDamagedInsideIsPassedAsWithoutRecovery) {
    // Damage inside a frame's fields (its resolutions), the lengths intact:
    // decoding goes on where the length points, as without recovery. The
    // frame after starts its synthesis from silence rather than from the
    // damaged frame's noise: it differs only in its first 512 samples.
    constexpr size_t kSettledValues = 2 * 512;
    for (const auto& [version, perBlock] : {std::pair{7, 1}, std::pair{5, 3}}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const encoder::EncodedStream& stream = fixture(version, perBlock);
        std::vector<uint8_t> file = stream.file;
        for (uint32_t frame : {40u, 200u, 301u}) damage::flipFrameBit(file, stream, frame, 2);
        const Frames defined = decodeFrames(file, false);
        const Frames recovered = decodeFrames(file, true);
        ASSERT_GE(std::count(defined.valid.begin(), defined.valid.end(), false), 3);
        ASSERT_EQ(recovered.pcm.size(), defined.pcm.size());
        ASSERT_EQ(recovered.valid, defined.valid);
        for (size_t n = 0; n < defined.pcm.size(); ++n) {
            const bool afterDamage = n > 0 && !defined.valid[n - 1] && defined.valid[n];
            const size_t from = afterDamage ? kSettledValues : 0;
            ASSERT_TRUE(std::equal(recovered.pcm[n].begin() + from, recovered.pcm[n].end(), defined.pcm[n].begin() + from))
                << "frame " << n;
        }
    }
}

TEST(Recovery, RemovedAndInsertedBytesShiftTheRestByTheFramesTheyHeld) {
    const encoder::EncodedStream& stream = fixture(7, 1);
    const Frames clean = decodeFrames(stream.file, false);
    const uint64_t at = stream.streamBytes / 3;
    const double frameBytes = static_cast<double>(stream.streamBytes) / static_cast<double>(stream.frames.size());
    struct Case {
        const char* name;
        int64_t bytes;  // removed (negative) or inserted
    };
    for (const Case& c : {Case{"removed", -3000}, Case{"inserted", 3000}, Case{"inserted", 20000}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(std::abs(c.bytes)));
        std::vector<uint8_t> file = stream.file;
        if (c.bytes < 0) {
            damage::removeBytes(file, stream, at, static_cast<uint64_t>(-c.bytes));
        } else {
            damage::insertBytes(file, stream, at, static_cast<uint64_t>(c.bytes), 7);
        }
        const Frames recovered = decodeFrames(file, true);
        const Frames defined = decodeFrames(file, false);
        // Past the damage every frame is a clean one, all shifted alike, by
        // about the frames the bytes held.
        const uint32_t damaged = damage::framesTouching(stream, at, at).front();
        const size_t resumed = std::find(recovered.valid.begin() + damaged + 1, recovered.valid.end(), true) -
                               recovered.valid.begin();
        ASSERT_LT(resumed + 2, recovered.pcm.size());
        const size_t check = resumed + 1;  // the first frame found has no history yet
        const auto same = std::find(clean.pcm.begin(), clean.pcm.end(), recovered.pcm[check]);
        ASSERT_NE(same, clean.pcm.end());
        const int64_t shift = static_cast<int64_t>(check) - (same - clean.pcm.begin());
        // Estimated from the lengths of the frames found: a few frames off
        // at most, in a stream whose frames vary in length.
        EXPECT_NEAR(static_cast<double>(shift), static_cast<double>(c.bytes) / frameBytes,
                    2.0 + std::abs(static_cast<double>(c.bytes)) / frameBytes * 0.15);
        for (size_t n = check; n < recovered.pcm.size(); ++n) {
            const int64_t source = static_cast<int64_t>(n) - shift;
            if (source >= static_cast<int64_t>(clean.pcm.size())) break;
            ASSERT_TRUE(recovered.pcm[n] == clean.pcm[static_cast<size_t>(source)]) << "frame " << n;
        }
        // The defined behaviour keeps far less of what follows.
        size_t kept = 0;
        for (size_t n = damaged + 2; n < defined.pcm.size(); ++n) kept += defined.valid[n] ? 1 : 0;
        EXPECT_LT(kept, (recovered.pcm.size() - check) / 2);
    }
}

TEST(Recovery, AFileCutInAFrameEndsAsWithoutRecovery) {
    for (const auto& [version, perBlock] : {std::pair{7, 1}, std::pair{5, 3}}) {
        const encoder::EncodedStream& stream = fixture(version, perBlock);
        std::vector<uint8_t> file = stream.file;
        damage::truncateInFrame(file, stream, 300);
        const Frames recovered = decodeFrames(file, true);
        EXPECT_EQ(firstDifference(recovered, decodeFrames(file, false)), "none") << "version " << version;
        EXPECT_LE(recovered.pcm.size(), 300u + static_cast<size_t>(perBlock));
    }
}

// Stream bits first .. first + count - 1 of the copy take the values of
// stream bits from .. from + count - 1 of the clean stream.
void copyBits(std::vector<uint8_t>& file, const encoder::EncodedStream& s, uint64_t from, uint64_t to, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        const bool set = (s.file[s.byteOfBit(from + i)] & encoder::EncodedStream::maskOfBit(from + i)) != 0;
        uint8_t& byte = file[s.byteOfBit(to + i)];
        const uint8_t mask = encoder::EncodedStream::maskOfBit(to + i);
        byte = static_cast<uint8_t>(set ? byte | mask : byte & ~mask);
    }
}

void randomBits(std::vector<uint8_t>& file, const encoder::EncodedStream& s, uint64_t first, uint64_t count, uint64_t seed) {
    std::mt19937_64 random(seed);
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t& byte = file[s.byteOfBit(first + i)];
        const uint8_t mask = encoder::EncodedStream::maskOfBit(first + i);
        byte = static_cast<uint8_t>(random() & 1 ? byte | mask : byte & ~mask);
    }
}

TEST(Recovery, TwoIntactFramesThatLeadNowhereAreNoWayBack) {
    // Noise over frames 60 to 67, and in it a copy of frames 10 and 11, jump
    // information and all, whose second length leads into the noise: two
    // intact frames in a row, but no third. The way back is frame 68, as
    // when the copy is noise too.
    const encoder::EncodedStream& stream = fixture(7, 1);
    const uint64_t from = stream.blocks[60].jumpBit;
    const uint64_t to = stream.blocks[68].jumpBit;
    const uint64_t pairBits = stream.blocks[12].jumpBit - stream.blocks[10].jumpBit;
    std::vector<uint8_t> noise = stream.file;
    randomBits(noise, stream, from, to - from, 3);
    std::vector<uint8_t> withPair = noise;
    const uint64_t at = stream.blocks[63].jumpBit + 5;
    ASSERT_LT(at + pairBits + 64, to);
    copyBits(withPair, stream, stream.blocks[10].jumpBit, at, pairBits);
    const Frames expected = decodeFrames(noise, true);
    const Frames decoded = decodeFrames(withPair, true);
    ASSERT_EQ(expected.pcm.size(), stream.frames.size());
    EXPECT_EQ(firstDifference(decoded, expected), "none");
    EXPECT_TRUE(std::none_of(decoded.valid.begin() + 61, decoded.valid.begin() + 68, [](bool v) { return v; }));
}

TEST(Recovery, TheFramesLostAreCountedToTheNearestFrame) {
    // Zeros from inside frame k to inside frame k + 1, in a file cut inside
    // a late frame (so that the header's count cannot tell how many were
    // lost): the bits from frame k to frame k + 2 are some 1.7 of the frames
    // that follow, two frames lost, and every frame after them keeps its
    // time. k is the first from 100 on where the bits give that.
    const encoder::EncodedStream& stream = fixture(7, 1);
    const auto bitsBetween = [&](uint32_t first, uint32_t last) {
        return static_cast<double>(stream.blocks[last].jumpBit - stream.blocks[first].jumpBit);
    };
    uint32_t k = 100;
    for (;; ++k) {
        ASSERT_LT(k, 300u);
        const double estimate = bitsBetween(k, k + 2) / (bitsBetween(k + 2, k + 34) / 32);
        if (estimate > 1.6 && estimate < 1.9) break;
    }
    const auto cutFrame = static_cast<uint32_t>(stream.frames.size() - 40);
    ASSERT_GT(cutFrame, k + 50);
    std::vector<uint8_t> cut = stream.file;
    damage::truncateInFrame(cut, stream, cutFrame);
    std::vector<uint8_t> file = cut;
    const uint64_t from = stream.blocks[k].jumpBit / 8 + 8;
    const uint64_t to = (stream.blocks[k + 1].jumpBit + stream.blocks[k + 2].jumpBit) / 16;
    damage::zeroBytes(file, stream, from, to - from);
    const Frames clean = decodeFrames(cut, true);
    const Frames recovered = decodeFrames(file, true);
    ASSERT_EQ(recovered.pcm.size(), clean.pcm.size()) << "damage at frame " << k;
    EXPECT_FALSE(recovered.valid[k]);
    EXPECT_FALSE(recovered.valid[k + 1]);
    for (size_t n = k + 3; n < cutFrame; ++n) ASSERT_TRUE(recovered.pcm[n] == clean.pcm[n]) << "frame " << n;
}

TEST(Recovery, TheEndSaysWhyNothingFollowedTheDamage) {
    const encoder::EncodedStream& stream = fixture(7, 1);
    // Random bytes from frame 100 on, more than the search reaches: the
    // frames before, the damaged one as silence, then the end.
    std::vector<uint8_t> noise = stream.file;
    const size_t from = stream.streamOffset + stream.blocks[100].jumpBit / 32 * 4 + 4;
    noise.resize(from);
    std::mt19937_64 random(5);
    while (noise.size() < from + (5u << 20)) noise.push_back(static_cast<uint8_t>(random()));
    // A cut: the search runs into the end of the data.
    std::vector<uint8_t> cut = stream.file;
    damage::truncateInFrame(cut, stream, 100);
    for (const auto& [file, why] : {std::pair{&noise, EndReason::nothingIntactAfterDamage}, std::pair{&cut, EndReason::pastEndOfData}}) {
        Decoder decoder(DecoderOptions{.recover = true});
        ASSERT_EQ(decoder.open(std::span<const uint8_t>(*file)), OpenError::none);
        uint32_t frames = 0;
        while (!decoder.next().empty()) ++frames;
        EXPECT_EQ(frames, 101u);
        EXPECT_EQ(decoder.endReason(), why);
    }
}

TEST(Recovery, SeeksLandOnWhatDecodingFromTheStartDelivers) {
    // After a seek the synthesis starts afresh: from sample 512 of the first
    // frame on it agrees with a decoding from the start, to the end, across
    // the later damage too.
    constexpr size_t kSettledValues = 2 * 512;
    for (const auto& [version, perBlock] : {std::pair{7, 1}, std::pair{5, 3}}) {
        SCOPED_TRACE("version " + std::to_string(version));
        encoder::EncoderOptions options;
        options.version = version;
        options.framesPerBlock = perBlock;
        const encoder::EncodedStream stream = encoder::encode(signal("chords", 12.0, 5, 0.5), options);
        std::vector<uint8_t> file = stream.file;
        damage::setJumpInformation(file, stream, 30, 0xABCDE);
        damage::zeroBytes(file, stream, stream.streamBytes / 2, 8192);
        damage::changeRandomBytes(file, stream, 6, 11);
        const Frames full = decodeFrames(file, true);
        ASSERT_EQ(full.pcm.size(), stream.frames.size());
        TempFile temp(file);
        Decoder decoder(DecoderOptions{.recover = true});
        ASSERT_EQ(decoder.open(temp.path()), OpenError::none);
        std::vector<uint32_t> targets;
        for (uint32_t t = 1; t + 1 < full.pcm.size(); t += 37) targets.push_back(t);
        // Into a lost run of frames, and just after one.
        const auto lost = std::find(full.valid.begin() + 100, full.valid.end(), false) - full.valid.begin();
        targets.insert(targets.end(), {static_cast<uint32_t>(lost + 1), static_cast<uint32_t>(lost + 6)});
        std::shuffle(targets.begin(), targets.end(), std::mt19937(4));
        for (uint32_t target : targets) {
            SCOPED_TRACE("frame " + std::to_string(target));
            // Streams with blocks of frames land on the block's start.
            const uint32_t reached = decoder.seekToFrame(target);
            ASSERT_EQ(reached, target / perBlock * perBlock);
            if (reached == 0) continue;
            const std::span<const int16_t> first = decoder.next();
            ASSERT_EQ(first.size(), full.pcm[reached].size());
            EXPECT_TRUE(std::equal(first.begin() + kSettledValues, first.end(), full.pcm[reached].begin() + kSettledValues));
            for (uint32_t n = reached + 1; n < full.pcm.size(); ++n) {
                const std::span<const int16_t> pcm = decoder.next();
                ASSERT_TRUE(std::equal(pcm.begin(), pcm.end(), full.pcm[n].begin(), full.pcm[n].end())) << "then frame " << n;
            }
            EXPECT_TRUE(decoder.next().empty());
        }
    }
}

TEST(Recovery, IntactStreamsDecodeAsWithoutRecovery) {
    for (const auto& [version, perBlock] : {std::pair{7, 1}, std::pair{6, 1}, std::pair{4, 5}}) {
        const encoder::EncodedStream stream = encoder::encode(signal("pink", 3.0, 9, 0.4), fixtureOptions(version, perBlock));
        EXPECT_EQ(firstDifference(decodeFrames(stream.file, true), decodeFrames(stream.file, false)), "none")
            << "version " << version;
    }
}

// The search on random bits: it stops at its distance, and what it parses
// stays within its allowance however the candidates fall.
TEST(ResyncSearch, RandomDataIsSearchedWithinTheBound) {
    const encoder::EncodedStream& stream = fixture(7, 1);
    std::vector<uint8_t> bytes(stream.file.begin() + static_cast<std::ptrdiff_t>(stream.streamOffset),
                               stream.file.begin() + static_cast<std::ptrdiff_t>(stream.streamOffset + stream.streamBytes));
    const uint64_t garbageFrom = stream.blocks[20].jumpBit / 32 * 4;
    bytes.resize(garbageFrom + (1u << 18));
    std::mt19937_64 random(17);
    for (size_t i = garbageFrom; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(random());

    Decoder opened;
    // The layout of the stream, as its header gives it.
    TempFile whole(stream.file);
    ASSERT_EQ(opened.open(whole.path()), OpenError::none);
    FrameLayout layout = FrameLayout::of(stateOf(opened));
    layout.streamBits = static_cast<int64_t>(bytes.size()) * 8;

    MemoryWordSource words(bytes);
    ResyncWorkspace workspace;
    for (int64_t distance : {int64_t{1} << 16, int64_t{1} << 20}) {
        SCOPED_TRACE("distance " + std::to_string(distance));
        const ResyncLimits limits{.searchBits = distance, .parseBitsPerSearchedBit = 256};
        const FailedBlock failed{static_cast<int64_t>(garbageFrom) * 8, 1000, -1, 20};
        const ResyncResult result = findResyncPoint(words, layout, failed, workspace, limits);
        EXPECT_FALSE(result.found);
        EXPECT_EQ(result.positionsSearched, distance);
        EXPECT_GT(result.bitsParsed, 0);  // random data does pass the cheap filters now and then
        EXPECT_LE(result.bitsParsed, parseAllowance(layout, limits, distance) + largestBlockBits(layout));
    }
}

TEST(ResyncSearch, FindsTheNextIntactFramesAndCountsWhatWasLost) {
    const encoder::EncodedStream& stream = fixture(7, 1);
    const std::span<const uint8_t> bytes(stream.file.data() + stream.streamOffset, stream.streamBytes);
    TempFile whole(stream.file);
    Decoder opened;
    ASSERT_EQ(opened.open(whole.path()), OpenError::none);
    const FrameLayout layout = FrameLayout::of(stateOf(opened));
    MemoryWordSource words(bytes);
    ResyncWorkspace workspace;
    const auto jump = [&](uint32_t block) { return static_cast<int64_t>(stream.blocks[block].jumpBit); };
    const auto length = [&](uint32_t block) { return static_cast<uint32_t>(jump(block + 1) - jump(block) - 20); };
    struct Case {
        const char* name;
        FailedBlock failed;
        int64_t expectedJump;
        uint32_t expectedLost;
    };
    const Case cases[] = {
        // The length intact: the next block, found by its length.
        {"length intact", {jump(50), length(50), -1, 50}, jump(51), 1},
        // A wrong length, the parse ending where the next block starts.
        {"parse end", {jump(50), 123456, jump(51), 50}, jump(51), 1},
        // A wrong length and a parse ending elsewhere: found by the search;
        // the count from the lengths along the way.
        {"searched", {jump(50), 123456, jump(50) + 77, 50}, jump(51), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ResyncResult result = findResyncPoint(words, layout, c.failed, workspace);
        ASSERT_TRUE(result.found);
        EXPECT_EQ(result.jumpBit, c.expectedJump);
        EXPECT_EQ(result.lostBlocks, c.expectedLost);
    }
}

}  // namespace
}  // namespace quavex::test
