// Where a Decoder reads a stream from: a file, bytes in memory, or anything a
// caller can read, reposition and measure (a network buffer, a pipe kept in
// memory, a pad of a media framework).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quavex {

// Calls come from the thread that uses the Decoder, never from two threads at
// once; a source need not be thread-safe.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes at the current position into `buffer` and
    // advances; returns the number read. Fewer than asked only at the end of
    // the source or on a read error.
    virtual size_t read(void* buffer, size_t size) = 0;
    // Moves the current position to `offset` bytes from the start; false when
    // it cannot. Positions past the end are allowed: reads there return 0.
    virtual bool seek(uint64_t offset) = 0;
    // The source's length in bytes. Asked once, when the stream is opened.
    virtual uint64_t size() = 0;
};

}  // namespace quavex
