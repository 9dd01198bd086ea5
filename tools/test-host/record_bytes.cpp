/*
 * Detects writes by comparing the live bytes with a snapshot taken before the call. The host sets
 * its in fields, takes the snapshot, passes the buffer to the plug-in, and then reads results as
 * text. Each comparison is by value, so a byte rewritten with the value it already held counts as
 * untouched.
 */
#include "record_bytes.h"

#include <cstdio>
#include <cstring>

namespace quavex::host {

// Rounds up to whole 8-byte words: a size of 20 needs 84 bytes with the guard, so 11 words, or 88
// bytes. The snapshot taken here gives later comparisons a baseline even if no field is set.
RecordBytes::RecordBytes(std::size_t size, uint8_t fill)
    : size_(size), fill_(fill), storage_((size + kGuardBytes + 7) / 8) {
    std::memset(bytes(), fill, storage_.size() * 8);
    snapshot();
}

void RecordBytes::putPointer(Field field, const void* value) {
    // Copies the pointer itself, not what it points to, in the pointer size of this build.
    std::memcpy(bytes() + field.offset, &value, sizeof value);
}

void RecordBytes::putInt32(Field field, int32_t value) { std::memcpy(bytes() + field.offset, &value, 4); }

void RecordBytes::snapshot() { snapshot_.assign(bytes(), bytes() + storage_.size() * 8); }

bool RecordBytes::untouched(Field field) const {
    for (std::size_t i = 0; i < field.width; ++i) {
        if (bytes()[field.offset + i] != snapshot_[field.offset + i]) return false;
    }
    return true;
}

int32_t RecordBytes::int32(Field field) const {
    int32_t value;
    std::memcpy(&value, bytes() + field.offset, 4);
    return value;
}

uint8_t RecordBytes::byte(Field field) const { return bytes()[field.offset]; }

void* RecordBytes::pointer(Field field) const {
    void* value;
    std::memcpy(&value, bytes() + field.offset, sizeof value);
    return value;
}

std::string RecordBytes::int32Result(Field field) const {
    return untouched(field) ? "untouched" : std::to_string(int32(field));
}

std::string RecordBytes::byteResult(Field field) const {
    return untouched(field) ? "untouched" : std::to_string(byte(field));
}

std::string RecordBytes::textResult(Field field) const {
    if (untouched(field)) return "untouched";
    const uint8_t* text = bytes() + field.offset;
    // The search stops at the field width, so a missing terminator never leads into the next
    // field.
    const auto* end = static_cast<const uint8_t*>(std::memchr(text, 0, field.width));
    if (end == nullptr) return quoteText(text, field.width) + " unterminated";
    const std::size_t length = static_cast<std::size_t>(end - text);
    bool tailOk = true;
    // Starts just past the zero: for "ab" in an 8-byte field, length is 2 and bytes 3 to 7 are
    // compared.
    for (std::size_t i = field.offset + length + 1; i < field.offset + field.width; ++i) {
        if (bytes()[i] != snapshot_[i]) tailOk = false;
    }
    return quoteText(text, length) + (tailOk ? " tail=ok" : " tail=changed");
}

std::string RecordBytes::strays(std::initializer_list<Field> outFields) const {
    std::string result;
    int listed = 0;
    const std::size_t total = size_ + kGuardBytes;
    for (std::size_t i = 0; i < total; ++i) {
        bool out = false;
        for (const Field& f : outFields) out = out || (i >= f.offset && i < f.offset + f.width);
        if (out || bytes()[i] == snapshot_[i]) continue;
        // Counting goes on after the eighth offset, so 10 changed bytes give eight offsets and
        // then "(10 stray bytes)".
        if (listed++ < 8) result += " stray@" + std::to_string(i);
    }
    if (listed > 8) result += " (" + std::to_string(listed) + " stray bytes)";
    return result;
}

std::string quoteText(const uint8_t* text, std::size_t length) {
    std::string out = "\"";
    for (std::size_t i = 0; i < length; ++i) {
        const uint8_t c = text[i];
        // Escaping the quote and backslash too keeps the closing quote and the \x sequences
        // unambiguous.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out + "\"";
}

}  // namespace quavex::host
