// The quavex tool's encode command, run as a user runs it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_files.h"
#include "tools/round_trip.h"
#include "tools/tool_run.h"

namespace quavex::test {
namespace {

namespace fs = std::filesystem;

using EncodeCommand = ToolTest;

// One stereo signal goes through three containers, and each encoded result is decoded again and
// measured against the samples it came from, so a swapped channel or a wrong byte order would show
// up as a low ratio.
TEST_F(EncodeCommand, EncodesWavFlacAndAiff) {
    const encoder::Pcm input = signal("stereo:500:2500", 1.0);
    const std::pair<const char*, int> formats[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    };
    // Only the input is removed after a round. From the second format on, the tool has to write
    // over the out.qvx that the round before left.
    for (const auto& [name, format] : formats) {
        writeAudio(name, format, 44100, 2, input);
        const Result r = run("encode " + path(name) + " " + path("out.qvx"));
        // Stops the whole test, since decoding after a failed run could read the previous format's
        // out.qvx.
        ASSERT_EQ(r.status, 0) << name << ": " << r.errors;
        EXPECT_TRUE(r.errors.empty());
        const Decoded decoded = decodeBytes(readFile(path("out.qvx")));
        ASSERT_TRUE(decoded.opened) << name;
        // 30 dB allows an error power of one thousandth of the signal's. The coding is lossy, so
        // the samples can't be compared for equality.
        EXPECT_GT(snrDb(input, decoded.samples), 30.0) << name;
        fs::remove(path(name));
    }
}

TEST_F(EncodeCommand, RefusesWhatItCannotEncodeInOneLineAndWritesNothing) {
    const encoder::Pcm stereo = signal("noise", 0.1);
    encoder::Pcm mono;
    // Takes pairs() values, one for each frame of a single channel, so the mono file has as many
    // frames as the stereo ones.
    mono.samples.assign(stereo.samples.begin(), stereo.samples.begin() + static_cast<long>(stereo.pairs()));
    // This file and the next two each depart from 16-bit stereo at 44100 Hz in a single property,
    // so the reason in the error can only come from that property.
    writeAudio("48k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, stereo);
    writeAudio("mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, mono);
    writeAudio("24bit.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, stereo);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the tool reads it.
    std::ofstream(path("text.wav")) << "not audio\n";
    const std::pair<const char*, const char*> refused[] = {
        {"48k.wav", "44100 Hz"}, {"mono.wav", "stereo"}, {"24bit.wav", "16-bit"},
        {"text.wav", "cannot read"}, {"missing.wav", "cannot read"},
    };
    for (const auto& [name, reason] : refused) {
        const Result r = run("encode " + path(name) + " " + path("out.qvx"));
        SCOPED_TRACE(name);
        expectOneLineNaming(r, path(name));
        EXPECT_NE(r.errors.find(reason), std::string::npos) << r.errors;
    }
    // missing.wav is left out because it was never created; out.qvx is left out because no refused
    // run may leave it behind.
    expectOnly({"48k.wav", "mono.wav", "24bit.wav", "text.wav"});
}

TEST_F(EncodeCommand, GeneratesSignalsReproducibly) {
    ASSERT_EQ(run("encode --generate pink --seconds 1 --seed 5 " + path("a.qvx")).status, 0);
    ASSERT_EQ(run("encode --generate pink --seconds 1 --seed 5 " + path("b.qvx")).status, 0);
    ASSERT_EQ(run("encode --generate pink --seconds 1 --seed 6 " + path("c.qvx")).status, 0);
    EXPECT_EQ(readFile(path("a.qvx")), readFile(path("b.qvx")));
    // Only the seed differs here. Without this check, a generator that ignored --seed would pass
    // the comparison above.
    EXPECT_NE(readFile(path("a.qvx")), readFile(path("c.qvx")));
    const Decoded decoded = decodeBytes(readFile(path("a.qvx")));
    ASSERT_TRUE(decoded.opened);
    // One second of stereo is 2 * 44100 = 88200 interleaved values. The bound is a lower one, so a
    // decoder may return more than was asked for.
    EXPECT_GE(decoded.samples.size(), 2u * 44100u);
}

TEST_F(EncodeCommand, BadRequestsFailWithoutOutput) {
    writeAudio("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, signal("noise", 0.1));
    const std::pair<std::string, std::string> failing[] = {
        {"encode --generate hum " + path("out.qvx"), "--generate hum"},
        {"encode --generate sine:30000 " + path("out.qvx"), "--generate sine:30000"},
        {"encode --frames-per-block 2 " + path("in.wav") + " " + path("out.qvx"), path("out.qvx")},
        {"encode --version 6 --profile 3 " + path("in.wav") + " " + path("out.qvx"), path("out.qvx")},
        {"encode " + path("in.wav") + " " + path("no/such/dir/out.qvx"), path("no/such/dir/out.qvx")},
        {"encode " + path("in.wav") + " " + path("in.wav"), path("in.wav")},
        {"encode --quality 11 " + path("in.wav") + " " + path("out.qvx"), "quality"},
        {"encode " + path("in.wav"), "output"},
        {"encode --title T --id3v2 --id3v2-version 3 --id3v2-encoding utf8 " + path("in.wav") + " " + path("out.qvx"),
         "ID3v2.3 knows only the Latin-1 and UTF-16 (with byte order mark) encodings"},
        {"encode --id3v2-version 5 " + path("in.wav") + " " + path("out.qvx"), "--id3v2-version"},
    };
    // Read before the loop because one case names in.wav as both input and output; the comparison
    // at the end shows that its bytes survived.
    const std::vector<uint8_t> original = readFile(path("in.wav"));
    for (const auto& [arguments, named] : failing) {
        SCOPED_TRACE(arguments);
        expectOneLineNaming(run(arguments), named);
    }
    expectOnly({"in.wav"});
    EXPECT_EQ(readFile(path("in.wav")), original);
}

TEST_F(EncodeCommand, TagTextsGoIntoBothTags) {
    ASSERT_EQ(run("encode --generate silence --seconds 0.2 --title Quiet --artist Nobody " + path("t.qvx")).status, 0);
    const std::vector<uint8_t> file = readFile(path("t.qvx"));
    // Keeps the iterator arithmetic below in range: the ID3v1 tag fills the last 128 bytes of a
    // file.
    ASSERT_GT(file.size(), 256u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 3), "ID3");
    // Five bytes from the start of the ID3v1 tag: its marker TAG, then the first two letters of
    // the title Quiet.
    EXPECT_EQ(std::string(file.end() - 128, file.end() - 123), "TAGQu");
    EXPECT_NE(std::string(file.begin(), file.end()).find("Nobody"), std::string::npos);
    EXPECT_TRUE(decodeBytes(file).opened);
}

}  // namespace
}  // namespace quavex::test
