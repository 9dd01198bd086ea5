/*
 * Pins how fields are taken from the ring of 32-bit words, from the top bit down, and how the
 * reader's word index, bit position, cached word and bit count move along. Each test lays known
 * words in the ring, reads or seeks, then checks both the value and the position left behind.
 */
#include "stream/bit_reader.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/state.h"

namespace quavex {
namespace {

// The 16-bit index wraps, so words given from 65535 on continue at word 0. The ring is filled
// first because currentWord is a copy of the word at wordIndex.
std::unique_ptr<DecoderState> stateWithWords(std::initializer_list<uint32_t> words, uint16_t start = 0) {
    auto s = std::make_unique<DecoderState>();
    std::fill(std::begin(s->ring.words), std::end(s->ring.words), 0u);
    uint16_t i = start;
    for (uint32_t w : words) s->ring.words[i++] = w;
    s->reader.wordIndex = start;
    s->reader.currentWord = s->ring.words[start];
    s->reader.bitPos = 0;
    s->reader.bitsRead = 0;
    return s;
}

TEST(BitReader, FileBytesAreLittleEndianWordsReadFromTheTop) {
    // The file bytes 12 34 56 78 form the word 0x78563412.
    auto s = stateWithWords({0x78563412u});
    EXPECT_EQ(readBits(*s, 8), 0x78u);
    EXPECT_EQ(readBits(*s, 4), 0x5u);
    EXPECT_EQ(s->reader.bitsRead, 12u);
}

TEST(BitReader, ReadsOfEveryWidthAndOffset) {
    struct Case {
        int skip, n;
        uint32_t expected;
        int bitPosAfter;
        uint16_t wordAfter;
    };
    // Words 0xDEADBEEF, 0x01234567.
    const Case cases[] = {
        {0, 0, 0, 0, 0},              // nothing read
        {0, 32, 0xDEADBEEF, 0, 1},    // whole word, moves on
        {5, 32, (0xDEADBEEFu << 5) | (0x01234567u >> 27), 5, 1},
        {28, 4, 0xF, 0, 1},           // ends exactly on the boundary
        {28, 8, 0xF0, 4, 1},          // crosses it
        {16, 15, 0xBEEF >> 1, 31, 0},
    };
    for (const Case& c : cases) {
        auto s = stateWithWords({0xDEADBEEFu, 0x01234567u});
        readBits(*s, c.skip);
        // Peeking first shows that it gives the value of the read and moves nothing. For {5, 32},
        // 27 bits come from the first word and 5 from the second.
        EXPECT_EQ(test::peekBits(*s, c.n), c.expected) << c.skip << "+" << c.n;
        EXPECT_EQ(readBits(*s, c.n), c.expected) << c.skip << "+" << c.n;
        EXPECT_EQ(s->reader.bitPos, c.bitPosAfter);
        EXPECT_EQ(s->reader.wordIndex, c.wordAfter);
        EXPECT_EQ(s->reader.currentWord, s->ring.words[s->reader.wordIndex]);
        EXPECT_EQ(s->reader.bitsRead, static_cast<uint32_t>(c.skip + c.n));
    }
}

TEST(BitReader, RingWrapsFromTheLastWordToTheFirst) {
    auto s = stateWithWords({0xAAAAAAAAu}, 65535);
    s->ring.words[0] = 0x80000000u;
    readBits(*s, 31);
    // The last bit of 0xAAAAAAAA is 0 and the top bit of word 0 is 1, giving 01.
    EXPECT_EQ(test::peekBits(*s, 2), 0b01u);
    EXPECT_EQ(readBits(*s, 2), 0b01u);
    EXPECT_EQ(s->reader.wordIndex, 0);
    EXPECT_EQ(s->reader.bitPos, 1);
}

TEST(BitReader, RingPositionRoundTrips) {
    auto s = stateWithWords({1, 2, 3, 4});
    setRingPosition(*s, 3 * 32 + 7);
    EXPECT_EQ(s->reader.wordIndex, 3);
    EXPECT_EQ(s->reader.bitPos, 7);
    EXPECT_EQ(s->reader.currentWord, 4u);
    EXPECT_EQ(ringPosition(*s), 3 * 32 + 7);
    // 65536 * 32 bits is one full turn, so 5 bits remain.
    setRingPosition(*s, int64_t{65536} * 32 + 5);  // wraps modulo the ring
    EXPECT_EQ(s->reader.wordIndex, 0);
    EXPECT_EQ(s->reader.bitPos, 5);
}

}  // namespace
}  // namespace quavex
