// The kinds of file `quavex decode` writes, and how a name chooses one.
#pragma once

#include <optional>
#include <string>

namespace quavex::cli {

enum class AudioFormat { wav, flac, aiff, raw, ogg, opus, mp3 };

inline constexpr AudioFormat kAudioFormats[] = {AudioFormat::wav, AudioFormat::flac, AudioFormat::aiff, AudioFormat::raw,
                                                AudioFormat::ogg, AudioFormat::opus, AudioFormat::mp3};

// "wav", "flac", "aiff", "raw", "ogg", "opus", "mp3".
const char* formatName(AudioFormat format);
// What the format is, for messages: "Ogg Vorbis", "MPEG Layer III", ...
const char* formatTitle(AudioFormat format);
// The extension given to files of the format, with its dot.
const char* formatExtension(AudioFormat format);
// Whether the format loses information (and takes a --quality).
bool isLossy(AudioFormat format);
// Whether the format holds tags at all (raw PCM does not).
bool holdsTags(AudioFormat format);

// A format by its name as an option gives it (wav, flac, aiff, raw, ogg, opus, mp3).
std::optional<AudioFormat> formatByName(const std::string& name);

// The format a file name asks for by its extension, in any case: .wav,
// .flac, .aiff or .aif, .raw or .pcm, .ogg or .oga, .opus, .mp3. Nothing for
// any other name.
std::optional<AudioFormat> formatOfPath(const std::string& path);

}  // namespace quavex::cli
