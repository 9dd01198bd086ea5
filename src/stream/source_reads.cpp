/*
 * Reads words through a byte read that repeats until the request is filled or the source gives
 * nothing. The caller must seek first, since the offset passed along serves the length check and
 * moves nothing. Failures set a flag that no later success here clears.
 */
#include "stream/source_reads.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "quavex/byte_source.hpp"

static_assert(std::endian::native == std::endian::little,
              "stream words are read straight into memory as little-endian");

namespace quavex {

bool seekSource(DecoderState& s, int64_t offset) {
    if (offset >= 0 && s.input.source->seek(static_cast<uint64_t>(offset))) return true;
    s.input.failed = true;
    return false;
}

int64_t readSource(DecoderState& s, int64_t offset, void* into, int64_t bytes) {
    auto* out = static_cast<unsigned char*>(into);
    const size_t wanted = static_cast<size_t>(bytes);
    size_t got = 0;
    while (got < wanted) {
        const size_t n = s.input.source->read(out + got, wanted - got);
        if (n == 0) break;
        got += n;
    }
    // With 100 source bytes, a 64-byte read at 80 is promised 20; past the end the promise is 0.
    const int64_t promised = std::clamp<int64_t>(s.input.sourceBytes - offset, 0, bytes);
    if (static_cast<int64_t>(got) < promised) s.input.failed = true;
    return static_cast<int64_t>(got);
}

int64_t readWords(DecoderState& s, int64_t first, uint32_t* words, int64_t maxWords) {
    auto* bytes = reinterpret_cast<unsigned char*>(words);
    const int64_t got = readSource(s, sourceOffsetOfWord(s, first), bytes, maxWords * 4);
    // The request is whole words, so the padding stays inside the buffer.
    if (got % 4 != 0) std::memset(bytes + got, 0, 4 - got % 4);
    return got;
}

}  // namespace quavex
