#include "control/seek.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "control/frame_driver.h"
#include "stream/bit_reader.h"
#include "stream/jump_index.h"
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
    std::memset(s.bandSamples, 0, sizeof s.bandSamples);
    s.blockDamaged = 0;
}

// Reads the two words holding stream bit p into the ring's first two words,
// as every hop once did: landing at the very end of the file leaves them in
// the ring.
void readWordsAt(DecoderState& s, int64_t word) {
    const int64_t offset = s.tagBytes + word * 4;
    // Past the end of the file a read delivers nothing and the words keep
    // their values; skip the call.
    if (offset < s.fileBytes && seekFile(s.file, offset)) noteHalfRead(s, 0, word, (readWords(s.file, s.wordBuffer, 2) + 3) / 4);
}

bool pastTheFile(const DecoderState& s, int64_t p) { return s.tagBytes + (p / 32) * 4 >= s.fileBytes; }

// Whether the word after the one holding stream bit p has bytes in the file.
bool nextWordInFile(const DecoderState& s, int64_t p) { return s.tagBytes + (p / 32 + 1) * 4 < s.fileBytes; }

// Hops read the file in large pieces, on from where the last read ended while
// the jump information runs through the file in order. The pieces go into the
// ring when the ring's words can be put back from the file (the landing
// refills the ring, or restoreRing puts back what a partial landing leaves),
// else into the frame's working arrays, which a seek clears before it parses
// anyway.
class HopReader {
public:
    explicit HopReader(DecoderState& s)
        : s_(s),
          inRing_(ringRestorable(s)),
          buffer_(inRing_ ? reinterpret_cast<unsigned char*>(s.wordBuffer) : reinterpret_cast<unsigned char*>(&s) + kScratchStart),
          chunkWords_(inRing_ ? kRingChunkWords : kScratchChunkWords) {}

    // Whether the ring served as the buffer.
    bool usedRing() const { return inRing_ && held_ > 0; }

    // The 20 bits at stream bit p, whose word lies in the file. Bits beyond
    // the file read as 0 (where they would count, the next hop lies beyond
    // the file whatever they are).
    uint32_t jumpInformationAt(int64_t p) {
        const int64_t w = p / 32;
        if (w < first_ || w + 1 >= first_ + held_) load(w);
        const uint64_t pair = (uint64_t{word(w)} << 32) | word(w + 1);
        return static_cast<uint32_t>((pair << (p % 32)) >> 44);
    }

private:
    static constexpr size_t kScratchStart = offsetof(DecoderState, synthBuffer);
    static constexpr size_t kScratchEnd = offsetof(DecoderState, quantSamples) + sizeof(DecoderState::quantSamples);
    static_assert(offsetof(DecoderState, bandSamples) == offsetof(DecoderState, synthBuffer) + sizeof(DecoderState::synthBuffer) &&
                      offsetof(DecoderState, pcmBuffer) == offsetof(DecoderState, bandSamples) + sizeof(DecoderState::bandSamples) &&
                      offsetof(DecoderState, quantSamples) == offsetof(DecoderState, pcmBuffer) + sizeof(DecoderState::pcmBuffer),
                  "the working arrays lie together");
    // Whole pages, read after the one word carried over from the last piece.
    static constexpr int64_t kPageWords = 1024;
    static constexpr int64_t kScratchChunkWords = 7 * kPageWords;
    static constexpr int64_t kRingChunkWords = kRingWords - kPageWords;
    static_assert((kScratchChunkWords + 1) * 4 <= kScratchEnd - kScratchStart);

    uint32_t word(int64_t w) const {
        if (w >= first_ + held_) return 0;
        uint32_t value;
        std::memcpy(&value, buffer_ + (w - first_) * 4, sizeof value);
        return value;
    }

    // Holds words w and w + 1: reading on from the file's position when w is
    // the last word held, else from w.
    void load(int64_t w) {
        int64_t slot = 0;
        if (w == first_ + held_ - 1 && next_ == first_ + held_) {
            std::memmove(buffer_, buffer_ + (held_ - 1) * 4, 4);
            slot = 1;
        } else if (!seekFile(s_.file, s_.tagBytes + w * 4)) {
            first_ = w;
            held_ = 0;
            next_ = -1;
            return;
        }
        const int64_t got = readWords(s_.file, reinterpret_cast<uint32_t*>(buffer_ + slot * 4), chunkWords_);
        const int64_t words = (got + 3) / 4;
        first_ = w;
        held_ = slot + words;
        next_ = words == chunkWords_ ? w + held_ : -1;
    }

