/*
 * Builds ID3 tags as byte vectors from UTF-8 texts. For ID3v2, the nonempty texts become frames
 * first, because the header in front of them states their total size; padding follows. ID3v1 is a
 * fixed 128-byte record filled at set offsets. Conversion to Latin-1 and UTF-16 shares one
 * tolerant UTF-8 decoder, so malformed text never stops an encoding, while sizes the fields cannot
 * hold throw EncoderError.
 */
#include "encoder/id3_tags.h"

#include <array>
#include <string>
#include <string_view>

#include "encoder/encoder_error.h"

namespace quavex::encoder {
namespace {

// The first of ID3v1's genres, by their numbers.
constexpr std::array<std::string_view, 20> kId3v1Genres{
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk",    "Grunge", "Hip-Hop",    "Jazz",   "Metal",
    "New Age", "Oldies",     "Other",   "Pop",   "R&B",   "Rap",     "Reggae", "Rock",       "Techno", "Industrial"};

// Four bytes of 7 bits each, highest first, with the top bit clear: 1000 becomes 0, 0, 7, 104.
// Bits from 28 up would be lost, so callers limit the value beforehand.
void putSyncsafe(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<uint8_t>((value >> shift) & 0x7F));
}

// Writes the low `bytes` bytes, highest first: 1000 in three bytes is 0, 3, 232.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The code points of UTF-8 text; a byte that does not start a valid
// sequence stands for itself (as Latin-1).
std::vector<uint32_t> codePoints(const std::string& utf8) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot lead,
        // such as a continuation byte.
        const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Also refuses a sequence cut off by the end of the text, which keeps the loop below
        // inside the string.
        bool valid = length > 0 && i + static_cast<size_t>(length) <= utf8.size();
        uint32_t code = length == 1 ? c : length == 2 ? c & 0x1Fu : length == 3 ? c & 0x0Fu : c & 0x07u;
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
            code = (code << 6) | (next & 0x3Fu);
        }
        if (!valid) {
            out.push_back(c);
            // Skips only the one byte, so a valid sequence starting right after it is still
            // recognised.
            i += 1;
        } else {
            out.push_back(code);
            i += static_cast<size_t>(length);
        }
    }
    return out;
}

// Decodes UTF-8 into Latin-1; characters beyond it become '?'.
std::string toLatin1(const std::string& utf8) {
    std::string out;
    for (uint32_t code : codePoints(utf8)) out.push_back(code < 0x100 ? static_cast<char>(code) : '?');
    return out;
}

void putUtf16(std::vector<uint8_t>& out, const std::string& utf8, bool bigEndian) {
    const auto unit = [&](uint32_t u) {
        out.push_back(static_cast<uint8_t>(bigEndian ? u >> 8 : u));
        out.push_back(static_cast<uint8_t>(bigEndian ? u : u >> 8));
    };
    for (uint32_t code : codePoints(utf8)) {
        // Code points past 16 bits take a surrogate pair: U+1F600 leaves 0xF600, written as D83D
        // DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            unit(code);
        }
    }
}

// Text in the tag's encoding; `terminated` ends it with the encoding's null.
void putText(std::vector<uint8_t>& out, const std::string& text, Id3Encoding encoding, bool terminated) {
    switch (encoding) {
        case Id3Encoding::latin1: {
            const std::string latin1 = toLatin1(text);
            out.insert(out.end(), latin1.begin(), latin1.end());
            if (terminated) out.push_back(0);
            break;
        }
        case Id3Encoding::utf8:
            // The text is already UTF-8 and is copied unchanged, without going through
            // codePoints().
            out.insert(out.end(), text.begin(), text.end());
            if (terminated) out.push_back(0);
            break;
        case Id3Encoding::utf16:
            // Written on every call, even for empty text, so a comment's description and its text
            // each carry their own mark.
            out.insert(out.end(), {0xFF, 0xFE});  // little-endian, by its byte order mark
            putUtf16(out, text, false);
            if (terminated) out.insert(out.end(), {0, 0});
            break;
        case Id3Encoding::utf16be:
            putUtf16(out, text, true);
            if (terminated) out.insert(out.end(), {0, 0});
            break;
    }
}

// A field's frame identifier in each ID3v2 version. textFrame() copies exactly three characters of
// v22 and four of the others, so the strings must be at least that long.
struct FrameIds {
    const char* v22;
    const char* v23;
    const char* v24;
};

