// Reading the encoder's input from WAV, FLAC and AIFF files.
#pragma once

#include <string>

#include "encoder/pcm.h"

namespace quavex::encoder {

// Reads a 44100 Hz stereo 16-bit file. Throws EncoderError with the reason
// (without the file name) for anything else or when the file cannot be read.
Pcm readAudioFile(const std::string& path);

}  // namespace quavex::encoder
