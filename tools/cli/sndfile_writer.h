// Writing PCM through libsndfile. Part of the formats module.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/audio_format.h"
#include "cli/encoding_settings.h"
#include "cli/pcm_writer.h"

namespace quavex::cli {

// WAV, FLAC, AIFF, Ogg Vorbis, Ogg Opus or MP3 through libsndfile, at the
// settings' rate and quality, for at most mostPairs stereo
// samples. WAV is a plain WAV file (the form every reader knows) when that
// many fit in one, and otherwise RF64, which libsndfile downgrades to WAV at
// the end when the output stayed small enough: long outputs are never
// truncated. AIFF, whose sizes have 32 bits, refuses to grow past 4 GiB.
// WAV and AIFF need a descriptor that can seek back to the header; the others
// can also go to a pipe.
std::unique_ptr<PcmWriter> makeSndfileWriter(int fd, AudioFormat format, uint64_t mostPairs, const std::string& name,
                                             const EncodingSettings& settings);

}  // namespace quavex::cli
