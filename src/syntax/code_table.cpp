#include "syntax/code_table.h"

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
    return count;
}

}  // namespace quavex
