// Recovery mode changes nothing until a frame fails: every intact
// conformance stream decodes to the same bytes with it, and seeks land on
// the same frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quavex/decoder.hpp"
#include "support/test_files.h"

namespace quavex::test {
namespace {

struct Decoding {
    std::vector<int16_t> samples;
    bool intact = true;
};

Decoding decodeAll(Decoder& decoder) {
    Decoding out;
    for (auto pcm = decoder.next(); !pcm.empty(); pcm = decoder.next()) {
        out.samples.insert(out.samples.end(), pcm.begin(), pcm.end());
        out.intact = out.intact && decoder.lastFrameValid();
    }
    return out;
}

TEST(RecoveryMode, IntactConformanceStreamsDecodeAsWithoutIt) {
    size_t intact = 0;
    for (const std::string& name : conformanceNames(".qvx")) {
        SCOPED_TRACE(name);
        Decoder plain;
        Decoder recovering(DecoderOptions{.recover = true});
        const std::string path = conformancePath(name + ".qvx");
        if (plain.open(path) != OpenError::none) continue;
        ASSERT_EQ(recovering.open(path), OpenError::none);
        const Decoding expected = decodeAll(plain);
        if (!expected.intact) continue;
        ++intact;
        EXPECT_TRUE(decodeAll(recovering).samples == expected.samples);
        // And from a seek into the middle.
        const uint32_t middle = plain.frameCount() / 2;
        EXPECT_EQ(recovering.seekToFrame(middle), plain.seekToFrame(middle));
        EXPECT_TRUE(decodeAll(recovering).samples == decodeAll(plain).samples);
    }
    EXPECT_GE(intact, 10u);  // most of them: the test is not empty
}

}  // namespace
}  // namespace quavex::test
