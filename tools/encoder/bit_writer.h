// Writes a QVX bit string: fields most significant bit first, packed into
// 32-bit words that are stored little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavex {

class BitWriter {
public:
    // Appends the low `bits` bits of value (0..64 bits).
    void write(uint64_t wide, int bits) {
        if (bits > 32) {
            write(wide >> 32, bits - 32);
            bits = 32;
        }
        uint32_t value = static_cast<uint32_t>(wide);
        if (bits <= 0) return;
        if (bits < 32) value &= (1u << bits) - 1u;
        const int used = static_cast<int>(bitCount_ % 32);
        if (used == 0) words_.push_back(0);
        const int room = 32 - used;
        if (bits <= room) {
            words_.back() |= value << (room - bits);
        } else {
            // The field crosses into a new word: its high bits end this one.
            const int spill = bits - room;
            words_.back() |= value >> spill;
            words_.push_back(value << (32 - spill));
        }
        bitCount_ += static_cast<uint64_t>(bits);
    }

    // Appends a prefix code given right-aligned with its length.
    void writeCode(uint32_t code, int length) { write(code, length); }

    void append(const BitWriter& other) {
        const uint64_t whole = other.bitCount_ / 32;
        for (uint64_t i = 0; i < whole; ++i) write(other.words_[i], 32);
        const int rest = static_cast<int>(other.bitCount_ % 32);
        if (rest != 0) write(other.words_[whole] >> (32 - rest), rest);
    }

    // Replaces `bits` bits (0..32) written earlier, starting at bit `at`.
    void overwrite(uint64_t at, uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            const uint64_t p = at + static_cast<uint64_t>(i);
            const uint32_t mask = 1u << (31 - p % 32);
            if ((value >> (bits - 1 - i)) & 1u) {
                words_[p / 32] |= mask;
            } else {
                words_[p / 32] &= ~mask;
            }
        }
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
    std::vector<uint32_t> words_;
    uint64_t bitCount_ = 0;
};

}  // namespace quavex
