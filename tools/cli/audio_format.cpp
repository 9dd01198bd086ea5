/*
 * Maps audio formats to their names and extensions and back, so that an option or an output path
 * can choose one. A lookup that finds no match returns nothing and leaves the choice to the
 * caller.
 */
#include "cli/audio_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace quavex::cli {

const char* formatName(AudioFormat format) {
    switch (format) {
        case AudioFormat::wav: return "wav";
        case AudioFormat::flac: return "flac";
        case AudioFormat::aiff: return "aiff";
        case AudioFormat::raw: return "raw";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

const char* formatExtension(AudioFormat format) {
    switch (format) {
        case AudioFormat::wav: return ".wav";
        case AudioFormat::flac: return ".flac";
        case AudioFormat::aiff: return ".aiff";
        case AudioFormat::raw: return ".raw";
    }
    return "";
}

std::optional<AudioFormat> formatByName(const std::string& name) {
    // Comparing with formatName keeps the spelling in one place, but a new format must also join
    // this list. Case matters here.
    for (AudioFormat f : {AudioFormat::wav, AudioFormat::flac, AudioFormat::aiff, AudioFormat::raw}) {
        if (name == formatName(f)) return f;
    }
    return std::nullopt;
}

std::optional<AudioFormat> formatOfPath(const std::string& path) {
    // Only the last extension counts: "a.flac.WAV" is WAV. A file named just ".wav" has none.
    std::string extension = std::filesystem::path(path).extension().string();
    // std::tolower is undefined for negative values, hence the unsigned char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".wav") return AudioFormat::wav;
    if (extension == ".flac") return AudioFormat::flac;
    if (extension == ".aiff" || extension == ".aif") return AudioFormat::aiff;
    if (extension == ".raw" || extension == ".pcm") return AudioFormat::raw;
    return std::nullopt;
}

}  // namespace quavex::cli
