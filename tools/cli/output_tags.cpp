/*
 * Writes stream tags with TagLib, either into a finished audio file or as bytes for a writer to
 * place itself. Each way starts from the same property map, which TagLib translates into the
 * fields of the format at hand. Tagging a file reports failure as a returned warning text rather
 * than an exception, and an empty text means there is nothing to report.
 */
#include "cli/output_tags.h"

#include <taglib/aifffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include <cstdio>
#include <cstring>


namespace quavex::cli {
namespace {

TagLib::PropertyMap propertiesOf(const StreamTags& tags) {
    TagLib::PropertyMap map;
    for (const auto& [name, text] : tagFields(tags)) {
        std::string key = name;
        // Upper case for ASCII letters only, whatever the locale: the comparison gives 1 or 0, so
        // "t" (116) loses 32 and becomes "T" (84), and other characters stay as they are.
        for (char& c : key) c = static_cast<char>(c - ('a' - 'A') * (c >= 'a' && c <= 'z'));
        map.insert(TagLib::String(key, TagLib::String::UTF8), TagLib::StringList(TagLib::String(*text, TagLib::String::UTF8)));
    }
    return map;
}

template <typename TaggedFile>
bool opened(const TaggedFile& file) {
    // TagLib's constructors do not throw for a file they cannot open or parse, so both states are
    // asked for before a tag is touched.
    return file.isOpen() && file.isValid();
}

// LIST INFO texts in UTF-8, as current writers and readers take them (TagLib
// writes Latin-1 by default, which loses every other character).
class Utf8InfoText final : public TagLib::RIFF::Info::StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector& data) const override {
        return TagLib::String(data, TagLib::String::UTF8);
    }
    TagLib::ByteVector render(const TagLib::String& text) const override { return text.data(TagLib::String::UTF8); }
};

// Installed once, for every thread (TagLib keeps one handler).
void useUtf8InfoText() {
    // A static local is initialized once even when several threads arrive together. The handler is
    // static too, because TagLib keeps the pointer and not a copy.
    static const bool installed = [] {
        static const Utf8InfoText handler;
        TagLib::RIFF::Info::Tag::setStringHandler(&handler);
        return true;
    }();
    (void)installed;
}

// A RIFF chunk: its id, its size, its bytes, a pad byte to an even size.
void appendChunk(std::vector<uint8_t>& out, const char (&id)[5], const TagLib::ByteVector& body) {
    // The array has five elements because of the literal's closing null, which is not written.
    out.insert(out.end(), id, id + 4);
    // The size goes out lowest byte first, as RIFF requires: 300 becomes 2C 01 00 00. It leaves
    // out the pad byte, so a body of 5 bytes is recorded as 5 and takes 14 bytes in all.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(body.size() >> shift));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) out.push_back(0);
}

// WAV files past 4 GiB are RF64, which TagLib does not read.
bool isPlainRiff(const std::string& path) {
    char head[4] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    const bool ok = std::fread(head, 1, 4, f) == 4 && std::memcmp(head, "RIFF", 4) == 0;
    std::fclose(f);
    return ok;
}

}  // namespace

// The path is the file that TagLib opens and changes; the name serves only for messages, so the
// two may differ while the output still has a temporary name. An empty result covers success as
// well as formats and tags with nothing to write.
std::string tagOutputFile(const std::string& path, AudioFormat format, const StreamTags& tags, const std::string& name) {
    if (!holdsTags(format) || tags.empty()) return {};
    const TagLib::PropertyMap map = propertiesOf(tags);
    const char* p = path.c_str();
    bool saved = false;
    const std::string unreadable = name + ": the tags are not written: TagLib cannot read the file written";
    switch (format) {
        case AudioFormat::flac: {
            // The false here and in the cases below skips reading the audio properties, which
            // tagging does not need.
            TagLib::FLAC::File file(p, false);
            if (!opened(file)) return unreadable;
            // The argument true creates the comment block if the file has none; the MP3 case asks
            // for its ID3v2 tag in the same way.
            file.xiphComment(true)->setProperties(map);
            saved = file.save();
            break;
        }
        case AudioFormat::ogg: {
            TagLib::Ogg::Vorbis::File file(p, false);
            if (!opened(file)) return unreadable;
            file.tag()->setProperties(map);
            saved = file.save();
            break;
        }
        case AudioFormat::opus: {
            TagLib::Ogg::Opus::File file(p, false);
            if (!opened(file)) return unreadable;
            file.tag()->setProperties(map);
            saved = file.save();
            break;
        }
        case AudioFormat::mp3: {
            TagLib::MPEG::File file(p, false);
            if (!opened(file)) return unreadable;
            file.ID3v2Tag(true)->setProperties(map);
            // Writes ID3v2.4 alone and strips other kinds of tag, so that no second tag can
            // contradict it.
            saved = file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4);
            break;
        }
        case AudioFormat::wav: {
            if (!isPlainRiff(path)) {
                return name + ": the tags are not written: TagLib cannot add them to an RF64 file (over 4 GiB); "
                              "FLAC holds them";
            }
            // Must come before the file is opened, since TagLib uses the handler both to parse
            // INFO texts already there and to render new ones.
            useUtf8InfoText();
            TagLib::RIFF::WAV::File file(p, false);
            if (!opened(file)) return unreadable;
            // The same fields go into both an ID3v2 chunk and the INFO list, as some readers know
            // only one of them.
            file.ID3v2Tag()->setProperties(map);
            file.InfoTag()->setProperties(map);
            saved = file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v4);
            break;
        }
        case AudioFormat::aiff: {
            TagLib::RIFF::AIFF::File file(p, false);
            if (!opened(file)) return unreadable;
            file.tag()->setProperties(map);
            saved = file.save();
            break;
        }
        case AudioFormat::raw: return {};
    }
    return saved ? std::string() : name + ": the tags are not written: TagLib could not save them";
}

// Renders a complete ID3v2.4 tag, header included, without needing a file.
std::vector<uint8_t> id3v2TagBytes(const StreamTags& tags) {
    TagLib::ID3v2::Tag tag;
    tag.setProperties(propertiesOf(tags));
    const TagLib::ByteVector bytes = tag.render(TagLib::ID3v2::v4);
    return {bytes.begin(), bytes.end()};
}

// The WAV case of tagOutputFile as bytes: the same two tags as finished chunks, for a writer that
// adds them itself. Each chunk is padded, so the total length is even. Empty tags give no bytes at
// all, not two empty chunks.
std::vector<uint8_t> wavTagChunks(const StreamTags& tags) {
    std::vector<uint8_t> out;
    if (tags.empty()) return out;
    useUtf8InfoText();
    const TagLib::PropertyMap map = propertiesOf(tags);
    TagLib::RIFF::Info::Tag info;
    info.setProperties(map);
    appendChunk(out, "LIST", info.render());  // "INFO" and its fields
    TagLib::ID3v2::Tag id3;
    id3.setProperties(map);
    // A chunk id has four characters, so the space belongs to it.
    appendChunk(out, "id3 ", id3.render(TagLib::ID3v2::v4));
    return out;
}

}  // namespace quavex::cli
