// A direct lookup for a delta code with an escape to raw bits, when the
// longest code, and the escape's code with its raw bits, fit in the lookup:
// one load gives the bits taken and the value, without a branch on the
// escape. The value is (reference & keep) + addend: a delta keeps the
// reference (keep all ones, addend the step), an escape replaces it (keep
// zero, addend the raw bits).
#pragma once

#include <cstdint>
#include <span>

#include "syntax/code_table.h"

namespace quavex {

template <int Bits>
struct DeltaLookupOf {
    static_assert(Bits <= 16, "an entry holds a count of bits taken below 64");

    // An entry: the bits taken in its low six bits (so that it is itself a
    // shift count), bit 6 set where the reference is kept, the addend from
    // bit 8 on, signed.
    static constexpr uint32_t taken(uint32_t e) { return e & 63; }
    static constexpr int32_t keep(uint32_t e) { return -static_cast<int32_t>((e >> 6) & 1); }
    static constexpr int32_t addend(uint32_t e) { return static_cast<int32_t>(e) >> 8; }
    static constexpr int32_t apply(uint32_t e, int32_t reference) { return (reference & keep(e)) + addend(e); }
    static constexpr uint32_t make(uint32_t taken, bool keepReference, int32_t addend) {
        return taken | (keepReference ? 64u : 0u) | (static_cast<uint32_t>(addend) << 8);
    }

    uint32_t entries[1 << Bits];
};

// Symbol s steps the reference by s - bias; the symbol escape is followed by
// escapeBits raw bits, the value itself. A code that does not fit leaves its
// entries zero (no bits taken), which the table's users rule out by a
// static_assert on the result of fitsDeltaLookup.
template <int Bits>
constexpr DeltaLookupOf<Bits> makeDeltaLookup(std::span<const CodeWord> words, int32_t escape, int escapeBits, int32_t bias) {
    DeltaLookupOf<Bits> lookup{};
    const CodeTable table = makeCodeTable(words);
    detail::forEachCodeWithin(table, Bits, [&](uint32_t first, uint32_t span, const CodeEntry& e) {
        const bool escaped = e.value == escape;
        const int taken = e.length + (escaped ? escapeBits : 0);
        if (taken > Bits) return;
        for (uint32_t i = first; i < first + span; ++i) {
            const int32_t raw = static_cast<int32_t>((i >> (Bits - taken)) & ((1u << escapeBits) - 1));
            lookup.entries[i] = DeltaLookupOf<Bits>::make(static_cast<uint32_t>(taken), !escaped, escaped ? raw : e.value - bias);
        }
    });
    return lookup;
}

// Whether every entry takes some bits: every code and the escape fit.
template <int Bits>
constexpr bool fitsDeltaLookup(const DeltaLookupOf<Bits>& lookup) {
    for (uint32_t e : lookup.entries) {
        if (DeltaLookupOf<Bits>::taken(e) == 0) return false;
    }
    return true;
}

// The same for two codes in a row, where both fit: one load gives the first
// (escape included) and, where it fits behind it without an escape, the
// second as a step from the first.
template <int Bits>
struct DeltaPairLookupOf {
    static_assert(Bits <= 15, "the bits taken by both are held in four bits");

    // An entry: the first as a DeltaLookupOf entry in the low 16 bits (its
    // addend a byte), the bits taken by both in bits 16..19 (0: the second
    // does not fit), the second's step from bit 24 on, signed.
    static constexpr uint32_t takenFirst(uint32_t e) { return e & 63; }
    static constexpr int32_t first(uint32_t e, int32_t reference) {
        return (reference & -static_cast<int32_t>((e >> 6) & 1)) + static_cast<int8_t>(e >> 8);
    }
    static constexpr uint32_t takenBoth(uint32_t e) { return (e >> 16) & 15; }
    static constexpr int32_t secondStep(uint32_t e) { return static_cast<int32_t>(e) >> 24; }
    static constexpr uint32_t make(uint32_t single, uint32_t both, int32_t step) {
        return (single & 0xFFFF) | (both << 16) | (static_cast<uint32_t>(step) << 24);
    }

    uint32_t entries[1 << Bits];
};

namespace detail {

// The code that begins the bits of ahead (left-aligned, zeros after the
// known ones): its entry in the built table.
constexpr const CodeEntry& codeAt(const CodeTable& table, uint32_t ahead) {
    const CodeEntry* entry = table.entries;
    while (entry->code > ahead) ++entry;
    return *entry;
}

}  // namespace detail

template <int Bits>
constexpr DeltaPairLookupOf<Bits> makeDeltaPairLookup(std::span<const CodeWord> words, int32_t escape, int escapeBits,
                                                      int32_t bias) {
    static_assert(Bits <= 16);
    DeltaPairLookupOf<Bits> lookup{};
    const DeltaLookupOf<Bits> single = makeDeltaLookup<Bits>(words, escape, escapeBits, bias);
    const CodeTable table = makeCodeTable(words);
    for (uint32_t i = 0; i < (1u << Bits); ++i) {
        const uint32_t e = single.entries[i];
        const uint32_t taken = DeltaLookupOf<Bits>::taken(e);
        uint32_t both = 0;
        int32_t step = 0;
        if (taken != 0 && taken < static_cast<uint32_t>(Bits)) {
            const uint32_t rest = (i << taken) & ((1u << Bits) - 1);
            const CodeEntry& second = detail::codeAt(table, rest << (32 - Bits));
            if (second.value != escape && taken + static_cast<uint32_t>(second.length) <= static_cast<uint32_t>(Bits)) {
                both = taken + static_cast<uint32_t>(second.length);
                step = second.value - bias;
            }
        }
        const int32_t addend = DeltaLookupOf<Bits>::addend(e);
        lookup.entries[i] = DeltaPairLookupOf<Bits>::make((e & 127) | ((static_cast<uint32_t>(addend) & 255) << 8), both, step);
    }
    return lookup;
}

}  // namespace quavex
