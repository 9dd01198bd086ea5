// quavexdec after a file source and after a pipe: the library's PCM byte for
// byte, in buffers of one frame with exact times; damaged, hostile and
// foreign input.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "encoder/damage.h"
#include "gst/fixtures.h"
#include "quavex/decoder.hpp"
#include "gst/gst_harness.h"
#include "support/test_files.h"

namespace quavex::test::gst {
namespace {

constexpr const char* kCaps = "audio/x-raw, format=(string)S16LE, rate=(int)44100, channels=(int)2, layout=(string)interleaved";

GstClockTime timeOf(uint64_t sample) { return gst_util_uint64_scale_int(sample, GST_SECOND, 44100); }

std::string fileToAppsink(const std::string& path) {
    return "filesrc location=\"" + path + "\" ! quavexdec ! appsink name=out sync=false";
}

// Buffers of at most one frame, back to back, each with the time and
// sample offsets of its first sample; the first frame's 671 pairs first
// when that frame is intact.
void expectFrameBuffers(const Received& got, bool firstFrameIntact) {
    uint64_t at = 0;
    for (size_t i = 0; i < got.buffers.size(); ++i) {
        const PushedBuffer& b = got.buffers[i];
        SCOPED_TRACE("buffer " + std::to_string(i));
        EXPECT_EQ(b.offset, at);
        EXPECT_EQ(b.offsetEnd, at + b.pairs);
        EXPECT_EQ(b.pts, timeOf(at));
        EXPECT_EQ(b.duration, timeOf(at + b.pairs) - timeOf(at));
        EXPECT_EQ(b.pairs, i == 0 && firstFrameIntact ? 671u : 1152u);
        at += b.pairs;
    }
}

TEST(QuavexDec, GivesTheLibrarysPcmForEveryConformanceStream) {
    for (const std::string& name : conformanceNames(".qvx")) {
        SCOPED_TRACE(name);
        const std::string path = conformancePath(name + ".qvx");
        const std::vector<int16_t> expected = libraryDecode(path);
        const Received got = runToEnd(fileToAppsink(path));
        EXPECT_TRUE(got.errors.empty());
        EXPECT_TRUE(got.eos);
        EXPECT_EQ(got.caps, kCaps);
        ASSERT_EQ(got.pcm.size(), expected.size());
        EXPECT_TRUE(got.pcm == expected);
        // A damaged frame 0 is delivered as 1152 pairs of silence.
        quavex::Decoder decoder;
        ASSERT_EQ(decoder.open(path), quavex::OpenError::none);
        decoder.next();
        expectFrameBuffers(got, decoder.lastFrameValid());
    }
}

TEST(QuavexDec, PushModeFromAPipeGivesTheSamePcm) {
    // Tags at both ends, version 4 behind a tag, a stream cut short, a
    // stream past the ring's 256 KiB, a damaged one.
    for (const char* name : {"s01_v7_ms", "s08_v4_raw", "s11_v7_large", "s12_v7_two_tags", "s15_v7_truncated",
                             "s17_v5_damage"}) {
        SCOPED_TRACE(name);
        const std::string path = conformancePath(std::string(name) + ".qvx");
        FilledPipe pipe(readFile(path));
        const Received got = runToEnd("fdsrc fd=" + std::to_string(pipe.readEnd()) +
                                      " ! quavexdec ! appsink name=out sync=false");
        EXPECT_TRUE(got.errors.empty());
        EXPECT_TRUE(got.eos);
        EXPECT_TRUE(got.pcm == libraryDecode(path));
    }
}

TEST(QuavexDec, PushModeRefusesToSeek) {
    const std::string path = conformancePath("s11_v7_large.qvx");
    FilledPipe pipe(readFile(path));
    Pipeline pipeline("fdsrc fd=" + std::to_string(pipe.readEnd()) + " ! quavexdec name=dec ! appsink name=out sync=false");
    ASSERT_TRUE(pipeline.preroll());
    GstElement* dec = gst_bin_get_by_name(GST_BIN(pipeline.element()), "dec");
    GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
    ASSERT_TRUE(gst_element_query(dec, query));
    gboolean seekable = TRUE;
    gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
    EXPECT_FALSE(seekable);
    gst_query_unref(query);
    EXPECT_FALSE(gst_element_seek_simple(dec, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, GST_SECOND / 2));
    gst_object_unref(dec);
    const Received got = pipeline.run();
    EXPECT_TRUE(got.pcm == libraryDecode(path));
}

// Damage in both modes (the recover property) and on several threads: the
// library's PCM in that mode, the duration measured while the first buffers
// go out (a paused pipeline's query waits for it), a duration change when
// it differs from the header's, and a warning naming why the stream ended
// early, as the quavex tool words it.
TEST(QuavexDec, DamagedStreamsInBothModesEndAsTheLibrarysAndSayWhy) {
    const encoder::EncodedStream stream = encodeSignal("chords", 8.0);
    const auto frames = static_cast<uint32_t>(stream.frames.size());
    // The first bits of a frame code its side information: flipped, the
    // frame no longer spans its length. Frames 40 to 150 damaged: the 101st
    // in a row (frame 140) ends a host's decoding.
    std::vector<uint8_t> inARow = stream.file;
    encoder::damage::flipFrameBit(inARow, stream, 10, 0);
    for (uint32_t frame = 40; frame <= 150; ++frame) encoder::damage::flipFrameBit(inARow, stream, frame, 0);
    // A damaged length far into a whole file: a host's decoding loses the
    // chain, and the lengths it reads then lead past the end of the data
    // (the file is whole: its data does not end early); recovery finds its
    // way back.
    std::vector<uint8_t> length = stream.file;
    encoder::damage::corruptJumpInformation(length, stream, frames * 2 / 3);
    // A file cut inside a late frame.
    std::vector<uint8_t> cut = stream.file;
    encoder::damage::truncateInFrame(cut, stream, frames - 20);
    const TempFile inARowFile(inARow), lengthFile(length), cutFile(cut);

    constexpr const char* kRun = "after 101 damaged frames in a row";
    constexpr const char* kPastEnd = "the frame lengths lead past the end of the data";
    struct Case {
        const char* what;
        const TempFile* file;
        bool recover;
        int threads;
        const char* cause;  // of the early end, or none
    };
    for (const Case& c : {Case{"a run of 111, host", &inARowFile, false, 1, kRun},
                          Case{"a run of 111, host, 4 threads", &inARowFile, false, 4, kRun},
                          Case{"a run of 111, recovery", &inARowFile, true, 0, nullptr},
                          Case{"a damaged length, host", &lengthFile, false, 0, kPastEnd},
                          Case{"a damaged length, recovery", &lengthFile, true, 1, nullptr},
                          Case{"cut, host", &cutFile, false, 2, kPastEnd},
                          Case{"cut, recovery", &cutFile, true, 0, kPastEnd}}) {
        SCOPED_TRACE(c.what);
        const std::vector<int16_t> expected = libraryDecode(c.file->path(), c.recover);
        const uint64_t pairs = expected.size() / 2;
        Pipeline pipeline("filesrc location=\"" + c.file->path() + "\" ! quavexdec name=dec recover=" +
                          (c.recover ? "true" : "false") + " threads=" + std::to_string(c.threads) +
                          " ! appsink name=out sync=false");
        ASSERT_TRUE(pipeline.preroll());
        gint64 duration = 0;
        ASSERT_TRUE(gst_element_query_duration(pipeline.element(), GST_FORMAT_TIME, &duration));
        EXPECT_EQ(duration, static_cast<gint64>(timeOf(pairs)));
        const Received got = pipeline.run();
        EXPECT_TRUE(got.errors.empty());
        EXPECT_TRUE(got.eos);
        EXPECT_TRUE(got.pcm == expected);
        EXPECT_EQ(got.durationChanged, pairs != uint64_t{frames} * 1152 - 481);
        ASSERT_TRUE(gst_element_query_duration(pipeline.element(), GST_FORMAT_TIME, &duration));
        EXPECT_EQ(duration, static_cast<gint64>(timeOf(pairs)));
        if (!c.cause) {
            EXPECT_TRUE(got.warnings.empty());
            continue;
        }
        ASSERT_EQ(got.warnings.size(), 1u);
        EXPECT_TRUE(g_error_matches(got.warnings[0], GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE));
        const std::string text = got.warnings[0]->message;
        EXPECT_NE(text.find(std::string("(") + c.cause + ")"), std::string::npos) << text;
        EXPECT_NE(text.find("of " + std::to_string(frames) + ":"), std::string::npos) << text;
    }

    // A single damaged frame warns on the debug log only.
    const Received single = runToEnd(fileToAppsink(conformancePath("s13_v7_flipped_bits.qvx")));
    EXPECT_TRUE(single.warnings.empty());
    EXPECT_TRUE(single.eos);
}

// Recovery is on by default, as in the tool, and a thread count cannot be
// negative: the property refuses it and keeps its value.
TEST(QuavexDec, RecoverIsOnByDefaultAndThreadsCannotBeNegative) {
    GstElement* dec = gst_element_factory_make("quavexdec", nullptr);
    ASSERT_NE(dec, nullptr);
    gboolean recover = FALSE;
    gint threads = -1;
    g_object_get(dec, "recover", &recover, "threads", &threads, nullptr);
    EXPECT_TRUE(recover);
    EXPECT_EQ(threads, 0);
    GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(dec), "threads");
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(G_PARAM_SPEC_INT(property)->minimum, 0);
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_INT);
    g_value_set_int(&value, -3);
    EXPECT_TRUE(g_param_value_validate(property, &value));  // out of range: changed
    EXPECT_EQ(g_value_get_int(&value), 0);
    g_value_unset(&value);
    gst_object_unref(dec);
}

