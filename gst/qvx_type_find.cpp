#include "qvx_type_find.h"

#include <cstdint>
#include <cstring>

namespace quavex::gst {
namespace {

// Above the ID3v2 and ID3v1 finders (which rank just over primary and claim
// any file with such a tag): a QVX file with tags is then recognised as a
// whole and the decoder sees it as the library reads a file, tags included.
// It claims a file only when the stream behind the tags checks out, so other
// tagged files still go to the tag finders.
constexpr guint kRank = GST_RANK_PRIMARY + 110;

// Tags skipped in front of the stream before giving up; real files have one
// or two.
constexpr int kMostTags = 16;
// Frames (blocks of frames for versions 4-6) whose lengths are followed.
constexpr int kBlocksToFollow = 8;
// The most bits one frame can hold: 36 raw 16-bit samples in each of 32
// bands and both channels, and its side information, with room to spare.
constexpr uint64_t kMostFrameBits = 48000;

// The stream as 32-bit little-endian words read from the most significant
// bit, as the decoder reads it; peeks fail past what the type finder holds.
class StreamBits {
public:
    StreamBits(GstTypeFind* find, uint64_t streamOffset) : find_(find), offset_(streamOffset) {}

    // The n-bit field (n <= 32) at bit p; false when the data is not there.
    bool field(uint64_t p, int n, uint32_t& value) const {
        const guint8* bytes = gst_type_find_peek(find_, static_cast<gint64>(offset_ + p / 32 * 4), 8);
        uint64_t words = 0;
        if (bytes) {
            words = uint64_t{word(bytes)} << 32 | word(bytes + 4);
        } else {
            // The last word of a stream has no successor: a field ending in
            // it needs only that word.
            bytes = gst_type_find_peek(find_, static_cast<gint64>(offset_ + p / 32 * 4), 4);
            if (!bytes || p % 32 + static_cast<uint64_t>(n) > 32) return false;
            words = uint64_t{word(bytes)} << 32;
        }
        value = static_cast<uint32_t>(words << (p % 32) >> (64 - n));
        return true;
    }

private:
    static uint32_t word(const guint8* b) {
        return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    }
    GstTypeFind* find_;
    uint64_t offset_;
};

// Follows the jump information from the first block on: each gives the bits
// up to the next. A block counts when its length is one a block can have and
// it ends where the next block's jump information can be read, or, for the
// stream's last block, inside the stream. Stops at the first block that does
// not count; sets `broken` when its length is impossible rather than merely
// leading beyond the data held.
int followBlocks(const StreamBits& bits, uint64_t firstJump, uint32_t framesPerBlock, uint64_t blocks,
                 uint64_t streamBits, bool& broken) {
    broken = false;
    uint64_t p = firstJump;
    uint32_t length = 0;
    if (!bits.field(p, 20, length)) return 0;
    int followed = 0;
    while (followed < kBlocksToFollow && static_cast<uint64_t>(followed) < blocks) {
        if (length > kMostFrameBits * framesPerBlock) {
            broken = true;
            break;
        }
        p += 20 + length;
        if (streamBits != 0 && p > streamBits) {
            broken = true;
            break;
        }
        const bool last = static_cast<uint64_t>(followed) + 1 == blocks;
        if (!last && !bits.field(p, 20, length)) break;
        if (last && streamBits == 0) break;
        ++followed;
    }
    return followed;
}

void findQvx(GstTypeFind* find, gpointer) {
    // ID3v2 tags, skipped by their sizes as the decoder skips them.
    uint64_t offset = 0;
    for (int tag = 0;; ++tag) {
        const guint8* head = gst_type_find_peek(find, static_cast<gint64>(offset), 10);
        if (!head) return;
        if (std::memcmp(head, "ID3", 3) != 0) break;
        if (tag == kMostTags) return;
        offset += 10 + (uint64_t{head[6]} << 21 | uint64_t{head[7]} << 14 | uint64_t{head[8]} << 7 | head[9]);
    }
    const guint8* start = gst_type_find_peek(find, static_cast<gint64>(offset), 8);
    if (!start) return;

    const uint64_t fileLength = gst_type_find_get_length(find);
    const uint64_t streamBits = fileLength > offset ? (fileLength - offset) * 8 : 0;
    const StreamBits bits(find, offset);

    if (std::memcmp(start, "QVX\x07", 4) == 0) {
        // A version 7 header: the magic, then the frame count; the first
        // frame's jump information follows at byte 24, bit 8.
        uint32_t frames = 0;
        bits.field(32, 32, frames);
        bool broken = false;
        const int followed = followBlocks(bits, 24 * 8 + 8, 1, frames, streamBits, broken);
        const bool intact = !broken && (followed == kBlocksToFollow || static_cast<uint32_t>(followed) == frames);
        gst_type_find_suggest(find, intact ? GST_TYPE_FIND_MAXIMUM : GST_TYPE_FIND_LIKELY,
                              gst_caps_new_empty_simple(kQvxCaps));
        return;
    }

    // A version 4-6 header has no magic: its version field and the lengths
    // of the first blocks must both check out.
    uint32_t bitrate = 0, version = 0, framesPerBlock = 0, frames = 0;
    if (!bits.field(0, 9, bitrate) || !bits.field(11, 10, version) || !bits.field(26, 6, framesPerBlock)) return;
    if (version < 4 || version > 6 || framesPerBlock == 0) return;
    const uint64_t firstJump = version == 4 ? 48 : 64;
    if (!bits.field(32, version == 4 ? 16 : 32, frames)) return;
    if (version < 6) frames -= 1;  // stored one above the count
    if (frames == 0 || frames > (version == 4 ? 0xFFFFu : 0xFFFFFFFEu)) return;
    const uint64_t blocks = (uint64_t{frames} + framesPerBlock - 1) / framesPerBlock;
    bool broken = false;
    const int followed = followBlocks(bits, firstJump, framesPerBlock, blocks, streamBits, broken);
    // Fewer blocks than that are not evidence enough: the type finder asks
    // again with more data, or the file's extension decides.
    if (broken || (followed < 3 && static_cast<uint64_t>(followed) != blocks)) return;
    gst_type_find_suggest(find, GST_TYPE_FIND_MAXIMUM, gst_caps_new_empty_simple(kQvxCaps));
}

}  // namespace

gboolean registerQvxTypeFind(GstPlugin* plugin) {
    GstCaps* caps = gst_caps_new_empty_simple(kQvxCaps);
    const gboolean done = gst_type_find_register(plugin, "quavex-qvx", kRank, findQvx, "qvx,qvp", caps, nullptr, nullptr);
    gst_caps_unref(caps);
    return done;
}

}  // namespace quavex::gst
