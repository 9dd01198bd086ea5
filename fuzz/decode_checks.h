// What every decoding call must satisfy, whatever the bytes: results of the
// three sizes only, silence for damaged frames, no allocation, and a number of
// frames bounded by the data (each jump information takes 20 bits of it and
// covers at most 63 frames).
#pragma once

#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "control/frame_driver.h"
#include "stream/decoder_state.h"

namespace quavex::fuzz {

// Counts allocations while armed; the decoder must make none while it
// decodes or seeks.
class AllocationGuard {
public:
    AllocationGuard() {
        static const bool installed = [] {
            __sanitizer_install_malloc_and_free_hooks(&onMalloc, nullptr);
            return true;
        }();
        (void)installed;
        armed_ = true;
    }
    ~AllocationGuard() { armed_ = false; }

private:
    static void onMalloc(const volatile void*, size_t) {
        if (armed_) __builtin_trap();
    }
    static inline thread_local bool armed_ = false;
};

inline bool streamFinished(const DecoderState& s) {
    if (s.framing.framesDecoded >= static_cast<uint32_t>(s.header.frameCount)) return true;
    // Recovery mode: a search that found nothing ended the stream.
    if (s.recovery.workspace != nullptr && s.recovery.ended && s.recovery.lostFramesLeft == 0) return true;
    return s.framing.framesDecoded % static_cast<uint32_t>(s.header.framesPerBlock) == 0 && s.framing.nextJumpStreamBit >= s.input.streamBits;
}

// Upper bound on the frames any call sequence may deliver once the next jump
// information is due at `fromBit`: those left in the current block, and a
// block for every jump information that fits in the rest of the data.
inline uint64_t frameBound(const DecoderState& s, int64_t fromBit) {
    const int64_t bitsLeft = s.input.streamBits > fromBit ? s.input.streamBits - fromBit : 0;
    return (static_cast<uint64_t>(bitsLeft) / 20 + 2) * 63;
}

// One decodeNext with its checks; returns the bytes delivered.
inline int32_t checkedDecodeNext(DecoderState& s, uint8_t* out) {
    const uint32_t before = s.framing.framesDecoded;
    int32_t bytes;
    {
        AllocationGuard guard;
        bytes = decodeNext(s, out);
    }
    if (bytes != 0 && bytes != kFrameBytes && bytes != kFirstFrameBytes) __builtin_trap();
    if (bytes == kFirstFrameBytes && s.framing.framesDecoded != 1) __builtin_trap();
    static const uint8_t silence[kFrameBytes] = {};
    if (bytes != 0 && !s.validity.frameValid && std::memcmp(out, silence, bytes) != 0) __builtin_trap();
    // A call that delivers nothing without counting a frame found the stream finished.
    if (bytes == 0 && s.framing.framesDecoded == before && !streamFinished(s)) __builtin_trap();
    return bytes;
}

// Decodes until the stream is finished; returns the frames delivered.
inline uint64_t decodeToEnd(DecoderState& s, uint8_t* out) {
    const uint64_t bound = frameBound(s, s.framing.nextJumpStreamBit);
    uint64_t frames = 0;
    for (;;) {
        const uint32_t before = s.framing.framesDecoded;
        const int32_t bytes = checkedDecodeNext(s, out);
        if (bytes == 0 && s.framing.framesDecoded == before) break;
        if (++frames > bound) __builtin_trap();
    }
    return frames;
}

}  // namespace quavex::fuzz
