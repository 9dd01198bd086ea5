#include "encoder/damage.h"

#include <algorithm>
#include <stdexcept>

namespace quavex::encoder::damage {
namespace {

const FrameSpan& frameAt(const EncodedStream& stream, uint32_t frame) {
    if (frame >= stream.frames.size()) throw std::out_of_range("no such frame");
    return stream.frames[frame];
}

void flipStreamBit(std::vector<uint8_t>& file, const EncodedStream& stream, uint64_t p) {
    file.at(stream.byteOfBit(p)) ^= EncodedStream::maskOfBit(p);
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
    if (count < 0 || static_cast<uint64_t>(count) > span.bits) throw std::out_of_range("more bits than the frame has");
    std::vector<uint64_t> chosen;
    uint64_t state = seed;
    while (chosen.size() < static_cast<size_t>(count)) {
        // A 64-bit linear congruential step is enough to spread the flips.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t bit = (state >> 16) % span.bits;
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
        byte = static_cast<uint8_t>(((value >> (19 - i)) & 1u) ? byte | mask : byte & ~mask);
    }
}

void corruptJumpInformation(std::vector<uint8_t>& file, const EncodedStream& stream, uint32_t block) {
    if (block >= stream.blocks.size()) throw std::out_of_range("no such block");
    const BlockSpan& b = stream.blocks[block];
    const FrameSpan& last = stream.frames[b.firstFrame + b.frames - 1];
    const uint64_t length = last.startBit + last.bits - (b.jumpBit + 20);
    setJumpInformation(file, stream, block, static_cast<uint32_t>((length + 1) & 0xFFFFF));
}

void truncateInFrame(std::vector<uint8_t>& file, const EncodedStream& stream, uint32_t frame) {
    const FrameSpan& span = frameAt(stream, frame);
    const uint64_t middle = span.startBit + span.bits / 2;
    file.resize(std::min(file.size(), stream.streamOffset + static_cast<size_t>(middle / 32 * 4)));
}

}  // namespace quavex::encoder::damage
