// The stream's tags written into an output with TagLib: Vorbis comments in
// FLAC, Ogg Vorbis and Ogg Opus, an ID3v2.4 tag in MP3 and AIFF, and in WAV
// both a LIST INFO chunk (what most WAV readers show) and an ID3v2.4 chunk
// (which holds every field in full). Part of the formats module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/audio_format.h"
#include "quavex/tags.hpp"

namespace quavex::cli {

// Adds the tags to a complete output file. A failure costs the tags, not the
// audio: it returns the warning "NAME: the tags are not written: ...", and
// nothing when the tags are in.
std::string tagOutputFile(const std::string& path, AudioFormat format, const StreamTags& tags, const std::string& name);

// The bytes of an ID3v2.4 tag holding the tags, for MP3 audio that follows
// it on a pipe, where the file cannot be tagged once written.
std::vector<uint8_t> id3v2TagBytes(const StreamTags& tags);

// A LIST INFO chunk and an "id3 " chunk holding the tags, for a WAV file
// written in one pass (to a pipe) to carry before its data.
std::vector<uint8_t> wavTagChunks(const StreamTags& tags);

}  // namespace quavex::cli
