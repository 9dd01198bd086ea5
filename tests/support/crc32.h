// CRC-32 with the zlib/PNG polynomial, as the conformance results use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quavex::test {

inline uint32_t crc32(const void* data, size_t size, uint32_t crc = 0) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace quavex::test
