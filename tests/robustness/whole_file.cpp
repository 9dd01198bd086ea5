/*
 * Decodes a file or the rest of a stream into copies a test can compare, and separately walks the
 * stream's 20-bit jump values to find where its frames start. The walk uses the byte vector rather
 * than a Decoder, so its result can be set against what decoding delivers.
 */
#include "robustness/whole_file.h"

#include <gtest/gtest.h>

#include "stream/open_stream.h"

namespace quavex::test {

Decoded decodeRest(Decoder& decoder, size_t maxCalls) {
    Decoded out;
    for (size_t call = 0; call < maxCalls; ++call) {
        const auto pcm = decoder.next();
        if (pcm.empty()) {
            EXPECT_TRUE(decoder.next().empty()) << "a finished stream delivered more";
            return out;
        }
        out.frames.emplace_back(pcm.begin(), pcm.end());
        out.valid.push_back(decoder.lastFrameValid());
    }
    // The cap turns endless delivery into a test failure instead of a hang; the frames collected
    // so far are still returned.
    ADD_FAILURE() << "still delivering after " << maxCalls << " calls";
    return out;
}

Decoded decodeFile(const std::string& path) {
    Decoder decoder;
    EXPECT_EQ(decoder.open(path), OpenError::none) << path;
    return decodeRest(decoder);
}

std::vector<int64_t> jumpChain(const std::vector<uint8_t>& stream, int32_t streamVersion, uint32_t frameCount) {
    // For example, p = 0 is the top bit of byte 3, p = 31 the lowest bit of byte 0 and p = 32 the
    // top bit of byte 7.
    const auto bit = [&](int64_t p) -> uint32_t {
        // Bit p is bit 31 - p % 32 of the little-endian word p / 32.
        const int64_t byte = (p / 32) * 4 + 3 - (p % 32) / 8;
        if (byte >= static_cast<int64_t>(stream.size())) return 0;
        return (stream[byte] >> (7 - p % 8)) & 1u;
    };
    const FirstFramePosition first = firstFramePosition(streamVersion);
    const int64_t streamBits = static_cast<int64_t>(stream.size()) * 8;
    std::vector<int64_t> chain;
    for (int64_t p = int64_t{first.wordByte} * 8 + first.bit; p < streamBits && chain.size() < frameCount;) {
        chain.push_back(p);
        uint32_t bits = 0;
        for (int i = 0; i < 20; ++i) bits = (bits << 1) | bit(p + i);
        // The field's own 20 bits count too, so a jump of value 0 still moves p on and the walk
        // ends. From p = 100, a value of 500 leads to 620.
        p += 20 + bits;
    }
    return chain;
}

void storeWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    // The vector is not grown: offset + 3 must already be a valid index.
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace quavex::test
