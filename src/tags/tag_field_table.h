// The texts a StreamTags holds, in the order they are listed: the lower-case
// name `quavex info --json` gives them and TagLib's property name.
#pragma once

#include <array>
#include <string>

#include "quavex/tags.hpp"

namespace quavex {

struct TagField {
    const char* name;
    const char* property;
    std::string StreamTags::*text;
};

inline constexpr std::array<TagField, 7> kTagFields{{
    {"title", "TITLE", &StreamTags::title},
    {"artist", "ARTIST", &StreamTags::artist},
    {"album", "ALBUM", &StreamTags::album},
    {"date", "DATE", &StreamTags::date},
    {"comment", "COMMENT", &StreamTags::comment},
    {"genre", "GENRE", &StreamTags::genre},
    {"tracknumber", "TRACKNUMBER", &StreamTags::tracknumber},
}};

}  // namespace quavex
