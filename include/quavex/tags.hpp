// The texts of the tags around a QVX stream: the ID3v2 tags in front of it
// and the 128-byte ID3v1 tag behind it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quavex {

// One set of texts per file, UTF-8. Where several tags give a field, the
// first ID3v2 tag wins, then a later one, then the ID3v1 tag.
struct StreamTags {
    std::string title;
    std::string artist;
    std::string album;
    std::string date;         // a year or an ISO 8601 date, as the tag gives it
    std::string comment;
    std::string genre;        // the name (ID3v1 and "(17)"-style numbers are resolved)
    std::string tracknumber;  // "3" or "3/12"
    // The versions of the ID3v2 tags read, in the file's order: 2, 3 or 4.
    std::vector<int> id3v2Versions;
    bool id3v1 = false;  // an ID3v1 tag was read
    // A sentence for each tag that could not be read and was skipped (the
    // audio is not affected).
    std::vector<std::string> problems;

    bool empty() const {
        return title.empty() && artist.empty() && album.empty() && date.empty() && comment.empty() && genre.empty() &&
               tracknumber.empty();
    }
};

// The texts in `id3v2` (the bytes in front of the stream: zero or more ID3v2
// tags one after another) and `id3v1` (the file's last 128 bytes when they
// are an ID3v1 tag, or empty). Nothing outside the two ranges is read; a
// damaged tag is skipped and named in `problems`.
StreamTags readStreamTags(std::span<const uint8_t> id3v2, std::span<const uint8_t> id3v1);

// The same from a file, given where its stream lies (StreamInfo's tag bytes
// and ID3v1 flag): reads the two ranges only, at most kMostTagBytes of the
// ID3v2 range. A file that cannot be read gives a problem, not an exception.
inline constexpr int64_t kMostTagBytes = int64_t{64} << 20;
StreamTags readFileTags(const std::string& path, int64_t id3v2Bytes, bool id3v1);

// The field names and values that are set, in a fixed order, with the
// lower-case names used by `quavex info --json` ("title", ..., "tracknumber").
std::vector<std::pair<const char*, const std::string*>> tagFields(const StreamTags& tags);

}  // namespace quavex
