/*
 * Checks the numbers and texts reported about a stream without opening one: the length in
 * milliseconds given to the host, the bitrate, the long multi-line description and the one-line
 * summary. Stream descriptions are built by hand and passed straight to the reporting functions,
 * so header values no real stream needs to have can be tried. The tests share no state and can run
 * in any order. Most of the numbers sit where 32-bit or signed arithmetic would give a different
 * result.
 */
#include "plugin/host_duration.h"
#include "quavex/report.hpp"

#include <gtest/gtest.h>

namespace quavex {
namespace {

// The profile comes last here but sixth in the aggregate, and the byte count fills two
// neighbouring fields. The initialisation is positional, so reordering the fields of StreamInfo
// would change what these arguments mean.
StreamInfo info(int32_t version, int32_t bitrate, uint32_t frames, bool ms, bool is, int64_t bytes, int32_t profile) {
    return {version, bitrate, frames, ms, is, profile, false, bytes, bytes, 0};
}

TEST(FileReport, DurationUsesA64BitProductAndSaturates) {
    struct Case {
        uint32_t frames;
        int32_t ms;
    };
    // Below the cap, the result is frames * 1152 / 44.1 with the fraction dropped: 1000 frames
    // give 26122.45, so 26122. One frame past 3728270 makes 4294968192 samples, which would wrap
    // to 896.
    const Case cases[] = {
        {0, 0},
        {1, 26},
        {1000, 26122},
        {3728270, 97391542},    // the last count whose sample count fits in 32 bits
        {3728271, 97391568},    // beyond it a 32-bit product would wrap
        {4000000, 104489795},   // 29 hours
        {82208358, 2147483637}, // the longest length that fits
        {82208359, 2147483647}, // saturates from here on
        {100000000, 2147483647},
        {0xFFFFFFFFu, 2147483647},  // the count is unsigned
    };
    for (const Case& c : cases) EXPECT_EQ(hostDurationMs(c.frames), c.ms) << c.frames << " frames";
}

TEST(FileReport, TextsForEveryProfileAndStereoMode) {
    struct Case {
        StreamInfo info;
        const char* profileLine;
        const char* stereoLines;
        const char* summary;
    };
    const Case cases[] = {
        {info(7, 0, 1000, 1, 0, 1234567, 0), "Profile: thumb", "Mid/side stereo: yes\nIntensity stereo: no\n",
         "~378 kb/s, 44 KHz, MS Stereo"},
        {info(7, 0, 1000, 0, 1, 1234567, 1), "Profile: radio", "Mid/side stereo: no\nIntensity stereo: yes\n",
         "~378 kb/s, 44 KHz, IS Stereo"},
        {info(7, 0, 1000, 1, 1, 1234567, 3), "Profile: xtreme", "Mid/side stereo: yes\nIntensity stereo: yes\n",
         "~378 kb/s, 44 KHz, MS/IS Stereo"},
        {info(7, 0, 1000, 0, 0, 1234567, 4), "Profile: insane", "Mid/side stereo: no\nIntensity stereo: no\n",
         "~378 kb/s, 44 KHz, Stereo"},
        {info(7, 0, 1000, 0, 0, 1234567, 5), "Profile: n/a", "", "~378 kb/s, 44 KHz, Stereo"},
        {info(7, 0, 1000, 0, 0, 1234567, 7), "Profile: n/a", "", "~378 kb/s, 44 KHz, Stereo"},
        {info(7, 0, 1000, 0, 0, 1234567, -1), "Profile: n/a", "", "~378 kb/s, 44 KHz, Stereo"},
    };
    for (const Case& c : cases) {
        const std::string text = infoText(c.info);
        // The newlines on both sides make the match cover a whole line, not just part of one.
        EXPECT_NE(text.find(std::string("\n") + c.profileLine + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find(c.stereoLines), std::string::npos) << text;
        // 1234567 * 8 bits over 26122.45 ms is 378.09 bits per ms, which is kb/s.
        EXPECT_EQ(shortInfo(c.info), c.summary);
    }
}

TEST(FileReport, FixedBitrateIsTakenFromTheHeader) {
    // Averaging 999999 bytes over 10 frames would give about 30625 kb/s, so a result of 100 can
    // only come from the header.
    const StreamInfo cbr = info(5, 100, 10, 0, 0, 999999, -1);
    EXPECT_EQ(infoText(cbr),
              "QVX Info\nStream version: 5\nProfile: n/a\nBitrate: 100.0 kb/s, CBR\nSamplerate: 44100 Hz\n"
              "Frames: 10\nMid/side stereo: no\nIntensity stereo: no\n");
    EXPECT_EQ(shortInfo(cbr), "100 kb/s, 44 KHz, Stereo");
}

TEST(FileReport, FrameCountIsShownUnsigned) {
    // A header may claim more than 2^31 frames; the decoder counts them unsigned.
    const std::string text = infoText(info(7, 0, static_cast<int32_t>(0xFFFFFFFFu), 0, 0, 1000, 2));
    // The cast makes the argument -1, and the uint32_t parameter turns it back into 4294967295.
    EXPECT_NE(text.find("\nFrames: 4294967295\n"), std::string::npos) << text;
}

TEST(FileReport, AverageBitrateOfLargeAndLongStreams) {
    // 600 MiB: the stream's bits no longer fit in 32 bits.
    const StreamInfo large = info(7, 0, 100000, 0, 0, 629145600, 2);
    EXPECT_NEAR(streamBitrate(large).kbps, 1926.7584, 1e-9);
    // The long text rounds 1926.7584 to one decimal, while the summary drops the fraction.
    EXPECT_NE(infoText(large).find("Bitrate: 1926.8 kb/s, VBR\n"), std::string::npos);
    EXPECT_EQ(shortInfo(large), "~1926 kb/s, 44 KHz, Stereo");

    // 29 hours: the sample count no longer fits in 32 bits.
    const StreamInfo longStream = info(7, 0, 4000000, 0, 0, 2000000000, 2);
    // The expected value is 153.125 kb/s, from 4608000000 samples.
    EXPECT_NEAR(streamBitrate(longStream).kbps, 2000000000.0 * 8 / (4000000.0 * 1152 / 44.1), 1e-6);

    // No frames: no duration to divide by.
    EXPECT_EQ(streamBitrate(info(7, 0, 0, 0, 0, 1000, 2)).kbps, 0.0);
}

}  // namespace
}  // namespace quavex
