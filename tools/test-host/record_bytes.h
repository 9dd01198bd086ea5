// A host-owned record as raw bytes: pre-filled with one byte value, with a
// guard zone behind it, so that after a call the host can tell which bytes
// the plug-in wrote.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "host_records.h"

namespace quavex::host {

class RecordBytes {
public:
    static constexpr std::size_t kGuardBytes = 64;

    RecordBytes(std::size_t size, uint8_t fill);

    void* data() { return bytes(); }

    // In fields: set before the call (then snapshot()).
    void putPointer(Field field, const void* value);
    void putInt32(Field field, int32_t value);
    // Remembers the bytes as the host set them.
    void snapshot();

    bool untouched(Field field) const;
    int32_t int32(Field field) const;
    uint8_t byte(Field field) const;
    void* pointer(Field field) const;

    // "untouched" or the 32-bit value in decimal.
    std::string int32Result(Field field) const;
    // "untouched" or the byte value in decimal.
    std::string byteResult(Field field) const;
    // "untouched", or the text up to its zero, quoted (bytes outside the
    // printable range as \xNN), then "tail=ok" when no byte of the field
    // after the zero changed ("tail=changed" otherwise, "unterminated" when
    // the field holds no zero).
    std::string textResult(Field field) const;

    // "" when every byte outside the given out fields (the in fields, the
    // bytes the plug-in must not touch and the guard) is as the host set it;
    // otherwise " stray@OFFSET..." listing the first changed bytes.
    std::string strays(std::initializer_list<Field> outFields) const;

private:
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(storage_.data()); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(storage_.data()); }

    std::size_t size_;
    uint8_t fill_;
    std::vector<uint64_t> storage_;  // 8-byte aligned, as a host's struct would be
    std::vector<uint8_t> snapshot_;
};

// Quotes a text: printable ASCII as it is, other bytes (and the quote and
// the backslash) as \xNN with lower-case hex digits.
std::string quoteText(const uint8_t* text, std::size_t length);

}  // namespace quavex::host
