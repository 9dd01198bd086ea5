// Quantizer classes and scale factors: how a sample code becomes a level in
// 16-bit PCM units, and the gain each scale-factor index stands for.
#pragma once

#include <array>
#include <cstdint>

#include "syntax/quantizer_classes.h"

namespace quavex {

// The zero level of class c is its middle code, and its step is
// 65536 / n(c) in single precision (n(c) = classLevels(c)).
inline constexpr std::array<int32_t, kClassCount> classOffset = [] {
    std::array<int32_t, kClassCount> t{};
    for (int c = 1; c < kClassCount; ++c) t[c] = (classLevels(c) - 1) / 2;
    return t;
}();

inline constexpr std::array<float, kClassCount> classStep = [] {
    std::array<float, kClassCount> t{};
    for (int c = 1; c < kClassCount; ++c) t[c] = static_cast<float>(65536.0 / classLevels(c));
    return t;
}();

// Levels of the small classes 1..8, precomputed in single precision. Class 8
// has one more entry than levels: its 7-bit raw field can hold 127.
extern float dequantTable[9][128];
extern float scfTable[64];

void buildClassTables();
void buildScfTable();

// The level of a code: from the table for classes 1..8, otherwise computed
// in double precision. Only for classes 1..17.
inline double dequantize(int32_t code, int32_t cls) {
    if (cls <= 8) return dequantTable[cls][code];
    return static_cast<double>(code - classOffset[cls]) * static_cast<double>(classStep[cls]);
}

// Indices outside 0..63 can come out of delta coding; they are stored as
// computed and clamped only here.
inline float scaleFactor(int32_t index) {
    return scfTable[index < 0 ? 0 : index > 63 ? 63 : index];
}

}  // namespace quavex
