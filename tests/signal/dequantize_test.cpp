/*
 * Pins the tables and functions that turn a sample code and its class into a level, and a
 * scale-factor index into a gain. The fixture fills the tables before each test, since the lookups
 * depend on them. Comparisons are exact wherever rounding matters, down to the bit pattern, so a
 * level that is merely close fails.
 */
#include "signal/dequantize.h"

#include <gtest/gtest.h>

#include <bit>

#include "control/table_setup.h"

namespace quavex {
namespace {

class Dequantize : public testing::Test {
protected:
    void SetUp() override { setUpTables(); }
};

TEST_F(Dequantize, ScaleFactorTableHitsItsBitPatterns) {
    const std::pair<int, uint32_t> checks[] = {
        {0, 0x3F99AA3F}, {1, 0x3F800000}, {2, 0x3F553E39}, {3, 0x3F31A099}, {13, 0x3DE48875}, {63, 0x3749696E},
    };
    for (auto [index, bits] : checks) EXPECT_EQ(std::bit_cast<uint32_t>(scfTable[index]), bits) << index;
}

TEST_F(Dequantize, OutOfRangeScaleFactorIndicesClampAtLookup) {
    EXPECT_EQ(scaleFactor(-5), scfTable[0]);
    EXPECT_EQ(scaleFactor(64), scfTable[63]);
    EXPECT_EQ(scaleFactor(1000), scfTable[63]);
}

TEST_F(Dequantize, LevelsOfTheTableAndTheComputedClasses) {
    struct Case {
        int cls, code;
        double level;
    };
    // A level is the code's distance from the class's middle code times the class step. Class 8
    // has its middle at 63, so code 126 lies 63 steps up and code 127 lies 64 up, with no
    // counterpart below. Class 17 has its middle at 32767, so code 65535 gives 32768 * (1 +
    // 1/65536) = 32768.5.
    const Case cases[] = {
        {1, 0, -21845.333984375},        // single precision
        {1, 2, 21845.333984375},
        {2, 0, -26214.400390625},
        {3, 0, -28086.859375},           // the product -28086.8583984375, rounded to single
        {8, 0, -32509.984375},
        {8, 126, 32509.984375},
        {8, 127, 33026.015625},          // the raw field's extra code
        {9, 0, -127.0 * double{classStep[9]}},  // kept at double precision
        {9, 255, 128.0 * double{classStep[9]}},
        {17, 0, -32767.0 * (1.0 + 1.0 / 65536.0)},
        {17, 65535, 32768.5},
    };
    for (const Case& c : cases) EXPECT_EQ(dequantize(c.code, c.cls), c.level) << "class " << c.cls << " code " << c.code;
    EXPECT_NEAR(dequantize(0, 9), -32639.49997, 1e-5);
}

TEST_F(Dequantize, TheMiddleCodeIsZeroAndLevelsAreSymmetric) {
    for (int cls = 1; cls <= 17; ++cls) {
        // The middle code is also the number of steps on either side, so 2 * middle mirrors code
        // 0: in class 1 the middle is 1 and codes 0 and 2 are opposites.
        const int middle = classOffset[cls];
        EXPECT_EQ(dequantize(middle, cls), 0.0) << cls;
        EXPECT_EQ(dequantize(0, cls), -dequantize(2 * middle, cls)) << cls;
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(classStep[17]), std::bit_cast<uint32_t>(1.0f + 0x1p-16f));
}

}  // namespace
}  // namespace quavex
