// The kinds of file `quavex decode` writes, and how a name chooses one.
#pragma once

#include <optional>
#include <string>

namespace quavex::cli {

enum class AudioFormat { wav, flac, aiff, raw };

// "wav", "flac", "aiff", "raw".
const char* formatName(AudioFormat format);
// The extension given to files of the format, with its dot.
const char* formatExtension(AudioFormat format);

// A format by its name as an option gives it (wav, flac, aiff, raw).
std::optional<AudioFormat> formatByName(const std::string& name);

// The format a file name asks for by its extension, in any case: .wav,
// .flac, .aiff or .aif, .raw or .pcm. Nothing for any other name.
std::optional<AudioFormat> formatOfPath(const std::string& path);

}  // namespace quavex::cli
