// Static prefix codes: a definition list per code (in symbol order) and the
// table built from it, sorted for the lookup.
#pragma once

#include <cstdint>
#include <span>

#include "stream/bit_cursor.h"

namespace quavex {

// A code as defined: its bits right-aligned (first bit most significant).
struct CodeWord {
    uint32_t bits;
    int32_t length;
};

struct CodeEntry {
    uint32_t code;   // left-aligned: the code's first bit is bit 31
    int32_t length;
    int32_t value;   // the symbol
};

inline constexpr int kMaxCodeEntries = 63;
inline constexpr int kLookupBits = 10;

// A direct lookup on the next kLookupBits bits (whatever the longest code):
// the code that begins there. Its length comes first, so that an entry is
// itself the count of a shift by it.
struct CodeLookup {
    static constexpr uint32_t length(uint32_t e) { return e & 63; }  // 0: a longer code, the scan decides
    static constexpr int32_t symbol(uint32_t e) { return static_cast<int32_t>(e >> 8); }
    static constexpr uint32_t make(uint32_t length, uint32_t symbol) { return length | (symbol << 8); }
};

struct CodeTable {
    CodeEntry entries[kMaxCodeEntries];
    int32_t count;
    uint32_t lookup[1 << kLookupBits];  // read through CodeLookup
};

namespace detail {

// For every code of at most `bits` bits, fill(first, count, entry): the
// indices of a direct lookup on `bits` bits that begin with the code.
template <class Fill>
constexpr void forEachCodeWithin(const CodeTable& table, int bits, Fill fill) {
    for (int i = 0; i < table.count; ++i) {
        const CodeEntry& e = table.entries[i];
        if (e.length > bits) continue;
        fill(e.code >> (32 - bits), 1u << (bits - e.length), e);
    }
}

}  // namespace detail

// Gives each entry its symbol (its position in the list), left-aligns the
// codes and sorts them by descending code, and fills the direct lookup.
// Returns the entry count.
constexpr int buildCodeTable(CodeTable& table, std::span<const CodeWord> words) {
    const int count = static_cast<int>(words.size());
    table.count = count;
    for (int i = 0; i < count; ++i) {
        table.entries[i] = {words[i].bits << (32 - words[i].length), words[i].length, i};
    }
    // Bubble passes until one makes no swap; equal codes keep their order.
    for (bool swapped = count > 1; swapped;) {
        swapped = false;
        for (int j = 0; j + 1 < count; ++j) {
            if (table.entries[j + 1].code > table.entries[j].code) {
                const CodeEntry larger = table.entries[j + 1];
                table.entries[j + 1] = table.entries[j];
                table.entries[j] = larger;
                swapped = true;
            }
        }
    }
    for (uint32_t& e : table.lookup) e = 0;
    detail::forEachCodeWithin(table, kLookupBits, [&](uint32_t first, uint32_t span, const CodeEntry& e) {
        for (uint32_t i = first; i < first + span; ++i) {
            table.lookup[i] = CodeLookup::make(static_cast<uint32_t>(e.length), static_cast<uint32_t>(e.value));
        }
    });
    return count;
}

// The table of a code, for the constant tables.
constexpr CodeTable makeCodeTable(std::span<const CodeWord> words) {
    CodeTable table{};
    buildCodeTable(table, words);
    return table;
}

// Decodes one symbol: the entry with the largest code not above the next
// peekWidth bits, which for a complete prefix code is the code that follows.
[[gnu::always_inline]] inline int32_t decodeSymbolByScan(BitCursor& in, const CodeTable& table, int peekWidth) {
    const uint32_t ahead = in.peek(peekWidth) << (32 - peekWidth);
    const CodeEntry* entry = table.entries;
    while (entry->code > ahead) ++entry;
    in.skip(entry->length);
    return entry->value;
}

// The same, with codes up to kLookupBits long straight from the lookup,
// which gives the same symbol and length as the scan; without the refill,
// for several codes and fields that together take at most 32 bits.
[[gnu::always_inline]] inline int32_t takeSymbol(BitCursor& in, const CodeTable& table, int peekWidth) {
    const uint32_t hit = table.lookup[in.peek(kLookupBits)];
    if (hit == 0) [[unlikely]] return decodeSymbolByScan(in, table, peekWidth);
    in.consumeByCount(hit);
    return CodeLookup::symbol(hit);
}

[[gnu::always_inline]] inline int32_t decodeSymbol(BitCursor& in, const CodeTable& table, int peekWidth) {
    const int32_t symbol = takeSymbol(in, table, peekWidth);
    in.refill();
    return symbol;
}

// For runs of codes of one table: a direct lookup on the next Bits bits
// giving the one or two codes that begin there, where they fit in those
// bits. For sample codes wider than CodeLookup, so that two of the longer
// codes come from one lookup. The bits taken come from a table of their own,
// of bytes, so that the chain of lookups from one code to the next goes
// through nothing but a byte load and a shift, in a table that stays in the
// first-level cache; the symbols come from a second table, off that chain,
// as a pair of bytes (every run-coded symbol is below 256, and bytes keep
// more of the tables in that cache).
inline constexpr int kRunLookupBits = 12;

template <int Bits>
struct RunLookupOf {
    static_assert(2 * Bits <= 32, "two lookups run on one refill");
    static_assert(kMaxCodeEntries <= 256, "a symbol is a byte");

