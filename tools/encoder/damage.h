// Damaging encoded files in known places, for tests of the decoder's
// checks and resynchronisation.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/encoded_stream.h"

namespace quavex::encoder::damage {

// Flips bit `bit` of frame `frame`, counted from the frame's first bit
// (just after its jump information, if it has one).
void flipFrameBit(std::vector<uint8_t>& file, const EncodedStream& stream, uint32_t frame, uint64_t bit);

// Flips `count` distinct bits of frame `frame`, chosen from the seed.
void flipRandomFrameBits(std::vector<uint8_t>& file, const EncodedStream& stream, uint32_t frame, int count,
                         uint64_t seed);

// Overwrites the jump information in front of block `block`.
void setJumpInformation(std::vector<uint8_t>& file, const EncodedStream& stream, uint32_t block, uint32_t value);

// Makes the jump information of a block announce one bit more than it holds.
void corruptJumpInformation(std::vector<uint8_t>& file, const EncodedStream& stream, uint32_t block);

// Cuts the file inside frame `frame`: only the whole words before the
// frame's middle remain (and no ID3v1 tag).
void truncateInFrame(std::vector<uint8_t>& file, const EncodedStream& stream, uint32_t frame);

// Byte offsets below count from the stream's first byte (after the ID3v2
// tags); the ranges must lie inside the stream.

// Sets `count` distinct bytes of the stream, chosen from the seed, to other
// values. Returns their offsets, in increasing order.
std::vector<uint64_t> changeRandomBytes(std::vector<uint8_t>& file, const EncodedStream& stream, int count,
                                        uint64_t seed);

// Overwrites `length` bytes from `offset` on with zeros.
void zeroBytes(std::vector<uint8_t>& file, const EncodedStream& stream, uint64_t offset, uint64_t length);

// Removes `length` bytes from `offset` on; what follows moves up.
void removeBytes(std::vector<uint8_t>& file, const EncodedStream& stream, uint64_t offset, uint64_t length);

// Inserts `length` bytes chosen from the seed at `offset`.
void insertBytes(std::vector<uint8_t>& file, const EncodedStream& stream, uint64_t offset, uint64_t length,
                 uint64_t seed);

// The frames whose bits (their jump information included) touch stream
// bytes first .. last.
std::vector<uint32_t> framesTouching(const EncodedStream& stream, uint64_t first, uint64_t last);

}  // namespace quavex::encoder::damage
