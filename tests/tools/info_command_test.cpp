// The quavex tool's info command: the figures of the plug-in's report for
// streams whose make-up the encoder tells, in text and in JSON.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "encoder/damage.h"
#include "encoder/encoder.h"
#include "tools/round_trip.h"
#include "tools/tool_run.h"

namespace quavex::test {
namespace {

using InfoCommand = ToolTest;

// The two streams differ in each property the report words differently: version, profile, bitrate
// mode, stereo mode and tags. The whole output is compared as one string, so a changed label,
// column or line order fails here.
TEST_F(InfoCommand, ShowsTheHeaderTagsAndSizesOfEachFile) {
    encoder::EncoderOptions tagged;
    tagged.profile = 2;
    tagged.tags.id3v2Tags = 2;
    tagged.tags.id3v1 = true;
    tagged.tags.text.title = "Tagged";
    const encoder::EncodedStream v7 = encoder::encode(signal("stereo", 1.0), tagged);
    // No tags are set here, so the stream fills the whole file and the expected stream bytes below
    // are simply the file's size.
    encoder::EncoderOptions cbr;
    cbr.version = 6;
    cbr.midSide = encoder::MidSide::off;
    cbr.headerBitrate = 128;
    const encoder::EncodedStream v6 = encoder::encode(signal("sine", 2.0), cbr);
    writeBytes("v7.qvx", v7.file);
    writeBytes("v6.qvx", v6.file);
    // The expected texts below have these counts and the figures derived from them written in, so
    // another count must stop the test here.
    ASSERT_EQ(v7.frames.size(), 39u);  // 1 s: 39 frames, 39 x 1152 / 44.1 = 1018 ms
    ASSERT_EQ(v6.frames.size(), 77u);  // 2 s: 77 frames, 2011 ms
    // The average bitrate: the stream's bits over its duration in ms.
    char kbps[32];
    // Bits per millisecond are kb/s already, so no factor of 1000 appears. The duration stays
    // unrounded, 1018.78 ms rather than the 1018 the report prints, and the stream's bytes are
    // used, not the file's, which would count the tags too.
    std::snprintf(kbps, sizeof kbps, "%.1f", static_cast<double>(v7.streamBytes) * 8 / (39 * 1152 / 44.1));

    const Result text = run("info " + path("v7.qvx") + " " + path("v6.qvx"));
    ASSERT_EQ(text.status, 0) << text.errors;
    EXPECT_EQ(text.errors, "");
    // The first frame delivers 671 samples per channel, not 1152: 671 + 38 x 1152 = 44447, and 671
    // + 76 x 1152 = 88223 for the second file. Times are cut, not rounded: 44447 / 44.1 = 1007.87
    // ms is shown as 1.007. The VBR summary likewise cuts the bitrate at its decimal point.
    EXPECT_EQ(text.output, path("v7.qvx") + "\n"
                           "  Stream version: 7\n"
                           "  Profile:        standard\n"
                           "  Bitrate:        " + std::string(kbps) + " kb/s, VBR\n"
                           "  Sample rate:    44100 Hz, 16-bit stereo\n"
                           "  Frames:         39\n"
                           "  Duration:       0:01.018 (as a player is told: frames x 1152 samples)\n"
                           "  Samples:        44447, 0:01.007 (what a full decoding delivers)\n"
                           "  Stereo mode:    MS Stereo\n"
                           "  ID3v2 tags:     yes, " + std::to_string(v7.streamOffset) + " bytes\n"
                           "  ID3v1 tag:      yes, 128 bytes\n"
                           "  Stream bytes:   " + std::to_string(v7.streamBytes) + "\n"
                           "  Summary:        ~" + std::string(kbps).substr(0, std::string(kbps).find('.')) +
                           " kb/s, 44 KHz, MS Stereo\n"
                           "\n" + path("v6.qvx") + "\n"
                           "  Stream version: 6\n"
                           "  Profile:        n/a\n"
                           "  Bitrate:        128.0 kb/s, CBR\n"
                           "  Sample rate:    44100 Hz, 16-bit stereo\n"
                           "  Frames:         77\n"
                           "  Duration:       0:02.011 (as a player is told: frames x 1152 samples)\n"
                           "  Samples:        88223, 0:02.000 (what a full decoding delivers)\n"
                           "  Stereo mode:    Stereo\n"
                           "  ID3v2 tags:     no\n"
                           "  ID3v1 tag:      no\n"
                           "  Stream bytes:   " + std::to_string(v6.file.size()) + "\n"
                           "  Summary:        128 kb/s, 44 KHz, Stereo\n");

    const Result json = run("info --json " + path("v6.qvx"));
    ASSERT_EQ(json.status, 0) << json.errors;
    // One file still gives an array. Durations are plain milliseconds, and a stream whose profile
    // is n/a has null as its profile number. The path goes in unescaped, so the test directory's
    // own name must hold nothing JSON escapes.
    EXPECT_EQ(json.output, "[\n  {\"file\": \"" + path("v6.qvx") + "\", \"streamVersion\": 6, \"profile\": \"n/a\", "
                           "\"profileNumber\": null, \"bitrateKbps\": 128.0, \"bitrateMode\": \"CBR\", \"sampleRate\": 44100, "
                           "\"channels\": 2, \"frames\": 77, \"durationMs\": 2011, \"samples\": 88223, \"stereoMode\": \"Stereo\", "
                           "\"midSideStereo\": false, \"intensityStereo\": false, \"id3v2\": false, \"id3v2Bytes\": 0, "
                           "\"id3v1\": false, \"id3v1Bytes\": 0, \"streamBytes\": " + std::to_string(v6.file.size()) +
                           ", \"summary\": \"128 kb/s, 44 KHz, Stereo\"}\n]\n");
}

// What `quavex decode` delivers by default: a decoding in recovery mode.
TEST_F(InfoCommand, SamplesAreWhatAFullDecodingDelivers) {
    const encoder::EncodedStream stream = encoder::encode(signal("pink", 4.0), {});
    std::vector<uint8_t> firstDamaged = stream.file;  // 1152 pairs of silence instead of 671
    encoder::damage::flipFrameBit(firstDamaged, stream, 0, 3);
    std::vector<uint8_t> run101 = stream.file;  // without recovery the stream ends at the 101st damaged frame
    // Frames 5 to 105 are 101 in a row, with intact ones behind them: recovery goes on to those,
    // so a count made without it would come out smaller.
    for (uint32_t f = 5; f < 106; ++f) encoder::damage::flipFrameBit(run101, stream, f, 3);
    std::vector<uint8_t> cut = stream.file;
    encoder::damage::truncateInFrame(cut, stream, 50);
    encoder::EncoderOptions blocks;
    blocks.version = 5;
    blocks.framesPerBlock = 4;
    const encoder::EncodedStream blocked = encoder::encode(signal("stereo", 1.0), blocks);
    std::vector<uint8_t> damagedBlock = blocked.file;
    // With four frames to a block, frame 9 lies in the block of frames 8 to 11. Once it fails, the
    // rest of its block is passed over too, and the count has to allow for that.
    encoder::damage::flipFrameBit(damagedBlock, blocked, 9, 3);
    const std::pair<const char*, const std::vector<uint8_t>*> files[] = {
        {"intact", &stream.file}, {"first frame damaged", &firstDamaged}, {"101 damaged frames", &run101},
        {"cut", &cut},            {"a damaged block", &damagedBlock},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        writeBytes("in.qvx", *file);
        const Result r = run("info --json " + path("in.qvx"));
        ASSERT_EQ(r.status, 0) << r.errors;
        // Decoded samples interleave two channels, hence the half. The closing comma keeps a
        // longer number from matching: without it, 4444 would be found in 44447.
        const std::string wanted = "\"samples\": " + std::to_string(decodeBytes(*file, true).samples.size() / 2) + ",";
        EXPECT_NE(r.output.find(wanted), std::string::npos) << wanted << " in " << r.output;
    }
}

TEST_F(InfoCommand, TotalsAreTheStreamsNotAHostsThirtyTwoBitOnes) {
    // A header announcing 4278190847 frames (the stream's second word): its
    // duration, 1289 days, is far past what a host's 32-bit field holds.
    encoder::EncodedStream stream = encoder::encode(signal("pink", 1.0), {});
    const uint32_t frames = 4278190847u;
    // The lowest byte goes first: 4278190847 is 0xFF0002FF, stored as FF 02 00 FF. Counting from
    // the stream's offset keeps the place right even with tags in front.
    for (int i = 0; i < 4; ++i) stream.file[stream.streamOffset + 4 + i] = static_cast<uint8_t>(frames >> (8 * i));
    writeBytes("in.qvx", stream.file);
    const Result r = run("info --json " + path("in.qvx"));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("\"frames\": 4278190847,"), std::string::npos) << r.output;
    // 4278190847 x 1152 / 44.1 = 111756822125.7, cut to whole milliseconds. The product alone
    // needs 43 bits and the result is some 26 times 2^32, so both steps need 64-bit or
    // floating-point arithmetic. The frame count fits 32 bits only unsigned; as a signed value it
    // would print as -16776449.
    EXPECT_NE(r.output.find("\"durationMs\": 111756822125,"), std::string::npos) << r.output;
}

TEST_F(InfoCommand, ReportsEveryFileItCanAndFailsForTheOthers) {
    writeBytes("good.qvx", encoder::encode(signal("sine", 0.5), {}).file);
    writeBytes("text.qvx", {'h', 'i', '\n'});
    // A name JSON must escape: a quote, a backslash, a tab and a byte that is not UTF-8.
    const std::string odd = "o\"d\\d\t\xff.qvx";
    writeBytes(odd, encoder::encode(signal("sine", 0.5), {}).file);

    // The good file comes first and the two bad ones follow, so the second error message shows
    // that the first failure did not end the run.
    const std::string files = path("good.qvx") + " " + path("missing.qvx") + " " + path("text.qvx");
    const Result text = run("info " + files);
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.errors, "quavex: " + path("missing.qvx") + ": cannot open: No such file or directory\n"
                           "quavex: " + path("text.qvx") + ": not a QVX stream (no version 4 to 7 header)\n");
    // Searching backwards from position 0 can match only at the very start, so the good file's
    // report must open the output.
    EXPECT_EQ(text.output.rfind(path("good.qvx") + "\n", 0), 0u) << text.output;

    // The odd name needs shell quoting for its quote, backslash and tab. It comes last, so its
    // entry also proves that a good file behind two failures is still reported.
    const Result json = run("info --json " + files + " " + shellQuoted(path(odd)));
    EXPECT_EQ(json.status, 1);
    // In JSON a failed file keeps its place in the array, as an object with an error in place of
    // the figures.
    EXPECT_NE(json.output.find("{\"file\": \"" + path("missing.qvx") +
                               "\", \"error\": \"cannot open: No such file or directory\"},\n"),
              std::string::npos) << json.output;
    // The tab becomes a backslash and a t, and the byte FF, which cannot occur in UTF-8, becomes
    // EF BF BD, the replacement character U+FFFD.
    EXPECT_NE(json.output.find("{\"file\": \"" + path("o\\\"d\\\\d\\t\xEF\xBF\xBD.qvx") + "\", \"streamVersion\": 7"),
              std::string::npos) << json.output;
    // The last entry has no comma and the array is closed although the run failed, so the output
    // still parses.
    EXPECT_EQ(json.output.substr(json.output.size() - 4), "}\n]\n");
}

}  // namespace
}  // namespace quavex::test
