// The state behind a Decoder, for the library's own tests and benchmarks,
// which check and time its parts; not part of the public interface.
#pragma once

#include "control/decoder_impl.h"

namespace quavex {

struct DecoderAccess {
    static DecoderState& state(Decoder& decoder) { return stateOf(decoder); }
};

}  // namespace quavex