// Appends one frame, or nothing for an empty text. The body is built first because its size goes
// in front of it.
void textFrame(std::vector<uint8_t>& out, const FrameIds& ids, const std::string& text, bool comment,
               const TagOptions& options, bool damaged) {
    if (text.empty()) return;
    std::vector<uint8_t> body;
    // The enum's values are the format's encoding bytes, so they must not be renumbered.
    body.push_back(static_cast<uint8_t>(options.id3v2Encoding));
    if (comment) {
        // Comment frames carry a language code and a terminated description before the text
        // itself.
        body.insert(body.end(), {'e', 'n', 'g'});
        putText(body, "", options.id3v2Encoding, true);  // an empty description
    }
    putText(body, text, options.id3v2Encoding, false);
    // Keeps the size, even with the extra kilobyte of a damaged frame, within both the three-byte
    // field and the 28 bits of a syncsafe one.
    if (body.size() >= (1u << 21)) throw EncoderError("a tag text is too long");
    // A damaged frame claims a kilobyte more than the tag holds.
    const auto size = static_cast<uint32_t>(body.size() + (damaged ? 1024 : 0));
    // The frame headers differ: 2.2 has a three-byte size and no flags, 2.3 a plain four-byte
    // size, 2.4 a syncsafe one; the latter two end in two flag bytes.
    switch (options.id3v2Version) {
        case 2:
            out.insert(out.end(), ids.v22, ids.v22 + 3);
            putBigEndian(out, size, 3);
            break;
        case 3:
            out.insert(out.end(), ids.v23, ids.v23 + 4);
            putBigEndian(out, size, 4);
            out.insert(out.end(), {0, 0});
            break;
        default:
            out.insert(out.end(), ids.v24, ids.v24 + 4);
            putSyncsafe(out, size);
            out.insert(out.end(), {0, 0});
            break;
    }
    out.insert(out.end(), body.begin(), body.end());
}

// Cuts text longer than the field and leaves the rest of a shorter one as it was, which is zero in
// a new tag. Text that fills the field has no terminator.
void putField(std::vector<uint8_t>& tag, size_t at, size_t width, const std::string& text) {
    const std::string latin1 = toLatin1(text);
    for (size_t i = 0; i < width && i < latin1.size(); ++i) tag[at + i] = static_cast<uint8_t>(latin1[i]);
}

}  // namespace

std::vector<uint8_t> id3v2Tag(const TagOptions& options) {
    const TagText& text = options.text;
    if (options.id3v2Version < 2 || options.id3v2Version > 4) throw EncoderError("the ID3v2 version must be 2, 3 or 4");
    if (options.id3v2Version < 4 &&
        (options.id3v2Encoding == Id3Encoding::utf8 || options.id3v2Encoding == Id3Encoding::utf16be)) {
        throw EncoderError("ID3v2." + std::to_string(options.id3v2Version) +
                           " knows only the Latin-1 and UTF-16 (with byte order mark) encodings");
    }
    const std::pair<FrameIds, const std::string*> fields[] = {
        {{"TT2", "TIT2", "TIT2"}, &text.title},   {{"TP1", "TPE1", "TPE1"}, &text.artist},
        {{"TAL", "TALB", "TALB"}, &text.album},   {{"TYE", "TYER", "TDRC"}, &text.year},
        {{"COM", "COMM", "COMM"}, &text.comment}, {{"TCO", "TCON", "TCON"}, &text.genre},
        {{"TRK", "TRCK", "TRCK"}, &text.track},
    };
    // Found before writing, since only the last nonempty field may be the damaged one. With title
    // and album alone it is the album; with no text at all it stays null and no frame matches.
    const std::pair<FrameIds, const std::string*>* last = nullptr;
    for (const auto& field : fields) {
        if (!field.second->empty()) last = &field;
    }
    std::vector<uint8_t> frames;
    // Iterates by reference because the test against last compares addresses of array elements.
    // The comment field is likewise recognised by its string's address, not by its content.
    for (const auto& field : fields) {
        const bool comment = field.second == &text.comment;
        textFrame(frames, field.first, *field.second, comment, options, options.damagedId3v2 && &field == last);
    }
    const uint64_t size = frames.size() + uint64_t{options.id3v2Padding};
    if (size >= (1u << 28)) throw EncoderError("the ID3v2 tag would be larger than 256 MiB");
    // The version byte is followed by a zero revision and zero flags. The size after them counts
    // frames and padding but not this ten-byte header.
    std::vector<uint8_t> tag = {'I', 'D', '3', static_cast<uint8_t>(options.id3v2Version), 0, 0};
    putSyncsafe(tag, static_cast<uint32_t>(size));
    tag.insert(tag.end(), frames.begin(), frames.end());
    tag.resize(tag.size() + options.id3v2Padding, 0);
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
    // ID3v1.1: a track number takes the comment's last two bytes.
    unsigned track = 0;
    // Reads the leading digits only, so "3/12" gives 3.
    for (char c : text.track) {
        if (c < '0' || c > '9') break;
        track = track * 10 + static_cast<unsigned>(c - '0');
        // Stops before the number can overflow; a track above 255 is then treated as absent.
        if (track > 255) break;
    }
    const bool numbered = track > 0 && track <= 255;
    // With a track number the comment ends at byte 124, and byte 125 stays zero, which is what
    // marks the number in byte 126.
    putField(tag, 97, numbered ? 28 : 30, text.comment);
    if (numbered) tag[126] = static_cast<uint8_t>(track);
    tag[127] = 255;  // no genre
    for (size_t i = 0; i < kId3v1Genres.size(); ++i) {
        // Needs an exact match, case included; the position in the list is the stored number, so
        // "Rock" gives 17.
        if (text.genre == kId3v1Genres[i]) tag[127] = static_cast<uint8_t>(i);
    }
    return tag;
}

}  // namespace quavex::encoder
