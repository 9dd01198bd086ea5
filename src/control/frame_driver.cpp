#include "control/frame_driver.h"

#include <cstring>

#include "control/frame_kernels.h"
#include "quavex/decoder.hpp"
#include "stream/bit_reader.h"
#include "stream/jump_index.h"
#include "stream/word_ring.h"

namespace quavex {
namespace {

uint32_t framesPerBlock(const DecoderState& s) { return static_cast<uint32_t>(s.framesPerBlock); }

bool jumpInformationDue(const DecoderState& s) { return s.framesDecoded % framesPerBlock(s) == 0; }

// Whether frame number n is the last one its jump information covers.
bool endsBlock(const DecoderState& s, uint32_t n) {
    return (n + 1) % framesPerBlock(s) == 0 || n + 1 == static_cast<uint32_t>(s.frameCount);
}

// The end of the stream's data, with its final partial word completed.
int64_t dataEndBit(const DecoderState& s) { return (s.streamBits + 31) / 32 * 32; }

void readJumpInformation(DecoderState& s) {
    const int64_t at = readerStreamBit(s);
    if (s.onJumpChain != 0) noteJump(s, s.framesDecoded / framesPerBlock(s), at);
    s.frameBits = static_cast<int32_t>(readBits(s, 20));
    s.frameStartBit = ringPosition(s);
    s.nextJumpBit = at + 20 + s.frameBits;
    s.blockStartBitsRead = s.bitsRead;
    s.blockDamaged = 0;
}

}  // namespace

bool parseAndJudgeFrame(DecoderState& s) {
    if (jumpInformationDue(s)) readJumpInformation(s);
    if (s.blockDamaged != 0) {
        s.frameValid = 0;
        return false;
    }
    if (s.streamVersion < 7) {
        s.kernels->parsePre7(s);
    } else {
        s.kernels->parseVersion7(s);
    }
    // One jump information may cover several frames: those before the last
    // must stay inside its bits, and the last must end exactly on them.
    const uint32_t used = s.bitsRead - s.blockStartBitsRead;
    const auto announced = static_cast<uint32_t>(s.frameBits);
    s.frameValid = endsBlock(s, s.framesDecoded) ? used == announced : used <= announced;
    // A frame that ran past the stream's last word was completed from words
    // the file does not hold (zeros, or what the ring kept from earlier in
    // the stream): a cut frame is damaged, even when its fields add up.
    if (readerStreamBit(s) > dataEndBit(s)) s.frameValid = 0;
    return true;
}

void resynchronise(DecoderState& s) {
    setRingPosition(s, int64_t{s.frameStartBit} + s.frameBits);
    s.blockDamaged = s.framesDecoded % framesPerBlock(s) != 0 && s.framesDecoded != static_cast<uint32_t>(s.frameCount);
}

namespace {

void noteEnd(DecoderState& s, EndReason reason) { s.endReason = static_cast<int32_t>(reason); }

// One frame's step: parsed and judged, its samples made when `synthesize`.
int32_t stepFrame(DecoderState& s, bool synthesize) {
    if (s.framesDecoded >= static_cast<uint32_t>(s.frameCount)) {
        noteEnd(s, EndReason::allFrames);
        return 0;
    }
    // The source failed to give words the ring needs: what the reader would
    // find is not the stream.
    if (s.sourceFailed != 0) {
        noteEnd(s, EndReason::readFailed);
        return 0;
    }
    // Data past the end of the stream is never decoded from stale ring words.
    if (jumpInformationDue(s) && s.nextJumpBit >= s.streamBits) {
        noteEnd(s, EndReason::pastEndOfData);
        return 0;
    }
    if (parseAndJudgeFrame(s) && synthesize) {
        const FrameKernels& kernels = *s.kernels;
        kernels.requantize(s);
        if (s.intensityStereo != 0) kernels.reconstructIntensity(s);
        kernels.synthesize(s);
    }
    s.framesDecoded += 1;
    return s.framesDecoded == 1 ? kFirstFrameBytes : kFrameBytes;
}

// decodeNext, or without dest its count alone.
int32_t deliverNext(DecoderState& s, uint8_t* dest) {
    const int half = s.wordIndex / kHalfWords;
    int32_t result = stepFrame(s, dest != nullptr);
    if (result == 0) return 0;
    if (s.frameValid == 1) {
        s.badFrameRun = 0;
        // The first frame drops the filterbank's start-up samples.
        const auto* pcm = reinterpret_cast<const uint8_t*>(s.pcmBuffer);
        if (dest != nullptr) std::memcpy(dest, pcm + (result == kFirstFrameBytes ? kFirstFrameSkipPairs * 4 : 0), result);
    } else if (++s.badFrameRun > kMaxBadFrameRun) {
        result = 0;  // the stream ends here; nothing is delivered
        noteEnd(s, EndReason::damagedRun);
        // The reader stays where the parse left it, off the chain of jump
        // information: what it reads next says nothing about the stream.
        s.onJumpChain = 0;
    } else {
        resynchronise(s);
        if (dest != nullptr) std::memset(dest, 0, kFrameBytes);
        result = kFrameBytes;
    }
    refillIfHalfChanged(s, half);
    return result;
}

}  // namespace

int32_t decodeFrame(DecoderState& s) { return stepFrame(s, true); }

int32_t decodeNext(DecoderState& s, uint8_t* dest) { return deliverNext(s, dest); }

int32_t skipNext(DecoderState& s) { return deliverNext(s, nullptr); }

}  // namespace quavex
