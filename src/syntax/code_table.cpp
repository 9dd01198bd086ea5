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
    int longest = 1;
    for (int i = 0; i < count; ++i) longest = std::max(longest, table.entries[i].length);
    table.lookupBits = std::min(longest, kMaxLookupBits);
    std::fill(std::begin(table.lookup), std::end(table.lookup), uint16_t{0});
    for (int i = 0; i < count; ++i) {
        const CodeEntry& e = table.entries[i];
        if (e.length > table.lookupBits) continue;
        const uint32_t first = e.code >> (32 - table.lookupBits);
        const uint32_t span = 1u << (table.lookupBits - e.length);
        for (uint32_t k = 0; k < span; ++k) table.lookup[first + k] = static_cast<uint16_t>((e.length << 8) | e.value);
    }
    return count;
}

}  // namespace quavex
