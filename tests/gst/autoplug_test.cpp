// The type finder and the element's rank: playbin, uridecodebin and the
// discoverer pick quavexdec by themselves, and foreign files are left alone.
#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gtest/gtest.h>

#include <random>

#include "gst/fixtures.h"
#include "gst/gst_harness.h"
#include "quavex/decoder.hpp"
#include "support/test_files.h"

namespace quavex::test::gst {
namespace {

// Version 7 with both tags, version 6 with no tag and no magic, version 4
// behind an ID3v2 tag, two ID3v2 tags in a row, blocks of four frames.
const char* const kStreams[] = {"s01_v7_ms", "s05_v6_prefix", "s08_v4_raw", "s12_v7_two_tags", "s09_v6_blocks"};

TEST(Autoplugging, PlaybinUridecodebinAndDecodebinPickTheElement) {
    for (const char* name : kStreams) {
        SCOPED_TRACE(name);
        const std::string path = conformancePath(std::string(name) + ".qvx");
        const std::vector<int16_t> expected = libraryDecode(path);
        {
            GstElement* playbin = gst_element_factory_make("playbin", nullptr);
            ASSERT_NE(playbin, nullptr);
            GstElement* sink = gst_element_factory_make("appsink", "out");
            g_object_set(sink, "sync", FALSE, nullptr);
            g_object_set(playbin, "uri", fileUri(path).c_str(), "audio-sink", sink, "video-sink",
                         gst_element_factory_make("fakesink", nullptr), nullptr);
            Pipeline pipeline(playbin);
            const Received got = pipeline.run();
            EXPECT_TRUE(got.errors.empty());
            EXPECT_TRUE(got.quavexdecUsed);
            // playbin may convert, but S16LE stereo at 44100 Hz passes unchanged.
            EXPECT_TRUE(got.pcm == expected);
        }
        {
            const Received got = runToEnd("uridecodebin uri=\"" + fileUri(path) +
                                          "\" ! audioconvert ! audio/x-raw,format=S16LE ! appsink name=out sync=false");
            EXPECT_TRUE(got.errors.empty());
            EXPECT_TRUE(got.quavexdecUsed);
            EXPECT_TRUE(got.pcm == expected);
        }
        {
            // From a pipe the type finder sees only the data that has come.
            FilledPipe pipe(readFile(path));
            const Received got = runToEnd("fdsrc fd=" + std::to_string(pipe.readEnd()) +
                                          " ! decodebin ! appsink name=out sync=false");
            EXPECT_TRUE(got.errors.empty());
            EXPECT_TRUE(got.quavexdecUsed);
            EXPECT_TRUE(got.pcm == expected);
        }
    }
}

GstClockTime timeOf(uint64_t sample) { return gst_util_uint64_scale_int(sample, GST_SECOND, 44100); }

TEST(Autoplugging, TheDiscovererReportsTheDurationOfAFullDecoding) {
    GstDiscoverer* discoverer = gst_discoverer_new(20 * GST_SECOND, nullptr);
    ASSERT_NE(discoverer, nullptr);
    // Intact streams, and streams whose damage or cut changes the length:
    // a damaged frame 0, frames lost, a stream shorter than its header says.
    std::vector<std::string> names(std::begin(kStreams), std::end(kStreams));
    for (const char* damaged : {"s13_v7_flipped_bits", "s14_v6_count_excess", "s15_v7_truncated", "s17_v5_damage"})
        names.push_back(damaged);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = conformancePath(name + ".qvx");
        GError* error = nullptr;
        GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, fileUri(path).c_str(), &error);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(gst_discoverer_info_get_result(info), GST_DISCOVERER_OK);
        EXPECT_EQ(gst_discoverer_info_get_duration(info), timeOf(libraryDecode(path).size() / 2));
        GList* audio = gst_discoverer_info_get_audio_streams(info);
        ASSERT_NE(audio, nullptr);
        auto* stream = GST_DISCOVERER_AUDIO_INFO(audio->data);
        EXPECT_EQ(gst_discoverer_audio_info_get_sample_rate(stream), 44100u);
        EXPECT_EQ(gst_discoverer_audio_info_get_channels(stream), 2u);
        gst_discoverer_stream_info_list_free(audio);
        gst_discoverer_info_unref(info);
        if (error) g_error_free(error);
    }
    g_object_unref(discoverer);
}

std::string typeOf(const std::vector<uint8_t>& bytes, GstTypeFindProbability* probability = nullptr) {
    GstCaps* caps = gst_type_find_helper_for_data(nullptr, bytes.data(), bytes.size(), probability);
    if (!caps) return "";
    const std::string name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    gst_caps_unref(caps);
    return name;
}

TEST(TypeFinder, RecognisesEveryVersionBehindItsTags) {
    for (const std::string& name : conformanceNames(".qvx")) {
        SCOPED_TRACE(name);
        GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
        EXPECT_EQ(typeOf(readFile(conformancePath(name + ".qvx")), &probability), "audio/x-qvx");
    }
    // Every version and frame layout the encoder makes, with and without tags.
    for (int version : {4, 5, 6, 7}) {
        for (int framesPerBlock : {1, 5}) {
            if (version == 7 && framesPerBlock != 1) continue;
            for (int tags : {0, 2}) {
                encoder::EncoderOptions options;
                options.version = version;
                options.framesPerBlock = framesPerBlock;
                options.tags.id3v2Tags = tags;
                options.tags.id3v1 = tags > 0;
                options.tags.text.title = "title";
                SCOPED_TRACE(std::to_string(version) + " " + std::to_string(framesPerBlock) + " " + std::to_string(tags));
                GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
                EXPECT_EQ(typeOf(encodeSignal("pink", 1.5, options).file, &probability), "audio/x-qvx");
                EXPECT_EQ(probability, GST_TYPE_FIND_MAXIMUM);
            }
        }
    }
}

TEST(TypeFinder, LeavesOtherDataAlone) {
    std::mt19937 random(7);
    std::vector<uint8_t> noise(64 * 1024);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    // An ID3v2 tag in front of noise: the tag finder's, not a QVX stream.
    std::vector<uint8_t> taggedNoise = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};
    taggedNoise.resize(30, 0);
    taggedNoise.insert(taggedNoise.end(), noise.begin(), noise.end());
    // Many random starts: a version 4-6 header has no magic, so the
    // lengths of its first frames must also agree.
    int claimed = 0;
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> start(noise.begin() + i * 16, noise.begin() + i * 16 + 16 * 1024);
        if (typeOf(start) == "audio/x-qvx") ++claimed;
    }
    EXPECT_EQ(claimed, 0);
    EXPECT_EQ(typeOf(taggedNoise), "application/x-id3");
    EXPECT_NE(typeOf(noise), "audio/x-qvx");
}

}  // namespace
}  // namespace quavex::test::gst
