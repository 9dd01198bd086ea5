// The text tags of a file, for the page and the package's info(): the first
// ID3v2 tag in front (versions 2.2 to 2.4) and an ID3v1 tag at the end, read
// from the bytes in memory. Bounded: only the bytes the tags claim within the
// file are looked at, each text is cut at kMostTagText bytes, and frames the
// reader does not know (pictures, compressed or encrypted ones) are passed by.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quavex::web {

inline constexpr size_t kMostTagText = 1024;

// UTF-8 texts; empty where no tag gives one. ID3v2 wins over ID3v1.
struct TagTexts {
    std::string title, artist, album, year, track, genre, comment;
};

TagTexts readTags(std::span<const uint8_t> file);

}  // namespace quavex::web
