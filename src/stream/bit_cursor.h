// The bitstream reader for the length of one frame's parse: the same reads as
// readBits, on a reader kept in a local object (and so in registers) instead
// of in the state, where every store into the frame's fields would force it
// back to memory. Taken from the ring's reader before the parse and handed
// back after it; it reads any ring of kRingWords words (a copy too).
//
// The next bits wait in a 64-bit buffer, first bit at bit 63, always at least
// 32 of them between reads (and at most 63): a read shifts them out, and
// whenever fewer than 32 are left the next ring word is appended.
#pragma once

#include <cstdint>

#include "stream/ring_reader.h"

namespace quavex {

class BitCursor {
public:
    // The first word, then the next where fewer than 32 of its bits are
    // left: so that never more than 63 bits are counted, which topUp needs.
    BitCursor(const uint32_t* ring, const RingReader& at) : ring_(ring), nextWord_(uint32_t{at.wordIndex} + 1) {
        bits_ = (uint64_t{ring_[at.wordIndex]} << 32) << at.bitPos;
        valid_ = 32 - at.bitPos;
        refill();
        start_ = position();
    }

    // Copied field by field: a copy of a reader held in registers then
    // stays in registers, where a copy of the whole object may go through
    // the stack in wide pieces, loads that wait for the narrow stores of
    // their parts.
    BitCursor(const BitCursor& other)
        : ring_(other.ring_), bits_(other.bits_), valid_(other.valid_), nextWord_(other.nextWord_), start_(other.start_) {}
    BitCursor& operator=(const BitCursor& other) {
        ring_ = other.ring_;
        bits_ = other.bits_;
        valid_ = other.valid_;
        nextWord_ = other.nextWord_;
        start_ = other.start_;
        return *this;
    }

    // The next n bits (1..32), not consumed.
    uint32_t peek(int n) const { return static_cast<uint32_t>(bits_ >> (64 - n)); }

    // The next 32 bits or more, first bit at bit 63, for callers that take
    // several short fields from one look.
    uint64_t ahead() const { return bits_; }

    // Consumes n bits (0..32).
    void skip(int n) {
        consume(n);
        refill();
    }

    // The next n bits (1..32), consumed.
    uint32_t read(int n) {
        const uint32_t value = peek(n);
        skip(n);
        return value;
    }

    // The same without the refill, for a short field among others.
    uint32_t take(int n) {
        const uint32_t value = peek(n);
        consume(n);
        return value;
    }

    // The 36 fields of n bits (1..16) of a band's samples, two to four per
    // refill, as many as 32 bits hold.
    void readSampleFields(int n, uint16_t* out) {
        if (n <= 8) {
            readFieldGroups<4>(n, out);
        } else if (n <= 10) {
            readFieldGroups<3>(n, out);
        } else {
            readFieldGroups<2>(n, out);
        }
    }

    // For runs of short fields: consume() takes bits without appending, and
    // refill() brings the buffer back to at least 32 bits, provided at most
    // 32 were consumed since the last refill.
    void refill() { topUp(); }

    void consume(int n) {
        bits_ <<= n;
        valid_ -= n;
    }

    // The same, for a count whose bits above the low six are to be ignored,
    // as the machine's shift ignores them.
    void consumeByCount(uint32_t count) {
        bits_ <<= (count & 63);
        valid_ -= static_cast<int>(count & 63);
    }

    // For runs of lookups, whose counts carry a flag in bit 7: takeRun
    // consumes by such a count, leaving multiples of 128 in the count of
    // bits left, which topUp ignores (at most 63 bits are left after a take)
    // and settleRun removes.
    void takeRun(uint32_t count) {
        bits_ <<= (count & 63);
        valid_ -= static_cast<int>(count);
    }

    // Places the next ring word below the bits left, without a branch or a
    // select: where it does not fit whole, its first bits fill the buffer
    // and the same word comes again at the same place next time (bits below
    // those counted are always either zero or the stream's own). It is
    // counted where it fits, that is where fewer than 32 bits were left, and
    // then at least 32 are. After it the buffer holds at least 32 of the
    // stream's bits even where fewer are counted, and OR-ing it into the
    // bits before a shift keeps it off the chain from one lookup to the next.
    void topUp() {
        const uint32_t left = static_cast<uint32_t>(valid_);
        bits_ |= (uint64_t{ring_[nextWord_ & kRingMask]} << 32) >> (left & 63);
        nextWord_ += ((left >> 5) & 1) ^ 1;
        valid_ = static_cast<int>(left | 32);
    }

    void settleRun() { valid_ = static_cast<int>(static_cast<uint32_t>(valid_) & 127); }

    // The bits consumed since the cursor was made.
    uint32_t bitsTaken() const { return position() - start_; }

    // Moves on by n bits as reads of them would, for a parse made ahead on
    // another cursor.
    void advance(uint32_t n) {
        const uint32_t p = position() + n;
        const uint32_t bitPos = p & 31;
        bits_ = (uint64_t{ring_[(p >> 5) & kRingMask]} << 32) << bitPos;
        valid_ = static_cast<int>(32 - bitPos);
        nextWord_ = (p >> 5) + 1;
        refill();
    }

    // Puts the position back into the ring's reader, counting the bits
    // consumed.
    void storeTo(RingReader& r) const {
        const uint32_t end = position();
        r.bitsRead += end - start_;
        r.wordIndex = static_cast<uint16_t>((end >> 5) & kRingMask);
        r.bitPos = static_cast<int32_t>(end & 31);
        r.currentWord = ring_[r.wordIndex];
    }

private:
    static constexpr uint32_t kRingMask = kRingWords - 1;
    static constexpr int kSampleFields = 36;

    template <int perRefill>
    void readFieldGroups(int n, uint16_t* out) {
        static_assert(kSampleFields % perRefill == 0);
        // A copy the stores into out cannot alias, so that it stays in registers.
        BitCursor in = *this;
        for (int k = 0; k < kSampleFields; k += perRefill) {
            for (int i = 0; i < perRefill; ++i) {
                out[k + i] = static_cast<uint16_t>(in.peek(n));
                in.consume(n);
            }
            in.refill();
        }
        *this = in;
    }

    // Ring bit position, counted on past the end of the ring: only its low 21
    // bits address the ring, and differences are bits read.
    uint32_t position() const { return nextWord_ * 32 - static_cast<uint32_t>(valid_); }

    const uint32_t* ring_;
    uint64_t bits_;
    int valid_;
    uint32_t nextWord_;  // the ring word to append next, counted on like position()
    uint32_t start_;
};

}  // namespace quavex
