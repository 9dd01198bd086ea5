// Writers of PCM (interleaved 16-bit stereo, at 44100 Hz or the rate the
// output is resampled to) into the formats `quavex decode` offers, and the
// tool's own two: raw PCM and WAV to a pipe (libsndfile's writers are in the
// formats module, sndfile_writer.h). Every failure is a CommandError naming
// the output.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quavex::cli {

class PcmWriter {
public:
    virtual ~PcmWriter() = default;
    // Appends interleaved stereo samples.
    virtual void write(std::span<const int16_t> samples) = 0;
    // Completes the file: buffers flushed, header sizes filled in.
    virtual void finish() = 0;
};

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
