/*
 * Decodes a stream once from start to end, then seeks the same decoder to fixed and random frames
 * and checks that what follows each seek matches the tail of that first pass. Since seek takes a
 * time, each target frame is first turned into milliseconds by a guess that is corrected against
 * targetFrame. One decoder serves all the seeks, so each starts from the finished state the last
 * one left.
 */
#include "support/seek_barrage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "control/decoder_access.h"
#include "control/seek.h"
#include "quavex/decoder.hpp"
#include "stream/decoder_state.h"

namespace quavex::test {
namespace {

std::vector<std::vector<int16_t>> decodeRest(Decoder& decoder) {
    std::vector<std::vector<int16_t>> frames;
    for (auto pcm = decoder.next(); !pcm.empty(); pcm = decoder.next()) frames.emplace_back(pcm.begin(), pcm.end());
    return frames;
}

}  // namespace

int32_t positionOfFrame(int32_t t) {
    // The division only gives a guess: for t = 100 it is 99.5 / 0.03828 = 2599. The loops then
    // walk to the exact edge, which relies on targetFrame not falling as ms grows.
    int32_t ms = static_cast<int32_t>((t - 0.5) / 0.0382812470197677612);
    while (targetFrame(ms) < t) ++ms;
    while (ms > 0 && targetFrame(ms - 1) >= t) --ms;
    return ms;
}

void expectSeeksResumeExactly(const std::string& path, uint32_t seed, int randomTargets) {
    Decoder decoder;
    ASSERT_EQ(decoder.open(path), OpenError::none) << path;
    const auto continuous = decodeRest(decoder);
    const auto count = static_cast<int32_t>(decoder.frameCount());
    ASSERT_EQ(continuous.size(), static_cast<size_t>(count));
    const auto perBlock = static_cast<uint32_t>(stateOf(decoder).header.framesPerBlock);

    std::vector<int32_t> targets = {0, 1, 2, 33, 34, 35, count - 2, count - 1, count, count + 10, -3};
    std::mt19937 random(seed);
    // The modulo needs a stream of at least one frame.
    for (int i = 0; i < randomTargets; ++i) targets.push_back(static_cast<int32_t>(random() % count));
    for (int32_t t : targets) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", target frame " + std::to_string(t));
        const int32_t ms = t < 0 ? -100 : t > count ? positionOfFrame(count) + 5000 : positionOfFrame(t);
        const uint32_t reached = decoder.seek(ms);
        // The seek stops at the start of the target's block; past the end,
        // that is the block holding the end of the stream.
        const uint32_t expected = static_cast<uint32_t>(std::clamp(t, 0, count)) / perBlock * perBlock;
        // With 10 frames per block, target 25 must reach 25 / 10 * 10 = 20. If count is a multiple
        // of perBlock, a seek past the end reaches count itself and leaves nothing to decode.
        ASSERT_EQ(reached, expected);
        const auto after = decodeRest(decoder);
        ASSERT_EQ(after.size(), continuous.size() - reached);
        for (size_t i = reached == 0 ? 0 : 1; i < after.size(); ++i) {
            ASSERT_EQ(after[i], continuous[reached + i]) << "frame " << reached + i;
        }
        // After a seek into the stream the first frame's samples are not compared, so its length
        // is checked here: 2304 values, or 1342 at the very start.
        if (!after.empty()) {
            EXPECT_EQ(after[0].size(), reached == 0 ? 671u * 2 : 1152u * 2);
        }
    }
}

}  // namespace quavex::test
