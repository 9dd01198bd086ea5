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

// A state whose ring holds the given bits from word 0, the reader on bit 0.
inline std::unique_ptr<DecoderState> stateReading(const BitWriter& bits) {
    auto s = freshState();
    const auto& words = bits.words();
    std::memcpy(s->wordBuffer, words.data(), words.size() * sizeof(uint32_t));
    s->currentWord = s->wordBuffer[0];
    return s;
}

}  // namespace quavex::test
