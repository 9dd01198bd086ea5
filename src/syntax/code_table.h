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
// the code that begins there, and the one after it when both fit in those
// bits. The bits taken come first, so that an entry is itself the count of
// a shift by them.
struct CodeLookup {
    static constexpr uint32_t takenLength(uint32_t e) { return e & 63; }  // 0: a longer code, the scan decides
    static constexpr uint32_t symbolCount(uint32_t e) { return 1 + ((e >> 6) & 1); }
    static constexpr uint32_t firstLength(uint32_t e) { return (e >> 8) & 0xFF; }
    static constexpr int32_t firstSymbol(uint32_t e) { return static_cast<int32_t>((e >> 16) & 0xFF); }
    static constexpr int32_t secondSymbol(uint32_t e) { return static_cast<int32_t>(e >> 24); }
    static constexpr uint32_t make(uint32_t first, uint32_t firstSymbol, uint32_t second, uint32_t secondSymbol) {
        return (first + second) | (second != 0 ? 1u << 6 : 0u) | (first << 8) | (firstSymbol << 16) | (secondSymbol << 24);
    }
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
inline int32_t decodeSymbolByScan(BitCursor& in, const CodeTable& table, int peekWidth) {
    const uint32_t ahead = in.peek(peekWidth) << (32 - peekWidth);
    const CodeEntry* entry = table.entries;
    while (entry->code > ahead) ++entry;
    in.skip(entry->length);
    return entry->value;
}

// The same, with codes up to kLookupBits long straight from the lookup,
// which gives the same symbol and length as the scan.
inline int32_t decodeSymbol(BitCursor& in, const CodeTable& table, int peekWidth) {
    const uint32_t hit = table.lookup[in.peek(kLookupBits)];
    if (CodeLookup::takenLength(hit) == 0) [[unlikely]] return decodeSymbolByScan(in, table, peekWidth);
    in.skip(static_cast<int>(CodeLookup::firstLength(hit)));
    return CodeLookup::firstSymbol(hit);
}

// count symbols of one table in a row, two per lookup where two short codes
// fit in the lookup's bits. A lookup takes at most kLookupBits bits, so three
// of them run on one refill.
inline void decodeSymbols(BitCursor& reader, const CodeTable& table, int peekWidth, int32_t* out, int count) {
    static_assert(3 * kLookupBits <= 32);
    // A copy the stores into out cannot alias, so that it stays in registers.
    BitCursor in = reader;
    const uint32_t* lookup = table.lookup;
    int32_t* next = out;
    int32_t* const end = out + count;
    const auto look = [&] {
        const uint32_t hit = lookup[in.peek(kLookupBits)];
        if (CodeLookup::takenLength(hit) == 0) [[unlikely]] {
            in.refill();
            *next++ = decodeSymbolByScan(in, table, peekWidth);
            return;
        }
        // Both symbols are stored; a lone first one is followed by the next
        // lookup's, which overwrites the second.
        next[0] = CodeLookup::firstSymbol(hit);
        next[1] = CodeLookup::secondSymbol(hit);
        in.consume(static_cast<int>(CodeLookup::takenLength(hit)));
        next += CodeLookup::symbolCount(hit);
    };
    while (end - next >= 6) {
        look();
        look();
        look();
        in.refill();
    }
    while (next < end) *next++ = decodeSymbol(in, table, peekWidth);
    reader = in;
}

inline int32_t decodeSymbol(DecoderState& s, const CodeTable& table, int peekWidth) {
    BitCursor in(s);
    const int32_t symbol = decodeSymbol(in, table, peekWidth);
    in.storeTo(s);
    return symbol;
}

}  // namespace quavex
