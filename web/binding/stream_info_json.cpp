#include "stream_info_json.h"

#include <cstdio>

#include "quavex/report.hpp"
#include "id3_tags.h"

namespace quavex::web {
namespace {

constexpr int64_t kId3v1Bytes = 128;

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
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
    const Bitrate rate = streamBitrate(info);
    std::string out = "{";
    const auto field = [&out](const char* name, const std::string& value) {
        if (out.size() > 1) out += ", ";
        out += std::string("\"") + name + "\": " + value;
    };
    const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    char kbps[64];
    std::snprintf(kbps, sizeof kbps, "%3.1f", rate.kbps);
    field("streamVersion", std::to_string(info.streamVersion));
    field("profile", jsonString(profileName(info.profile)));
    field("profileNumber", info.profile >= 0 ? std::to_string(info.profile) : "null");
    field("bitrateKbps", kbps);
    field("bitrateMode", rate.variable ? "\"VBR\"" : "\"CBR\"");
    field("sampleRate", "44100");
    field("channels", "2");
    field("frames", std::to_string(info.frameCount));
    field("durationMs", std::to_string(streamDurationMs(info.frameCount)));
    field("samples", std::to_string(samples));
    field("stereoMode", jsonString(stereoModeName(info)));
    field("midSideStereo", flag(info.midSideStereo));
    field("intensityStereo", flag(info.intensityStereo));
    field("id3v2", flag(info.tagBytes > 0));
    field("id3v2Bytes", std::to_string(info.tagBytes));
    field("id3v1", flag(info.id3v1));
    field("id3v1Bytes", std::to_string(info.id3v1 ? kId3v1Bytes : 0));
    field("streamBytes", std::to_string(info.streamBytes));
    field("summary", jsonString(shortInfo(info)));
    field("tags", tagsJson(readTags(file)));
    return out + "}";
}

}  // namespace quavex::web
