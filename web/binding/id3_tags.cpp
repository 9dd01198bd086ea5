/*
 * Collects seven text tags from a file held in memory and gives them as UTF-8. readTags first lets
 * readId3v2 walk the frames of a tag in front, then readId3v1 fills what is still empty from the
 * last 128 bytes. Both write into one TagTexts, where the first non-empty text for a field stays.
 * Frame bodies pass through frameText, which finds the text with findEnd and converts it with
 * decodeText; ID3v1 fields go to decodeText directly, as Latin-1. A frame that claims more bytes
 * than are left ends the walk without an error, and the texts found before it remain.
 */
#include "id3_tags.h"

#include <array>
#include <vector>

namespace quavex::web {
namespace {

constexpr size_t kId3v2HeaderBytes = 10;
constexpr size_t kId3v1Bytes = 128;

struct FrameField {
    const char* id22;  // three-character frame identifier of ID3v2.2
    const char* id;    // four-character identifier of 2.3 and 2.4
    std::string TagTexts::*field;
};

// TYE stands twice because the year has two four-character names. In a 2.2 tag both rows match,
// and the second changes nothing: the field is filled already, or the same frame gives the same
// empty text again.
constexpr std::array kFrameFields = {
    FrameField{"TT2", "TIT2", &TagTexts::title},   FrameField{"TP1", "TPE1", &TagTexts::artist},
    FrameField{"TAL", "TALB", &TagTexts::album},   FrameField{"TYE", "TYER", &TagTexts::year},
    FrameField{"TYE", "TDRC", &TagTexts::year},    FrameField{"TRK", "TRCK", &TagTexts::track},
    FrameField{"TCO", "TCON", &TagTexts::genre},   FrameField{"COM", "COMM", &TagTexts::comment},
};

// Takes seven bits from each byte and ignores the top one, so the result stays below 2^28: 00 00
// 02 01 gives 2 * 128 + 1 = 257, where bigEndian gives 513.
uint32_t syncsafe(const uint8_t* p) {
    return (uint32_t{p[0]} & 0x7F) << 21 | (uint32_t{p[1]} & 0x7F) << 14 | (uint32_t{p[2]} & 0x7F) << 7 |
           (uint32_t{p[3]} & 0x7F);
}

uint32_t bigEndian(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// The lead byte carries the top bits and each further byte six more: 0xE9 becomes 0xC3 0xA9.
// Surrogates are not checked here; decodeText replaces them before the call.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Where a text of an encoding ends (its terminating zero, one or two bytes),
// and where what follows it starts.
struct TextSpan {
    size_t end, next;
};

TextSpan findEnd(std::span<const uint8_t> b, uint8_t encoding) {
    const bool wide = encoding == 1 || encoding == 2;
    const size_t step = wide ? 2 : 1;
    // UTF-16 is searched in whole units: in 01 00 00 41 the two zeros belong to different
    // characters and do not end the text.
    for (size_t i = 0; i + step <= b.size(); i += step) {
        if (b[i] == 0 && (!wide || b[i + 1] == 0)) return {i, i + step};
    }
    // Without a terminator the text runs to the end and nothing follows it, so a comment whose
    // description is unterminated comes out empty.
    return {b.size(), b.size()};
}

// One text in the frame's encoding (0 Latin-1, 1 UTF-16 with a byte order
// mark, 2 UTF-16 big-endian, 3 UTF-8) as UTF-8, cut at kMostTagText bytes.
std::string decodeText(std::span<const uint8_t> b, uint8_t encoding) {
    std::string out;
    if (encoding == 0) {
        for (uint8_t c : b) appendUtf8(out, c);
    } else if (encoding == 3) {
        out.assign(b.begin(), b.end());
    } else if (encoding == 1 || encoding == 2) {
        // Encoding 1 without a byte order mark is read as big-endian, like encoding 2.
        bool little = false;
        size_t i = 0;
        if (encoding == 1 && b.size() >= 2) {
            if (b[0] == 0xFF && b[1] == 0xFE) little = true, i = 2;
            else if (b[0] == 0xFE && b[1] == 0xFF) i = 2;
        }
        const auto unit = [&](size_t at) {
            return little ? uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 : uint32_t{b[at]} << 8 | b[at + 1];
        };
        for (; i + 1 < b.size() && out.size() < kMostTagText; i += 2) {
            uint32_t code = unit(i);
            // A surrogate pair makes one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600.
            if (code >= 0xD800 && code < 0xDC00 && i + 3 < b.size()) {
                const uint32_t low = unit(i + 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                } else {
                    // i stays on the lone high surrogate, so the unit after it is still decoded by
                    // itself.
                    code = 0xFFFD;
                }
            } else if (code >= 0xD800 && code < 0xE000) {
                code = 0xFFFD;
            }
            appendUtf8(out, code);
        }
    }
    if (out.size() > kMostTagText) {
        // UTF-16 can overshoot the limit by three bytes, when a four-byte character is appended at
        // 1023. out[cut] is the first byte to go; while it is a continuation byte, its character
        // began earlier and must go whole.
        size_t cut = kMostTagText;
        while (cut > 0 && (static_cast<uint8_t>(out[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        out.resize(cut);
    }
    return out;
}

// A text frame's first value, or a comment's text after its language and
// description.
std::string frameText(std::span<const uint8_t> body, bool comment) {
    if (body.empty()) return {};
    const uint8_t encoding = body[0];
    if (encoding > 3) return {};
    body = body.subspan(1);
    if (comment) {
        if (body.size() < 3) return {};
        body = body.subspan(3);
        // The description has the same encoding as the text, so its terminator is one or two bytes
        // wide; next lies behind it.
        body = body.subspan(findEnd(body, encoding).next);
    }
    return decodeText(body.first(findEnd(body, encoding).end), encoding);
}

// Undoes the unsynchronisation scheme: every 0xFF 0x00 was 0xFF.
std::vector<uint8_t> resynchronised(std::span<const uint8_t> b) {
    std::vector<uint8_t> out;
    out.reserve(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        out.push_back(b[i]);
        // One zero goes for each 0xFF, so FF 00 00 becomes FF 00.
        if (b[i] == 0xFF && i + 1 < b.size() && b[i + 1] == 0) ++i;
    }
    return out;
}

void readId3v2(std::span<const uint8_t> file, TagTexts& tags) {
    if (file.size() < kId3v2HeaderBytes || file[0] != 'I' || file[1] != 'D' || file[2] != '3') return;
    const uint8_t version = file[3];
    const uint8_t flags = file[5];
    if (version < 2 || version > 4) return;
    const size_t size = syncsafe(&file[6]);
    if (size > file.size() - kId3v2HeaderBytes) return;
    // body may come to view this buffer, so it has to live until the last frame is read.
    std::vector<uint8_t> whole;
    std::span<const uint8_t> body = file.subspan(kId3v2HeaderBytes, size);
    if ((flags & 0x80) && version < 4) {
        whole = resynchronised(body);
        body = whole;
    }
    if ((flags & 0x40) && version >= 3) {  // an extended header: passed by
        if (body.size() < 4) return;
        // The 2.3 size leaves out its own four bytes, the 2.4 size counts them.
        const size_t extended = version == 4 ? syncsafe(body.data()) : bigEndian(body.data(), 4) + 4;
        if (extended > body.size()) return;
        body = body.subspan(extended);
    }
    const size_t idBytes = version == 2 ? 3 : 4;
    const size_t headerBytes = version == 2 ? 6 : 10;
    // A zero in place of an identifier is padding and ends the walk. An empty frame still moves
    // body on by its header, so the loop cannot stall.
    while (body.size() >= headerBytes && body[0] != 0) {
        const std::string id(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(idBytes));
        const size_t frameBytes = version == 2   ? bigEndian(&body[3], 3)
                                  : version == 4 ? syncsafe(&body[4])
                                                 : bigEndian(&body[4], 4);
        // The subtraction cannot wrap, as the loop condition guarantees a whole header.
        if (frameBytes > body.size() - headerBytes) return;
        std::span<const uint8_t> frame = body.subspan(headerBytes, frameBytes);
        const uint8_t formatFlags = version == 2 ? 0 : body[9];
        // Compressed or encrypted frames are not read; a 2.4 frame of its own
        // unsynchronisation is undone, a data length indicator passed.
        const bool unreadable = version == 3 ? (formatFlags & 0xC0) != 0 : version == 4 && (formatFlags & 0x0C) != 0;
        std::vector<uint8_t> own;
        if (version == 4 && (formatFlags & 0x01)) {
            if (frame.size() < 4) frame = {};
            else frame = frame.subspan(4);
        }
        // In 2.4 the zeros are taken out frame by frame, after the sizes were used, because
        // frameBytes counts the bytes as stored.
        if (version == 4 && ((formatFlags & 0x02) || (flags & 0x80))) {
            own = resynchronised(frame);
            frame = own;
        }
        for (const FrameField& f : kFrameFields) {
            if (unreadable || id != (version == 2 ? f.id22 : f.id)) continue;
            std::string& field = tags.*f.field;
            if (field.empty()) field = frameText(frame, id == "COMM" || id == "COM");
        }
        body = body.subspan(headerBytes + frameBytes);
    }
}

// An ID3v1 field: Latin-1, ended by a zero or by its width, trailing spaces
// dropped.
std::string id3v1Field(const uint8_t* p, size_t width) {
    size_t n = 0;
    while (n < width && p[n] != 0) ++n;
    while (n > 0 && p[n - 1] == ' ') --n;
    return decodeText({p, n}, 0);
}

void readId3v1(std::span<const uint8_t> file, TagTexts& tags) {
    if (file.size() < kId3v1Bytes) return;
    // The fields lie at fixed offsets from here: 3 + 30 = 33, 63, 93, then four bytes of year up
    // to the comment at 97.
    const uint8_t* t = file.data() + file.size() - kId3v1Bytes;
    if (t[0] != 'T' || t[1] != 'A' || t[2] != 'G') return;
    const auto fill = [](std::string& field, std::string value) {
        if (field.empty()) field = std::move(value);
    };
    fill(tags.title, id3v1Field(t + 3, 30));
    fill(tags.artist, id3v1Field(t + 33, 30));
    fill(tags.album, id3v1Field(t + 63, 30));
    fill(tags.year, id3v1Field(t + 93, 4));
    // ID3v1.1: a zero before the comment's last byte makes that byte the track.
    const bool hasTrack = t[125] == 0 && t[126] != 0;
    // With a track the comment ends at 97 + 28 = 125, before the zero and the track byte.
    fill(tags.comment, id3v1Field(t + 97, hasTrack ? 28 : 30));
    if (hasTrack) fill(tags.track, std::to_string(t[126]));
}

}  // namespace

TagTexts readTags(std::span<const uint8_t> file) {
    TagTexts tags;
    // The order gives ID3v2 its precedence, since readId3v1 fills only empty fields.
    readId3v2(file, tags);
    readId3v1(file, tags);
    return tags;
}

}  // namespace quavex::web
