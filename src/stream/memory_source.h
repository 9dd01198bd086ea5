// A byte source over bytes the caller keeps in memory (not copied).
#pragma once

#include <cstdint>
#include <span>

#include "quavex/byte_source.hpp"

namespace quavex {

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t read(void* buffer, size_t size) override;
    bool seek(uint64_t offset) override;
    uint64_t size() override { return bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
    uint64_t position_ = 0;  // may lie past the end, as a file's may
};

}  // namespace quavex
