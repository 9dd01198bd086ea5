// A finished QVX file in memory, with where each frame and each jump
// information lies in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavex::encoder {

// Bit positions count from the stream's first bit (after the ID3v2 tags),
// in the stream's order: 32-bit little-endian words, most significant bit first.
struct FrameSpan {
    uint64_t startBit;
    uint64_t bits;
};

struct BlockSpan {
    uint64_t jumpBit;  // the 20-bit jump information in front of the block
    uint32_t firstFrame;
    uint32_t frames;
};

struct EncodedStream {
    std::vector<uint8_t> file;  // ID3v2 tags, the stream, an ID3v1 tag
    size_t streamOffset = 0;    // file offset of the stream's first byte
    size_t streamBytes = 0;
    std::vector<FrameSpan> frames;
    std::vector<BlockSpan> blocks;
    size_t inputPairs = 0;      // stereo samples encoded

    // Stream bits per second of input.
    double kbitPerSecond() const {
        return inputPairs == 0 ? 0.0 : static_cast<double>(streamBytes) * 8.0 * 44.1 / static_cast<double>(inputPairs);
    }
    // File offset of the byte holding stream bit p, and the bit's mask there.
    size_t byteOfBit(uint64_t p) const { return streamOffset + static_cast<size_t>(p / 32 * 4 + 3 - p % 32 / 8); }
    static uint8_t maskOfBit(uint64_t p) { return static_cast<uint8_t>(0x80u >> (p % 8)); }
};

}  // namespace quavex::encoder
