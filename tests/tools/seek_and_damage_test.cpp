// What the decoder makes of encoder output when it seeks into it, when
// frames share a jump information, and when the file is damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "encoder/damage.h"
#include "encoder/encoder.h"
#include "encoder/scale_factor_memory.h"
#include "quavex/decoder.hpp"
#include "support/seek_barrage.h"
#include "support/test_files.h"
#include "tools/round_trip.h"

namespace quavex::test {
namespace {

constexpr size_t kFrameValues = 2 * 1152;
constexpr size_t kFirstFrameValues = 2 * 671;
// After a seek the synthesis starts afresh: its 16-slot history is back
// from sample 512 of the first frame on.
constexpr size_t kSettledValues = 2 * 512;

struct Frames {
    std::vector<std::vector<int16_t>> pcm;
    std::vector<bool> valid;
};

Frames decodeFrames(const std::vector<uint8_t>& file) {
    TempFile temp(file);
    Decoder decoder;
    Frames out;
    if (decoder.open(temp.path()) != OpenError::none) return out;
    for (std::span<const int16_t> pcm = decoder.next(); !pcm.empty(); pcm = decoder.next()) {
        out.pcm.emplace_back(pcm.begin(), pcm.end());
        out.valid.push_back(decoder.lastFrameValid());
    }
    return out;
}

bool silent(const std::vector<int16_t>& pcm) {
    return std::all_of(pcm.begin(), pcm.end(), [](int16_t v) { return v == 0; });
}

encoder::EncoderOptions optionsFor(int version, int framesPerBlock) {
    encoder::EncoderOptions options;
    options.version = version;
    options.framesPerBlock = framesPerBlock;
    options.scaleFactors = encoder::ScaleFactorCoding::delta;  // references reach as far back as allowed
    return options;
}

TEST(Seek, EveryTargetDecodesAsInAPlayFromTheStart) {
    // Bursts make bands fall silent and return with references from older frames.
    encoder::Pcm input = signal("pink", 6.0, 2, 0.3);
    const encoder::Pcm bursts = signal("transients:2", 6.0, 3, 0.6);
    for (size_t i = 0; i < input.samples.size(); ++i) input.samples[i] = static_cast<int16_t>(input.samples[i] + bursts.samples[i]);
    for (const auto& [version, perBlock] : {std::pair{7, 1}, std::pair{6, 1}, std::pair{5, 3}}) {
        const encoder::EncodedStream stream = encoder::encode(input, optionsFor(version, perBlock));
        const Frames full = decodeFrames(stream.file);
        TempFile file(stream.file);
        Decoder decoder;
        ASSERT_EQ(decoder.open(file.path()), OpenError::none);
        for (int32_t ms : {100, 800, 870, 2000, 3333, 5000}) {
            const uint32_t frame = decoder.seek(ms);
            ASSERT_GT(frame, 0u);
            ASSERT_LT(frame + 1, full.pcm.size());
            SCOPED_TRACE("version " + std::to_string(version) + ", frame " + std::to_string(frame));
            const std::span<const int16_t> first = decoder.next();
            ASSERT_EQ(first.size(), kFrameValues);
            EXPECT_TRUE(std::equal(first.begin() + kSettledValues, first.end(), full.pcm[frame].begin() + kSettledValues));
            const std::span<const int16_t> second = decoder.next();
            EXPECT_TRUE(std::equal(second.begin(), second.end(), full.pcm[frame + 1].begin()));
        }
    }
}

TEST(Seek, BarrageOverEncoderStreamsOfEveryVersion) {
    const encoder::Pcm input = signal("pink", 12.0, 7, 0.4);
    struct Case {
        int version, perBlock;
    };
    for (const Case c : {Case{7, 1}, Case{6, 4}, Case{5, 3}, Case{4, 1}}) {
        encoder::EncoderOptions options = optionsFor(c.version, c.perBlock);
        options.intensityStereo = c.version == 5;
        TempFile file(encoder::encode(input, options).file);
        expectSeeksResumeExactly(file.path(), 100 + c.version);
    }
}

TEST(Blocks, SharingJumpInformationChangesNothingInTheAudio) {
    const encoder::Pcm input = signal("pink", 1.5, 4);
    const RoundTrip single = roundTrip(input, optionsFor(6, 1));
    for (int perBlock : {2, 4}) {
        const RoundTrip shared = roundTrip(input, optionsFor(6, perBlock));
        EXPECT_EQ(shared.stream.blocks.size(), (shared.stream.frames.size() + perBlock - 1) / perBlock);
        EXPECT_EQ(shared.decoded.samples, single.decoded.samples) << perBlock << " frames per block";
        EXPECT_DOUBLE_EQ(shared.snr, single.snr);
        EXPECT_TRUE(std::all_of(shared.decoded.frameValid.begin(), shared.decoded.frameValid.end(), [](bool v) { return v; }));
    }
}

// Damage in frames [first, last] leaves the frames before it as they were;
// the frames after it play, and are exact again once every band has had an
// absolute scale-factor index since the damage (and the synthesis history
// has passed): delta-coded indices refer back to the damaged frames until then.
void expectDamageConfined(const Frames& clean, const Frames& damaged, uint32_t first, uint32_t last) {
    ASSERT_EQ(damaged.pcm.size(), clean.pcm.size());
    for (uint32_t f = 0; f < first; ++f) EXPECT_EQ(damaged.pcm[f], clean.pcm[f]) << "frame " << f;
    bool anyInvalid = false;
    for (uint32_t f = first; f <= last; ++f) {
        if (damaged.valid[f]) continue;
        anyInvalid = true;
        EXPECT_TRUE(silent(damaged.pcm[f])) << "frame " << f;
    }
    EXPECT_TRUE(anyInvalid);
    EXPECT_FALSE(damaged.valid[last]);
    for (uint32_t f = last + 1; f < clean.pcm.size(); ++f) {
        EXPECT_TRUE(damaged.valid[f]) << "frame " << f;
        EXPECT_FALSE(silent(damaged.pcm[f])) << "frame " << f;
        if (f > last + encoder::kAbsoluteIndexIntervalFrames + 1) {
            EXPECT_EQ(damaged.pcm[f], clean.pcm[f]) << "frame " << f;
        }
    }
}

TEST(Blocks, ADamagedBlockIsSilentAndTheOthersPlayOn) {
    const encoder::Pcm input = signal("pink", 2.5, 4);
    for (int perBlock : {2, 4}) {
        SCOPED_TRACE(std::to_string(perBlock) + " frames per block");
        const encoder::EncodedStream stream = encoder::encode(input, optionsFor(6, perBlock));
        const uint32_t block = 5;
        const uint32_t first = stream.blocks[block].firstFrame;
        // Changed classes in the first frame's resolutions make every later
        // field of the block land elsewhere.
        std::vector<uint8_t> file = stream.file;
        for (uint64_t bit : {0, 1, 2, 5}) encoder::damage::flipFrameBit(file, stream, first, bit);
        expectDamageConfined(decodeFrames(stream.file), decodeFrames(file), first,
                             first + stream.blocks[block].frames - 1);
    }
}

TEST(Damage, AFrameWithDamagedDataIsSilenceAndDecodingGoesOn) {
    const encoder::Pcm input = signal("pink", 2.0, 9);
    const encoder::EncodedStream stream = encoder::encode(input, encoder::EncoderOptions{});
    for (uint64_t seed : {77, 78, 79}) {
        std::vector<uint8_t> file = stream.file;
        encoder::damage::flipRandomFrameBits(file, stream, 10, 12, seed);
        expectDamageConfined(decodeFrames(stream.file), decodeFrames(file), 10, 10);
    }
}

TEST(Damage, AWrongJumpInformationLosesTheRestOfTheStream) {
    // Nothing but the jump information tells where a frame begins.
    const encoder::EncodedStream stream = encoder::encode(signal("pink", 1.0, 9), encoder::EncoderOptions{});
    const Frames clean = decodeFrames(stream.file);
    std::vector<uint8_t> file = stream.file;
    encoder::damage::corruptJumpInformation(file, stream, 10);
    const Frames damaged = decodeFrames(file);
    ASSERT_GT(damaged.pcm.size(), 10u);
    for (uint32_t f = 0; f < 10; ++f) EXPECT_EQ(damaged.pcm[f], clean.pcm[f]) << "frame " << f;
    EXPECT_FALSE(damaged.valid[10]);
    EXPECT_TRUE(silent(damaged.pcm[10]));
    EXPECT_FALSE(damaged.valid[11]);
}

TEST(Damage, ATruncatedFileEndsInsideTheCutFrame) {
    const encoder::Pcm input = signal("pink", 1.0, 9);
    for (int version : {7, 6}) {
        encoder::EncoderOptions options;
        options.version = version;
        options.tags.id3v1 = true;
        const encoder::EncodedStream stream = encoder::encode(input, options);
        const Frames clean = decodeFrames(stream.file);
        std::vector<uint8_t> file = stream.file;
        encoder::damage::truncateInFrame(file, stream, 20);
        const Frames cut = decodeFrames(file);
        ASSERT_GE(cut.pcm.size(), 20u);
        ASSERT_LE(cut.pcm.size(), 21u);
        for (uint32_t f = 0; f < 20; ++f) EXPECT_EQ(cut.pcm[f], clean.pcm[f]) << f;
        if (cut.pcm.size() == 21) {
            EXPECT_TRUE(silent(cut.pcm[20]));
        }
    }
}

}  // namespace
}  // namespace quavex::test

