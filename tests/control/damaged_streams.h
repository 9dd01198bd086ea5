// Encoder-made streams and the damage that tests the decoder's rules across
// runs of frames: frames damaged here and there (their fields still feed the
// next frames), damaged blocks, a damaged length that loses the chain until
// the 101st damaged frame ends the stream, a length that sends the reader
// back into a half of the ring it has not refilled, a cut frame at the end,
// changed, zeroed, removed and inserted bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoder/encoded_stream.h"
#include "encoder/encoder.h"

namespace quavex::test {

encoder::EncodedStream encodeSignal(const std::string& signal, double seconds, const encoder::EncoderOptions& options);

struct DamagedCase {
    const char* what;
    std::vector<uint8_t> file;
};

// The intact stream first, then each kind of damage.
std::vector<DamagedCase> damagedCases(const encoder::EncodedStream& stream);

// Streams of every frame syntax, long enough for many runs of frames and
// several ring refills.
struct StreamCase {
    const char* name;
    const char* signal;
    double seconds;
    encoder::EncoderOptions options;
};

std::vector<StreamCase> streamCases();

}  // namespace quavex::test
