#include "control/frame_driver.h"

#include <cstdint>
#include <cstring>

#include "control/frame_kernels.h"
#include "quavex/decoder.hpp"
#include "control/recovery.h"
#include "stream/frame_reader.h"
#include "syntax/parse_frame_version7.h"

namespace quavex {
namespace {

// Parses the frame begun, with the stream's kernels, and judges it.
bool parseFrame(DecoderState& s) {
    BitCursor in = frameCursor(s);
    const ParseKernel parse = s.header.version < 7 ? s.kernels->parsePre7 : s.kernels->parseVersion7;
    parse(in, s.header, s.references, s.frame);
    return endFrame(s, in);
}

// Two frames in one pass: in version 7 every frame is its own block, its
// length first, so the next frame's place is known once this one's jump
// information is read. Where the next frame lies in words the ring already
// holds, all in one half and inside the data, with its length and a few words
// after it, it is parsed with this one (its sample codes interleaved with
// these), and the next decodeNext delivers it from that parse, through the
// same steps, provided the state is still the one this call leaves.
constexpr int32_t kRingBits = kRingWords * 32;
// Words a cursor may read past the last bit it takes.
constexpr int64_t kReadAheadWords = 4;

// After beginFrame: where the next frame's parse would begin, if it can be
// made now.
bool nextFrameInReach(const DecoderState& s, uint16_t& wordIndex, int32_t& bitPos, uint32_t& bits) {
    if (s.header.version != 7 || s.header.framesPerBlock != 1) return false;
    if (s.framing.framesDecoded + 2 > static_cast<uint32_t>(s.header.frameCount)) return false;
    const int64_t jump = s.framing.nextJumpStreamBit;
    if (jump + 20 + kReadAheadWords * 32 > s.input.streamBits) return false;
    const int32_t at = (s.framing.frameStartRingBit + s.framing.frameBits) & (kRingBits - 1);
    const uint32_t first = static_cast<uint32_t>(at) >> 5;
    const uint64_t pair = uint64_t{s.ring.words[first]} << 32 | s.ring.words[(first + 1) & (kRingWords - 1)];
    bits = static_cast<uint32_t>((pair << (at & 31)) >> 44);
    const int64_t endWord = (jump + 20 + bits) / 32 + kReadAheadWords;
    if (endWord * 32 > s.input.streamBits || endWord >= s.ring.wordsLoaded) return false;
    const int64_t span = endWord - jump / 32;
    if (first / kHalfWords != (first + span) / kHalfWords) return false;
    const int32_t start = at + 20;
    wordIndex = static_cast<uint16_t>((start >> 5) & (kRingWords - 1));
    bitPos = start & 31;
    return true;
}

// Parses the frame begun and the next one in one pass, keeping the next
// one's parse when it took exactly the bits its length counts; judges this
// one.
bool parseFramePair(DecoderState& s, FramePairParse parse, uint16_t wordIndex, int32_t bitPos, uint32_t bits) {
    FrameAhead& ahead = s.ahead;
    BitCursor in = frameCursor(s);
    RingReader start{};
    start.wordIndex = wordIndex;
    start.bitPos = bitPos;
    BitCursor inNext(s.ring.words, start);
    parse(in, inNext, s.header, s.references, ahead.referencesAfter, s.frame, ahead.fields);
    ahead.startWordIndex = wordIndex;
    ahead.startBitPos = bitPos;
    ahead.bitsTaken = inNext.bitsTaken();
    ahead.held = ahead.bitsTaken == bits;
    return endFrame(s, in);
}

// The state the pass leaves, after finishFrame.
void sealAhead(DecoderState& s) {
    FrameAhead& ahead = s.ahead;
    ahead.reader = s.reader;
    ahead.framesDecoded = s.framing.framesDecoded;
    ahead.nextJumpStreamBit = s.framing.nextJumpStreamBit;
    ahead.wordsLoaded = s.ring.wordsLoaded;
    ahead.originWord = s.ring.originWord;
    ahead.halfSourceWord[0] = s.ring.halfSourceWord[0];
    ahead.halfSourceWord[1] = s.ring.halfSourceWord[1];
    ahead.references = s.references;
}

// Whether the frame parsed ahead stands for the next frame's parse: the state
// is the one its pass left. Dropped either way.
bool takeAhead(DecoderState& s) {
    FrameAhead& ahead = s.ahead;
    if (!ahead.held) return false;
    ahead.held = false;
    const RingReader& r = s.reader;
    return r.wordIndex == ahead.reader.wordIndex && r.bitPos == ahead.reader.bitPos && r.bitsRead == ahead.reader.bitsRead &&
           r.currentWord == ahead.reader.currentWord && s.framing.framesDecoded == ahead.framesDecoded &&
           s.framing.nextJumpStreamBit == ahead.nextJumpStreamBit && s.ring.wordsLoaded == ahead.wordsLoaded &&
           s.ring.originWord == ahead.originWord && s.ring.halfSourceWord[0] == ahead.halfSourceWord[0] &&
           s.ring.halfSourceWord[1] == ahead.halfSourceWord[1] &&
           std::memcmp(&s.references, &ahead.references, sizeof s.references) == 0;
}

// The frame begun from its parse made ahead, judged as a parse of it is.
bool adoptAhead(DecoderState& s) {
    const FrameAhead& ahead = s.ahead;
    if (s.reader.wordIndex != ahead.startWordIndex || s.reader.bitPos != ahead.startBitPos) return parseFrame(s);
    adoptParsedFields(s.header, ahead.fields, s.frame);
    s.references = ahead.referencesAfter;
    BitCursor in = frameCursor(s);
    in.advance(ahead.bitsTaken);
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
    // (A skip drops the frame parsed ahead, as any other step does.)
    const bool fromAhead = takeAhead(s) && dest != nullptr;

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
    bool pair = false;
    const bool valid = parsed && parseBegunFrame(s, fromAhead, dest != nullptr, pair);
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
    keepFrameAhead(s, pair, valid);
    return bytes;
}

}  // namespace

bool takeFrameAhead(DecoderState& s) { return takeAhead(s); }

bool parseBegunFrame(DecoderState& s, bool fromAhead, bool pairAllowed, bool& pair) {
    pair = false;
    if (fromAhead) return adoptAhead(s);
    uint16_t wordIndex = 0;
    int32_t bitPos = 0;
    uint32_t bits = 0;
    const FramePairParse parsePair = pairAllowed ? pairParseOf(s.kernels->parseVersion7) : nullptr;
    pair = parsePair != nullptr && nextFrameInReach(s, wordIndex, bitPos, bits);
    return pair ? parseFramePair(s, parsePair, wordIndex, bitPos, bits) : parseFrame(s);
}

void keepFrameAhead(DecoderState& s, bool pair, bool valid) {
    if (pair && valid && s.ahead.held) {
        sealAhead(s);
    } else {
        s.ahead.held = false;
    }
}

int32_t decodeNext(DecoderState& s, uint8_t* dest) { return deliverNext(s, dest); }

int32_t skipFrame(DecoderState& s) { return deliverNext(s, nullptr); }

bool skipFrameWithoutEnd(DecoderState& s) {
    s.ahead.held = false;
    const bool valid = beginFrame(s) && parseFrame(s);
    const bool recovering = !valid && recoveryOn(s);
    finishFrame(s, !valid && !recovering);
    if (recovering) recoverAfterFailure(s);
    return valid;
}

}  // namespace quavex
