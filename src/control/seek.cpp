#include "control/seek.h"

#include <bit>
#include <climits>
#include <cstddef>
#include <iterator>
#include <cstring>

#include "control/frame_driver.h"
#include "control/recovery.h"
#include "stream/frame_reader.h"
#include "stream/bit_reader.h"
#include "stream/jump_index.h"
#include "stream/open_stream.h"
#include "stream/source_reads.h"
#include "stream/word_ring.h"

namespace quavex {
namespace {

// Frames scale-factor references may reach back: parse at least this many
// frames before the target.
constexpr int32_t kParseBack = 33;

// A seek starts the decoding afresh where it lands: nothing of a frame, of
// the references or of the signal before it is kept.
void startAfresh(DecoderState& s) {
    s.frame = {};
    s.references = {};
    s.signal = {};
    s.framing.blockDamaged = false;
}

bool pastTheFile(const DecoderState& s, int64_t p) { return s.input.tagBytes + (p / 32) * 4 >= s.input.sourceBytes; }

// Whether the word after the one holding stream bit p has bytes in the file.
bool nextWordInFile(const DecoderState& s, int64_t p) { return s.input.tagBytes + (p / 32 + 1) * 4 < s.input.sourceBytes; }

// Hops read the file in large pieces, on from where the last read ended while
// the jump information runs through the file in order. The pieces go into the
// ring when the ring's words can be put back from the file (the landing
// refills the ring, or restoreRing puts back what a partial landing leaves),
// else into the hop buffer, in the signal stages' memory, which a seek clears
// before it parses anyway.
class HopReader {
public:
    explicit HopReader(DecoderState& s)
        : s_(s),
          inRing_(ringRestorable(s)),
          buffer_(reinterpret_cast<unsigned char*>(inRing_ ? s.ring.words : s.hop.words)),
          chunkWords_(inRing_ ? kRingWords : static_cast<int64_t>(std::size(s.hop.words))) {}

    // Whether the ring served as the buffer.
    bool usedRing() const { return inRing_ && held_ > 0; }

    // The words held from stream word w on, and how many (0 when w is not
    // held): all of them are the file's words.
    const unsigned char* heldFrom(int64_t w, int64_t& count) const {
        count = w >= first_ && w < first_ + held_ ? first_ + held_ - w : 0;
        return buffer_ + (w - first_) * 4;
    }

    // Stream word w as the file holds it (a partial last word completed with
    // zeros), 0 beyond the file.
    uint32_t wordAt(int64_t w) {
        if (w < first_ || w >= first_ + held_) load(w);
        if (w >= first_ + held_) return 0;
        uint32_t value;
        std::memcpy(&value, buffer_ + (w - first_) * 4, sizeof value);
        return value;
    }

private:
    // Reads a piece from stream word w on, without positioning the file when
    // the last piece ended there.
    void load(int64_t w) {
        first_ = w;
        held_ = 0;
        if (next_ != w && !seekSource(s_, sourceOffsetOfWord(s_, w))) {
            next_ = -1;
            return;
        }
        held_ = (readWords(s_, w, reinterpret_cast<uint32_t*>(buffer_), chunkWords_) + 3) / 4;
        next_ = held_ == chunkWords_ ? w + held_ : -1;
    }

