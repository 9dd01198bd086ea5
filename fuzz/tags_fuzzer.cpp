// The tag reader on arbitrary bytes. Input: one byte of layout (bit 0: the
// last 128 bytes are the ID3v1 range), then the bytes in front of a stream.
//
// Nothing may be read outside the two ranges (each in an allocation of its
// own exact size), every text must be valid UTF-8, and the reading must
// give the same result twice.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "quavex/tags.hpp"

namespace {

bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool id3v1 = (data[0] & 1) != 0 && size >= 1 + 128;
    const size_t frontSize = size - 1 - (id3v1 ? 128 : 0);
    const std::vector<uint8_t> front(data + 1, data + 1 + frontSize);
    const std::vector<uint8_t> back(id3v1 ? data + 1 + frontSize : data, id3v1 ? data + size : data);

    const quavex::StreamTags tags = quavex::readStreamTags(front, back);
    for (const auto& [name, text] : quavex::tagFields(tags)) {
        if (!validUtf8(*text)) std::abort();
    }
    if (tags.id3v2Versions.size() > front.size() / 10) std::abort();  // each tag takes 10 bytes at least
    const quavex::StreamTags again = quavex::readStreamTags(front, back);
    if (quavex::tagFields(again).size() != quavex::tagFields(tags).size() || again.problems != tags.problems) std::abort();
    for (size_t i = 0; i < quavex::tagFields(tags).size(); ++i) {
        if (*quavex::tagFields(tags)[i].second != *quavex::tagFields(again)[i].second) std::abort();
    }
    return 0;
}
