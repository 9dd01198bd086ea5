#include "control/seek.h"

#include <gtest/gtest.h>

#include "control/decoder_access.h"
#include "quavex/decoder.hpp"
#include "stream/decoder_state.h"
#include "support/seek_barrage.h"
#include "support/stream_builder.h"
#include "support/test_files.h"

namespace quavex {
namespace {

TEST(Seek, TargetFrameOfAPosition) {
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0}, {13, 0}, {14, 1}, {640, 24}, {26122, 1000}, {-5, 0}, {-1000, -37}, {100000, 3828},
    };
    for (auto [ms, frame] : cases) EXPECT_EQ(targetFrame(ms), frame) << ms;
}

// Frame 66 sets band 0's scale-factor index absolutely to 30; frame 67 steps
// it by +1; every other frame steps it by 0. After a seek, the reference
// shows which of those frames the seek parsed.
TEST(Seek, FarTargetsHopAndParseTheLast33Frames) {
    std::vector<BitWriter> frames;
    for (int i = 0; i < 120; ++i) {
        if (i == 0) frames.push_back(test::toneVersion7Frame(50, true, i));
        else if (i == 66) frames.push_back(test::toneVersion7Frame(30, true, i));
        else frames.push_back(test::toneVersion7Frame(i == 67 ? 1 : 0, false, i));
    }
    test::TempFile file(test::version7Stream(frames, 120));
    Decoder decoder;
    ASSERT_EQ(decoder.open(file.path()), OpenError::none);
    struct Case {
        int32_t target;
        int32_t reference;
    };
    const Case cases[] = {
        {33, 50},  // near: frames 0..32 parsed
        {34, 0},   // far: frame 0 hopped over, frames 1..33 parsed
        {99, 31},  // frames 66..98 parsed
        {100, 1},  // frames 67..99 parsed
        {101, 0},
        {0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decoder.seek(test::positionOfFrame(c.target)), static_cast<uint32_t>(c.target));
        EXPECT_EQ(stateOf(decoder).references.scfReference[0][0], c.reference) << c.target;
    }
}

// The conformance streams that code every band's scale factors absolutely
// often enough for seeks to land on right references (most do not).
class SeekBarrage : public testing::TestWithParam<std::string> {};

TEST_P(SeekBarrage, EverySeekResumesExactly) { test::expectSeeksResumeExactly(test::conformancePath(GetParam()), 11); }

INSTANTIATE_TEST_SUITE_P(Streams, SeekBarrage,
                         testing::Values("s11_v7_large.qvx", "s08_v4_raw.qvx"),
                         [](const auto& info) { return info.param.substr(0, 3); });

}  // namespace
}  // namespace quavex

namespace quavex {
namespace {

TEST(Seek, HeaderFrameCountsFarBeyondTheData) {
    // Three frames that end exactly on a word boundary, then nothing.
    const auto stream = [](uint32_t frameCount) {
        BitWriter w = test::version7Header({.frameCount = frameCount, .band = 6});
        for (int i = 0; i < 3; ++i) test::appendFrame(w, test::silentVersion7Frame(6));
        EXPECT_EQ(w.bitCount() % 32, 0u);
        return w.bytes();
    };
    // A count of 2^31 or more compares as negative: every seek goes to the start.
    test::TempFile huge(stream(4294967295u));
    Decoder decoder;
    ASSERT_EQ(decoder.open(huge.path()), OpenError::none);
    EXPECT_EQ(decoder.seek(1000000), 0u);
    EXPECT_EQ(decoder.next().size(), 671u * 2);

    // Just below: the seek hops past the end of the file to the target, where
    // the stream's data has ended.
    test::TempFile large(stream(2147483647u));
    ASSERT_EQ(decoder.open(large.path()), OpenError::none);
    EXPECT_EQ(decoder.seek(2147483647), static_cast<uint32_t>(targetFrame(2147483647)));
    EXPECT_TRUE(decoder.next().empty());
    EXPECT_EQ(decoder.seek(100), 4u);  // back inside the count, but past the data
    EXPECT_TRUE(decoder.next().empty());
    EXPECT_EQ(decoder.seek(50), 2u);
    EXPECT_EQ(decoder.next().size(), 1152u * 2);
    EXPECT_TRUE(decoder.next().empty());
}

}  // namespace
}  // namespace quavex