namespace quavex::test {
namespace {

// The decoder says why it stopped, so that a caller can tell a complete
// decoding from one that lost the rest of the stream.
TEST(Damage, TheDecoderSaysWhyTheStreamEndedAndSkippingEndsAlike) {
    const encoder::EncodedStream stream = encoder::encode(signal("pink", 4.0, 9), encoder::EncoderOptions{});
    ASSERT_GT(stream.blocks.size(), 140u);
    std::vector<uint8_t> damagedRun = stream.file;
    for (uint32_t f = 20; f < 121; ++f) encoder::damage::flipFrameBit(damagedRun, stream, f, 3);
    std::vector<uint8_t> shortRun = stream.file;  // 100 in a row are still replaced by silence
    for (uint32_t f = 20; f < 120; ++f) encoder::damage::flipFrameBit(shortRun, stream, f, 3);
    // Shorter than the longest length a frame can announce from frame 30 on.
    const encoder::EncodedStream shorter = encoder::encode(signal("pink", 1.5, 9), encoder::EncoderOptions{});
    ASSERT_LT(shorter.file.size() * 8, 0xFFFFFu);
    std::vector<uint8_t> longJump = shorter.file;
    encoder::damage::setJumpInformation(longJump, shorter, 30, 0xFFFFF);
    std::vector<uint8_t> cut = shorter.file;
    encoder::damage::truncateInFrame(cut, shorter, 40);
    // Blocks of frames: a damaged frame silences the rest of its block.
    const encoder::EncodedStream blocks = encoder::encode(signal("pink", 1.5, 9), optionsFor(6, 5));
    std::vector<uint8_t> damagedBlock = blocks.file;
    encoder::damage::flipFrameBit(damagedBlock, blocks, 22, 3);
    const struct {
        const char* name;
        const std::vector<uint8_t>& file;
        EndReason reason;
        size_t framesDelivered;
    } cases[] = {
        {"intact", stream.file, EndReason::allFrames, stream.blocks.size()},
        {"100 damaged frames", shortRun, EndReason::allFrames, stream.blocks.size()},
        {"101 damaged frames", damagedRun, EndReason::damagedRun, 120},
        {"a length past the end", longJump, EndReason::pastEndOfData, 31},
        {"cut inside a frame", cut, EndReason::pastEndOfData, 41},
        {"a damaged frame in a block", damagedBlock, EndReason::allFrames, blocks.frames.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile temp(c.file);
        // Skipping, which only parses, goes through the same frames with the
        // same judgement and end as decoding.
        Decoder decoding, skipping;
        ASSERT_EQ(decoding.open(temp.path()), OpenError::none);
        ASSERT_EQ(skipping.open(temp.path()), OpenError::none);
        for (size_t frame = 0;; ++frame) {
            const size_t pairs = decoding.next().size() / 2;
            ASSERT_EQ(skipping.skip(), pairs) << "frame " << frame;
            if (pairs == 0) break;
            ASSERT_EQ(skipping.lastFrameValid(), decoding.lastFrameValid()) << "frame " << frame;
        }
        EXPECT_EQ(skipping.endReason(), c.reason);

        Decoder decoder;
        ASSERT_EQ(decoder.open(temp.path()), OpenError::none);
        EXPECT_EQ(decoder.endReason(), EndReason::notEnded);
        size_t frames = 0;
        while (!decoder.next().empty()) {
            EXPECT_EQ(decoder.endReason(), EndReason::notEnded);
            ++frames;
        }
        EXPECT_EQ(frames, c.framesDelivered);
        EXPECT_EQ(decoder.endReason(), c.reason);
        // A seek starts a new decoding, which has not ended yet.
        decoder.seekToFrame(2);
        EXPECT_EQ(decoder.endReason(), EndReason::notEnded);
        ASSERT_FALSE(decoder.next().empty());
        EXPECT_EQ(decoder.endReason(), EndReason::notEnded);
    }
}

}  // namespace
}  // namespace quavex::test
