// Streams for the benchmarks, made by the encoder once per process and kept
// in a temporary directory that goes away with the process.
#pragma once

#include <string>

namespace quavex::bench {

struct StreamRecipe {
    std::string signal = "pink";  // one of the encoder's generated signals
    double seconds = 60.0;
    int quality = 5;  // the encoder's default; 10 is the highest
    int version = 7;
};

// The encoded stream of the signal, as a file.
const std::string& streamFile(const StreamRecipe& recipe);

// A version 7 stream of the frames of the recipe's stream, copied `copies` times
// one after the other: hours of audio without hours of encoding.
const std::string& repeatedStreamFile(const StreamRecipe& recipe, int copies);

// Leaves the file in the cache as a file read from its disk lies there: a
// file just written is held in smaller pieces, which the system copies out
// more slowly, and reading it would compete with its writeback.
void settleFile(const std::string& path);

// The signal itself as a 16-bit stereo WAV file at 44100 Hz.
const std::string& signalWavFile(const StreamRecipe& recipe);

}  // namespace quavex::bench
