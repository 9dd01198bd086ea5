// Decoding one QVX file into one output: a file (which appears only when
// complete) or standard output.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/audio_format.h"
#include <optional>

#include "quavex/decoder.hpp"

namespace quavex::cli {

struct DecodeOutput {
    std::string path;  // "-" for standard output
    AudioFormat format = AudioFormat::wav;
    bool toStandardOutput() const { return path == "-"; }
};

// A stretch of a stream's output, in samples (stereo pairs) of a decoding
// from the start; the library's exact access reaches it.
struct SampleWindow {
    uint64_t start = 0;
    std::optional<uint64_t> length;  // to the end of the stream when not given
};

struct DecodeOptions {
    SampleWindow window;
    bool strict = false;  // a damaged frame fails the file, and nothing is written
    // Recovery mode: after a damaged frame, decoding goes on at the next
    // intact frames found, and the frames lost between are silence.
    bool recover = true;
    int threads = 1;  // decoding the file (the same output on any number; 0 every processor)
};

struct DecodeResult {
    uint64_t pairs = 0;                  // stereo samples written
    std::vector<uint64_t> damagedFrames;  // output positions of frames replaced by silence
    std::string earlyEnd;                 // where and why the stream ended before its last frame, or empty
};

// Opens a QVX file for decoding on `threads` threads; throws CommandError
// "PATH: REASON". With `recover`, the decoder runs in recovery mode.
Decoder openInput(const std::string& path, bool recover = false, int threads = 1);

// Decodes the input's window into the output. Adds the samples decoded to
// *progress as it goes (when given). Throws CommandError with one line naming
// the file and the reason, or Interrupted; either way no output file is left.
DecodeResult decodeFile(const std::string& input, const DecodeOutput& output, const DecodeOptions& options,
                        std::atomic<uint64_t>* progress);

// The warning for frames replaced by silence, without the tool's prefix.
std::string damageWarning(const std::string& input, const std::vector<uint64_t>& damagedFrames);

}  // namespace quavex::cli
