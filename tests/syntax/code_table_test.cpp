#include "syntax/code_table.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "stream/bit_reader.h"
#include "support/state.h"
#include "syntax/pre7_codes.h"
#include "syntax/version7_codes.h"

namespace quavex {
namespace {

// The index of an entry in words is the symbol that table must return for it. The peek is the
// number of bits a lookup examines, not the number it consumes.
struct NamedTable {
    std::string name;
    const CodeTable* table;
    std::span<const CodeWord> words;
    int peek;
};

// One symbol from the state's reader, which moves on past it.
int32_t decodeSymbol(DecoderState& s, const CodeTable& table, int peekWidth) {
    // The cursor works apart from the state's reader, so without storeTo the state would stay in
    // front of the symbol.
    BitCursor in = test::cursorAt(s);
    const int32_t symbol = decodeSymbol(in, table, peekWidth);
    in.storeTo(s.reader);
    return symbol;
}

// (Appended, not concatenated with +: GCC 12 warns falsely about the
// latter in 32-bit builds.)
std::string numbered(const char* stem, int n) {
    std::string name(stem);
    name += std::to_string(n);
    return name;
}

std::vector<NamedTable> allTables() {
    test::freshState();  // builds the tables
    std::vector<NamedTable> t = {
        {"resolutionDelta", &v7::resolutionDeltaCodes, v7::resolutionDeltaWords, v7::resolutionDeltaPeek},
        {"scfi", &v7::scfiCodes, v7::scfiWords, v7::scfiPeek},
        {"scfDelta", &v7::scfDeltaCodes, v7::scfDeltaWords, v7::scfDeltaPeek},
        {"pre7Scfi", &pre7ScfiCodes, pre7ScfiWords, pre7ScfiPeek},
        {"pre7ScfDelta", &pre7ScfDeltaCodes, pre7ScfDeltaWords, pre7ScfDeltaPeek},
    };
    // Classes start at 1 here. A version 7 class has two tables sharing one peek width, while an
    // older class has a single table.
    for (int c = 1; c <= 7; ++c) {
        for (int sel = 0; sel < 2; ++sel) {
            t.push_back({numbered("sample", c) + numbered("_", sel), &v7::sampleCodes[c][sel], v7::sampleWords[c][sel],
                         v7::samplePeek[c]});
        }
        t.push_back({numbered("pre7Sample", c), &pre7SampleCodes[c], pre7SampleWords[c], pre7SamplePeek});
    }
    for (int r = 0; r < 3; ++r) {
        t.push_back({numbered("pre7Resolution", r), &pre7ResolutionCodes[r], pre7ResolutionWords[r], pre7ResolutionPeek});
    }
    return t;
}

TEST(CodeTable, BuiltTablesAreSortedByDescendingCodeEndingInZero) {
    for (const NamedTable& t : allTables()) {
        // Strictly falling codes rule out duplicates, and a last code of 0 means that any peeked
        // bits are at or above some entry, so a search down the table always finds one.
        ASSERT_EQ(t.table->count, static_cast<int>(t.words.size())) << t.name;
        for (int i = 0; i + 1 < t.table->count; ++i) {
            EXPECT_GT(t.table->entries[i].code, t.table->entries[i + 1].code) << t.name << " entry " << i;
        }
        EXPECT_EQ(t.table->entries[t.table->count - 1].code, 0u) << t.name;
    }
}

// Every code, at every bit offset in a word (so that codes and peeks straddle
// word boundaries), followed by random bits, decodes to its own symbol and
// consumes exactly its length.
TEST(CodeTable, EveryCodeDecodesToItsSymbolAtEveryOffset) {
    std::mt19937 random(7);
    for (const NamedTable& t : allTables()) {
        for (int symbol = 0; symbol < static_cast<int>(t.words.size()); ++symbol) {
            for (int offset = 0; offset < 32; ++offset) {
                BitWriter bits;
                bits.write(random(), offset);
                bits.writeCode(t.words[symbol].bits, t.words[symbol].length);
                // A peek is often wider than the code, so these bits fill the rest of it and must
                // not affect the result.
                bits.write(random(), 32);
                auto s = test::stateReading(bits);
                readBits(*s, offset);
                ASSERT_EQ(decodeSymbol(*s, *t.table, t.peek), symbol) << t.name << " offset " << offset;
                ASSERT_EQ(s->reader.bitsRead, static_cast<uint32_t>(offset + t.words[symbol].length)) << t.name;
                ASSERT_EQ(ringPosition(*s), offset + t.words[symbol].length) << t.name;
                // currentWord is a copy of the ring word at wordIndex and has to be renewed when a
                // code runs into the next word.
                ASSERT_EQ(s->reader.currentWord, s->ring.words[s->reader.wordIndex]);
            }
        }
    }
}

// A run of symbols decodes, two per lookup where they fit, to what one
// decodeSymbol call after another gives, and ends at the same position; runs
// are placed at every offset and across the end of the ring.
TEST(CodeTable, RunsDecodeAsSingleSymbolsDo) {
    std::mt19937 random(9);
    for (const NamedTable& t : allTables()) {
        static RunLookup runs;
        buildRunLookup(runs, *t.table);
        for (int trial = 0; trial < 12; ++trial) {
            const int count = trial % 3 == 0 ? 36 : trial % 3 == 1 ? 18 : 12;
            BitWriter bits;
            const int offset = static_cast<int>(random() % 32);
            bits.write(random(), offset);
            for (int k = 0; k < count; ++k) {
                const int symbol = static_cast<int>(random() % t.words.size());
                bits.writeCode(t.words[symbol].bits, t.words[symbol].length);
            }
            bits.write(random(), 32);
            bits.write(random(), 32);
            // Near the end of the ring for half of the trials.
            const uint16_t at = trial % 2 == 0 ? uint16_t{0} : static_cast<uint16_t>(65536 - bits.words().size() / 2);
            const auto placed = [&] {
                auto s = test::freshState();
                for (size_t i = 0; i < bits.words().size(); ++i) s->ring.words[static_cast<uint16_t>(at + i)] = bits.words()[i];
                s->reader.wordIndex = at;
                s->reader.currentWord = s->ring.words[at];
                readBits(*s, offset);
                return s;
            };
            auto single = placed();
            int32_t expected[36];
            for (int k = 0; k < count; ++k) expected[k] = decodeSymbol(*single, *t.table, t.peek);
            // A reader reads on from where a run ended, from the stream's
            // own bits: the next 64 follow.
            const uint32_t expectedAfter[2] = {readBits(*single, 32), readBits(*single, 32)};
            // A run decodes the symbols, and leaves the reader, as single
            // lookups do.
            const auto checkRun = [&](auto decode) {
                auto run = placed();
                uint16_t decoded[36];
                BitCursor in = test::cursorAt(*run);
                decode(in, decoded);
                const uint32_t after[2] = {in.read(32), in.read(32)};
                in.storeTo(run->reader);
                for (int k = 0; k < count; ++k) ASSERT_EQ(decoded[k], expected[k]) << t.name << " symbol " << k;
                EXPECT_EQ(after[0], expectedAfter[0]) << t.name;
                EXPECT_EQ(after[1], expectedAfter[1]) << t.name;
                EXPECT_EQ(ringPosition(*run), ringPosition(*single)) << t.name;
                EXPECT_EQ(run->reader.bitsRead, single->reader.bitsRead) << t.name;
            };
            checkRun([&](BitCursor& in, uint16_t* out) { decodeSymbols(in, *t.table, runs, t.peek, out, count); });
            // A table the run lookup covers whole decodes the same without
            // the test for a longer code.
            if (coversEveryCode(runs)) {
                checkRun([&](BitCursor& in, uint16_t* out) {
                    decodeSymbols<kRunLookupBits, false>(in, *t.table, runs, t.peek, out, count);
                });
            }
        }
    }
}

TEST(CodeTable, RunsOfZerosAndOnesFindTheExtremeCodes) {
    test::freshState();
    BitWriter zeros;
    zeros.write(0, 32);
    // All-zero bits must match the last entry of the sorted table and all-one bits the first, so
    // both ends of the search are covered.
    EXPECT_EQ(decodeSymbol(*test::stateReading(zeros), v7::resolutionDeltaCodes, 14), 4);  // code 00
    BitWriter ones;
    ones.write(0xFFFFFFFF, 32);
    EXPECT_EQ(decodeSymbol(*test::stateReading(ones), v7::scfDeltaCodes, 8), 12);  // code 11111
    EXPECT_EQ(decodeSymbol(*test::stateReading(ones), pre7ScfiCodes, 6), 7);       // code 1
}

// The scale-factor index lookup against its code read symbol by symbol: for
// every code (the escape with each of its raw values) and a spread of
// references, the bits taken and the index are those of the code, whatever
// bits follow it.
TEST(CodeTable, ScfIndexLookupGivesEachCodeAndEscapeWithItsBits) {
    using Lookup = DeltaLookupOf<v7::scfIndexBits>;
    std::mt19937 random(11);
    for (int symbol = 0; symbol < static_cast<int>(std::size(v7::scfDeltaWords)); ++symbol) {
        const CodeWord& w = v7::scfDeltaWords[symbol];
        const bool escaped = symbol == v7::scfEscape;
        for (int raw = 0; raw < (escaped ? 64 : 1); ++raw) {
            const int taken = w.length + (escaped ? 6 : 0);
            const uint32_t prefix = escaped ? (w.bits << 6) | static_cast<uint32_t>(raw) : w.bits;
            const uint32_t after = static_cast<uint32_t>(random()) & ((1u << (v7::scfIndexBits - taken)) - 1);
            const uint32_t e = v7::scfIndexLookup.entries[(prefix << (v7::scfIndexBits - taken)) | after];
            ASSERT_EQ(Lookup::taken(e), static_cast<uint32_t>(taken)) << "symbol " << symbol << " raw " << raw;
            for (int32_t reference : {0, 7, 30, 63, -5, 100}) {
                const int32_t expected = escaped ? raw : reference + symbol - 7;
                ASSERT_EQ(Lookup::apply(e, reference), expected) << "symbol " << symbol << " reference " << reference;
            }
        }
    }
}

// The pair lookups against their codes: every first code (an escape with a
// spread of raw values) followed by every second code gives the first as it
// is coded where it fits in the lookup, with the escape's raw bits, and the
// second where both fit and the second is no escape; otherwise no pair.
TEST(CodeTable, DeltaPairLookupsGiveTwoCodesWhereBothFit) {
    using Pair = DeltaPairLookupOf<10>;
    struct Case {
        const char* name;
        const Pair* lookup;
        std::span<const CodeWord> words;
        int escape;
        int escapeBits;
        int bias;
    };
    const Case cases[] = {
        {"scale-factor indices", &v7::scfIndexPairLookup, v7::scfDeltaWords, v7::scfEscape, 6, 7},
        {"classes", &v7::resolutionDeltaPairLookup, v7::resolutionDeltaWords, v7::resolutionEscape, 4, 5},
    };
    static_assert(v7::scfIndexBits == 10 && v7::resolutionPairBits == 10);
    constexpr int bits = 10;
    std::mt19937 random(13);
    for (const Case& c : cases) {
        const int symbols = static_cast<int>(c.words.size());
        for (int s1 = 0; s1 < symbols; ++s1) {
            const bool escaped = s1 == c.escape;
            const int last = (1 << c.escapeBits) - 1;
            for (int raw : escaped ? std::vector<int>{0, 1, last / 2, last - 1, last} : std::vector<int>{0}) {
                const CodeWord& w1 = c.words[s1];
                const int taken1 = w1.length + (escaped ? c.escapeBits : 0);
                const uint64_t first = escaped ? (uint64_t{w1.bits} << c.escapeBits) | static_cast<uint64_t>(raw) : w1.bits;
                for (int s2 = 0; s2 < symbols; ++s2) {
                    const CodeWord& w2 = c.words[s2];
                    // The two codes, then random bits, left-aligned in 32.
                    const uint64_t codes = (first << w2.length) | w2.bits;
                    const int length = taken1 + w2.length;
                    const uint32_t ahead = static_cast<uint32_t>((codes << (32 - length)) | (random() >> length));
                    const uint32_t e = c.lookup->entries[ahead >> (32 - bits)];
                    const bool firstFits = taken1 <= bits;
                    ASSERT_EQ(Pair::takenFirst(e), firstFits ? static_cast<uint32_t>(taken1) : 0u) << c.name << " " << s1;
                    if (firstFits) {
                        for (int32_t reference : {0, 9, 63}) {
                            ASSERT_EQ(Pair::first(e, reference), escaped ? raw : reference + s1 - c.bias) << c.name << " " << s1;
                        }
                    }
                    const bool fits = s2 != c.escape && length <= bits;
                    ASSERT_EQ(Pair::takenBoth(e), fits ? static_cast<uint32_t>(length) : 0u) << c.name << " " << s1 << " " << s2;
                    if (fits) {
                        ASSERT_EQ(Pair::secondStep(e), s2 - c.bias) << c.name << " " << s1 << " " << s2;
                    }
                }
            }
        }
    }
}

TEST(CodeTable, PeekWidthCoversTheLongestCodeOfEachTable) {
    for (const NamedTable& t : allTables()) {
        // The width may exceed the longest code, since several tables share one width, but a
        // longer code could not be told apart within the peek.
        for (const CodeWord& w : t.words) EXPECT_LE(w.length, t.peek) << t.name;
    }
}

}  // namespace
}  // namespace quavex
