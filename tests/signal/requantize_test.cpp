#include "signal/requantize.h"

#include <gtest/gtest.h>

#include "signal/dequantize.h"
#include "support/state.h"

namespace quavex {
namespace {

// One coded band 0 with the given classes and mid/side flag; every sample
// code of a channel is `code`, scale-factor index 1 (unity) everywhere.
std::unique_ptr<DecoderState> bandZero(int leftClass, int rightClass, int msFlag, int leftCode, int rightCode) {
    auto s = test::freshState();
    s->maxBand = 0;
    s->intensityStartBand = 1;
    s->resolution[0][0] = leftClass;
    s->resolution[1][0] = rightClass;
    s->msBand[0] = msFlag;
    for (int ch = 0; ch < 2; ++ch) {
        for (int part = 0; part < 3; ++part) s->scfIndex[ch][part][0] = 1;
        for (int j = 0; j < kSlots; ++j) s->quantSamples[0][ch][j] = ch == 0 ? leftCode : rightCode;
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
        requantizeFrame(*s);
        for (int j = 0; j < kSlots; ++j) {
            ASSERT_EQ(s->subbandSamples[0][j][0], c.left) << c.leftClass << "/" << c.rightClass << " ms " << c.ms;
            ASSERT_EQ(s->subbandSamples[1][j][0], c.right) << c.leftClass << "/" << c.rightClass << " ms " << c.ms;
        }
    }
}

TEST(Requantize, EachThirdOfTheSlotsUsesItsOwnScaleFactor) {
    auto s = bandZero(1, 0, 0, 2, 0);
    s->scfIndex[0][0][0] = 1;
    s->scfIndex[0][1][0] = 2;
    s->scfIndex[0][2][0] = 70;  // out of range: clamps to 63
    requantizeFrame(*s);
    const double level = dequantize(2, 1);
    for (int j = 0; j < kSlots; ++j) {
        const float gain = j < 12 ? scfTable[1] : j < 24 ? scfTable[2] : scfTable[63];
        EXPECT_EQ(s->subbandSamples[0][j][0], static_cast<float>(level * gain)) << j;
    }
}

TEST(Intensity, BothChannelsFollowTheLeftCodesWithTheirOwnGains) {
    auto s = bandZero(1, 0, 0, 2, 0);
    s->intensityStereo = 1;
    s->intensityStartBand = 0;
    s->scfIndex[1][0][0] = 3;
    reconstructIntensity(*s);
    const double v = dequantize(2, 1) / 1.18920707702636719;  // fourth root of 2 in single precision
    EXPECT_EQ(s->subbandSamples[0][0][0], static_cast<float>(static_cast<float>(v) * double{scfTable[1]}));
    EXPECT_EQ(s->subbandSamples[1][0][0], static_cast<float>(v * scfTable[3]));
    EXPECT_NEAR(s->subbandSamples[0][20][0], 18369.664, 0.001);
    EXPECT_EQ(s->subbandSamples[1][20][0], static_cast<float>(v));

    // A silent left channel silences both, whatever the right holds.
    s->resolution[0][0] = 0;
    s->resolution[1][0] = 5;
    reconstructIntensity(*s);
    EXPECT_EQ(s->subbandSamples[0][5][0], 0.0f);
    EXPECT_EQ(s->subbandSamples[1][5][0], 0.0f);
}

TEST(Intensity, RequantizationStopsBelowTheIntensityBands) {
    auto s = bandZero(1, 1, 0, 2, 2);
    s->intensityStereo = 1;
    s->intensityStartBand = 0;
    s->subbandSamples[0][0][0] = 99.0f;
    requantizeFrame(*s);
    EXPECT_EQ(s->subbandSamples[0][0][0], 99.0f);
}

}  // namespace
}  // namespace quavex
