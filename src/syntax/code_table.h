// Static prefix codes: a definition list per code (in symbol order) and the
// table built from it, sorted for the lookup.
#pragma once

#include <cstdint>
#include <cstring>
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

// Gives each entry its symbol (its position in the list), left-aligns the
// codes and sorts them by descending code, and fills the direct lookup.
// Returns the entry count.
int buildCodeTable(CodeTable& table, std::span<const CodeWord> words);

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
// which gives the same symbol and length as the scan.
[[gnu::always_inline]] inline int32_t decodeSymbol(BitCursor& in, const CodeTable& table, int peekWidth) {
    const uint32_t hit = table.lookup[in.peek(kLookupBits)];
    if (hit == 0) [[unlikely]] return decodeSymbolByScan(in, table, peekWidth);
    in.consumeByCount(hit);
    in.refill();
    return CodeLookup::symbol(hit);
}

// For runs of codes of one table: a direct lookup on the next
// kRunLookupBits bits giving the one or two codes that begin there, where
// they fit in those bits. Wider than CodeLookup so that two of the longer
// sample codes come from one lookup. The bits taken come from a table of
// their own, of bytes, so that the chain of lookups from one code to the
// next goes through nothing but a byte load and a shift, in a table that
// stays in the first-level cache; the symbols come from a second table, off
// that chain, as the pair of values stored in one go.
inline constexpr int kRunLookupBits = 12;

struct RunLookup {
    // taken: the bits taken (0: a longer code, the scan decides) plus the
    // number of symbols times 64; as a shift count only its low six bits
    // count.
    static constexpr uint32_t takenLength(uint32_t t) { return t & 63; }
    static constexpr uint32_t symbolCount(uint32_t t) { return t >> 6; }
    static constexpr uint8_t makeTaken(uint32_t length, uint32_t count) { return static_cast<uint8_t>(length | count << 6); }

    uint8_t taken[1 << kRunLookupBits];
    uint16_t symbols[1 << kRunLookupBits][2];
};

// Fills the run lookup of a built table.
void buildRunLookup(RunLookup& runs, const CodeTable& table);

// count symbols of one table in a row, two per lookup where two codes fit
// in the run lookup's bits. A lookup takes at most kRunLookupBits bits, so
// two of them run on one refill. Inlined into the frame parser, so that the
// reader stays in registers from band to band.
[[gnu::always_inline]] inline void decodeSymbols(BitCursor& reader, const CodeTable& table, const RunLookup& runs, int peekWidth,
                                                 uint16_t* out, int count) {
    static_assert(2 * kRunLookupBits <= 32);
    // A copy the stores into out cannot alias, so that it stays in registers.
    BitCursor in = reader;
    uint16_t* next = out;
    uint16_t* const end = out + count;
    const auto look = [&] {
        const uint32_t index = in.peek(kRunLookupBits);
        const uint32_t taken = runs.taken[index];
        // (A count comes only with a length, so the whole byte tells.)
        if (taken == 0) [[unlikely]] {
            in.refill();
            *next++ = static_cast<uint16_t>(decodeSymbolByScan(in, table, peekWidth));
            return;
        }
        // Both symbols are stored; a lone first one is followed by the next
        // lookup's, which overwrites the second.
        std::memcpy(next, runs.symbols[index], sizeof runs.symbols[index]);
        in.consumeByCount(taken);
        next += RunLookup::symbolCount(taken);
    };
    while (end - next >= 4) {
        look();
        look();
        in.refill();
    }
    // The last few: a lookup may take two codes while two are left, the very
    // last is decoded alone.
    while (end - next >= 2) {
        look();
        in.refill();
    }
    if (next < end) *next++ = static_cast<uint16_t>(decodeSymbol(in, table, peekWidth));
    reader = in;
}

inline int32_t decodeSymbol(DecoderState& s, const CodeTable& table, int peekWidth) {
    BitCursor in(s);
    const int32_t symbol = decodeSymbol(in, table, peekWidth);
    in.storeTo(s);
    return symbol;
}

}  // namespace quavex
