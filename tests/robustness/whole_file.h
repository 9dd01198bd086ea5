// Helpers for tests that feed whole, possibly hostile, files to the decoder:
// decoding everything a file gives, and where a file's jump informations
// stand when its bytes are read past their end as zeros.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quavex/decoder.hpp"

namespace quavex::test {

struct Decoded {
    std::vector<std::vector<int16_t>> frames;  // the PCM of each call that delivered some
    std::vector<bool> valid;                   // lastFrameValid() after each of them
};

// Calls next() until it delivers nothing (at most maxCalls times), then
// checks that further calls deliver nothing either.
Decoded decodeRest(Decoder& decoder, size_t maxCalls = 200000);
Decoded decodeFile(const std::string& path);

// Stream bit positions of the jump informations a decoder reads in a stream
// of framesPerBlock 1 before it finds the stream finished: the chain from the
// first one, each the previous plus 20 plus its value, read from `stream`
// (the stream's bytes, tags removed) with zeros past its end, while the
// position is inside the stream and fewer than frameCount have been read.
std::vector<int64_t> jumpChain(const std::vector<uint8_t>& stream, int32_t streamVersion, uint32_t frameCount);

// Millisecond position in the middle of frame k.
inline int32_t frameTimeMs(uint32_t k) { return static_cast<int32_t>(k * 26.122448979591837 + 13.0); }

// The header's frame-count field, little-endian at stream byte offset.
void storeWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

}  // namespace quavex::test
