// Seeking through quavexdec: accurate seeks give the samples of a full
// decoding from the target on, key-unit seeks start at a frame, segments
// stop where asked; queries in time and in samples.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "gst/fixtures.h"
#include "gst/gst_harness.h"
#include "support/test_files.h"

namespace quavex::test::gst {
namespace {

// Rounds down to whole nanoseconds: sample 1 becomes 22675 ns, not 22675.74.
GstClockTime timeOf(uint64_t sample) { return gst_util_uint64_scale_int(sample, GST_SECOND, 44100); }
// Rounds to the nearest sample, which undoes the loss in timeOf: 22675 ns is 0.99997 samples and
// gives 1 again. Rounding down here would give 0.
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
    // Runs once for the suite, so the tests share the encoded files and their reference decodings
    // and must not change them. The order matters: tests pick index 0 for version 7 and index 1
    // for version 6.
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
    // The name dec lets tests find the decoder to query or probe it. With sync=false the sink does
    // not wait for the clock, so a stream of 30 seconds is not played in real time.
    static std::string description(const SeekStream& s) {
        return "filesrc location=\"" + s.file->path() + "\" ! quavexdec name=dec ! appsink name=out sync=false";
    }
    // Takes a half-open range of stereo pairs and clamps both ends to the stream, so a start past
    // the end gives an empty vector. Two values make a pair: 300 to 2000 returns the 3400 values
    // from index 600 up to 4000. The start must not lie after the stop.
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
            // The first buffer ends where the target's frame ends, and the
            // others are whole frames.
            for (size_t b = 0; b < got.buffers.size(); ++b) {
                const uint64_t end = got.buffers[b].offsetEnd;
                EXPECT_TRUE(end == pairs || (end >= 671 && (end - 671) % 1152 == 0)) << "buffer " << b << " ends at " << end;
            }
        }
    }
}

// Seeks that arrive while the element is decoding, blocked on a full sink:
// the flush stops it mid-stream and decoding goes on from the target.
TEST_F(Seeking, SeeksWhilePlayingGoOnFromTheTarget) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    for (const SeekStream& s : *streams_) {
        SCOPED_TRACE(s.name);
        const uint64_t pairs = s.full.size() / 2;
        // With room for two buffers the sink soon blocks the decoder's streaming thread in its
        // push, which is the state in which the seeks are meant to arrive.
        Pipeline pipeline("filesrc location=\"" + s.file->path() +
                          "\" ! quavexdec ! appsink name=out sync=false max-buffers=2");
        ASSERT_TRUE(pipeline.preroll());
        const Received opening = pipeline.run(5 * 1152);
        // Compares as many pairs as arrived, since run stops on a whole buffer and may return more
        // than the limit.
        EXPECT_TRUE(opening.pcm == fullFrom(s, 0, opening.pcm.size() / 2));
        for (int i = 0; i < 10; ++i) {
            // Stays below the pair count, so at least one sample is expected after each seek.
            const uint64_t first = random() % pairs;
            SCOPED_TRACE("seek to sample " + std::to_string(first));
            // The default format counts samples here, so the target needs no conversion through
            // time.
            ASSERT_TRUE(gst_element_seek_simple(pipeline.element(), GST_FORMAT_DEFAULT,
                                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                                static_cast<gint64>(first)));
            // The first nine rounds stop early and leave the decoder in the middle of the stream
            // for the next seek. The last one runs to EOS, so the length of the remainder can be
            // checked as well.
            const Received got = pipeline.run(i == 9 ? UINT64_MAX : 4 * 1152);
            EXPECT_TRUE(got.errors.empty());
            EXPECT_FALSE(got.pcm.empty());
            EXPECT_TRUE(got.pcm == fullFrom(s, first, first + got.pcm.size() / 2));
            if (i == 9) {
                EXPECT_EQ(got.pcm.size() / 2, pairs - first);
            }
        }
    }
}

// Holds the next read from upstream once armed, for a while after a seek
// has been sent.
struct ReadGate {
    // Guards both flags, which are shared by the test, the seeking thread and the streaming
    // thread.
    GMutex lock;
    GCond changed;
    // Set by the test and cleared by the probe, so one read is held per arming.
    bool armed = false;
    // True while the streaming thread is being held; the seeking thread waits for it.
    bool holding = false;
    ReadGate() {
        g_mutex_init(&lock);
        g_cond_init(&changed);
    }
    ~ReadGate() {
        g_mutex_clear(&lock);
        g_cond_clear(&changed);
    }
};