TEST(QuavexDec, ForeignDataIsAClearError) {
    const std::string text = "This is a text file, not a QVX stream. It is long enough to fill a header or two.";
    const TempFile foreign(std::vector<uint8_t>(text.begin(), text.end()));
    for (bool pushMode : {false, true}) {
        SCOPED_TRACE(pushMode ? "push" : "pull");
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        std::unique_ptr<FilledPipe> pipe;
        std::string description = fileToAppsink(foreign.path());
        if (pushMode) {
            pipe = std::make_unique<FilledPipe>(bytes);
            description = "fdsrc fd=" + std::to_string(pipe->readEnd()) + " ! quavexdec ! appsink name=out sync=false";
        }
        const Received got = runToEnd(description);
        EXPECT_TRUE(got.pcm.empty());
        EXPECT_TRUE(got.hasError(GST_STREAM_ERROR, GST_STREAM_ERROR_WRONG_TYPE));
    }
}

// Files built to mislead a decoder: the element gives what the library
// gives (or fails to open as it does) and neither crashes nor hangs.
TEST(QuavexDec, HostileFilesGiveWhatTheLibraryGives) {
    const encoder::EncodedStream stream = encodeSignal("noise", 2.0);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    {
        // An ID3v2 tag claiming far more bytes than the file holds.
        std::vector<uint8_t> f = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
        f.insert(f.end(), stream.file.begin(), stream.file.end());
        cases.emplace_back("tag beyond the end", f);
    }
    {
        // A version 7 header announcing 2^32 - 1 frames over a few bytes.
        std::vector<uint8_t> f(stream.file.begin(), stream.file.begin() + 600);
        f[4] = f[5] = f[6] = f[7] = 0xFF;
        cases.emplace_back("huge frame count", f);
    }
    {
        // Every jump information says 0 bits.
        std::vector<uint8_t> f = stream.file;
        for (uint32_t block = 0; block < stream.blocks.size(); ++block)
            encoder::damage::setJumpInformation(f, stream, block, 0);
        cases.emplace_back("zero lengths", f);
    }
    {
        // The magic, then noise.
        std::vector<uint8_t> f(40000);
        uint32_t x = 12345;
        for (auto& b : f) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        f[0] = 'Q', f[1] = 'V', f[2] = 'X', f[3] = 7;
        cases.emplace_back("magic and noise", f);
    }
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const TempFile file(bytes);
        const std::vector<int16_t> expected = libraryDecode(file.path());
        const Received got = runToEnd(fileToAppsink(file.path()));
        EXPECT_TRUE(got.pcm == expected);
        EXPECT_TRUE(got.eos || !got.errors.empty());
    }
}

