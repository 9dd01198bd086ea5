#include "control/seek.h"

#include <bit>
#include <cstring>

#include "control/frame_driver.h"
#include "stream/bit_reader.h"
#include "stream/open_stream.h"
#include "stream/stream_file.h"
#include "stream/word_ring.h"

namespace quavex {
namespace {

// Frames scale-factor references may reach back: parse at least this many
// frames before the target.
constexpr int32_t kParseBack = 33;

void clearCarriedFrameFields(DecoderState& s) {
    std::memset(s.resolution, 0, sizeof s.resolution);
    std::memset(s.msBand, 0, sizeof s.msBand);
    std::memset(s.scfi, 0, sizeof s.scfi);
    std::memset(s.scfDeltaCoded, 0, sizeof s.scfDeltaCoded);
    std::memset(s.scfIndex, 0, sizeof s.scfIndex);
    std::memset(s.scfReference, 0, sizeof s.scfReference);
    std::memset(s.quantSamples, 0, sizeof s.quantSamples);
    std::memset(s.subbandSamples, 0, sizeof s.subbandSamples);
    s.blockDamaged = 0;
}

// Reads the two words holding stream bit p and the 20-bit jump information there.
void readJumpAt(DecoderState& s, int64_t p) {
    const int64_t offset = s.tagBytes + (p / 32) * 4;
    // Past the end of the file a read delivers nothing and the words keep
    // their values; skip the call.
    if (offset < s.fileBytes && seekFile(s.file, offset)) readWords(s.file, s.wordBuffer, 2);
    s.wordIndex = 0;
    s.currentWord = s.wordBuffer[0];
    s.bitPos = static_cast<int32_t>(p % 32);
    s.frameBits = static_cast<int32_t>(readBits(s, 20));
}

void landAt(DecoderState& s, int64_t p) {
    fillRing(s, p / 32);
    s.wordIndex = 0;
    s.currentWord = s.wordBuffer[0];
    s.bitPos = static_cast<int32_t>(p % 32);
    s.nextJumpBit = p;
}

}  // namespace

int32_t targetFrame(int32_t positionMs) {
    // 44.1 / 1152 frames per millisecond, rounded down to single precision.
    constexpr double framesPerMs = std::bit_cast<float>(0x3D1CCCCCu);
    return static_cast<int32_t>(positionMs * framesPerMs + 0.5);
}

void seekToPosition(DecoderState& s, int32_t positionMs) { seekToFrame(s, targetFrame(positionMs)); }

void seekToFrame(DecoderState& s, int32_t target) {
    const int32_t t = target >= s.frameCount ? s.frameCount : target;
    const int32_t keptValid = s.frameValid;

    clearCarriedFrameFields(s);
    s.framesDecoded = 0;
    const int64_t perBlock = s.framesPerBlock;
    const FirstFramePosition first = firstFramePosition(s.streamVersion);
    const int64_t firstJumpBit = int64_t{first.wordByte} * 8 + first.bit;

    if (t < perBlock + kParseBack) {
        landAt(s, firstJumpBit);
    } else {
        // Hop from jump information to jump information, then land for parsing.
        int64_t frameStart = firstJumpBit + 20;
        readJumpAt(s, firstJumpBit);
        const int64_t hopLimit = int64_t{t} - perBlock - (kParseBack - 1);
        while (int64_t{s.framesDecoded} + perBlock < hopLimit) {
            const int64_t p = frameStart + s.frameBits;
            if (s.tagBytes + (p / 32) * 4 >= s.fileBytes) {
                // Past the end of the file every further hop reads nothing and
                // lands further on, so the seek ends beyond the stream's data
                // whatever the words hold: the stream is finished there. Count
                // the remaining hops at once instead of making them one by one
                // (a header may claim billions of frames).
                const int64_t remaining = (hopLimit - perBlock - s.framesDecoded + perBlock - 1) / perBlock;
                s.framesDecoded += static_cast<uint32_t>(remaining * perBlock);
                frameStart = p - s.frameBits;
                break;
            }
            readJumpAt(s, p);
            frameStart = p + 20;
            s.framesDecoded += static_cast<uint32_t>(perBlock);
        }
        landAt(s, frameStart + s.frameBits);
        s.framesDecoded += static_cast<uint32_t>(perBlock);
    }

    // Parse forward to the target; a frame that fails is passed over as the
    // frame driver passes over it.
    while (int64_t{s.framesDecoded} <= int64_t{t} - perBlock) {
        for (int64_t i = 0; i < perBlock; ++i) {
            const int half = s.wordIndex / kHalfWords;
            parseAndJudgeFrame(s);
            s.framesDecoded += 1;
            if (s.frameValid == 0) resynchronise(s);
            refillIfHalfChanged(s, half);
        }
    }

    s.frameValid = keptValid;
    std::memset(s.synthBuffer, 0, sizeof s.synthBuffer);
    s.synthRingStart = 0;
    std::memset(s.pcmBuffer, 0, sizeof s.pcmBuffer);
}

}  // namespace quavex
