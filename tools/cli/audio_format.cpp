/*
 * Answers every question about output formats that turns on a name, title or extension from one
 * table, kNames. Lookups by format go through namesOf; lookups from text scan the rows and return
 * nothing when no row matches. isLossy and holdsTags test the enumerator directly, so adding a
 * format means checking them as well as adding a row.
 */
#include "cli/audio_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace quavex::cli {
namespace {

struct FormatNames {
    AudioFormat format;
    const char* name;
    const char* title;
    const char* extension;  // the one given to new files
    const char* otherExtension;
};

constexpr FormatNames kNames[] = {
    {AudioFormat::wav, "wav", "WAV", ".wav", nullptr},
    {AudioFormat::flac, "flac", "FLAC", ".flac", nullptr},
    {AudioFormat::aiff, "aiff", "AIFF", ".aiff", ".aif"},
    {AudioFormat::raw, "raw", "raw PCM", ".raw", ".pcm"},
    {AudioFormat::ogg, "ogg", "Ogg Vorbis", ".ogg", ".oga"},
    {AudioFormat::opus, "opus", "Ogg Opus", ".opus", nullptr},
    {AudioFormat::mp3, "mp3", "MPEG Layer III", ".mp3", nullptr},
};

const FormatNames& namesOf(AudioFormat format) {
    for (const FormatNames& n : kNames) {
        if (n.format == format) return n;
    }
    // Each enumerator has a row, so this is reached only by a value outside the enum; WAV's row
    // keeps the reference valid.
    return kNames[0];
}

}  // namespace

const char* formatName(AudioFormat format) { return namesOf(format).name; }
const char* formatTitle(AudioFormat format) { return namesOf(format).title; }
const char* formatExtension(AudioFormat format) { return namesOf(format).extension; }

bool isLossy(AudioFormat format) {
    return format == AudioFormat::ogg || format == AudioFormat::opus || format == AudioFormat::mp3;
}

bool holdsTags(AudioFormat format) { return format != AudioFormat::raw; }

std::optional<AudioFormat> formatByName(const std::string& name) {
    for (const FormatNames& n : kNames) {
        if (name == n.name) return n.format;
    }
    return std::nullopt;
}

std::optional<AudioFormat> formatOfPath(const std::string& path) {
    // Only the last extension counts, dot included: "a/SONG.AIF" gives ".AIF", lowered to ".aif",
    // hence aiff. A file named just ".wav" has no extension and matches nothing.
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const FormatNames& n : kNames) {
        if (extension == n.extension || (n.otherExtension != nullptr && extension == n.otherExtension)) return n.format;
    }
    return std::nullopt;
}

}  // namespace quavex::cli
