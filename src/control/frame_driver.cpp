#include "control/frame_driver.h"

#include <cstring>

#include "control/frame_kernels.h"
#include "quavex/decoder.hpp"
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

// Requantizes and synthesizes the frame parsed. A damaged frame goes through
// too: its samples enter the synthesis history, and so shape the frames
// after it, as the decoded output is defined.
void makeSignal(DecoderState& s) {
    const FrameKernels& kernels = *s.kernels;
    SignalState& signal = s.signal;
    kernels.requantize(s.header, s.frame, signal.bandSamples);
    if (s.header.intensityStereo) kernels.reconstructIntensity(s.header, s.frame, signal.bandSamples);
    kernels.synthesize(signal.bandSamples, signal.history, signal.pcm);
}

}  // namespace

namespace {

void noteEnd(DecoderState& s, EndReason reason) { s.validity.endReason = static_cast<int32_t>(reason); }

// Why frameAvailable said no.
EndReason whyNoFrame(const DecoderState& s) {
    if (s.framing.framesDecoded >= static_cast<uint32_t>(s.header.frameCount)) return EndReason::allFrames;
    if (s.input.failed) return EndReason::readFailed;
    return EndReason::pastEndOfData;
}

// decodeNext, or without dest the same step with no samples made.
int32_t deliverNext(DecoderState& s, uint8_t* dest) {
    if (!frameAvailable(s)) {
        noteEnd(s, whyNoFrame(s));
        return 0;
    }
    const bool parsed = beginFrame(s);
    const bool valid = parsed && parseFrame(s);
    if (parsed && dest != nullptr) makeSignal(s);
    s.validity.frameValid = valid;

    int32_t bytes;
    if (valid) {
        s.validity.badFrameRun = 0;
        // The first frame drops the filterbank's start-up samples.
        const bool first = s.framing.framesDecoded == 0;
        const auto* pcm = reinterpret_cast<const uint8_t*>(s.signal.pcm);
        bytes = first ? kFirstFrameBytes : kFrameBytes;
        if (dest != nullptr) std::memcpy(dest, pcm + (first ? kFirstFrameSkipPairs * 4 : 0), bytes);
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

int32_t skipNext(DecoderState& s) { return deliverNext(s, nullptr); }

bool passFrame(DecoderState& s) {
    const bool valid = beginFrame(s) && parseFrame(s);
    finishFrame(s, !valid);
    return valid;
}

}  // namespace quavex
