// Static prefix codes: a definition list per code (in symbol order) and the
// table built from it, sorted for the lookup.
#pragma once

#include <cstdint>
#include <span>

#include "stream/bit_reader.h"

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
    // Direct lookup on the next lookupBits bits: (length << 8) | symbol for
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
// Codes up to lookupBits long come straight from the lookup, which gives the
// same symbol and length as the scan.
inline int32_t decodeSymbol(DecoderState& s, const CodeTable& table, int peekWidth) {
    const uint16_t hit = table.lookup[peekBits(s, table.lookupBits)];
    if (hit != 0) {
        skipBits(s, hit >> 8);
        return hit & 0xFF;
    }
    const uint32_t ahead = peekBits(s, peekWidth) << (32 - peekWidth);
    const CodeEntry* entry = table.entries;
    while (entry->code > ahead) ++entry;
    skipBits(s, entry->length);
    return entry->value;
}

}  // namespace quavex
