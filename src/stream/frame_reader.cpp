#include "stream/frame_reader.h"

#include "stream/bit_reader.h"
#include "stream/jump_index.h"
#include "stream/word_ring.h"

namespace quavex {
namespace {

uint32_t framesPerBlock(const DecoderState& s) { return static_cast<uint32_t>(s.header.framesPerBlock); }
uint32_t frameCount(const DecoderState& s) { return static_cast<uint32_t>(s.header.frameCount); }

bool jumpInformationDue(const DecoderState& s) { return s.framing.framesDecoded % framesPerBlock(s) == 0; }

// Whether frame number n is the last one its jump information covers.
bool endsBlock(const DecoderState& s, uint32_t n) { return (n + 1) % framesPerBlock(s) == 0 || n + 1 == frameCount(s); }

// The end of the stream's data, with its final partial word completed.
int64_t dataEndBit(const DecoderState& s) { return (s.input.streamBits + 31) / 32 * 32; }

void readJumpInformation(DecoderState& s) {
    FramingState& f = s.framing;
    const int64_t at = readerStreamBit(s);
    if (s.jumps.onChain) noteJump(s, f.framesDecoded / framesPerBlock(s), at);
    f.frameBits = static_cast<int32_t>(readBits(s, 20));
    f.frameStartRingBit = ringPosition(s);
    f.nextJumpStreamBit = at + 20 + f.frameBits;
    f.blockStartBitsRead = s.reader.bitsRead;
    f.blockDamaged = false;
}

}  // namespace

bool frameAvailable(const DecoderState& s) {
    if (s.framing.framesDecoded >= frameCount(s)) return false;
    // The source failed to give words the ring needs: what the reader would
    // find is not the stream.
    if (s.input.failed) return false;
    return !(jumpInformationDue(s) && s.framing.nextJumpStreamBit >= s.input.streamBits);
}

bool beginFrame(DecoderState& s) {
    s.framing.ringHalf = s.reader.wordIndex / kHalfWords;
    if (jumpInformationDue(s)) readJumpInformation(s);
    return !s.framing.blockDamaged;
}

bool endFrame(DecoderState& s, const BitCursor& in) {
    in.storeTo(s.reader);
    // One jump information may cover several frames: those before the last
    // must stay inside its bits, and the last must end exactly on them.
    const uint32_t used = s.reader.bitsRead - s.framing.blockStartBitsRead;
    const auto announced = static_cast<uint32_t>(s.framing.frameBits);
    const bool agrees = endsBlock(s, s.framing.framesDecoded) ? used == announced : used <= announced;
    // A frame that ran past the stream's last word was completed from words
    // the source does not hold (zeros, or what the ring kept from earlier in
    // the stream): a cut frame is damaged, even when its fields add up.
    return agrees && readerStreamBit(s) <= dataEndBit(s);
}

void finishFrame(DecoderState& s, bool resynchronise) {
    FramingState& f = s.framing;
    f.framesDecoded += 1;
    if (resynchronise) {
        setRingPosition(s, int64_t{f.frameStartRingBit} + f.frameBits);
        f.blockDamaged = f.framesDecoded % framesPerBlock(s) != 0 && f.framesDecoded != frameCount(s);
    }
    if (s.reader.wordIndex / kHalfWords != f.ringHalf) refillHalf(s, f.ringHalf);
}

void placeReaderAt(DecoderState& s, int64_t p) {
    fillRing(s, p / 32);
    s.reader.wordIndex = 0;
    s.reader.currentWord = s.ring.words[0];
    s.reader.bitPos = static_cast<int32_t>(p % 32);
    s.framing.nextJumpStreamBit = p;
}

}  // namespace quavex
