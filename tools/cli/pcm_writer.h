// Writers of PCM (interleaved 16-bit stereo, at 44100 Hz or the rate the
// output is resampled to) into the formats `quavex decode` offers. Every failure is a CommandError naming the
// output.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/audio_format.h"
#include "cli/encoding_settings.h"

namespace quavex::cli {

class PcmWriter {
public:
    virtual ~PcmWriter() = default;
    // Appends interleaved stereo samples.
    virtual void write(std::span<const int16_t> samples) = 0;
    // Completes the file: buffers flushed, header sizes filled in.
    virtual void finish() = 0;
};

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

// Raw samples, 16-bit little-endian, left then right.
std::unique_ptr<PcmWriter> makeRawWriter(int fd, const std::string& name);

// A WAV file whose length is known before it is written, for a descriptor
// that cannot seek (a pipe): the header goes first, as RF64 when the data
// exceed what a plain WAV header can give.
// `chunks` (whole RIFF chunks, such as the tags') go between the format and
// the data.
std::unique_ptr<PcmWriter> makeStreamedWavWriter(int fd, uint64_t pairs, int rate, const std::string& name,
                                                 const std::vector<uint8_t>& chunks = {});

}  // namespace quavex::cli