// Runs on the streaming thread, so waiting in here looks to the decoder like a slow upstream.
GstPadProbeReturn holdRead(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto* gate = static_cast<ReadGate*>(data);
    g_mutex_lock(&gate->lock);
    if (gate->armed) {
        gate->armed = false;
        gate->holding = true;
        g_cond_broadcast(&gate->changed);
        // Long enough for the seek's flush to reach upstream meanwhile.
        const gint64 until = g_get_monotonic_time() + 200 * G_TIME_SPAN_MILLISECOND;
        // Nothing else clears the flag, so the loop ends at the deadline. The deadline is
        // absolute, so a spurious wakeup does not prolong it. The wait releases the lock, which
        // lets the seeking thread see the flag.
        while (gate->holding && g_cond_wait_until(&gate->changed, &gate->lock, until)) {
        }
        gate->holding = false;
    }
    g_mutex_unlock(&gate->lock);
    return GST_PAD_PROBE_OK;
}

// Upstream's URI query goes unanswered: the element does not learn the
// file's path, and reads it through upstream's ranges.
GstPadProbeReturn hideUri(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    return GST_QUERY_TYPE(query) == GST_QUERY_URI ? GST_PAD_PROBE_HANDLED : GST_PAD_PROBE_OK;
}

// A flushing seek that arrives while the element is inside a read from a
// slow upstream, in the middle of a frame: decoding goes on from the target.
TEST_F(Seeking, ASeekDuringASlowReadGoesOnFromTheTarget) {
    const SeekStream& s = (*streams_)[0];
    const uint64_t pairs = s.full.size() / 2;
    Pipeline pipeline(description(s));
    ReadGate gate;
    GstElement* dec = gst_bin_get_by_name(GST_BIN(pipeline.element()), "dec");
    GstPad* sinkPad = gst_element_get_static_pad(dec, "sink");
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_QUERY_UPSTREAM, hideUri, nullptr, nullptr);
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_PULL, holdRead, &gate, nullptr);
    gst_object_unref(sinkPad);
    gst_object_unref(dec);
    ASSERT_TRUE(pipeline.preroll());
    // Paused, the duration query waits for the length measured through the
    // same pad: the read held next is the streaming thread's.
    gint64 duration = 0;
    ASSERT_TRUE(gst_element_query_duration(pipeline.element(), GST_FORMAT_TIME, &duration));
    EXPECT_EQ(duration, static_cast<gint64>(timeOf(pairs)));
    const uint64_t first = pairs / 3;
    g_mutex_lock(&gate.lock);
    gate.armed = true;
    g_mutex_unlock(&gate.lock);
    std::thread seeker([&] {
        g_mutex_lock(&gate.lock);
        while (!gate.holding) g_cond_wait(&gate.changed, &gate.lock);
        g_mutex_unlock(&gate.lock);
        gst_element_seek_simple(pipeline.element(), GST_FORMAT_DEFAULT,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), static_cast<gint64>(first));
    });
    const Received got = pipeline.run();
    seeker.join();
    EXPECT_TRUE(got.errors.empty());
    EXPECT_TRUE(got.eos);
    // The output after the seek begins with its first (discontinuous)
    // buffer; what came before it, if the flush left any, is the start.
    bool found = false;
    uint64_t pairsBefore = 0;
    for (size_t i = 0, at = 0; i < got.buffers.size(); at += got.buffers[i].pairs, ++i) {
        if (got.buffers[i].discont && got.buffers[i].offset == first) {
            found = true;
            pairsBefore = at;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_TRUE(std::vector<int16_t>(got.pcm.begin(), got.pcm.begin() + static_cast<ptrdiff_t>(pairsBefore * 2)) ==
                fullFrom(s, 0, pairsBefore));
    const std::vector<int16_t> after(got.pcm.begin() + static_cast<ptrdiff_t>(pairsBefore * 2), got.pcm.end());
    EXPECT_TRUE(after == fullFrom(s, first));
}

// Key-unit seeks, and seeks not asked to be accurate, start at a frame.
TEST_F(Seeking, KeyUnitAndInexactSeeksStartAtAFrame) {
    const SeekStream& s = (*streams_)[0];
    Pipeline pipeline(description(s));
    ASSERT_TRUE(pipeline.preroll());
    // Frame 0 has 671 pairs and the later ones 1152, so frame 201 covers 231071 up to 232223. The
    // target is 231571, 500 pairs in and short of the middle at 576, so the nearest start is the
    // one before it.
    const uint64_t target = 671 + 1152 * 200 + 500;  // inside frame 201
    struct Case {
        GstSeekFlags flags;
        uint64_t start;
    };
    // Only snapping after the target expects the next frame, 232223. The others expect 231071,
    // including the plain key-unit seek and the one with no flag at all.
    for (const Case& c : {Case{GST_SEEK_FLAG_KEY_UNIT, 671 + 1152 * 200},
                          Case{GstSeekFlags(GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE), 671 + 1152 * 200},
                          Case{GstSeekFlags(GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_AFTER), 671 + 1152 * 201},
                          Case{GstSeekFlags(GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_NEAREST), 671 + 1152 * 200},
                          Case{GST_SEEK_FLAG_NONE, 671 + 1152 * 200}}) {
        SCOPED_TRACE(c.start);
        ASSERT_TRUE(gst_element_seek(pipeline.element(), 1.0, GST_FORMAT_TIME,
                                     GstSeekFlags(GST_SEEK_FLAG_FLUSH | c.flags),
                                     GST_SEEK_TYPE_SET, static_cast<gint64>(timeOf(target)), GST_SEEK_TYPE_NONE, -1));
        const Received got = pipeline.run(3 * 1152);
        ASSERT_FALSE(got.buffers.empty());
        EXPECT_EQ(got.buffers[0].offset, c.start);
        // A full first buffer shows that nothing was cut from the frame to reach the target.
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
        // The stop is exclusive: 100000 to 100001 asks for a single pair. The range 300 to 2000
        // crosses two frame borders and takes 371 pairs of frame 0, 1152 of frame 1 and 177 of
        // frame 2, 1700 in all.
        for (const Case& c : {Case{GST_FORMAT_DEFAULT, GST_SEEK_FLAG_NONE, 100000, 100001},
                              Case{GST_FORMAT_DEFAULT, GST_SEEK_FLAG_NONE, 5000, 77777},
                              Case{GST_FORMAT_TIME, GST_SEEK_FLAG_NONE, 300, 2000},
                              Case{GST_FORMAT_TIME, GST_SEEK_FLAG_SEGMENT, 123456, 234567}}) {
            SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.stop));
            const bool time = c.format == GST_FORMAT_TIME;
            // Times are rounded down by timeOf, so the element has to map them back to the same
            // samples for the comparison below to hold.
            ASSERT_TRUE(gst_element_seek(
                pipeline.element(), 1.0, c.format,
                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE | c.extra), GST_SEEK_TYPE_SET,
                static_cast<gint64>(time ? timeOf(c.start) : c.start), GST_SEEK_TYPE_SET,
                static_cast<gint64>(time ? timeOf(c.stop) : c.stop)));
            const Received got = pipeline.run();
            EXPECT_TRUE(got.errors.empty());
            // A segment seek reports segment-done in place of EOS, so exactly one of the two flags
            // is expected in each case.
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

    // Sample 43306, which is 11 pairs into frame 38; that frame covers 43295 up to 44447.
    const uint64_t target = 671 + 1152 * 37 + 11;
    ASSERT_TRUE(gst_element_seek_simple(pipeline.element(), GST_FORMAT_TIME,
                                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        static_cast<gint64>(timeOf(target))));
    // The flushing seek makes the pipeline preroll again, and the position is settled only when
    // that is complete.
    ASSERT_EQ(gst_element_get_state(pipeline.element(), nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    // Prerolled: one buffer has been pushed, the one that holds the target.
    ASSERT_TRUE(gst_element_query_position(dec, GST_FORMAT_DEFAULT, &value));
    // The position is the end of what the decoder has pushed, not the target: the buffer runs from
    // 43306 to 44447, which is 671 + 1152 * 38.
    EXPECT_EQ(value, static_cast<gint64>(671 + 1152 * 38));
    ASSERT_TRUE(gst_element_query_position(dec, GST_FORMAT_TIME, &value));
    EXPECT_EQ(value, static_cast<gint64>(timeOf(671 + 1152 * 38)));
    gint64 converted = 0;
    // At 44100 samples per second this is exactly one second, so no rounding is involved.
    ASSERT_TRUE(gst_element_query_convert(dec, GST_FORMAT_DEFAULT, 44100, GST_FORMAT_TIME, &converted));
    EXPECT_EQ(converted, static_cast<gint64>(GST_SECOND));
    // The lookup by name returned a reference of its own.
    gst_object_unref(dec);
}

}  // namespace
}  // namespace quavex::test::gst
