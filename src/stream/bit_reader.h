// The stream as a bit string: 32-bit little-endian words, most significant
// bit first, read from the state's word ring. The reader never touches the file.
#pragma once

#include <cstdint>

#include "stream/decoder_state.h"

namespace quavex {

inline constexpr uint32_t bitMask(int n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u; }

inline void advanceWord(DecoderState& s) {
    s.wordIndex = static_cast<uint16_t>(s.wordIndex + 1);
    s.currentWord = s.wordBuffer[s.wordIndex];
}

// Returns the next n bits (0..32) and consumes them.
inline uint32_t readBits(DecoderState& s, int n) {
    s.bitsRead += n;
    const int end = s.bitPos + n;
    if (end < 32) {
        const uint32_t result = end == 0 ? 0 : (s.currentWord >> (32 - end)) & bitMask(n);
        s.bitPos = end;
        return result;
    }
    if (end == 32) {
        const uint32_t result = s.currentWord & bitMask(n);
        advanceWord(s);
        s.bitPos = 0;
        return result;
    }
    // The field crosses into the next word: its high bits end this word.
    uint32_t high = s.currentWord << s.bitPos;
    if (n < 32) high >>= (32 - n);
    advanceWord(s);
    s.bitPos = end - 32;
    return high + (s.currentWord >> (64 - end));
}

// The same value readBits would return, without consuming anything: the
// current word and the next one as one 64-bit string.
inline uint32_t peekBits(const DecoderState& s, int n) {
    if (n == 0) return 0;
    const uint64_t pair = (uint64_t{s.currentWord} << 32) | s.wordBuffer[static_cast<uint16_t>(s.wordIndex + 1)];
    return static_cast<uint32_t>((pair << s.bitPos) >> (64 - n));
}

// Consumes n bits (at most 32) without looking at them.
inline void skipBits(DecoderState& s, int n) {
    s.bitsRead += n;
    s.bitPos += n;
    if (s.bitPos >= 32) {
        s.bitPos -= 32;
        advanceWord(s);
    }
}

// A ring position is wordIndex * 32 + bitPos.
inline int32_t ringPosition(const DecoderState& s) { return int32_t{s.wordIndex} * 32 + s.bitPos; }

inline void setRingPosition(DecoderState& s, int64_t position) {
    s.wordIndex = static_cast<uint16_t>((position >> 5) & 0xFFFF);
    s.bitPos = static_cast<int32_t>(position & 31);
    s.currentWord = s.wordBuffer[s.wordIndex];
}

}  // namespace quavex
