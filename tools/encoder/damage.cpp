/*
 * Edits an encoded file held in memory, in place, using the stream's map of frames and blocks to
 * find the bytes. Bit positions go through byteOfBit and maskOfBit, while byte offsets are added
 * to streamOffset. The map is never updated: once bytes have been inserted or removed, positions
 * behind that point no longer match the file, so edits that rely on them must come first. Random
 * choices depend only on the seed, the map and the count or length asked for, which makes damage
 * repeatable.
 */
#include "encoder/damage.h"

#include <algorithm>
#include <stdexcept>

namespace quavex::encoder::damage {
namespace {

const FrameSpan& frameAt(const EncodedStream& stream, uint32_t frame) {
    if (frame >= stream.frames.size()) throw std::out_of_range("no such frame");
    return stream.frames[frame];
}

// Flipping the same bit twice restores it, so callers wanting several errors must pass distinct
// positions. A position past the end of a shortened file throws.
void flipStreamBit(std::vector<uint8_t>& file, const EncodedStream& stream, uint64_t p) {
    file.at(stream.byteOfBit(p)) ^= EncodedStream::maskOfBit(p);
}

uint64_t nextRandom(uint64_t& state) {
    // A 64-bit linear congruential step is enough to spread the damage.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat after short periods, so the lowest 16 are dropped
    // before callers take a remainder.
    return state >> 16;
}

void checkRange(const std::vector<uint8_t>& file, const EncodedStream& stream, uint64_t offset, uint64_t length) {
    // The second test matters when the file has already been shortened and no longer holds all
    // that the map describes.
    if (offset + length > stream.streamBytes || stream.streamOffset + offset + length > file.size()) {
        throw std::out_of_range("range outside the stream");
    }
}

}  // namespace

void flipFrameBit(std::vector<uint8_t>& file, const EncodedStream& stream, uint32_t frame, uint64_t bit) {
    const FrameSpan& span = frameAt(stream, frame);
    if (bit >= span.bits) throw std::out_of_range("bit outside the frame");
    flipStreamBit(file, stream, span.startBit + bit);
}

void flipRandomFrameBits(std::vector<uint8_t>& file, const EncodedStream& stream, uint32_t frame, int count,
                         uint64_t seed) {
    const FrameSpan& span = frameAt(stream, frame);
    // More distinct bits than the frame holds could never be found, and the loop below would not
    // end.
    if (count < 0 || static_cast<uint64_t>(count) > span.bits) throw std::out_of_range("more bits than the frame has");
    std::vector<uint64_t> chosen;
    uint64_t state = seed;
    while (chosen.size() < static_cast<size_t>(count)) {
        const uint64_t bit = nextRandom(state) % span.bits;
        if (std::find(chosen.begin(), chosen.end(), bit) == chosen.end()) chosen.push_back(bit);
    }
    for (uint64_t bit : chosen) flipStreamBit(file, stream, span.startBit + bit);
}

void setJumpInformation(std::vector<uint8_t>& file, const EncodedStream& stream, uint32_t block, uint32_t value) {
    if (block >= stream.blocks.size()) throw std::out_of_range("no such block");
    const uint64_t at = stream.blocks[block].jumpBit;
    for (int i = 0; i < 20; ++i) {
        const uint64_t p = at + static_cast<uint64_t>(i);
        uint8_t& byte = file.at(stream.byteOfBit(p));
        const uint8_t mask = EncodedStream::maskOfBit(p);
        // Bits are assigned, not flipped, highest first: value 5 sets only the bits at i = 17 and
        // i = 19. Bits of value above the low 20 are ignored.
        byte = static_cast<uint8_t>(((value >> (19 - i)) & 1u) ? byte | mask : byte & ~mask);
    }
}

void corruptJumpInformation(std::vector<uint8_t>& file, const EncodedStream& stream, uint32_t block) {
    if (block >= stream.blocks.size()) throw std::out_of_range("no such block");
    const BlockSpan& b = stream.blocks[block];
    const FrameSpan& last = stream.frames[b.firstFrame + b.frames - 1];
    // The true length runs from just after the 20-bit field to the end of the block's last frame.
    // With the field at bit 100 and that frame ending at bit 8000 it is 7880, and 7881 is written.
    const uint64_t length = last.startBit + last.bits - (b.jumpBit + 20);
    setJumpInformation(file, stream, block, static_cast<uint32_t>((length + 1) & 0xFFFFF));
}

void truncateInFrame(std::vector<uint8_t>& file, const EncodedStream& stream, uint32_t frame) {
    const FrameSpan& span = frameAt(stream, frame);
    const uint64_t middle = span.startBit + span.bits / 2;
    // Cutting at a word boundary keeps the remaining bits contiguous, since a little-endian word
    // stores its first bits in its last byte. A middle at bit 1250 keeps 39 words, 156 bytes. The
    // minimum stops resize from lengthening a file that is already shorter.
    file.resize(std::min(file.size(), stream.streamOffset + static_cast<size_t>(middle / 32 * 4)));
}

std::vector<uint64_t> changeRandomBytes(std::vector<uint8_t>& file, const EncodedStream& stream, int count,
                                        uint64_t seed) {
    if (count < 0 || static_cast<uint64_t>(count) > stream.streamBytes) throw std::out_of_range("more bytes than the stream has");
    checkRange(file, stream, 0, stream.streamBytes);
    std::vector<uint64_t> chosen;
    uint64_t state = seed;
    while (chosen.size() < static_cast<size_t>(count)) {
        const uint64_t offset = nextRandom(state) % stream.streamBytes;
        // A second change to the same byte could bring back its old value.
        if (std::find(chosen.begin(), chosen.end(), offset) != chosen.end()) continue;
        chosen.push_back(offset);
        // Any other value: 1 to 255 added.
        uint8_t& byte = file[stream.streamOffset + offset];
        // The sum wraps at 256, and adding 1 to 255 never gives the same byte: 250 plus 10 becomes
        // 4.
        byte = static_cast<uint8_t>(byte + 1 + nextRandom(state) % 255);
    }
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

void zeroBytes(std::vector<uint8_t>& file, const EncodedStream& stream, uint64_t offset, uint64_t length) {
    checkRange(file, stream, offset, length);
    const auto at = file.begin() + static_cast<std::ptrdiff_t>(stream.streamOffset + offset);
    std::fill(at, at + static_cast<std::ptrdiff_t>(length), uint8_t{0});
}

void removeBytes(std::vector<uint8_t>& file, const EncodedStream& stream, uint64_t offset, uint64_t length) {
    checkRange(file, stream, offset, length);
    const auto at = file.begin() + static_cast<std::ptrdiff_t>(stream.streamOffset + offset);
    file.erase(at, at + static_cast<std::ptrdiff_t>(length));
}

void insertBytes(std::vector<uint8_t>& file, const EncodedStream& stream, uint64_t offset, uint64_t length,
                 uint64_t seed) {
    // Only the insertion point is checked, as nothing is overwritten. An offset equal to the
    // stream's length is allowed and puts the bytes right behind the stream.
    checkRange(file, stream, offset, 0);
    std::vector<uint8_t> inserted(length);
    uint64_t state = seed;
    for (uint8_t& byte : inserted) byte = static_cast<uint8_t>(nextRandom(state));
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(stream.streamOffset + offset), inserted.begin(), inserted.end());
}

std::vector<uint32_t> framesTouching(const EncodedStream& stream, uint64_t first, uint64_t last) {
    // Bytes are stored in little-endian words, so bytes first .. last hold
    // bits of the words first / 4 .. last / 4: counted whole.
    const uint64_t low = first / 4 * 32;
    // The last bit of the last word, inclusive: bytes 5 to 9 lie in words 1 and 2, so bits 32 to
    // 95 count.
    const uint64_t high = last / 4 * 32 + 31;
    std::vector<uint32_t> touched;
    for (const BlockSpan& block : stream.blocks) {
        for (uint32_t i = 0; i < block.frames; ++i) {
            const uint32_t n = block.firstFrame + i;
            const FrameSpan& span = stream.frames[n];
            // A frame's jump information counts as the block's first frame's.
            const uint64_t begin = i == 0 ? block.jumpBit : span.startBit;
            const uint64_t end = span.startBit + span.bits;
            // The frame's end is exclusive, so a frame ending at bit 32 does not touch a range
            // that starts there.
            if (begin <= high && end > low) touched.push_back(n);
        }
    }
    return touched;
}

}  // namespace quavex::encoder::damage