    // taken: the bits taken (0: a longer code, the scan decides), with bit
    // 7 set when two symbols come; as a shift count only its low six bits
    // count, and BitCursor::takeRun ignores bit 7.
    static constexpr uint32_t symbolCount(uint32_t t) { return (t >> 7) + 1; }
    static constexpr uint8_t makeTaken(uint32_t length, uint32_t count) { return static_cast<uint8_t>(length | (count - 1) << 7); }

    uint8_t taken[1 << Bits];
    uint8_t symbols[1 << Bits][2];
};

using RunLookup = RunLookupOf<kRunLookupBits>;

// Fills the run lookup of a built table.
template <int Bits>
constexpr void buildRunLookup(RunLookupOf<Bits>& runs, const CodeTable& table) {
    constexpr uint32_t size = 1u << Bits;
    // The code that begins at each index, when it fits.
    uint8_t singleLength[size] = {};
    uint8_t singleSymbol[size] = {};
    detail::forEachCodeWithin(table, Bits, [&](uint32_t first, uint32_t span, const CodeEntry& e) {
        for (uint32_t i = first; i < first + span; ++i) {
            singleLength[i] = static_cast<uint8_t>(e.length);
            singleSymbol[i] = static_cast<uint8_t>(e.value);
        }
    });
    for (uint32_t index = 0; index < size; ++index) {
        const uint32_t length = singleLength[index];
        const uint32_t next = (index << length) & (size - 1);
        const uint32_t secondLength = singleLength[next];
        const bool both = length != 0 && secondLength != 0 && length + secondLength <= static_cast<uint32_t>(Bits);
        runs.taken[index] = length == 0 ? uint8_t{0} : RunLookupOf<Bits>::makeTaken(both ? length + secondLength : length, both ? 2 : 1);
        runs.symbols[index][0] = singleSymbol[index];
        runs.symbols[index][1] = both ? singleSymbol[next] : uint8_t{0};
    }
}

template <int Bits = kRunLookupBits>
constexpr RunLookupOf<Bits> makeRunLookup(std::span<const CodeWord> words) {
    RunLookupOf<Bits> runs{};
    buildRunLookup(runs, makeCodeTable(words));
    return runs;
}

// count symbols of one table in a row, two per lookup where two codes fit
// in the run lookup's bits. Two lookups run on one refill. Inlined into the
// frame parser, so that the reader stays in registers from band to band.
// Whether every code of the table fits in the run lookup's bits: then no
// entry sends the lookup to the scan.
template <int Bits>
constexpr bool coversEveryCode(const RunLookupOf<Bits>& runs) {
    for (uint8_t t : runs.taken) {
        if (t == 0) return false;
    }
    return true;
}

// (With MayBeLonger false, for a table that coversEveryCode, the lookups
// leave out the test for a longer code.)
template <int Bits, bool MayBeLonger = true>
[[gnu::always_inline]] inline void decodeSymbols(BitCursor& reader, const CodeTable& table, const RunLookupOf<Bits>& runs,
                                                 int peekWidth, uint16_t* out, int count) {
    // A copy the stores into out cannot alias, so that it stays in registers.
    BitCursor in = reader;
    uint16_t* next = out;
    uint16_t* const end = out + count;
    // A lookup's peek comes before the top-up, which is OR-ed in before its
    // shift; the peek needs Bits of the stream's bits. A top-up leaves at
    // least min(64, left + 32) of them, left >= 32 - 2 * Bits before the
    // first of two lookups: 64 - 4 * Bits >= Bits for Bits <= 12, so one
    // top-up serves two lookups.
    static_assert(Bits <= 12, "one top-up per two lookups");
    const auto look = [&](bool topUp) {
        const uint32_t index = in.peek(Bits);
        const uint32_t taken = runs.taken[index];
        // (A count comes only with a length, so the whole byte tells.)
        if (MayBeLonger && taken == 0) [[unlikely]] {
            in.settleRun();
            in.refill();
            *next++ = static_cast<uint16_t>(decodeSymbolByScan(in, table, peekWidth));
            return;
        }
        // Both symbols are stored; a lone first one is followed by the next
        // lookup's, which overwrites the second.
        next[0] = runs.symbols[index][0];
        next[1] = runs.symbols[index][1];
        if (topUp) in.topUp();
        in.takeRun(taken);
        next += RunLookupOf<Bits>::symbolCount(taken);
    };
    // A lookup gives one or two symbols, so count / 4 rounds of two never
    // pass the end: a loop of a fixed length, whose end the branch
    // predictor foresees; the rest goes one lookup at a time.
    for (int round = count / 4; round != 0; --round) {
        look(true);
        look(false);
    }
    // The last few: a lookup may take two codes while two are left, the very
    // last is decoded alone.
    while (end - next >= 2) look(true);
    // Fewer than 32 may be counted after the last take.
    in.settleRun();
    in.refill();
    if (next < end) *next++ = static_cast<uint16_t>(decodeSymbol(in, table, peekWidth));
    reader = in;
}

}  // namespace quavex
