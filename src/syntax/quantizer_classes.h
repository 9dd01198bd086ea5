// What a band's quantizer class says about its samples: how many levels its
// codes take, how wide its raw fields are, whether it carries any. The
// parsers read codes by these facts, requantization turns them into levels.
#pragma once

#include <cstdint>

namespace quavex {

inline constexpr int kClassCount = 18;

// Class c has n(c) levels: 3, 5, 7, 9, then 2^(c-1) - 1; the zero level is
// the middle code.
constexpr int32_t classLevels(int c) {
    constexpr int32_t small[5] = {0, 3, 5, 7, 9};
    return c <= 4 ? small[c] : (1 << (c - 1)) - 1;
}

// Width of one raw sample field of classes 8..17.
inline constexpr int32_t rawSampleBits[kClassCount] = {0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// A class outside 0..17 (reachable through class deltas) carries no
// samples and is silent, as class 0 is.
inline bool isAudibleClass(int32_t cls) { return cls >= 1 && cls <= 17; }

}  // namespace quavex
