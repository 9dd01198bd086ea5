#include "stream/bit_cursor.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "stream/bit_reader.h"
#include "support/state.h"

namespace quavex {
namespace {

// A ring of random words with the reader at word `start`, bit `bit`.
std::unique_ptr<DecoderState> randomRing(uint32_t seed, uint16_t start, int bit) {
    auto s = std::make_unique<DecoderState>();
    std::mt19937 random(seed);
    for (uint32_t& w : s->ring.words) w = random();
    s->reader.wordIndex = start;
    s->reader.bitPos = bit;
    s->reader.currentWord = s->ring.words[start];
    s->reader.bitsRead = 1000;
    return s;
}

// The cursor reads what readBits reads, field by field and in runs of sample
// fields, and hands back the same reader position and bit count, also across
// the end of the ring.
TEST(BitCursor, ReadsWhatTheStateReaderReads) {
    std::mt19937 random(1);
    for (const uint16_t start : {uint16_t{0}, uint16_t{100}, uint16_t{65500}, uint16_t{65535}}) {
        for (int trial = 0; trial < 40; ++trial) {
            const int bit = static_cast<int>(random() % 32);
            auto viaState = randomRing(trial, start, bit);
            auto viaCursor = randomRing(trial, start, bit);
            BitCursor in(viaCursor->ring.words, viaCursor->reader);
            for (int field = 0; field < 60; ++field) {
                if (random() % 4 == 0) {
                    // A band's 36 raw sample fields.
                    const int n = 1 + static_cast<int>(random() % 16);
                    uint16_t fields[36];
                    in.readSampleFields(n, fields);
                    for (int k = 0; k < 36; ++k) ASSERT_EQ(static_cast<uint32_t>(fields[k]), readBits(*viaState, n)) << n;
                } else {
                    const int n = 1 + static_cast<int>(random() % 32);
                    ASSERT_EQ(in.peek(n), test::peekBits(*viaState, n));
                    ASSERT_EQ(in.read(n), readBits(*viaState, n)) << "width " << n << ", field " << field;
                }
            }
            in.storeTo(viaCursor->reader);
            EXPECT_EQ(viaCursor->reader.wordIndex, viaState->reader.wordIndex);
            EXPECT_EQ(viaCursor->reader.bitPos, viaState->reader.bitPos);
            EXPECT_EQ(viaCursor->reader.currentWord, viaState->reader.currentWord);
            EXPECT_EQ(viaCursor->reader.bitsRead, viaState->reader.bitsRead);
        }
    }
}

}  // namespace
}  // namespace quavex
