// Writes a QVX bit string: fields most significant bit first, packed into
// 32-bit words that are stored little-endian.
#pragma once

#include <cstdint>
#include <vector>

namespace quavex {

class BitWriter {
public:
    // Appends the low `bits` bits of value (0..64 bits).
    void write(uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) writeBit(static_cast<uint32_t>((value >> i) & 1u));
    }

    // Appends a prefix code given right-aligned with its length.
    void writeCode(uint32_t code, int length) { write(code, length); }

    void append(const BitWriter& other) {
        for (uint64_t i = 0; i < other.bitCount_; ++i) writeBit(other.bitAt(i));
    }

    uint64_t bitCount() const { return bitCount_; }

    uint32_t bitAt(uint64_t i) const { return (words_[i / 32] >> (31 - i % 32)) & 1u; }

    // The words written so far; the last one is completed with zero bits.
    const std::vector<uint32_t>& words() const { return words_; }

    // The stream bytes: every word little-endian.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(words_.size() * 4);
        for (size_t w = 0; w < words_.size(); ++w) {
            for (int b = 0; b < 4; ++b) out[w * 4 + b] = static_cast<uint8_t>(words_[w] >> (8 * b));
        }
        return out;
    }

private:
    void writeBit(uint32_t bit) {
        if (bitCount_ % 32 == 0) words_.push_back(0);
        if (bit) words_.back() |= 1u << (31 - bitCount_ % 32);
        ++bitCount_;
    }

    std::vector<uint32_t> words_;
    uint64_t bitCount_ = 0;
};

}  // namespace quavex
