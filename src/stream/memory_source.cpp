/*
 * Copies from the caller's bytes at a running position, which seeks set unchecked.
 */
#include "stream/memory_source.h"

#include <algorithm>
#include <cstring>

namespace quavex {

size_t MemorySource::read(void* buffer, size_t size) {
    // Also keeps the subtraction below from wrapping after a seek past the end.
    if (position_ >= bytes_.size()) return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, bytes_.size() - position_));
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

bool MemorySource::seek(uint64_t offset) {
    position_ = offset;
    return true;
}

}  // namespace quavex
