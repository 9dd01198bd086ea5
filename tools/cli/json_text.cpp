/*
 * Builds the quoted literal in one pass over the bytes: ASCII is copied or escaped, and anything
 * from 0x80 up must first pass utf8Length as a whole sequence.
 */
#include "cli/json_text.h"

#include <cstdint>
#include <cstdio>

namespace quavex::cli {
namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0.
size_t utf8Length(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    size_t length = 0;
    // The smallest code point that needs this length. A smaller value is an overlong form and is
    // refused: E0 80 AF decodes to 0x2F, below 0x800.
    uint32_t lowest = 0;
    uint32_t value = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, lowest = 0x80, value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, lowest = 0x800, value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, lowest = 0x10000, value = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const size_t n = utf8Length(text, i); n > 0) {
            out.append(text, i, n);
            i += n;
            continue;
        } else {
            // Only this one byte is passed over, so checking resumes at the very next: FF 41 gives
            // U+FFFD and then A.
            out += "\xEF\xBF\xBD";  // U+FFFD
        }
        ++i;
    }
    out += '"';
    return out;
}

}  // namespace quavex::cli
