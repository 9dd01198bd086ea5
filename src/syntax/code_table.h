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
inline constexpr int kMaxLookupBits = 10;

struct CodeTable {
    CodeEntry entries[kMaxCodeEntries];
    int32_t count;
    // Direct lookup on the next lookupBits bits: (symbol << 8) | length for
    // codes that fit, 0 where a longer code begins and the scan decides.
    int32_t lookupBits;
    uint16_t lookup[1 << kMaxLookupBits];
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

// The same, with codes up to lookupBits long straight from the lookup, which
// gives the same symbol and length as the scan.
[[gnu::always_inline]] inline int32_t decodeSymbol(BitCursor& in, const uint16_t* lookup, int lookupBits,
                                                   const CodeTable& table, int peekWidth) {
    const uint16_t hit = lookup[in.peek(lookupBits)];
    if (hit == 0) [[unlikely]] return decodeSymbolByScan(in, table, peekWidth);
    in.skip(hit & 0xFF);
    return hit >> 8;
}

inline int32_t decodeSymbol(BitCursor& in, const CodeTable& table, int peekWidth) {
    return decodeSymbol(in, table.lookup, table.lookupBits, table, peekWidth);
}

// count symbols of one table in a row.
inline void decodeSymbols(BitCursor& in, const CodeTable& table, int peekWidth, int32_t* out, int count) {
    const uint16_t* lookup = table.lookup;
    const int lookupBits = table.lookupBits;
    for (int k = 0; k < count; ++k) out[k] = decodeSymbol(in, lookup, lookupBits, table, peekWidth);
}

inline int32_t decodeSymbol(DecoderState& s, const CodeTable& table, int peekWidth) {
    BitCursor in(s);
    const int32_t symbol = decodeSymbol(in, table, peekWidth);
    in.storeTo(s);
    return symbol;
}

}  // namespace quavex