TEST(QuavexDec, TagsGiveCodecBitrateAndBothId3Tags) {
    encoder::EncoderOptions options;
    options.version = 6;
    options.headerBitrate = 128;
    options.tags.text = {"A title", "An artist", "An album", "2024", "A comment"};
    options.tags.id3v2Tags = 1;
    options.tags.id3v1 = true;
    const encoder::EncodedStream both = encodeSignal("sine", 2.0, options);
    options.tags.id3v2Tags = 0;
    options.tags.text.title = "Only in ID3v1";
    const encoder::EncodedStream v1only = encodeSignal("sine", 2.0, options);

    struct Case {
        const encoder::EncodedStream* stream;
        const char* title;
    };
    for (const Case& c : {Case{&both, "A title"}, Case{&v1only, "Only in ID3v1"}}) {
        SCOPED_TRACE(c.title);
        const TempFile file(c.stream->file);
        Pipeline pipeline(fileToAppsink(file.path()));
        ASSERT_TRUE(pipeline.preroll());
        GstPad* pad = gst_element_get_static_pad(pipeline.sink(), "sink");
        GstTagList* global = nullptr;
        GstTagList* stream = nullptr;
        for (guint i = 0;; ++i) {
            GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_TAG, i);
            if (!event) break;
            GstTagList* tags = nullptr;
            gst_event_parse_tag(event, &tags);
            (gst_tag_list_get_scope(tags) == GST_TAG_SCOPE_GLOBAL ? global : stream) = gst_tag_list_ref(tags);
            gst_event_unref(event);
        }
        gst_object_unref(pad);
        ASSERT_NE(global, nullptr);
        ASSERT_NE(stream, nullptr);
        gchar* text = nullptr;
        ASSERT_TRUE(gst_tag_list_get_string(global, GST_TAG_TITLE, &text));
        EXPECT_STREQ(text, c.title);
        g_free(text);
        ASSERT_TRUE(gst_tag_list_get_string(global, GST_TAG_ARTIST, &text));
        EXPECT_STREQ(text, "An artist");
        g_free(text);
        ASSERT_TRUE(gst_tag_list_get_string(stream, GST_TAG_AUDIO_CODEC, &text));
        EXPECT_STREQ(text, "QVX, stream version 6");
        g_free(text);
        guint bitrate = 0, nominal = 0;
        ASSERT_TRUE(gst_tag_list_get_uint(stream, GST_TAG_BITRATE, &bitrate));
        const double seconds = static_cast<double>(c.stream->frames.size()) * 1152.0 / 44100.0;
        EXPECT_NEAR(bitrate, static_cast<double>(c.stream->streamBytes) * 8.0 / seconds, 1.0);
        ASSERT_TRUE(gst_tag_list_get_uint(stream, GST_TAG_NOMINAL_BITRATE, &nominal));
        EXPECT_EQ(nominal, 128000u);
        gst_tag_list_unref(global);
        gst_tag_list_unref(stream);
    }
}

}  // namespace
}  // namespace quavex::test::gst
