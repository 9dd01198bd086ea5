/*
 * Checks how sample codes, classes and scale factors become the band samples of both channels.
 * Small states with only band 0 coded go through the state's own kernels and are compared with
 * values worked out by hand, for plain, mid/side and intensity bands. A plain one-sample-at-a-time
 * reference then judges each kernel set from kernelChoices() on random frames. Results must match
 * exactly, so where a value is rounded to single precision is part of what is tested.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>

#include "signal/dequantize.h"
#include "support/state.h"

namespace quavex {
namespace {

// One coded band 0 with the given classes and mid/side flag; every sample
// code of a channel is `code`, scale-factor index 1 (unity) everywhere.
std::unique_ptr<DecoderState> bandZero(int leftClass, int rightClass, int msFlag, int leftCode, int rightCode) {
    auto s = test::freshState();
    // Band 0 is the only band in use, and an intensity start of 1 lies just above it. Tests of
    // intensity stereo move the start down to 0 and set the flag themselves.
    s->header.maxBand = 0;
    s->header.intensityStartBand = 1;
    s->frame.quantClass[0][0] = leftClass;
    s->frame.quantClass[1][0] = rightClass;
    s->frame.msBand[0] = msFlag;
    for (int ch = 0; ch < 2; ++ch) {
        for (int part = 0; part < 3; ++part) s->frame.scfIndex[ch][0][part] = 1;
        for (int j = 0; j < kSlots; ++j) s->frame.quantSamples[ch][0][j] = static_cast<uint16_t>(ch == 0 ? leftCode : rightCode);
    }
    return s;
}

TEST(Requantize, StereoCasesOfABand) {
    const float a1 = 21845.333984375f;  // class 1, code 2
    const float b2 = 13107.2001953125f;   // class 2, code 3
    struct Case {
        int leftClass, rightClass, ms;
        float left, right;
    };
    // Gains are 1 here, so the outputs are plain levels: mid and side give 21845.33 + 13107.20 =
    // 34952.53 on the left and 21845.33 - 13107.20 = 8738.13 on the right.
    const Case cases[] = {
        {1, 2, 1, a1 + b2, a1 - b2},  // mid and side
        {1, 0, 1, a1, a1},            // mid only: the same in both channels
        {0, 2, 1, b2, -b2},           // side only: exact negatives
        {0, 0, 1, 0, 0},
        {1, 2, 0, a1, b2},
        {1, 0, 0, a1, 0},
        {0, 2, 0, 0, b2},
        {1, 2, 7, a1, b2},            // only the value 1 means mid/side
        {-3, 2, 1, b2, -b2},          // a class outside 1..17 is silent
        {1, 40, 0, a1, 0},
    };
    for (const Case& c : cases) {
        auto s = bandZero(c.leftClass, c.rightClass, c.ms, 2, 3);
        s->kernels->requantize(s->header, s->frame, s->signal.bandSamples);
        for (int j = 0; j < kSlots; ++j) {
            ASSERT_EQ(s->signal.bandSamples[0][0][j], c.left) << c.leftClass << "/" << c.rightClass << " ms " << c.ms;
            ASSERT_EQ(s->signal.bandSamples[1][0][j], c.right) << c.leftClass << "/" << c.rightClass << " ms " << c.ms;
        }
    }
}

TEST(Requantize, EachThirdOfTheSlotsUsesItsOwnScaleFactor) {
    auto s = bandZero(1, 0, 0, 2, 0);
    s->frame.scfIndex[0][0][0] = 1;
    s->frame.scfIndex[0][0][1] = 2;
    s->frame.scfIndex[0][0][2] = 70;  // out of range: clamps to 63
    s->kernels->requantize(s->header, s->frame, s->signal.bandSamples);
    const double level = dequantize(2, 1);
    for (int j = 0; j < kSlots; ++j) {
        // Slots 0..11, 12..23 and 24 up each take their own index. The product is formed in double
        // and rounded to single once, as the expected value does.
        const float gain = j < 12 ? scfTable[1] : j < 24 ? scfTable[2] : scfTable[63];
        EXPECT_EQ(s->signal.bandSamples[0][0][j], static_cast<float>(level * gain)) << j;
    }
}

TEST(Intensity, BothChannelsFollowTheLeftCodesWithTheirOwnGains) {
    auto s = bandZero(1, 0, 0, 2, 0);
    s->header.intensityStereo = 1;
    s->header.intensityStartBand = 0;
    // Only the first third of the right channel gets another gain; its other thirds keep index 1.
    // The right class stays 0, which must not silence the channel, because intensity bands take
    // class and codes from the left.
    s->frame.scfIndex[1][0][0] = 3;
    s->kernels->reconstructIntensity(s->header, s->frame, s->signal.bandSamples);
    const double v = dequantize(2, 1) / 1.18920707702636719;  // fourth root of 2 in single precision
    // The left value is rounded to single before its gain is applied, while the right one stays in
    // double until the end. Using one order for both could change the last bit.
    EXPECT_EQ(s->signal.bandSamples[0][0][0], static_cast<float>(static_cast<float>(v) * double{scfTable[1]}));
    EXPECT_EQ(s->signal.bandSamples[1][0][0], static_cast<float>(v * scfTable[3]));
    // Slot 20 is in the second third, where both gains are 1: 21845.334 / 1.189207 = 18369.664.
    EXPECT_NEAR(s->signal.bandSamples[0][0][20], 18369.664, 0.001);
    EXPECT_EQ(s->signal.bandSamples[1][0][20], static_cast<float>(v));

    // A silent left channel silences both, whatever the right holds.
    s->frame.quantClass[0][0] = 0;
    s->frame.quantClass[1][0] = 5;
    s->kernels->reconstructIntensity(s->header, s->frame, s->signal.bandSamples);
    EXPECT_EQ(s->signal.bandSamples[0][0][5], 0.0f);
    EXPECT_EQ(s->signal.bandSamples[1][0][5], 0.0f);
}

TEST(Intensity, RequantizationStopsBelowTheIntensityBands) {
    auto s = bandZero(1, 1, 0, 2, 2);
    s->header.intensityStereo = 1;
    s->header.intensityStartBand = 0;
    // A marker value: with the intensity start at 0 no band is left for requantize, so it must
    // survive the call.
    s->signal.bandSamples[0][0][0] = 99.0f;
    s->kernels->requantize(s->header, s->frame, s->signal.bandSamples);
    EXPECT_EQ(s->signal.bandSamples[0][0][0], 99.0f);
}

// Requantization as first written, one sample at a time with dequantize.
void referenceRequantize(const DecoderState& s, float (*out)[kBands][kSlots]) {
    // j / 12 picks the scale factor of the slot's third, so slot 11 uses part 0 and slot 12 part
    // 1. The result stays in double; rounding is left to the caller.
    const auto level = [&](int ch, int b, int j) {
        return dequantize(s.frame.quantSamples[ch][b][j], s.frame.quantClass[ch][b]) * double{scaleFactor(s.frame.scfIndex[ch][b][j / 12])};
    };
    const auto audible = [](int32_t c) { return c >= 1 && c <= 17; };
    // With intensity on and a start of 3, this loop covers bands 0..2 and the later one
    // 3..maxBand. A start of 0 gives -1, and the loop does not run.
    const int last = s.header.intensityStereo != 0 ? s.header.intensityStartBand - 1 : s.header.maxBand;
    for (int b = 0; b <= last; ++b) {
        const bool l = audible(s.frame.quantClass[0][b]);
        const bool r = audible(s.frame.quantClass[1][b]);
        const bool ms = s.frame.msBand[b] == 1;
        for (int j = 0; j < kSlots; ++j) {
            const double left = l ? level(0, b, j) : 0.0;
            const double right = r ? level(1, b, j) : 0.0;
            double outLeft = left;
            double outRight = right;
            if (ms && l && r) {
                // Mid is rounded to single before the sum and difference, but side is not.
                // Dropping this step could change the last bit of the outputs and break the exact
                // comparison.
                const double mid = static_cast<float>(left);
                outLeft = mid + right;
                outRight = mid - right;
            } else if (ms && l) {
                outRight = left;
            } else if (ms && r) {
                outLeft = right;
                outRight = -right;
            }
            out[0][b][j] = static_cast<float>(outLeft);
            out[1][b][j] = static_cast<float>(outRight);
        }
    }
    // Without intensity the start is maxBand + 1, so the loop body is skipped.
    for (int b = s.header.intensityStereo != 0 ? s.header.intensityStartBand : s.header.maxBand + 1; b <= s.header.maxBand; ++b) {
        const int32_t cls = s.frame.quantClass[0][b];
        for (int j = 0; j < kSlots; ++j) {
            if (!audible(cls)) {
                // Zeros are written rather than the band being skipped, since the buffer may hold
                // earlier samples.
                out[0][b][j] = out[1][b][j] = 0.0f;
                continue;
            }
            const double v = dequantize(s.frame.quantSamples[0][b][j], cls) / double{std::bit_cast<float>(0x3F9837F0u)};
            out[0][b][j] = static_cast<float>(double{static_cast<float>(v)} * scaleFactor(s.frame.scfIndex[0][b][j / 12]));
            out[1][b][j] = static_cast<float>(v * scaleFactor(s.frame.scfIndex[1][b][j / 12]));
        }
    }
}

// Random frames (every class, classes outside 1..17, mid/side flags other
// than 0 and 1, scale-factor indices outside 0..63, intensity bands) come out
// of every build exactly as from the reference.
TEST(Requantize, EveryBuildMatchesTheReferenceOnRandomFrames) {
    // The fixed seed makes the sequence repeatable, so a failing trial number leads back to the
    // same frame.
    std::mt19937 random(23);
    for (int trial = 0; trial < 200; ++trial) {
        auto s = test::freshState();
        s->header.maxBand = static_cast<int>(random() % 32);
        s->header.intensityStereo = trial % 3 == 0;
        // The start falls in 0..maxBand, so an intensity trial has at least one intensity band.
        s->header.intensityStartBand = s->header.intensityStereo != 0 ? static_cast<int>(random() % (s->header.maxBand + 1)) : s->header.maxBand + 1;
        for (int b = 0; b < kBands; ++b) {
            s->frame.msBand[b] = static_cast<int>(random() % 3);
            for (int ch = 0; ch < kChannels; ++ch) {
                // Gives -2..19, which reaches past both ends of the audible 1..17.
                const int cls = static_cast<int>(random() % 22) - 2;
                s->frame.quantClass[ch][b] = cls;
                // Keeps codes within what the class can hold: class 8 gets 128 codes, including
                // the extra 127, and class 17 gets 65536, the most that fits in 16 bits. Silent
                // classes get code 0.
                const int codes = cls >= 1 && cls <= 8 ? (cls == 8 ? 128 : classLevels(cls)) : cls >= 9 && cls <= 17 ? 1 << (cls - 1) : 1;
                for (int j = 0; j < kSlots; ++j) s->frame.quantSamples[ch][b][j] = static_cast<uint16_t>(random() % codes);
                // Gives -6..69, so both ends of the clamp are exercised.
                for (int part = 0; part < 3; ++part) s->frame.scfIndex[ch][b][part] = static_cast<int>(random() % 76) - 6;
            }
        }
        float expected[kChannels][kBands][kSlots];
        // The reference leaves bands above maxBand alone. Starting from the state's own samples
        // makes the comparison also check that the kernels do not touch those bands.
        std::memcpy(expected, s->signal.bandSamples, sizeof expected);
        referenceRequantize(*s, expected);
        for (const FrameKernels& kernels : kernelChoices()) {
            test::requantize(*s, kernels);
            // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 differ here, which
            // matters where a side-only band negates a zero level.
            ASSERT_EQ(std::memcmp(s->signal.bandSamples, expected, sizeof expected), 0) << "trial " << trial << ", " << kernels.name << " kernels";
        }
    }
}

}  // namespace
}  // namespace quavex
