// The word ring's size and the bit reader's place in it: what the readers of
// bits (stream/bit_reader.h, stream/bit_cursor.h) need of the ring.
#pragma once

#include <cstdint>

namespace quavex {

// 65536 words (256 KiB) in two halves, refilled alternately.
inline constexpr int kRingWords = 65536;
inline constexpr int kHalfWords = kRingWords / 2;

// A ring position is wordIndex x 32 + bitPos; the index wraps from 65535 to 0.
struct RingReader {
    uint32_t currentWord;  // the ring's word at wordIndex
    uint16_t wordIndex;
    int32_t bitPos;        // bits of currentWord consumed, 0 to 31
    uint32_t bitsRead;     // only differences are used; wraps in long streams
};

}  // namespace quavex
