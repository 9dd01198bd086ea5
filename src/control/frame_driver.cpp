#include "control/frame_driver.h"

#include <cstdint>
#include <cstring>

#include "control/frame_kernels.h"
#include "quavex/decoder.hpp"
#include "control/recovery.h"
#include "stream/frame_reader.h"

namespace quavex {
namespace {

// Parses the frame begun, with the stream's kernels, and judges it.
bool parseFrame(DecoderState& s) {
    BitCursor in = frameCursor(s);
    const ParseKernel parse = s.header.version < 7 ? s.kernels->parsePre7 : s.kernels->parseVersion7;
    parse(in, s.header, s.references, s.frame);
    return endFrame(s, in);
}

// Requantizes and synthesizes the frame parsed into pcm. A damaged frame
// goes through too: its samples enter the synthesis history, and so shape the
// frames after it, as the decoded output is defined.
void makeSignal(DecoderState& s, FramePcm& pcm) {
    const FrameKernels& kernels = *s.kernels;
    SignalState& signal = s.signal;
    kernels.requantize(s.header, s.frame, signal.bandSamples);
    if (s.header.intensityStereo) kernels.reconstructIntensity(s.header, s.frame, signal.bandSamples);
    kernels.synthesize(signal.bandSamples, signal.history, pcm);
}

// The caller's buffer as the frame's PCM, when the whole frame goes there as
// it is made: an intact frame after the first, in memory aligned for 16-bit
// samples. Anything else is made in the state's PCM first.
FramePcm* directTarget(bool valid, bool first, uint8_t* dest) {
    if (!valid || first || reinterpret_cast<uintptr_t>(dest) % alignof(int16_t) != 0) return nullptr;
    return reinterpret_cast<FramePcm*>(dest);
}

}  // namespace

namespace {

void noteEnd(DecoderState& s, EndReason reason) { s.validity.endReason = reason; }

// Why frameAvailable said no.
EndReason whyNoFrame(const DecoderState& s) {
    if (s.framing.framesDecoded >= static_cast<uint32_t>(s.header.frameCount)) return EndReason::allFrames;
    if (s.input.failed) return EndReason::readFailed;
    return EndReason::pastEndOfData;
}

// decodeNext, or without dest the same step with no samples made.
int32_t deliverNext(DecoderState& s, uint8_t* dest) {
    if (recoveryOn(s)) {
        if (lostFrameDue(s) && s.framing.framesDecoded < static_cast<uint32_t>(s.header.frameCount)) {
            passLostFrame(s);
            if (dest != nullptr) std::memset(dest, 0, kFrameBytes);
            return kFrameBytes;
        }
        if (s.recovery.ended) {
            // A search that ran into the end of the data found the stream
            // cut rather than damaged.
            noteEnd(s, s.recovery.endedAtDataEnd ? EndReason::pastEndOfData : EndReason::nothingIntactAfterDamage);
            return 0;
        }
    }
    if (!frameAvailable(s)) {
        noteEnd(s, whyNoFrame(s));
        return 0;
    }
    const bool parsed = beginFrame(s);
    const bool valid = parsed && parseFrame(s);
    const bool first = s.framing.framesDecoded == 0;
    FramePcm* direct = dest != nullptr ? directTarget(valid, first, dest) : nullptr;
    if (parsed && dest != nullptr) makeSignal(s, direct != nullptr ? *direct : s.signal.pcm);
    s.validity.frameValid = valid;

    if (!valid && recoveryOn(s)) {
        // Silence, and the search for the intact frames that follow
        // instead of the jump information's word.
        s.validity.badFrameRun += 1;
        if (dest != nullptr) std::memset(dest, 0, kFrameBytes);
        finishFrame(s, false);
        recoverAfterFailure(s);
        return kFrameBytes;
    }

    int32_t bytes;
    if (valid) {
        s.validity.badFrameRun = 0;
        bytes = first ? kFirstFrameBytes : kFrameBytes;
        if (dest != nullptr && direct == nullptr) {
            // The first frame drops the filterbank's start-up samples.
            const auto* pcm = reinterpret_cast<const uint8_t*>(s.signal.pcm);
            std::memcpy(dest, pcm + (first ? kFirstFrameSkipPairs * 4 : 0), bytes);
        }
    } else if (++s.validity.badFrameRun > kMaxBadFrameRun) {
        bytes = 0;  // the stream ends here; nothing is delivered
        noteEnd(s, EndReason::damagedRun);
        // The reader stays where the parse left it, off the chain of jump
        // information: what it reads next says nothing about the stream.
        s.jumps.onChain = false;
    } else {
        if (dest != nullptr) std::memset(dest, 0, kFrameBytes);
        bytes = kFrameBytes;
    }
    finishFrame(s, !valid && bytes != 0);
    return bytes;
}

}  // namespace

int32_t decodeNext(DecoderState& s, uint8_t* dest) { return deliverNext(s, dest); }

int32_t skipFrame(DecoderState& s) { return deliverNext(s, nullptr); }

bool skipFrameWithoutEnd(DecoderState& s) {
    const bool valid = beginFrame(s) && parseFrame(s);
    const bool recovering = !valid && recoveryOn(s);
    finishFrame(s, !valid && !recovering);
    if (recovering) recoverAfterFailure(s);
    return valid;
}

}  // namespace quavex
