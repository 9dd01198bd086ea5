// Seeks on damaged, truncated and over-counted streams: wherever a seek
// lands, the frames after the first one it delivers are those that decoding
// from the start delivers for the same positions, and a seek into or past
// the missing part finds the stream finished.
#include <gtest/gtest.h>

#include <climits>

#include "control/decoder_access.h"
#include "robustness/whole_file.h"
#include "control/seek.h"
#include "stream/decoder_state.h"
#include "support/test_files.h"

namespace quavex::test {
namespace {

void checkSeekFrom(Decoder& decoder, const Decoded& reference, uint32_t reached, const std::string& what) {
    SCOPED_TRACE(what + ", reached frame " + std::to_string(reached));
    const Decoded rest = decodeRest(decoder);
    if (reached >= reference.frames.size()) {
        EXPECT_TRUE(rest.frames.empty());
        return;
    }
    ASSERT_EQ(rest.frames.size(), reference.frames.size() - reached);
    if (reached == 0) {
        EXPECT_EQ(rest.frames[0], reference.frames[0]);  // as after opening
    } else {
        EXPECT_EQ(rest.frames[0].size(), 2u * kSamplesPerFrame);
    }
    for (size_t k = 1; k < rest.frames.size(); ++k) {
        ASSERT_EQ(rest.frames[k], reference.frames[reached + k]) << "frame " << reached + k;
        ASSERT_EQ(rest.valid[k], reference.valid[reached + k]) << "frame " << reached + k;
    }
}

TEST(DamagedSeek, BarrageOfSeeksOnDamagedStreams) {
    // Flipped bits, a jump information covering two frames, a cut file, a
    // header count above the frames present, and blocks of four frames.
    // The last two set their scale factors once and then code only changes,
    // so a seek that skips their first frames cannot rebuild them: there only
    // targets reached by parsing from the start, or past the data, compare.
    struct Stream {
        const char* name;
        bool refreshesScaleFactors;
    };
    for (const Stream& stream : {Stream{"s13_v7_flipped_bits.qvx", true}, Stream{"s17_v5_damage.qvx", true},
                                 Stream{"s15_v7_truncated.qvx", true}, Stream{"s14_v6_count_excess.qvx", false},
                                 Stream{"s09_v6_blocks.qvx", false}}) {
        SCOPED_TRACE(stream.name);
        const std::string path = conformancePath(stream.name);
        const Decoded reference = decodeFile(path);
        Decoder decoder;
        ASSERT_EQ(decoder.open(path), OpenError::none);
        const uint32_t count = decoder.frameCount();
        const uint32_t perBlock = static_cast<uint32_t>(stateOf(decoder).header.framesPerBlock);
        const auto present = static_cast<uint32_t>(reference.frames.size());
        const auto comparable = [&](uint32_t t) {
            return stream.refreshesScaleFactors || t < perBlock + 33 || std::min(t, count) >= present;
        };

        for (uint32_t t : {0u, 1u, 5u, 6u, 7u, 12u, 13u, 14u, 15u, 16u, 33u, 34u, 35u, present - 2, present - 1,
                           present, count - 1, count, count + 7}) {
            if (!comparable(t)) continue;
            const uint32_t reached = decoder.seekToFrame(t);
            EXPECT_EQ(reached, std::min(t, count) / perBlock * perBlock);
            checkSeekFrom(decoder, reference, reached, "frame " + std::to_string(t));
        }
        for (int32_t ms : {INT32_MIN, -1, 13, 14, 640, INT32_MAX}) {
            if (!comparable(static_cast<uint32_t>(std::max(0, targetFrame(ms))))) continue;
            const uint32_t reached = decoder.seek(ms);
            checkSeekFrom(decoder, reference, reached, std::to_string(ms) + " ms");
        }
        // Seeks that interrupt decoding half way.
        for (uint32_t t : {3u, 20u, 9u}) {
            decoder.seekToFrame(t + 10);
            decoder.next();
            decoder.next();
            const uint32_t reached = decoder.seekToFrame(t);
            checkSeekFrom(decoder, reference, reached, "frame " + std::to_string(t) + " after reads");
        }
    }
}

}  // namespace
}  // namespace quavex::test
