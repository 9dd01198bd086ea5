// Accurate seeks through quavexdec at random places, each followed by
// reading on, on every conformance stream and on damaged and cut streams,
// in both modes: every sample is that of the library's decoding from the
// start.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <random>

#include "control/damaged_streams.h"
#include "gst/gst_harness.h"
#include "support/test_files.h"

namespace quavex::test::gst {
namespace {

constexpr int kSeeksPerStream = 200;
constexpr uint64_t kReadOnPairs = 2 * 1152;

struct ExactCase {
    std::string name;
    std::string path;
    bool recover;
};

// Seeks to random samples (and to the edges: the start, the last sample,
// the end) and compares what follows each with the full decoding.
void seekAtRandom(const ExactCase& c, std::mt19937_64& random) {
    SCOPED_TRACE(c.name + (c.recover ? ", recovery" : ", host"));
    const std::vector<int16_t> full = libraryDecode(c.path, c.recover);
    const uint64_t pairs = full.size() / 2;
    Pipeline pipeline("filesrc location=\"" + c.path + "\" ! quavexdec recover=" + (c.recover ? "true" : "false") +
                      " ! appsink name=out sync=false max-buffers=4");
    ASSERT_TRUE(pipeline.preroll());
    for (int i = 0; i < kSeeksPerStream; ++i) {
        const uint64_t first = i == 0 ? 0 : i == 1 ? pairs - std::min<uint64_t>(pairs, 1) : i == 2 ? pairs : random() % (pairs + 1);
        SCOPED_TRACE("seek to sample " + std::to_string(first));
        ASSERT_TRUE(gst_element_seek_simple(pipeline.element(), GST_FORMAT_DEFAULT,
                                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                            static_cast<gint64>(first)));
        const Received got = pipeline.run(kReadOnPairs);
        ASSERT_TRUE(got.errors.empty());
        const uint64_t expected = std::min(kReadOnPairs, pairs - first);
        ASSERT_GE(got.pcm.size() / 2, expected);
        ASSERT_LE(first + got.pcm.size() / 2, pairs);
        ASSERT_TRUE(std::equal(got.pcm.begin(), got.pcm.end(), full.begin() + static_cast<ptrdiff_t>(first * 2)));
        // Short of the pairs asked for, the run ended at the end of the stream.
        if (expected < kReadOnPairs) {
            EXPECT_TRUE(got.eos);
        }
    }
}

TEST(ExactAccess, RandomAccurateSeeksOnEveryConformanceStream) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    for (const std::string& name : conformanceNames(".qvx")) {
        seekAtRandom({name, conformancePath(name + ".qvx"), true}, random);
        if (HasFatalFailure()) return;
    }
}

TEST(ExactAccess, RandomAccurateSeeksOnDamagedStreamsInBothModes) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    // Blocks of five frames to a length, long enough for several ring refills.
    const StreamCase stream = streamCases()[2];
    const encoder::EncodedStream encoded = test::encodeSignal(stream.signal, stream.seconds, stream.options);
    for (const DamagedCase& damaged : damagedCases(encoded)) {
        const TempFile file(damaged.file);
        for (const bool recover : {true, false}) {
            seekAtRandom({damaged.what, file.path(), recover}, random);
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
}  // namespace quavex::test::gst
