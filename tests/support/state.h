// Decoder states for unit tests: allocated whole (they are large), the
// shared tables built, and a reader over given bits.
#pragma once

#include <cstring>
#include <memory>

#include "control/table_setup.h"
#include "encoder/bit_writer.h"
#include "stream/decoder_state.h"

namespace quavex::test {

inline std::unique_ptr<DecoderState> freshState() {
    setUpTables();
    auto s = std::make_unique<DecoderState>();
    std::memset(s.get(), 0, sizeof(DecoderState));
    return s;
}

// A state whose ring holds the given bits from word 0, the reader on bit 0.
inline std::unique_ptr<DecoderState> stateReading(const BitWriter& bits) {
    auto s = freshState();
    const auto& words = bits.words();
    std::memcpy(s->wordBuffer, words.data(), words.size() * sizeof(uint32_t));
    s->currentWord = s->wordBuffer[0];
    return s;
}

}  // namespace quavex::test
