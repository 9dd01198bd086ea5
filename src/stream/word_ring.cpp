#include "stream/word_ring.h"

#include <algorithm>

#include "stream/source_reads.h"

namespace quavex {

namespace {

int64_t wordsOf(int64_t bytes) { return (bytes + 3) / 4; }

}  // namespace

void noteHalfRead(DecoderState& s, int h, int64_t source, int64_t delivered) {
    // A whole half read is the file's words; an untouched one is as it was;
    // one read in part keeps older words behind the new ones.
    if (delivered >= kHalfWords) {
        s.ring.halfSourceWord[h] = source;
    } else if (delivered > 0) {
        s.ring.halfSourceWord[h] = -1;
    }
}

void fillRing(DecoderState& s, int64_t firstWord) {
    seekSource(s, sourceOffsetOfWord(s, firstWord));
    const int64_t delivered = wordsOf(readWords(s, firstWord, s.ring.words, kRingWords));
    noteHalfRead(s, 0, firstWord, delivered);
    noteHalfRead(s, 1, firstWord + kHalfWords, delivered - kHalfWords);
    s.ring.wordsLoaded = firstWord + kRingWords;
    s.ring.originWord = firstWord;
}

void refillHalf(DecoderState& s, int h) {
    // Reads go on where the last ended; after whole reads that is wordsLoaded.
    const int64_t delivered = wordsOf(readWords(s, s.ring.wordsLoaded, s.ring.words + h * kHalfWords, kHalfWords));
    noteHalfRead(s, h, s.ring.wordsLoaded, delivered);
    s.ring.wordsLoaded += kHalfWords;
}

bool ringRestorable(const DecoderState& s) { return s.ring.halfSourceWord[0] >= 0 && s.ring.halfSourceWord[1] >= 0; }

void restoreRing(DecoderState& s) {
    for (int h = 0; h < 2; ++h) {
        uint32_t* half = s.ring.words + h * kHalfWords;
        int64_t delivered = 0;
        if (seekSource(s, sourceOffsetOfWord(s, s.ring.halfSourceWord[h]))) {
            delivered = wordsOf(readWords(s, s.ring.halfSourceWord[h], half, kHalfWords));
        }
        std::fill(half + std::min<int64_t>(delivered, kHalfWords), half + kHalfWords, 0u);
    }
}

int64_t readerStreamBit(const DecoderState& s) {
    // The ring holds the stream words wordsLoaded - 65536 .. wordsLoaded - 1;
    // stream word w sits at index (w - ringOrigin) modulo 65536.
    const int64_t oldest = s.ring.wordsLoaded - kRingWords;
    const int64_t offset = (int64_t{s.reader.wordIndex} + s.ring.originWord - oldest) & (kRingWords - 1);
    return (oldest + offset) * 32 + s.reader.bitPos;
}

}  // namespace quavex
