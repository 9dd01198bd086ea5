// The stream as a bit string: 32-bit little-endian words, most significant
// bit first, read from the state's word ring, one field at a time, for the
// header and the jump information (a frame's parse reads through a
// BitCursor). The reader never touches the source.
#pragma once

#include <cstdint>

#include "stream/decoder_state.h"

namespace quavex {

inline constexpr uint32_t bitMask(int n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u; }

inline void advanceWord(DecoderState& s) {
    s.reader.wordIndex = static_cast<uint16_t>(s.reader.wordIndex + 1);
    s.reader.currentWord = s.ring.words[s.reader.wordIndex];
}

// Returns the next n bits (0..32) and consumes them.
inline uint32_t readBits(DecoderState& s, int n) {
    RingReader& r = s.reader;
    r.bitsRead += n;
    const int end = r.bitPos + n;
    if (end < 32) {
        const uint32_t result = end == 0 ? 0 : (r.currentWord >> (32 - end)) & bitMask(n);
        r.bitPos = end;
        return result;
    }
    if (end == 32) {
        const uint32_t result = r.currentWord & bitMask(n);
        advanceWord(s);
        r.bitPos = 0;
        return result;
    }
    // The field crosses into the next word: its high bits end this word.
    uint32_t high = r.currentWord << r.bitPos;
    if (n < 32) high >>= (32 - n);
    advanceWord(s);
    r.bitPos = end - 32;
    return high + (r.currentWord >> (64 - end));
}

// A ring position is wordIndex * 32 + bitPos.
inline int32_t ringPosition(const DecoderState& s) { return int32_t{s.reader.wordIndex} * 32 + s.reader.bitPos; }

inline void setRingPosition(DecoderState& s, int64_t position) {
    s.reader.wordIndex = static_cast<uint16_t>((position >> 5) & 0xFFFF);
    s.reader.bitPos = static_cast<int32_t>(position & 31);
    s.reader.currentWord = s.ring.words[s.reader.wordIndex];
}

}  // namespace quavex
