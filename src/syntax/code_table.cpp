#include "syntax/code_table.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace quavex {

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
    // The lookup is as wide for short codes as for long ones, so that two
    // short codes often fit in one look.
    table.lookupBits = kMaxLookupBits;
    // First the single codes that fit, then the second code after each of
    // them where the bits left over hold it whole.
    const uint32_t size = 1u << table.lookupBits;
    uint32_t singleLength[1 << kMaxLookupBits] = {};
    uint32_t singleSymbol[1 << kMaxLookupBits] = {};
    for (int i = 0; i < count; ++i) {
        const CodeEntry& e = table.entries[i];
        if (e.length > table.lookupBits) continue;
        const uint32_t first = e.code >> (32 - table.lookupBits);
        const uint32_t span = 1u << (table.lookupBits - e.length);
        for (uint32_t k = 0; k < span; ++k) {
            singleLength[first + k] = static_cast<uint32_t>(e.length);
            singleSymbol[first + k] = static_cast<uint32_t>(e.value);
        }
    }
    std::fill(std::begin(table.lookup), std::end(table.lookup), 0u);
    for (uint32_t index = 0; index < size; ++index) {
        const uint32_t length = singleLength[index];
        if (length == 0) continue;
        const uint32_t next = (index << length) & (size - 1);
        const uint32_t secondLength = singleLength[next];
        const bool both = secondLength != 0 && length + secondLength <= static_cast<uint32_t>(table.lookupBits);
        table.lookup[index] = CodeLookup::make(both ? length + secondLength : length, length, singleSymbol[index],
                                               both ? singleSymbol[next] : 0u);
    }
    return count;
}

}  // namespace quavex
