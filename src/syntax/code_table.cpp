#include "syntax/code_table.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace quavex {
namespace {

// For every code of at most `bits` bits, fill(first, count, entry): the
// indices of a direct lookup on `bits` bits that begin with the code.
template <class Fill>
void forEachCodeWithin(const CodeTable& table, int bits, Fill fill) {
    for (int i = 0; i < table.count; ++i) {
        const CodeEntry& e = table.entries[i];
        if (e.length > bits) continue;
        fill(e.code >> (32 - bits), 1u << (bits - e.length), e);
    }
}

}  // namespace

int buildCodeTable(CodeTable& table, std::span<const CodeWord> words) {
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
                std::swap(table.entries[j], table.entries[j + 1]);
                swapped = true;
            }
        }
    }
    std::fill(std::begin(table.lookup), std::end(table.lookup), 0u);
    forEachCodeWithin(table, kLookupBits, [&](uint32_t first, uint32_t span, const CodeEntry& e) {
        std::fill(table.lookup + first, table.lookup + first + span,
                  CodeLookup::make(static_cast<uint32_t>(e.length), static_cast<uint32_t>(e.value)));
    });
    return count;
}

void buildRunLookup(RunLookup& runs, const CodeTable& table) {
    constexpr uint32_t size = 1u << kRunLookupBits;
    // The code that begins at each index, when it fits.
    uint8_t singleLength[size] = {};
    uint8_t singleSymbol[size] = {};
    forEachCodeWithin(table, kRunLookupBits, [&](uint32_t first, uint32_t span, const CodeEntry& e) {
        std::fill(singleLength + first, singleLength + first + span, static_cast<uint8_t>(e.length));
        std::fill(singleSymbol + first, singleSymbol + first + span, static_cast<uint8_t>(e.value));
    });
    for (uint32_t index = 0; index < size; ++index) {
        const uint32_t length = singleLength[index];
        const uint32_t next = (index << length) & (size - 1);
        const uint32_t secondLength = singleLength[next];
        const bool both = length != 0 && secondLength != 0 && length + secondLength <= static_cast<uint32_t>(kRunLookupBits);
        runs.taken[index] = length == 0 ? uint8_t{0} : RunLookup::makeTaken(both ? length + secondLength : length, both ? 2 : 1);
        runs.symbols[index][0] = singleSymbol[index];
        runs.symbols[index][1] = both ? singleSymbol[next] : uint16_t{0};
    }
}

}  // namespace quavex
