// Seeking through quavexdec: accurate seeks give the samples of a full
// decoding from the target on, key-unit seeks start at a frame, segments
// stop where asked; queries in time and in samples.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <random>

#include "gst/fixtures.h"
#include "gst/gst_harness.h"
#include "support/test_files.h"

namespace quavex::test::gst {
namespace {

GstClockTime timeOf(uint64_t sample) { return gst_util_uint64_scale_int(sample, GST_SECOND, 44100); }
uint64_t sampleAt(GstClockTime t) { return gst_util_uint64_scale_int_round(t, 44100, GST_SECOND); }

struct SeekStream {
    std::string name;
    std::unique_ptr<TempFile> file;
    std::vector<int16_t> full;  // the library's full decoding
};

// A version 7 stream long enough for the seek's hops, and a version 6
// stream with four frames per jump information, whose seeks stop at a
// block's start; both open with their first frame's 671 pairs.
class Seeking : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        streams_ = new std::vector<SeekStream>();
        encoder::EncoderOptions v6;
        v6.version = 6;
        v6.framesPerBlock = 4;
        for (auto& [name, stream] : {std::pair{"version 7", encodeSignal("chords", 30.0)},
                                     std::pair{"version 6, blocks of 4", encodeSignal("pink", 12.0, v6)}}) {
            SeekStream s;
            s.name = name;
            s.file = std::make_unique<TempFile>(stream.file);
            s.full = libraryDecode(s.file->path());
            streams_->push_back(std::move(s));
        }
    }
    static void TearDownTestSuite() {
        delete streams_;
        streams_ = nullptr;
    }
    static std::string description(const SeekStream& s) {
        return "filesrc location=\"" + s.file->path() + "\" ! quavexdec name=dec ! appsink name=out sync=false";
    }
    static std::vector<int16_t> fullFrom(const SeekStream& s, uint64_t from, uint64_t to = UINT64_MAX) {
        const uint64_t pairs = s.full.size() / 2;
        from = std::min(from, pairs);
        to = std::min(to, pairs);
        return {s.full.begin() + static_cast<ptrdiff_t>(from * 2), s.full.begin() + static_cast<ptrdiff_t>(to * 2)};
    }
    static std::vector<SeekStream>* streams_;
};
std::vector<SeekStream>* Seeking::streams_ = nullptr;

TEST_F(Seeking, AccurateSeeksGiveTheSamplesOfAFullDecodingFromTheTarget) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    for (const SeekStream& s : *streams_) {
        SCOPED_TRACE(s.name);
        const uint64_t pairs = s.full.size() / 2;
        // The edges: the start, inside frames 0 and 1, a frame's first
        // sample, the last sample, the end, past the end; then random times.
        std::vector<GstClockTime> targets = {0, timeOf(300), timeOf(671 + 10), timeOf(671 + 1152 * 40),
                                             timeOf(pairs - 1), timeOf(pairs), timeOf(pairs) + GST_SECOND};
        for (int i = 0; i < 20; ++i) targets.push_back(random() % timeOf(pairs));
        Pipeline pipeline(description(s));
        ASSERT_TRUE(pipeline.preroll());
        for (const GstClockTime target : targets) {
            SCOPED_TRACE("seek to " + std::to_string(target) + " ns");
            ASSERT_TRUE(gst_element_seek(pipeline.element(), 1.0, GST_FORMAT_TIME,
                                         GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                                         static_cast<gint64>(target), GST_SEEK_TYPE_NONE, -1));
            const uint64_t first = std::min(sampleAt(target), pairs);
            const Received got = pipeline.run();
            EXPECT_TRUE(got.eos);
            EXPECT_TRUE(got.errors.empty());
            ASSERT_EQ(got.pcm.size(), (pairs - first) * 2);
            EXPECT_TRUE(got.pcm == fullFrom(s, first));
            if (!got.buffers.empty()) {
                EXPECT_EQ(got.buffers[0].pts, timeOf(first));
                EXPECT_EQ(got.buffers[0].offset, first);
                EXPECT_TRUE(got.buffers[0].discont);
            }
        }
    }
}

