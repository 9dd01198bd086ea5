// Decoder states for unit tests: allocated whole (they are large), the
// shared tables built, the fastest kernels chosen, and a reader over given
// bits.
#pragma once

#include <cstring>
#include <memory>

#include "control/decoder_access.h"
#include "control/frame_kernels.h"
#include "control/table_setup.h"
#include "encoder/bit_writer.h"
#include "quavex/decoder.hpp"
#include "stream/decoder_state.h"

namespace quavex::test {

inline std::unique_ptr<DecoderState> freshState() {
    setUpTables();
    auto s = std::make_unique<DecoderState>();
    std::memset(s.get(), 0, sizeof(DecoderState));
    s->kernels = &fastestKernels();
    return s;
}

// Makes a decoder run the given kernels, for the stream open now and those
// it opens later.
inline void useKernels(Decoder& decoder, const FrameKernels& kernels) { stateOf(decoder).kernels = &kernels; }

// The same value readBits would return, without consuming anything: the
// current word and the next one as one 64-bit string.
inline uint32_t peekBits(const DecoderState& s, int n) {
    if (n == 0) return 0;
    const RingReader& r = s.reader;
    const uint64_t pair = (uint64_t{r.currentWord} << 32) | s.ring.words[static_cast<uint16_t>(r.wordIndex + 1)];
    return static_cast<uint32_t>((pair << r.bitPos) >> (64 - n));
}

// A cursor at the state's reader, for stages that read through one.
inline BitCursor cursorAt(const DecoderState& s) { return BitCursor(s.ring.words, s.reader); }

// Parses one frame from the reader's position with the given parser (by
// default the state's kernels' parser for its version), as the frame driver
// does, and leaves the reader after it.
inline void parseAtReader(DecoderState& s, ParseKernel parse) {
    BitCursor in = cursorAt(s);
    parse(in, s.header, s.references, s.frame);
    in.storeTo(s.reader);
}
inline void parseAtReader(DecoderState& s) {
    parseAtReader(s, s.header.version < 7 ? s.kernels->parsePre7 : s.kernels->parseVersion7);
}

// The signal stages on the state's parts, with the given kernels.
inline void requantize(DecoderState& s, const FrameKernels& kernels) {
    kernels.requantize(s.header, s.frame, s.signal.bandSamples);
    if (s.header.intensityStereo) kernels.reconstructIntensity(s.header, s.frame, s.signal.bandSamples);
}
inline void synthesize(DecoderState& s, const FrameKernels& kernels) {
    kernels.synthesize(s.signal.bandSamples, s.signal.history, s.signal.pcm);
}

// A state whose ring holds the given bits from word 0, the reader on bit 0.
inline std::unique_ptr<DecoderState> stateReading(const BitWriter& bits) {
    auto s = freshState();
    const auto& words = bits.words();
    std::memcpy(s->ring.words, words.data(), words.size() * sizeof(uint32_t));
    s->reader.currentWord = s->ring.words[0];
    return s;
}

}  // namespace quavex::test