    DecoderState& s_;
    const bool inRing_;
    unsigned char* buffer_;
    const int64_t chunkWords_;
    int64_t first_ = 0;  // stream word in the buffer's first slot
    int64_t held_ = 0;   // words held
    int64_t next_ = -1;  // where the file stands for reading on, -1 when it must be positioned
};

// Where a walk along the jump information ended: the number and position
// reached, and the words of the last two-word reads the hops would have made.
struct Walk {
    uint64_t number;
    int64_t position;
    int64_t lastRead = -1;      // word of the last hop read
    int64_t lastFullRead = -1;  // word of the last hop read whose next word is in the file
};

// Follows the jump information from a known one up to number `until`,
// noting positions in the index. Like the hops, it stops early at a position
// past the end of the file (beyond the first jump information), and when
// `dataOnly`, at one past the stream's data.
Walk walkJumps(DecoderState& s, HopReader& reader, KnownJump from, uint64_t until, bool dataOnly) {
    Walk walk{from.number, from.position};
    while (walk.number < until) {
        if (walk.number > 0 && pastTheFile(s, walk.position)) break;
        if (dataOnly && walk.position >= s.streamBits) break;
        noteJump(s, walk.number, walk.position);
        uint32_t frameBits = 0;
        if (!pastTheFile(s, walk.position)) {
            frameBits = reader.jumpInformationAt(walk.position);
            walk.lastRead = walk.position / 32;
            if (nextWordInFile(s, walk.position)) walk.lastFullRead = walk.lastRead;
        }
        walk.position += 20 + frameBits;
        walk.number += 1;
    }
    noteJump(s, walk.number, walk.position);
    return walk;
}

void landAt(DecoderState& s, int64_t p) {
    fillRing(s, p / 32);
    s.wordIndex = 0;
    s.currentWord = s.wordBuffer[0];
    s.bitPos = static_cast<int32_t>(p % 32);
    s.nextJumpBit = p;
}

// The jump information before which the far seek to target frame t lands:
// as many blocks hopped over as leave more than kParseBack frames to parse.
uint64_t landingJump(int64_t t, int64_t perBlock) {
    const int64_t hopLimit = t - perBlock - (kParseBack - 1);
    return static_cast<uint64_t>((hopLimit + perBlock - 1) / perBlock);
}

// Hops to the landing jump information of a far seek and fills the ring there.
void hopAndLand(DecoderState& s, uint64_t landing) {
    HopReader reader(s);
    // The first far seek walks the whole stream, so that every later one
    // starts from a nearby known position.
    if (s.jumpIndexComplete == 0) {
        const uint64_t perBlock = static_cast<uint64_t>(s.framesPerBlock);
        const uint64_t jumps = (uint64_t{static_cast<uint32_t>(s.frameCount)} + perBlock - 1) / perBlock;
        walkJumps(s, reader, nearestKnownJump(s, jumps), jumps, true);
        s.jumpIndexComplete = 1;
    }
    const Walk walk = walkJumps(s, reader, nearestKnownJump(s, landing), landing, false);
    // A landing near the end of the file fills only part of the ring, which
    // keeps its earlier words behind.
    if (reader.usedRing() && s.tagBytes + (walk.position / 32 + kRingWords) * 4 > s.fileBytes) restoreRing(s);
    // A landing in the file's last word fills at most one word of the ring;
    // the second keeps what the last hops read.
    if (!nextWordInFile(s, walk.position)) {
        if (walk.lastFullRead >= 0) readWordsAt(s, walk.lastFullRead);
        if (walk.lastRead >= 0 && walk.lastRead != walk.lastFullRead) readWordsAt(s, walk.lastRead);
    }
    landAt(s, walk.position);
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
        const uint64_t landing = landingJump(t, perBlock);
        hopAndLand(s, landing);
        clearCarriedFrameFields(s);  // the hops read through the working arrays
        s.framesDecoded = static_cast<uint32_t>(landing * static_cast<uint64_t>(perBlock));
    }
    s.onJumpChain = 1;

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
    std::memset(s.pcmBuffer, 0, sizeof s.pcmBuffer);
}

}  // namespace quavex
