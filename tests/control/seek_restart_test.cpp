// A seek refills the ring from the landing word, which then sits at ring
// index 0; the frame driver must still map ring positions to the right stream
// positions, or it takes the stream for finished (found by the conformance
// seek scripts: after seek:0 the second decRead returned 100).
#include <gtest/gtest.h>

#include <vector>

#include "quavex/decoder.hpp"
#include "support/test_files.h"

namespace quavex {
namespace {

std::vector<std::vector<int16_t>> decodeRest(Decoder& decoder) {
    std::vector<std::vector<int16_t>> frames;
    for (auto pcm = decoder.next(); !pcm.empty(); pcm = decoder.next()) frames.emplace_back(pcm.begin(), pcm.end());
    return frames;
}

class SeekRestart : public ::testing::TestWithParam<const char*> {};

TEST_P(SeekRestart, SeekToTheStartDecodesTheWholeStreamAgain) {
    Decoder decoder;
    ASSERT_EQ(decoder.open(test::conformancePath(GetParam())), OpenError::none);
    const auto fromOpen = decodeRest(decoder);
    ASSERT_EQ(fromOpen.size(), decoder.frameCount());

    decoder.seek(0);
    const auto afterSeek = decodeRest(decoder);
    ASSERT_EQ(afterSeek.size(), fromOpen.size());
    for (size_t f = 0; f < fromOpen.size(); ++f) EXPECT_EQ(afterSeek[f], fromOpen[f]) << "frame " << f;
}

TEST_P(SeekRestart, NearSeekDeliversEveryFrameToTheEnd) {
    Decoder decoder;
    ASSERT_EQ(decoder.open(test::conformancePath(GetParam())), OpenError::none);
    const auto fromOpen = decodeRest(decoder);

    const uint32_t reached = decoder.seek(200);  // frame 8: a near target
    ASSERT_EQ(reached, 8u);
    const auto afterSeek = decodeRest(decoder);
    ASSERT_EQ(afterSeek.size(), fromOpen.size() - 8);
    // Frames after the first few have no trace of the cleared filterbank.
    EXPECT_EQ(afterSeek.back(), fromOpen.back());
}

INSTANTIATE_TEST_SUITE_P(Conformance, SeekRestart,
                         ::testing::Values("s01_v7_ms.qvx", "s05_v6_prefix.qvx", "s08_v4_raw.qvx",
                                           "s11_v7_large.qvx"));

}  // namespace
}  // namespace quavex
