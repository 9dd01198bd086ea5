// The tags' bytes are read through TagLib from a stream over exactly the
// bytes given, so that no read can go past them. Each ID3v2 tag's header is
// checked here first: TagLib would take any header it finds.
#include "quavex/tags.hpp"

#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <array>
#include <memory>

#include "tag_field_table.h"

namespace quavex {
namespace {

constexpr size_t kId3v2HeaderBytes = 10;
constexpr size_t kId3v1Bytes = 128;

// A TagLib file over bytes in memory, for the tag classes' constructors.
class BytesFile final : public TagLib::File {
public:
    explicit BytesFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

// Fills the fields still empty from a tag's properties; several values of
// one field are joined with "; ".
void takeFields(StreamTags& tags, const TagLib::PropertyMap& properties) {
    for (const TagField& field : kTagFields) {
        std::string& text = tags.*field.text;
        if (!text.empty()) continue;
        const auto it = properties.find(field.property);
        if (it == properties.end()) continue;
        for (const TagLib::String& value : it->second) {
            const std::string utf8 = value.stripWhiteSpace().to8Bit(true);
            if (utf8.empty()) continue;
            if (!text.empty()) text += "; ";
            text += utf8;
        }
    }
}

uint32_t syncsafe(const uint8_t* p) {
    return (uint32_t{p[0]} << 21) | (uint32_t{p[1]} << 14) | (uint32_t{p[2]} << 7) | uint32_t{p[3]};
}

// Why a tag's 10-byte header cannot be read, or nothing when it can.
const char* headerFault(const uint8_t* h) {
    if (h[3] < 2 || h[3] > 4) return "a version other than 2.2, 2.3 and 2.4";
    if (h[4] == 0xFF) return "a revision of 255";
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80) return "a size that is not syncsafe";
    return nullptr;
}

// The bytes a tag's frames take as TagLib read them; damage stops the read
// of frames, and what is left of the frame area is then not all padding.
bool framesEndEarly(const TagLib::ID3v2::Tag& tag, std::span<const uint8_t> body) {
    const TagLib::ID3v2::Header& header = *tag.header();
    if (header.unsynchronisation() || header.extendedHeader()) return false;  // sizes not as stored
    const size_t frameHeader = header.majorVersion() == 2 ? 6 : 10;
    size_t used = 0;
    for (const TagLib::ID3v2::Frame* frame : tag.frameList()) {
        used += frameHeader + frame->size();
    }
    if (used >= body.size()) return false;
    return std::any_of(body.begin() + static_cast<std::ptrdiff_t>(used), body.end(), [](uint8_t b) { return b != 0; });
}

std::string at(size_t offset) { return " at byte " + std::to_string(offset); }

void readId3v2Tags(StreamTags& tags, std::span<const uint8_t> bytes) {
    size_t offset = 0;
    while (offset + kId3v2HeaderBytes <= bytes.size()) {
        const uint8_t* h = bytes.data() + offset;
        if (h[0] != 'I' || h[1] != 'D' || h[2] != '3') {
            tags.problems.push_back("the bytes" + at(offset) + " before the stream are not an ID3v2 tag: skipped");
            return;
        }
        const size_t size = kId3v2HeaderBytes + syncsafe(h + 6);
        const size_t end = std::min(bytes.size(), offset + size);
        if (const char* fault = headerFault(h)) {
            tags.problems.push_back("the ID3v2 tag" + at(offset) + " has " + fault + ": skipped");
        } else if (offset + size > bytes.size()) {
            tags.problems.push_back("the ID3v2 tag" + at(offset) + " is larger than the bytes read: skipped");
        } else {
            // TagLib reads the tag from a copy of its own bytes only.
            TagLib::ByteVector copy(reinterpret_cast<const char*>(h), static_cast<unsigned>(end - offset));
            TagLib::ByteVectorStream stream(copy);
            BytesFile file(&stream);
            const TagLib::ID3v2::Tag tag(&file, 0);
            const int version = static_cast<int>(tag.header()->majorVersion());
            tags.id3v2Versions.push_back(version);
            takeFields(tags, tag.properties());
            if (framesEndEarly(tag, bytes.subspan(offset + kId3v2HeaderBytes, end - offset - kId3v2HeaderBytes))) {
                tags.problems.push_back("the ID3v2." + std::to_string(version) + " tag" + at(offset) +
                                        " is damaged after " + std::to_string(tag.frameList().size()) +
                                        " frames: the rest of it skipped");
            }
        }
        offset = end;
    }
    if (offset < bytes.size()) {
        tags.problems.push_back("the bytes" + at(offset) + " before the stream are not an ID3v2 tag: skipped");
    }
}

void readId3v1Tag(StreamTags& tags, std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    if (bytes.size() != kId3v1Bytes || bytes[0] != 'T' || bytes[1] != 'A' || bytes[2] != 'G') {
        tags.problems.push_back("the ID3v1 tag is not 128 bytes beginning with TAG: skipped");
        return;
    }
    TagLib::ByteVector copy(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
    TagLib::ByteVectorStream stream(copy);
    BytesFile file(&stream);
    const TagLib::ID3v1::Tag tag(&file, 0);
    tags.id3v1 = true;
    takeFields(tags, tag.properties());
}

}  // namespace

StreamTags readStreamTags(std::span<const uint8_t> id3v2, std::span<const uint8_t> id3v1) {
    StreamTags tags;
    readId3v2Tags(tags, id3v2);
    readId3v1Tag(tags, id3v1);
    return tags;
}

}  // namespace quavex
