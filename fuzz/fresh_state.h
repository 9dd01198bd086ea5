// A DecoderState in fresh memory that holds a pattern rather than zeros, as a
// host's allocation may: the opener must set whatever decoding reads.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>

#include "control/frame_kernels.h"
#include "control/table_setup.h"
#include "stream/decoder_state.h"
#include "stream/open_stream.h"

namespace quavex::fuzz {

struct StateFree {
    void operator()(DecoderState* s) const {
        closeStream(*s);
        std::free(s);
    }
};
using StatePtr = std::unique_ptr<DecoderState, StateFree>;

// Opens path into a new state; null when the open fails (the opener has
// closed the file then).
inline StatePtr openFresh(const char* path) {
    setUpTables();
    auto* raw = static_cast<DecoderState*>(std::malloc(sizeof(DecoderState)));
    if (raw == nullptr) std::abort();
    std::memset(raw, 0xA5, sizeof(DecoderState));
    openStream(*raw, path, fastestKernels());
    if (!raw->isOpen) {
        std::free(raw);
        return nullptr;
    }
    return StatePtr(raw);
}

}  // namespace quavex::fuzz
