/*
 * Builds both tags as byte vectors. id3v2Tag collects its text frames first, since the header in
 * front of them holds their total size, while id3v1Tag fills a zeroed 128-byte block at fixed
 * offsets. An empty text adds no frame to the first and leaves zeros in the second.
 */
#include "encoder/id3_tags.h"

#include <string>

#include "encoder/encoder_error.h"

namespace quavex::encoder {
namespace {

void putSyncsafe(std::vector<uint8_t>& out, uint32_t value) {
    // Seven bits per byte, highest first: 300 becomes 0, 0, 2, 44. Higher bits would be lost, so
    // callers first check that the value is below 2^28.
    for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<uint8_t>((value >> shift) & 0x7F));
}

void textFrame(std::vector<uint8_t>& out, const char* id, const std::string& text, bool comment) {
    if (text.empty()) return;
    std::vector<uint8_t> body;
    body.push_back(3);  // UTF-8
    if (comment) {
        body.insert(body.end(), {'e', 'n', 'g', 0});  // language, empty description
    }
    body.insert(body.end(), text.begin(), text.end());
    if (body.size() >= (1u << 28)) throw EncoderError("a tag text is too long");
    out.insert(out.end(), id, id + 4);
    putSyncsafe(out, static_cast<uint32_t>(body.size()));
    // Two flag bytes, none set.
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), body.begin(), body.end());
}

// Decodes UTF-8 into Latin-1; characters beyond it become '?'.
std::string toLatin1(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end is taken byte by byte, each becoming '?', so nothing past
        // the string is read.
        if (i + static_cast<size_t>(length) > utf8.size()) length = 1;
        if (length == 1) {
            out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        } else {
            // Only two-byte sequences can reach Latin-1: C3 A9 gives 0xE9. The 0x100 sends longer
            // ones to '?'.
            const uint32_t code = length == 2 ? ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) : 0x100;
            out.push_back(code < 0x100 ? static_cast<char>(code) : '?');
        }
        i += static_cast<size_t>(length);
    }
    return out;
}

void putField(std::vector<uint8_t>& tag, size_t at, size_t width, const std::string& text) {
    const std::string latin1 = toLatin1(text);
    // A text that fills its field gets no terminator; a shorter one keeps the zeros behind it.
    for (size_t i = 0; i < width && i < latin1.size(); ++i) tag[at + i] = static_cast<uint8_t>(latin1[i]);
}

}  // namespace

std::vector<uint8_t> id3v2Tag(const TagText& text, uint32_t padding) {
    std::vector<uint8_t> frames;
    textFrame(frames, "TIT2", text.title, false);
    textFrame(frames, "TPE1", text.artist, false);
    textFrame(frames, "TALB", text.album, false);
    textFrame(frames, "TDRC", text.year, false);
    textFrame(frames, "COMM", text.comment, true);
    // Counts frames and padding but not the header, in 64 bits so that the sum cannot wrap before
    // the check.
    const uint64_t size = frames.size() + uint64_t{padding};
    if (size >= (1u << 28)) throw EncoderError("the ID3v2 tag would be larger than 256 MiB");
    std::vector<uint8_t> tag = {'I', 'D', '3', 4, 0, 0};
    putSyncsafe(tag, static_cast<uint32_t>(size));
    tag.insert(tag.end(), frames.begin(), frames.end());
    tag.resize(tag.size() + padding, 0);
    return tag;
}

std::vector<uint8_t> id3v1Tag(const TagText& text) {
    std::vector<uint8_t> tag(128, 0);
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    putField(tag, 3, 30, text.title);
    putField(tag, 33, 30, text.artist);
    putField(tag, 63, 30, text.album);
    putField(tag, 93, 4, text.year);
    putField(tag, 97, 30, text.comment);
    tag[127] = 255;  // no genre
    return tag;
}

}  // namespace quavex::encoder