    DecoderState& s_;
    const bool inRing_;
    unsigned char* buffer_;
    const int64_t chunkWords_;
    int64_t first_ = 0;  // stream word in the buffer's first slot
    int64_t held_ = 0;   // words held
    int64_t next_ = -1;  // where the file stands for reading on, -1 when it must be positioned
};

// The ring's first two words as the hops of two-word reads leave them: a
// hop reads the two words holding its jump information there, where a word
// beyond the file keeps its value.
struct HopWords {
    uint32_t first;
    uint32_t second;
};

// The jump after the one at `at`, whose two words are `words`.
void hop(KnownJump& at, const HopWords& words) {
    const uint64_t pair = (uint64_t{words.first} << 32) | words.second;
    at.position += 20 + static_cast<int64_t>((pair << (at.position & 31)) >> 44);
    at.number += 1;
}

// Hops while the two words of each jump information are in the piece read:
// they are then in the file, and only the stream's end and the index need a
// look.
void hopThroughPiece(DecoderState& s, HopReader& reader, KnownJump& at, uint64_t until, bool dataOnly, HopWords& words) {
    const int64_t end = dataOnly ? s.input.streamBits : INT64_MAX;
    const uint64_t indexMask = s.jumps.spacing - 1;
    while (at.number < until && at.position < end) {
        int64_t count;
        const unsigned char* held = reader.heldFrom(at.position >> 5, count);
        if (count < 2) return;
        if ((at.number & indexMask) == 0) noteJump(s, at.number, at.position);
        std::memcpy(&words.first, held, 4);
        std::memcpy(&words.second, held + 4, 4);
        hop(at, words);
    }
}

// Follows the jump information from a known one up to number `until`,
// noting positions in the index. Like the hops, it stops early at a position
// past the end of the file (beyond the first jump information), and when
// `dataOnly`, at one past the stream's data. Returns where it stopped.
KnownJump walkJumps(DecoderState& s, HopReader& reader, KnownJump at, uint64_t until, bool dataOnly, HopWords& words) {
    while (at.number < until) {
        hopThroughPiece(s, reader, at, until, dataOnly, words);
        if (at.number >= until) break;
        if (at.number > 0 && pastTheFile(s, at.position)) break;
        if (dataOnly && at.position >= s.input.streamBits) break;
        noteJump(s, at.number, at.position);
        const int64_t w = at.position / 32;
        if (!pastTheFile(s, at.position)) {
            words.first = reader.wordAt(w);
            if (nextWordInFile(s, at.position)) words.second = reader.wordAt(w + 1);
        }
        // Words the source failed to give lead nowhere: nothing found from
        // them may enter the index.
        if (s.input.failed) return at;
        hop(at, words);
    }
    noteJump(s, at.number, at.position);
    return at;
}

// The jump information before which the far seek to target frame t lands:
// as many blocks hopped over as leave more than kParseBack frames to parse.
uint64_t landingJump(int64_t t, int64_t perBlock) {
    const int64_t hopLimit = t - perBlock - (kParseBack - 1);
    return static_cast<uint64_t>((hopLimit + perBlock - 1) / perBlock);
}

// Hops to the landing jump information of a far seek and fills the ring there.
void hopAndLand(DecoderState& s, uint64_t landing) {
    HopWords words{s.ring.words[0], s.ring.words[1]};
    HopReader reader(s);
    // The first far seek walks the whole stream, so that every later one
    // starts from a nearby known position.
    if (!s.jumps.complete) {
        const uint64_t perBlock = static_cast<uint64_t>(s.header.framesPerBlock);
        const uint64_t jumps = (uint64_t{static_cast<uint32_t>(s.header.frameCount)} + perBlock - 1) / perBlock;
        HopWords ignored = words;
        walkJumps(s, reader, nearestKnownJump(s, jumps), jumps, true, ignored);
        s.jumps.complete = !s.input.failed;
    }
    const KnownJump end = walkJumps(s, reader, nearestKnownJump(s, landing), landing, false, words);
    // A landing near the end of the file fills only part of the ring, which
    // keeps its earlier words behind.
    if (reader.usedRing() && s.input.tagBytes + (end.position / 32 + kRingWords) * 4 > s.input.sourceBytes) restoreRing(s);
    // A landing in the file's last word fills at most one word of the ring;
    // the second keeps what the hops left.
    if (!nextWordInFile(s, end.position)) {
        s.ring.words[0] = words.first;
        s.ring.words[1] = words.second;
        s.ring.halfSourceWord[0] = -1;
    }
    placeReaderAt(s, end.position);
}

// Recovery mode: where the frames lie depends on what the searches after
// damaged frames found, which the jump information alone does not tell. So
// the seek parses forward, as decoding from the start does, from the nearest
// position known from decoding or an earlier seek in this mode (at least the
// frames a far seek parses before its target), taking the same decisions at
// every damaged frame, and stops on frame t rounded down to its block, as
// the hops do. Positions found on the way go into the jump index.
void walkRecovering(DecoderState& s, int32_t t, int64_t firstJumpBit) {
    const int64_t perBlock = s.header.framesPerBlock;
    const KnownJump start = t < perBlock + kParseBack ? KnownJump{0, firstJumpBit} : nearestKnownJump(s, landingJump(t, perBlock));
    placeReaderAt(s, start.position);
    s.framing.framesDecoded = static_cast<uint32_t>(start.number * static_cast<uint64_t>(perBlock));
    s.jumps.onChain = true;
    resetRecoveryProgress(s);
    // The validity of the last frame delivered stands: the seek delivers none.
    const bool keptValid = s.validity.frameValid;
    const int64_t stop = t <= 0 ? 0 : t / perBlock * perBlock;
    while (int64_t{s.framing.framesDecoded} < stop) {
        if (lostFrameDue(s)) {
            passLostFrame(s);
            continue;
        }
        if (s.recovery.ended || !frameAvailable(s)) break;
        skipFrameWithoutEnd(s);
    }
    s.validity.frameValid = keptValid;
}

}  // namespace

int32_t targetFrame(int32_t positionMs) {
    // 44.1 / 1152 frames per millisecond, rounded down to single precision.
    constexpr double framesPerMs = std::bit_cast<float>(0x3D1CCCCCu);
    return static_cast<int32_t>(positionMs * framesPerMs + 0.5);
}

void seekToPosition(DecoderState& s, int32_t positionMs) { seekToFrame(s, targetFrame(positionMs)); }

void seekToFrame(DecoderState& s, int32_t target) {
    const int32_t t = target >= s.header.frameCount ? s.header.frameCount : target;

    startAfresh(s);
    s.framing.framesDecoded = 0;
    const int64_t perBlock = s.header.framesPerBlock;
    const FirstFramePosition first = firstFramePosition(s.header.version);
    const int64_t firstJumpBit = int64_t{first.wordByte} * 8 + first.bit;

    if (recoveryOn(s)) {
        walkRecovering(s, t, firstJumpBit);
        return;
    }
    if (t < perBlock + kParseBack) {
        placeReaderAt(s, firstJumpBit);
    } else {
        const uint64_t landing = landingJump(t, perBlock);
        hopAndLand(s, landing);
        startAfresh(s);  // the hops may have read through the signal's memory
        s.framing.framesDecoded = static_cast<uint32_t>(landing * static_cast<uint64_t>(perBlock));
    }
    s.jumps.onChain = true;

    // Parse forward to the target, whole blocks at a time; a frame that fails
    // is passed over as the frame driver passes over it. The validity of the
    // last frame delivered stands: the seek delivers none.
    while (int64_t{s.framing.framesDecoded} <= int64_t{t} - perBlock) {
        for (int64_t i = 0; i < perBlock; ++i) skipFrameWithoutEnd(s);
    }
}

}  // namespace quavex
