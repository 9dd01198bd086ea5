/*
 * Builds the JSON object for a stream by joining the library's stream facts with the tags that
 * readTags finds in the same bytes.
 */
#include "stream_info_json.h"

#include <cstdio>

#include "quavex/report.hpp"
#include "id3_tags.h"

namespace quavex::web {
namespace {


std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the test for
        // control characters below.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;  // UTF-8; the package's text decoder replaces broken sequences
        }
    }
    return out + "\"";
}

std::string tagsJson(const TagTexts& t) {
    std::string out = "{";
    const auto add = [&out](const char* name, const std::string& value) {
        if (value.empty()) return;
        // A size of 1 means only the brace is there, so the first tag present gets no comma,
        // whichever it is. With no tags the result is {}.
        if (out.size() > 1) out += ", ";
        out += std::string("\"") + name + "\": " + jsonString(value);
    };
    add("title", t.title);
    add("artist", t.artist);
    add("album", t.album);
    // The names and order of `quavex info --json`.
    add("date", t.year);
    add("comment", t.comment);
    add("genre", t.genre);
    add("tracknumber", t.track);
    return out + "}";
}

}  // namespace

std::string streamInfoJson(const StreamInfo& info, uint64_t samples, std::span<const uint8_t> file) {
    // streamFactsJson has to give at least one member and no braces of its own, since the braces
    // and the comma are added here.
    return "{" + streamFactsJson(info, samples) + ", \"tags\": " + tagsJson(readTags(file)) + "}";
}

}  // namespace quavex::web
