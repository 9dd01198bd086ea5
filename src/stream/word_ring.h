// Filling the word ring from the byte source, and mapping ring positions back to
// positions in the stream.
#pragma once

#include <cstdint>

#include "stream/decoder_state.h"

namespace quavex {

// Fills the whole ring from stream word firstWord (positions the source there).
void fillRing(DecoderState& s, int64_t firstWord);

// Refills half h (0 or 1) with the next 32768 words from the source.
void refillHalf(DecoderState& s, int h);

// Notes what a read of `delivered` words into half h from stream word source
// (the whole half asked for) left there.
void noteHalfRead(DecoderState& s, int h, int64_t source, int64_t delivered);

// Whether both halves hold words the file can give back (ringHalfSource).
bool ringRestorable(const DecoderState& s);

// Puts back the words of both halves from the file, after the ring served
// as a read buffer; needs ringRestorable.
void restoreRing(DecoderState& s);

// Stream bit position (counted from the stream's first bit) of the reader.
int64_t readerStreamBit(const DecoderState& s);

}  // namespace quavex
