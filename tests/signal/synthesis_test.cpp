/*
 * Checks the window table, the PCM conversion, the 32-point transform and the whole synthesis. The
 * first tests pin the pieces alone, against known values and a direct cosine sum; the last runs
 * each kernel set beside ReferenceFilterbank over several frames. The reference uses the same
 * window table, dct32 and toPcm, so an error in one of those shows in its own test, not in that
 * comparison. The synthesis keeps its FIFO in the state between frames, so frames must be run in
 * order on one state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "signal/dct32.h"
#include "signal/synthesize_frame.h"
#include "support/state.h"
#include "synthesis_window_data.h"

namespace quavex {
namespace {

TEST(SynthesisWindow, MatchesItsCheckValuesAndSymmetry) {
    const std::pair<int, int> checks[] = {{0, 0},      {1, -1},     {32, -29},    {64, 213},     {96, -459},  {128, 2037},
                                          {160, -5153}, {192, 6574}, {224, -37489}, {255, -74992}, {256, 75038}};
    for (auto [i, units] : checks) EXPECT_EQ(synthesisWindowUnits[i], units) << i;
    // Entry 512 - i repeats entry i, negated unless i is a multiple of 64: entry 448 is 213 like
    // entry 64, but entry 480 is 29 where entry 32 is -29. Entry 0 has no partner, so the loop
    // starts at 1.
    for (int i = 1; i < 512; ++i) {
        const int mirrored = synthesisWindowUnits[512 - i];
        EXPECT_EQ(mirrored, i % 64 == 0 ? synthesisWindowUnits[i] : -synthesisWindowUnits[i]) << i;
    }
}

TEST(PcmConversion, TruncatesTowardZeroThenClips) {
    // The pair 1.9 and -1.9 rules out rounding to nearest and rounding down, which would give 2
    // and -2.
    const std::pair<double, int> cases[] = {
        {1.9, 1},           {-1.9, -1},         {-0.7, 0},       {32767.9, 32767},
        {-32768.9, -32768}, {40000.2, 32767},   {-40000.7, -32768}, {0.0, 0},
    };
    for (auto [acc, pcm] : cases) EXPECT_EQ(toPcm(acc), pcm) << acc;
}

TEST(Dct32, AgreesWithTheDirectMatrixing) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> level(-30000.0f, 30000.0f);
    for (int trial = 0; trial < 20; ++trial) {
        float in[32];
        for (float& x : in) x = level(random);
        double magnitude = 0;
        for (float x : in) magnitude += std::fabs(x);
        float fifo[64];
        fifo[16] = 12345.0f;  // must be left alone
        dct32(in, fifo);
        EXPECT_EQ(fifo[16], 12345.0f);
        for (int i = 0; i < 64; ++i) {
            // For i = 16 the angle is an odd multiple of pi / 2, so the sum is zero for any input;
            // dct32 leaves that place to its caller.
            if (i == 16) continue;
            double direct = 0;
            for (int k = 0; k < 32; ++k) direct += in[k] * std::cos((16 + i) * (2 * k + 1) * std::numbers::pi / 64);
            // Single-precision accuracy relative to the inputs' size.
            EXPECT_NEAR(fifo[i], direct, 1e-6 * magnitude) << "V[" << i << "]";
        }
    }
}

TEST(Dct32, CoefficientsAreTheHalfSecants) {
    // Entry i is 1 / (2 cos(i * pi / 64)): 0.5 at 0, half the square root of 2 at 16, and large at
    // 31, where the cosine is near zero.
    EXPECT_EQ(dctCoef[0], 0.5f);
    EXPECT_EQ(dctCoef[16], 0.70710677f);
    EXPECT_EQ(dctCoef[31], 10.190008f);
}

TEST(Synthesis, FirstSlotOfAnImpulseInBandZero) {
    auto s = test::freshState();
    s->signal.bandSamples[0][0][0] = 30000.0f;
    test::synthesize(*s, *s->kernels);
    // With an empty history, window[j] * V[j] is the one product of the 16 that can differ from
    // zero here. V[j] is 30000 * cos((16 + j) * pi / 64), and the window is small at its start, so
    // the output creeps up from 0.
    const int expected[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 3, 4, 4, 5, 6, 7};
    for (int j = 0; j < 32; ++j) {
        EXPECT_EQ(s->signal.pcm[j][0], expected[j]) << j;
        EXPECT_EQ(s->signal.pcm[j][1], 0) << "right channel, " << j;
    }
}

TEST(Synthesis, SilenceStaysSilentAndChannelsStayApart) {
    auto s = test::freshState();
    test::synthesize(*s, *s->kernels);
    for (auto& pair : s->signal.pcm) EXPECT_EQ(pair[0] | pair[1], 0);

    // Noise on the left only: the right output stays exactly zero, and
    // FIFO positions 16 + 64t are never written.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> level(-8000.0f, 8000.0f);
    for (int frame = 0; frame < 3; ++frame) {
        for (auto& band : s->signal.bandSamples[0]) {
            for (float& x : band) x = level(random);
        }
        test::synthesize(*s, *s->kernels);
        for (auto& pair : s->signal.pcm) EXPECT_EQ(pair[1], 0);
    }
    for (int t = 0; t < 16; ++t) EXPECT_EQ(s->signal.history[0][16 + 64 * t], 0.0f);
}

// The filterbank as first described: a FIFO of 1024 values shifted by 64
// for every slot, the 32-point transform of one slot, and each output's sum
// of 16 products in tap order.
struct ReferenceFilterbank {
    // The newest slot is at the front. The values last from frame to frame and lie as in
    // signal.history, so the two can be compared as raw bytes.
    float fifo[kChannels][kFifoLength] = {};

    void frame(const DecoderState& s, int16_t (*pcm)[kChannels]) {
        for (int ch = 0; ch < kChannels; ++ch) {
            float* v = fifo[ch];
            for (int slot = 0; slot < kSlots; ++slot) {
                // Keeps the 15 newest slots and drops the oldest; source and target overlap, hence
                // memmove. It must come before dct32, which overwrites the front 64 values except
                // v[16]. That one starts at zero and so stays zero in each slot.
                std::memmove(v + 64, v, 960 * sizeof(float));
                float in[kBands];
                for (int b = 0; b < kBands; ++b) in[b] = s.signal.bandSamples[ch][b][slot];
                dct32(in, v);
                for (int j = 0; j < 32; ++j) {
                    double acc = 0;
                    // Output 0 takes window entries 0, 32, 64, 96 with FIFO values 0, 96, 128,
                    // 224, and so on. Keep this order: sums of doubles can round differently when
                    // regrouped.
                    for (int m = 0; m < 8; ++m) {
                        acc += synthesisWindowUnits[j + 64 * m] / 65536.0 * double{v[j + 128 * m]};
                        acc += synthesisWindowUnits[j + 64 * m + 32] / 65536.0 * double{v[j + 96 + 128 * m]};
                    }
                    pcm[32 * slot + j][ch] = toPcm(acc);
                }
            }
        }
    }
};

// Every build of the synthesis the processor runs gives the reference's
// every sample and FIFO value, frame after frame, for quiet and loud signals
// (loud enough to clip).
TEST(Synthesis, EveryBuildMatchesTheReferenceFilterbank) {
    for (const FrameKernels& kernels : kernelChoices()) {
        auto s = test::freshState();
        ReferenceFilterbank reference;
        // Seeded anew for each kernel set, so all of them decode the same signal from an empty
        // FIFO.
        std::mt19937 random(17);
        for (int frame = 0; frame < 6; ++frame) {
            const float scale = frame < 3 ? 3000.0f : 90000.0f;
            std::uniform_real_distribution<float> level(-scale, scale);
            for (auto& channel : s->signal.bandSamples) {
                for (auto& band : channel) {
                    for (float& x : band) x = random() % 5 == 0 ? 0.0f : level(random);
                }
            }
            int16_t expected[kSamplesPerFrame][kChannels];
            reference.frame(*s, expected);
            test::synthesize(*s, kernels);
            ASSERT_EQ(std::memcmp(s->signal.pcm, expected, sizeof expected), 0) << "frame " << frame << ", " << kernels.name << " kernels";
            // Comparing bytes also tells 0.0 from -0.0, so a kernel must give zeros of the same
            // sign as the reference.
            ASSERT_EQ(std::memcmp(s->signal.history, reference.fifo, sizeof reference.fifo), 0) << "frame " << frame << ", " << kernels.name << " kernels";
        }
    }
}

}  // namespace
}  // namespace quavex
