// An output's encoding in libsndfile's terms: its format word, whether this
// libsndfile can write it, and the quality and tags set on an open file.
// Part of the formats module.
#pragma once

#include <sndfile.h>

#include <string>

#include "cli/audio_format.h"
#include "cli/encoding_settings.h"

namespace quavex::cli {

// The libsndfile format of an output (WAV as RF64 when `rf64`).
int sndfileFormat(AudioFormat format, bool rf64);

// Whether this libsndfile can write the format; otherwise a CommandError
// naming the format and what libsndfile lacks.
void checkSndfileCanWrite(AudioFormat format, int rate, const std::string& name);

// Sets the quality (or compression level) and the tags on an open output,
// before any audio is written.
void applyEncoding(SNDFILE* file, AudioFormat format, const EncodingSettings& settings, const std::string& name);

}  // namespace quavex::cli
