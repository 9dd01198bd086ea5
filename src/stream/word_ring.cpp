#include "stream/word_ring.h"

#include "stream/stream_file.h"

namespace quavex {

void fillRing(DecoderState& s, int64_t firstWord) {
    seekFile(s.file, s.tagBytes + firstWord * 4);
    readWords(s.file, s.wordBuffer, kRingWords);
    s.wordsLoaded = firstWord + kRingWords;
    s.ringOriginWord = firstWord;
}

void refillHalf(DecoderState& s, int h) {
    readWords(s.file, s.wordBuffer + h * kHalfWords, kHalfWords);
    s.wordsLoaded += kHalfWords;
}

int64_t readerStreamBit(const DecoderState& s) {
    // The ring holds the stream words wordsLoaded - 65536 .. wordsLoaded - 1,
    // word w at index (w - ringOriginWord) modulo 65536.
    const int64_t oldest = s.wordsLoaded - kRingWords;
    const int64_t offset = (int64_t{s.wordIndex} + s.ringOriginWord - oldest) & (kRingWords - 1);
    return (oldest + offset) * 32 + s.bitPos;
}

}  // namespace quavex
