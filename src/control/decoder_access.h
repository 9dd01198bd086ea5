// The state behind a Decoder, for the library's own tests and benchmarks,
// which check and time its parts; not part of the public interface.
#pragma once

#include "quavex/decoder.hpp"
#include "stream/decoder_state.h"

namespace quavex {

struct DecoderAccess {
    static DecoderState& state(Decoder& decoder) { return *decoder.state_; }
};

inline DecoderState& stateOf(Decoder& decoder) { return DecoderAccess::state(decoder); }

}  // namespace quavex