TEST_F(Seeking, KeyUnitSeeksStartAtAFrame) {
    const SeekStream& s = (*streams_)[0];
    Pipeline pipeline(description(s));
    ASSERT_TRUE(pipeline.preroll());
    const uint64_t target = 671 + 1152 * 200 + 500;  // inside frame 201
    struct Case {
        GstSeekFlags snap;
        uint64_t start;
    };
    for (const Case& c : {Case{GST_SEEK_FLAG_NONE, 671 + 1152 * 200}, Case{GST_SEEK_FLAG_SNAP_BEFORE, 671 + 1152 * 200},
                          Case{GST_SEEK_FLAG_SNAP_AFTER, 671 + 1152 * 201},
                          Case{GST_SEEK_FLAG_SNAP_NEAREST, 671 + 1152 * 200}}) {
        SCOPED_TRACE(c.start);
        ASSERT_TRUE(gst_element_seek(pipeline.element(), 1.0, GST_FORMAT_TIME,
                                     GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT | c.snap),
                                     GST_SEEK_TYPE_SET, static_cast<gint64>(timeOf(target)), GST_SEEK_TYPE_NONE, -1));
        const Received got = pipeline.run(3 * 1152);
        ASSERT_FALSE(got.buffers.empty());
        EXPECT_EQ(got.buffers[0].offset, c.start);
        EXPECT_EQ(got.buffers[0].pairs, 1152u);
        EXPECT_TRUE(got.pcm == fullFrom(s, c.start, c.start + got.pcm.size() / 2));
    }
}

TEST_F(Seeking, SegmentsStopWhereAskedInTimeOrSamples) {
    for (const SeekStream& s : *streams_) {
        SCOPED_TRACE(s.name);
        Pipeline pipeline(description(s));
        ASSERT_TRUE(pipeline.preroll());
        struct Case {
            GstFormat format;
            GstSeekFlags extra;
            uint64_t start, stop;
        };
        for (const Case& c : {Case{GST_FORMAT_DEFAULT, GST_SEEK_FLAG_NONE, 100000, 100001},
                              Case{GST_FORMAT_DEFAULT, GST_SEEK_FLAG_NONE, 5000, 77777},
                              Case{GST_FORMAT_TIME, GST_SEEK_FLAG_NONE, 300, 2000},
                              Case{GST_FORMAT_TIME, GST_SEEK_FLAG_SEGMENT, 123456, 234567}}) {
            SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.stop));
            const bool time = c.format == GST_FORMAT_TIME;
            ASSERT_TRUE(gst_element_seek(
                pipeline.element(), 1.0, c.format,
                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE | c.extra), GST_SEEK_TYPE_SET,
                static_cast<gint64>(time ? timeOf(c.start) : c.start), GST_SEEK_TYPE_SET,
                static_cast<gint64>(time ? timeOf(c.stop) : c.stop)));
            const Received got = pipeline.run();
            EXPECT_TRUE(got.errors.empty());
            EXPECT_EQ(got.segmentDone, (c.extra & GST_SEEK_FLAG_SEGMENT) != 0);
            EXPECT_EQ(got.eos, (c.extra & GST_SEEK_FLAG_SEGMENT) == 0);
            EXPECT_TRUE(got.pcm == fullFrom(s, c.start, c.stop));
        }
    }
}

TEST_F(Seeking, DurationAndPositionInTimeAndSamples) {
    const SeekStream& s = (*streams_)[1];
    const uint64_t pairs = s.full.size() / 2;
    Pipeline pipeline(description(s));
    ASSERT_TRUE(pipeline.preroll());
    gint64 value = 0;
    ASSERT_TRUE(gst_element_query_duration(pipeline.element(), GST_FORMAT_TIME, &value));
    EXPECT_EQ(value, static_cast<gint64>(timeOf(pairs)));
    GstElement* dec = gst_bin_get_by_name(GST_BIN(pipeline.element()), "dec");
    ASSERT_TRUE(gst_element_query_duration(dec, GST_FORMAT_DEFAULT, &value));
    EXPECT_EQ(value, static_cast<gint64>(pairs));

    const uint64_t target = 671 + 1152 * 37 + 11;
    ASSERT_TRUE(gst_element_seek_simple(pipeline.element(), GST_FORMAT_TIME,
                                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        static_cast<gint64>(timeOf(target))));
    ASSERT_EQ(gst_element_get_state(pipeline.element(), nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    // Prerolled: one buffer has been pushed, the one that holds the target.
    ASSERT_TRUE(gst_element_query_position(dec, GST_FORMAT_DEFAULT, &value));
    EXPECT_EQ(value, static_cast<gint64>(671 + 1152 * 38));
    ASSERT_TRUE(gst_element_query_position(dec, GST_FORMAT_TIME, &value));
    EXPECT_EQ(value, static_cast<gint64>(timeOf(671 + 1152 * 38)));
    gint64 converted = 0;
    ASSERT_TRUE(gst_element_query_convert(dec, GST_FORMAT_DEFAULT, 44100, GST_FORMAT_TIME, &converted));
    EXPECT_EQ(converted, static_cast<gint64>(GST_SECOND));
    gst_object_unref(dec);
}

}  // namespace
}  // namespace quavex::test::gst
