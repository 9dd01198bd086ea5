// Encoding and decoding through the project's decoder: how close the
// output comes at each quality, and what it costs. Prints the figures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "tools/round_trip.h"

namespace quavex::test {
namespace {

constexpr double kPcmKbitPerSecond = 44.1 * 32.0;  // 16-bit stereo

struct Figure {
    double snr;
    double kbps;
};

TEST(RoundTrip, QualityBuysSignalToNoiseForEveryVersion) {
    const encoder::Pcm pink = signal("pink", 3.0, 7);
    const encoder::Pcm sweep = signal("sweep", 3.0, 1);
    std::printf("%-6s %-7s %-8s %9s %12s\n", "signal", "version", "quality", "SNR (dB)", "kbit/s");
    for (int version : {7, 6, 5, 4}) {
        for (const auto& [name, input] : {std::pair{"pink", &pink}, std::pair{"sweep", &sweep}}) {
            std::map<int, Figure> figures;
            for (int quality : {1, 3, 5, 7, 10}) {
                encoder::EncoderOptions options;
                options.version = version;
                options.quality = quality;
                const RoundTrip r = roundTrip(*input, options);
                ASSERT_TRUE(r.decoded.opened);
                // The output covers the input and no more than a frame beyond it.
                EXPECT_GE(r.decoded.samples.size(), input->samples.size());
                EXPECT_LT(r.decoded.samples.size(), input->samples.size() + 2 * 1152);
                figures[quality] = {r.snr, r.stream.kbitPerSecond()};
                std::printf("%-6s %-7d %-8d %9.2f %12.1f\n", name, version, quality, r.snr, r.stream.kbitPerSecond());
            }
            SCOPED_TRACE(std::string(name) + " version " + std::to_string(version));
            EXPECT_GT(figures[10].snr, 75.0);
            EXPECT_GT(figures[5].snr, 30.0);
            const int ladder[] = {1, 3, 5, 7, 10};
            for (int i = 1; i < 5; ++i) {
                EXPECT_GT(figures[ladder[i]].snr, figures[ladder[i - 1]].snr + 5.0);
                EXPECT_GT(figures[ladder[i]].kbps, figures[ladder[i - 1]].kbps);
            }
            // Version 7 reaches every class with prefix codes; versions 4-6
            // jump from class 6 (bands 11-22) or 2 (bands 23-31) to 16-bit
            // raw samples, which broadband noise needs there.
            if (version == 7 || std::string(name) == "sweep") {
                EXPECT_LT(figures[5].kbps, 0.4 * kPcmKbitPerSecond);
            }
        }
    }
}

TEST(RoundTrip, StereoCodingsKeepBothChannels) {
    // Different tones left and right, and a mono signal, through each stereo coding.
    struct Case {
        const char* signal;
        encoder::MidSide midSide;
        double minimumSnr;
    };
    const Case cases[] = {
        {"stereo:440:3000", encoder::MidSide::off, 30.0},
        {"stereo:440:3000", encoder::MidSide::all, 30.0},
        {"stereo:440:3000", encoder::MidSide::automatic, 30.0},
        {"sine:1000", encoder::MidSide::all, 30.0},
    };
    for (const Case& c : cases) {
        for (int version : {7, 6}) {
            encoder::EncoderOptions options;
            options.version = version;
            options.midSide = c.midSide;
            const RoundTrip r = roundTrip(signal(c.signal, 1.0), options);
            EXPECT_GT(r.snr, c.minimumSnr) << c.signal << " version " << version;
        }
    }
}

TEST(RoundTrip, IntensityStereoKeepsEachChannelsLevel) {
    // The same sound in both channels, the right 6 dB down: the upper bands
    // share their samples, each channel with its own scale factors.
    encoder::Pcm input = signal("pink", 1.0, 5);
    for (size_t n = 0; n < input.pairs(); ++n) input.samples[2 * n + 1] = static_cast<int16_t>(input.samples[2 * n] / 2);
    for (int version : {7, 6}) {
        encoder::EncoderOptions options;
        options.version = version;
        options.intensityStereo = true;
        options.headerBand = 31;
        const RoundTrip r = roundTrip(input, options);
        double power[2] = {}, decodedPower[2] = {};
        for (size_t i = 0; i < input.samples.size(); ++i) {
            const double x = input.samples[i];
            const double y = r.decoded.samples[i];
            power[i % 2] += x * x;
            decodedPower[i % 2] += y * y;
        }
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_NEAR(10.0 * std::log10(decodedPower[ch] / power[ch]), 0.0, 1.0) << "channel " << ch;
        }
        EXPECT_GT(r.snr, 15.0) << "version " << version;
    }
}

}  // namespace
}  // namespace quavex::test
