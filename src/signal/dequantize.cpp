/*
 * Fills the lookup tables behind dequantize and scaleFactor; both read zeros until
 * buildClassTables and buildScfTable have run.
 */
#include "signal/dequantize.h"

#include <cmath>

namespace quavex {

float dequantTable[9][128];
float scfTable[64];

// Row 0 stays zero. In class 8 the extra code 127 lands 64 steps above the middle code 63.
void buildClassTables() {
    for (int c = 1; c <= 8; ++c) {
        const int codes = c == 8 ? 128 : classLevels(c);
        for (int q = 0; q < codes; ++q) {
            dequantTable[c][q] = static_cast<float>(static_cast<double>(q - classOffset[c]) *
                                                    static_cast<double>(classStep[c]));
        }
    }
}

void buildScfTable() {
    // Each index step is -100/63 dB; index 1 is unity gain.
    constexpr double stepExponent = -0.07936507936507936;
    // Index 0 therefore amplifies, by about 1.2.
    for (int i = 0; i < 64; ++i) {
        scfTable[i] = static_cast<float>(std::pow(10.0, (i - 1) * stepExponent));
    }
}

}  // namespace quavex
