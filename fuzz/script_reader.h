// The command bytes in front of a fuzz input's file: read in order, a value
// of several bytes big-endian, zeros past the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quavex::fuzz {

struct ScriptReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint32_t take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | (pos < size ? data[pos++] : 0);
        return v;
    }
};

}  // namespace quavex::fuzz
