// Reading the state's byte source: 64-bit positions, whole 32-bit words, and
// a note when the source fails. A read is short without a fault only where
// the source ends; one that delivers less than the source's length promises,
// or a reposition the source refuses, marks the source failed
// (DecoderState::input::failed), and decoding ends there rather than make
// frames of words the source never gave.
#pragma once

#include <cstdint>

#include "stream/decoder_state.h"

namespace quavex {

// Positions the source at byte offset; false (and the source marked failed)
// when it cannot.
bool seekSource(DecoderState& s, int64_t offset);

// Reads up to `bytes` bytes from the source's current position, which the
// caller says is `offset`, into `into`. Returns the bytes delivered.
int64_t readSource(DecoderState& s, int64_t offset, void* into, int64_t bytes);

// Reads up to maxWords words of the stream from stream word `first` on,
// where the source stands. A final partial word is completed with zero
// bytes; words past what the source holds keep their contents. Returns the
// number of bytes delivered.
int64_t readWords(DecoderState& s, int64_t first, uint32_t* words, int64_t maxWords);

// Byte offset of stream word w in the source.
inline int64_t sourceOffsetOfWord(const DecoderState& s, int64_t w) { return s.input.tagBytes + w * 4; }

}  // namespace quavex
